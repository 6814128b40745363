// Tests that the deadlines' own test runs as a process of its own: never run by themselves.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_deadline.h"

TEST(TestDeadlineProbe, Hangs) {
  test_deadline::Set(std::chrono::seconds(1), "a wait that never ends");
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

TEST(TestDeadlineProbe, EndsInTime) {
  test_deadline::Set(std::chrono::seconds(1), "a short wait");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
