#pragma once

// Deadlines for the GoogleTest tests: a test that runs past its deadline (threads that deadlock,
// a loop that a fault keeps from ending) fails at once with its name and what it was waiting
// for, instead of holding the run until the test driver's time-out. Every test has the default
// deadline; a test that could hang sets a tighter one, near its normal time.

#include <chrono>
#include <string>

namespace test_deadline {

// How much longer a sanitized build may take than a build for use.
#ifdef TARVEL_SANITIZED
inline constexpr int kScale = 5;
#else
inline constexpr int kScale = 1;
#endif

inline constexpr std::chrono::seconds kDefault{60};

// From now on the test in progress must end within `limit` (times kScale); `what` says what it
// is waiting for, for the message.
void Set(std::chrono::seconds limit, std::string what);

// Starts the watch: the deadline is armed when each test starts and disarmed when it ends. Past
// a deadline the message goes to standard error and the process ends with status 1, for a test
// that hangs cannot be stopped from outside its threads.
void Install();

}  // namespace test_deadline
