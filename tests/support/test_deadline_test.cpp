// The tests' deadlines: a test that hangs ends the run within its deadline, naming itself and
// what it waited for; one that ends in time is not disturbed.

#include "test_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/tools/tool_process.h"

namespace {

tool_process::Outcome RunProbe(const char* test) {
  return tool_process::Run(
      {TARVEL_DEADLINE_PROBE, std::string("--gtest_filter=TestDeadlineProbe.") + test});
}

TEST(TestDeadline, AHungTestEndsTheRunWithItsNameAndWhatItWaitedFor) {
  const tool_process::Outcome outcome = RunProbe("Hangs");
  EXPECT_EQ(outcome.status, 1);
  const std::string expected = "TestDeadlineProbe.Hangs: still running after " +
                               std::to_string(test_deadline::kScale) +
                               " s: a wait that never ends\n";
  EXPECT_NE(outcome.err.find(expected), std::string::npos) << outcome.err;
}

TEST(TestDeadline, ATestThatEndsInTimePasses) {
  const tool_process::Outcome outcome = RunProbe("EndsInTime");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("[  PASSED  ] 1 test"), std::string::npos) << outcome.out;
}

}  // namespace
