#pragma once

#include <concepts>
#include <exception>
#include <utility>

#include "app/errors/error_display.h"
#include "runtime/exceptions.h"

// Runs a handler at a boundary where Qt calls into the program: an exception never unwinds
// through Qt's frames but goes to the error display, and the event loop goes on. Whatever the
// handler changed before the exception stays changed.
template <std::invocable F>
void RunGuarded(F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (const std::exception& error) {
    error_display::Show(error);
  } catch (...) {
    error_display::Show(Exception(""));
  }
}

// A slot for connect(): signal arguments (such as QTimer's private-signal tag) are dropped.
template <std::invocable F>
auto Guarded(F handler) {
  return [handler = std::move(handler)](auto&&...) noexcept { RunGuarded(handler); };
}

// A slot for connect() that takes the signal's arguments, as `handler` does.
template <class F>
auto GuardedSlot(F handler) {
  return [handler = std::move(handler)](const auto&... arguments) noexcept {
    RunGuarded([&] { handler(arguments...); });
  };
}
