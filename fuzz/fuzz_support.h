#pragma once

// What the fuzz targets share: reporting a finding and comparing results exactly.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/exceptions.h"

namespace fuzz {

// The text with every byte outside printable ASCII written as \xNN, in quotes.
inline std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

// Prints what went wrong and stops with a trap, which libFuzzer reports as a crash and saves the
// input for.
[[noreturn]] inline void Fail(const char* why, const std::string& text, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

[[noreturn]] inline void Fail(const char* why, const std::string& text, const char* format, ...) {
  std::fprintf(stderr, "\n==== FINDING: %s\n  input %s\n  ", why, Quoted(text).c_str());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  __builtin_trap();
}

inline bool SameBits(double a, double b) {
  std::uint64_t x;
  std::uint64_t y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

inline void CheckMessage(const Exception& e, const std::string& expected, const std::string& text) {
  if (e.Message() != expected)
    Fail("wrong message", text, "message %s, expected %s", Quoted(e.Message()).c_str(),
         Quoted(expected).c_str());
}

}  // namespace fuzz
