#include "test_deadline.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace test_deadline {
namespace {

using Clock = std::chrono::steady_clock;

class Watch {
 public:
  void Arm(std::chrono::seconds limit, std::string test, std::string what) {
    std::lock_guard lock(mutex_);
    deadline_ = Clock::now() + limit * kScale;
    limit_ = limit * kScale;
    test_ = std::move(test);
    what_ = std::move(what);
    changed_.notify_all();
  }
  void Disarm() {
    std::lock_guard lock(mutex_);
    deadline_.reset();
    changed_.notify_all();
  }
  const std::string& Test() const { return test_; }

  // Runs on a thread of its own for the life of the process.
  [[noreturn]] void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!deadline_) {
        changed_.wait(lock);
      } else if (changed_.wait_until(lock, *deadline_) == std::cv_status::timeout && deadline_ &&
                 Clock::now() >= *deadline_) {
        std::fprintf(stderr, "%s: still running after %lld s: %s\n", test_.c_str(),
                     static_cast<long long>(limit_.count()), what_.c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> deadline_;
  std::chrono::seconds limit_{0};
  std::string test_;
  std::string what_;
};

Watch& TheWatch() {
  static Watch* watch = new Watch;  // never destroyed: its thread outlives main
  return *watch;
}

class Listener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    TheWatch().Arm(kDefault, std::string(info.test_suite_name()) + "." + info.name(),
                   "the test's default deadline");
  }
  void OnTestEnd(const ::testing::TestInfo&) override { TheWatch().Disarm(); }
};

}  // namespace

void Set(std::chrono::seconds limit, std::string what) {
  TheWatch().Arm(limit, TheWatch().Test(), std::move(what));
}

void Install() {
  std::thread([] { TheWatch().Run(); }).detach();
  ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

}  // namespace test_deadline
