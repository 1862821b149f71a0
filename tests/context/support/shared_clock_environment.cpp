// Before the first test of the binary: the shared tasks' clock that the tests move, and the test
// thread as the main thread. The context is made once per process and keeps the worker task it made
// first: made by a test before the clock was in, that task (and every timer on it) would keep the
// system clock for the rest of a shuffled run, where a moved clock fires nothing and real-time
// time-outs win instead.
#include <gtest/gtest.h>

#include "support/sched_test_support.h"

namespace {

class SharedClockEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { kyz_test::InitSchedTestProcess(); }
};

const ::testing::Environment* const g_sharedClock =
    ::testing::AddGlobalTestEnvironment(new SharedClockEnvironment());

}  // namespace
