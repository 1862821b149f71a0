// The engine's capture thread tells the session of each speech notification of its own microphone
// (a few a second while the user talks). Handing it to the session task costs that thread no
// allocation: the notification raises a signal made with the session.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "session/session/dwk_session.h"
#include "support/alloc/alloc_counter.h"
#include "support/sched_test_support.h"

namespace {

uint64_t CountOf(const std::vector<kyz_alloc::ThreadAllocations>& threads, long tid) {
  for (const kyz_alloc::ThreadAllocations& t : threads) {
    if (t.tid == tid) return t.count;
  }
  return 0;
}

TEST(SelfSpeakingAlloc, TheCaptureThreadsNotificationsAllocateNothing) {
  kyz_test::InitSchedTestProcess();
  AVScopePtr<CDWKSession> session;
  session.Attach(new CDWKSession());
  constexpr int kNotifications = 200;
  uint64_t counted = 0;
  // A thread of its own, as the capture thread is.
  std::thread capture([&] {
    pthread_setname_np(pthread_self(), "capture");
    session->OnMEEvent(0, CDWKSession::kEventSelfSpeaking, 0, 0);  // the first look-ups of the thread
    kyz_alloc::Arm();
    for (int i = 0; i < kNotifications; ++i) {
      session->OnMEEvent(0, CDWKSession::kEventSelfSpeaking, 0, 0);
      std::this_thread::yield();
    }
    kyz_alloc::Disarm();
    counted = CountOf(kyz_alloc::Snapshot(), kyz_alloc::CurrentTid());
  });
  capture.join();
  EXPECT_EQ(0u, counted) << "allocations on the thread that notifies";
  EXPECT_TRUE(kyz_test::FlushWorker());
  session.reset();
  kyz_test::SettleMainAndWorker();
}

}  // namespace
