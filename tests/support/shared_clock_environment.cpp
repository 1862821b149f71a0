// Before the first test of the binary: the shared tasks' clock that the tests move, and the test
// thread as the main thread. A shared task made by an earlier test (the worker task, say) would
// otherwise keep the system clock for the rest of a shuffled run, where a moved clock fires nothing
// and real-time time-outs win instead. Linked as an object library, so its registration is never
// dropped with an unreferenced archive member.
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
