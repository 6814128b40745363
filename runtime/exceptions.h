#pragma once

#include <exception>
#include <string>

// The application's exception hierarchy. Every error that a handler can raise is an Exception;
// the window's error display shows its message. Messages are UTF-8.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// What the program will not do, for a reason the user should hear of, that is no failure: the
// history reaching back no further, say. Shown as information, not as an error.
class Notice : public Exception {
 public:
  using Exception::Exception;
};

// A file that could not be read at all (missing, a folder, not readable): its message names the
// file and says why.
class FileUnreadable : public Exception {
 public:
  using Exception::Exception;
};

// A file larger than the program reads of its kind (runtime/file_text.h): its message names the
// file and the limit.
class FileTooLarge : public FileUnreadable {
 public:
  using FileUnreadable::FileUnreadable;
};

// The kinds of floating-point fault.
enum class MathFault { kZeroDivide, kInvalidOp, kOverflow };

// The fault in English, for those who do not read the program's messages: "floating-point
// division by zero".
const char* EnglishOf(MathFault fault);

// Floating-point faults of the real arithmetic: they are errors, never infinities or NaNs. The
// message is the program's own, in Japanese; EnglishOf(Fault()) says the same in English.
class EMathError : public Exception {
 public:
  explicit EMathError(MathFault fault);
  MathFault Fault() const noexcept { return fault_; }

 private:
  MathFault fault_;
};

class EZeroDivide : public EMathError {
 public:
  EZeroDivide();
};

class EInvalidOp : public EMathError {
 public:
  EInvalidOp();
};

class EOverflow : public EMathError {
 public:
  EOverflow();
};

// Text that is not a number of the expected kind.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The fixed messages, for callers and tests that need to compare.
namespace messages {
inline constexpr const char* kZeroDivide = "0 による浮動小数点数除算";
inline constexpr const char* kInvalidOp = "不正な浮動小数点数演算命令";
inline constexpr const char* kOverflow = "浮動小数点数のオーバーフロー";
// The three above in English.
inline constexpr const char* kZeroDivideEnglish = "floating-point division by zero";
inline constexpr const char* kInvalidOpEnglish = "invalid floating-point operation";
inline constexpr const char* kOverflowEnglish = "floating-point overflow";
inline constexpr const char* kNotAReal = "'%s' は浮動小数点数ではありません";
inline constexpr const char* kNotAnInteger = "'%s' は整数ではありません";
inline constexpr const char* kNotAWait = "'%s' は待ち時間ではありません";
}  // namespace messages

// A message template with its single %s replaced by text.
std::string FormatMessage(const char* pattern, const std::string& text);
