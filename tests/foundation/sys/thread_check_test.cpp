// The debug builds' owner-thread checks: a rule a header states stops the process when broken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "foundation/fe/xpfe.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sys/xp_thread_check.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::CXPOwnerThread;

// OnOwner only asks, and an unbound object says yes to every thread. BindOrCheck claims an unbound
// object for its caller, so after Unbind the helper thread becomes the owner and this thread
// fails.
TEST(OwnerThread, UnboundPassesEverywhereAndBoundOnlyOnItsThread) {
  CXPOwnerThread owner;
  bool other = false;
  std::thread([&] { other = owner.OnOwner(); }).join();
  EXPECT_TRUE(other);
  EXPECT_TRUE(owner.BindOrCheck());  // binds to this thread
  std::thread([&] { other = owner.BindOrCheck(); }).join();
  EXPECT_FALSE(other);
  EXPECT_TRUE(owner.OnOwner());
  owner.Unbind();
  std::thread([&] { other = owner.BindOrCheck(); }).join();
  EXPECT_TRUE(other);
  EXPECT_FALSE(owner.OnOwner());
}

#ifndef NDEBUG

class ThreadRuleDeath : public ::testing::Test {
 protected:
  // The threadsafe style runs the death test in a freshly started process instead of a bare fork,
  // which matters because these tests start threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThreadRuleDeath, PollOffTheMainThreadStops) {
  nskyz::av::MainThreadHelpImpl queue;
  queue.InitTreadId();
  EXPECT_DEATH(std::thread([&] { queue.Poll(); }).join(), "MainThreadHelp::Poll called off its owner thread");
}

TEST_F(ThreadRuleDeath, PollReenteredFromACallStops) {
  nskyz::av::MainThreadHelpImpl queue;
  queue.InitTreadId();
  // The inner Poll runs on the owner thread, so the thread check passes and it is the re-entry
  // check that stops the process.
  EXPECT_DEATH(
      {
        queue.PushTask(kyz_test::MakeVoidCall([&] { queue.Poll(); }));
        queue.Poll();
      },
      "re-entered");
}

TEST_F(ThreadRuleDeath, RegistrationFromAnotherThreadAfterTheLoopRanStops) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  nskyz::av::xpfe* table = nskyz::av::xpfe_alloc();
  auto noop = [](nskyz::av::xpfe*, long long, uint32_t, void*) {};
  // Set-up before the first loop may come from any thread.
  ASSERT_EQ(
      nskyz::av::xpfe_add(table, fds[0], nskyz::av::kFeRead, nskyz::av::kFeRead, noop, nullptr, nullptr), 0);
  // The first loop makes the helper thread the owner of the table. That thread has ended after
  // join, yet the table stays bound to it, so xpfe_set and xpfe_add from this thread stop the
  // process.
  std::thread([&] { nskyz::av::xpfe_loop(table); }).join();
  EXPECT_DEATH(nskyz::av::xpfe_set(table, fds[0], nskyz::av::kFeWrite),
               "xpfe_set called off its owner thread");
  EXPECT_DEATH(nskyz::av::xpfe_add(table, fds[1], nskyz::av::kFeWrite, 0, noop, nullptr, nullptr),
               "xpfe_add called off its owner thread");
  nskyz::av::xpfe_clearup(table);
  nskyz::av::xpfe_free(table);
  close(fds[0]);
  close(fds[1]);
}

#endif  // NDEBUG

}  // namespace
