// The main of every GoogleTest executable: GoogleTest's own, with the tests' deadlines.

#include <gtest/gtest.h>

#include "test_deadline.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  test_deadline::Install();
  return RUN_ALL_TESTS();
}
