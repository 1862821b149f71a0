// The layer's own kit (events, timers, buffers) and its C entry points.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>

#include "support/udt_fakes.h"
#include "transport/rudp/runtime/udt_entry.h"
#include "transport/rudp/runtime/udt_event.h"
#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp/runtime/v_buffer.h"
#include "transport/rudp/runtime/v_timer.h"

namespace {

using udt_test::FakeTick;
using udt_test::ScopedTick;

// A wait returns 0 when it gets the signal and 1 when it times out. The event starts signalled,
// the first wait uses that up, and so the second one runs into its 20 ms.
TEST(UdtEvent, AutoResetEventIsConsumedByOneWait) {
  event_t* ev = event_create(kEventAutoReset, kEventSignalled);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(event_timedwait(ev, 0), 0);
  EXPECT_EQ(event_timedwait(ev, 20), 1);
  EXPECT_EQ(event_set(ev), 0);
  // This wait has no timeout. It returns only because the event was set just before, and would
  // hang the test otherwise.
  EXPECT_EQ(event_wait(ev), 0);
  EXPECT_EQ(event_timedwait(ev, 1), 1);
  event_destroy(ev);
}

// Two waits in a row succeed on one event_set, since a wait does not consume a manual-reset
// signal; only event_reset clears it.
TEST(UdtEvent, ManualResetEventStaysSignalledUntilReset) {
  event_t* ev = event_create(kEventManualReset, kEventUnsignalled);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(event_set(ev), 0);
  EXPECT_EQ(event_timedwait(ev, 0), 0);
  EXPECT_EQ(event_timedwait(ev, 0), 0);
  EXPECT_EQ(event_reset(ev), 0);
  EXPECT_EQ(event_timedwait(ev, 5), 1);
  event_destroy(ev);
}

// The interval is longer than a second, so both the whole second and the remaining 500 ms must
// reach the deadline. steady_clock measures it because changes to the system time do not move that
// clock.
TEST(UdtEvent, TimedWaitLastsAtLeastItsInterval) {
  event_t* ev = event_create(kEventAutoReset, kEventUnsignalled);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(event_timedwait(ev, 1500), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  event_destroy(ev);
}

class CountingTimer : public VTimer {
 public:
  // The thread must end before the members go. Once this destructor is done, OnTimer would no
  // longer reach this class and its counters would be gone.
  ~CountingTimer() override { StopTimerThread(); }
  void OnTimer(uint32_t id) override {
    if (id == 1) ++fired1;
    // The id is tested first, so other timers do not advance fired2. The event is manual-reset and
    // stays set, even if the third firing comes before the test starts to wait.
    if (id == 2 && ++fired2 >= 3) event_set(done);
  }
  std::atomic<int> fired1{0};
  std::atomic<int> fired2{0};
  event_t* done = event_create(kEventManualReset, kEventUnsignalled);
};

// SetTimer takes the interval first and the id second. The wait becomes half of the shortest
// interval, at least 1 and at most 10: 6 gives 3, 1 gives 1, and 100 leaves the 10 as it is.
TEST(UdtTimer, ShortTimersLowerTheWaitInterval) {
  CountingTimer t;
  EXPECT_EQ(t.GetWaitInterval(), 10u);
  t.SetTimer(100, 7);
  EXPECT_EQ(t.GetWaitInterval(), 10u);
  t.SetTimer(6, 8);
  EXPECT_EQ(t.GetWaitInterval(), 3u);
  t.SetTimer(1, 9);
  EXPECT_EQ(t.GetWaitInterval(), 1u);
  event_destroy(t.done);
}

// A clock the timer thread reads while the test moves it.
class SteppedTick : public ITickCount {
 public:
  uint64_t GetTickCount() override { return now_.load(); }
  void Advance(uint64_t ms) { now_ += ms; }

 private:
  std::atomic<uint64_t> now_{100000};
};

TEST(UdtTimer, KilledPendingTimerNeverFiresWhileOthersDo) {
  SteppedTick clock;
  // Declared before t, so t is destroyed first and its thread has stopped reading the clock before
  // the clock is uninstalled.
  ScopedTick install(&clock);
  CountingTimer t;
  // The clock stands still here, so timer 1 cannot fall due before it is killed.
  t.SetTimer(1, 1);
  t.KillTimer(1);
  t.SetTimer(2, 2);
  bool done = false;
  // Each step moves the clock by one interval of timer 2 and then gives the timer thread up to 2
  // ms of real time to notice. The step limit turns a timer that never fires into a failure
  // instead of a hang.
  for (int step = 0; step < 5000 && !done; ++step) {
    clock.Advance(2);
    done = event_timedwait(t.done, 2) == 0;
  }
  ASSERT_TRUE(done);
  // Timer 2 has fired three times by now, so the clock is well past the 1 ms of timer 1, and a
  // kill without effect would show here.
  EXPECT_EQ(t.fired1.load(), 0);
  // A kill from this thread while the timer thread runs: it goes through the timer's lock.
  for (int i = 0; i < 200; ++i) {
    t.SetTimer(1, 3);
    t.KillTimer(3);
  }
  event_destroy(t.done);
}

TEST(UdtBuffer, CopyAppendCompareAndDetach) {
  VBuffer b;
  EXPECT_TRUE(b.CopyFrom(reinterpret_cast<const uint8_t*>("abc"), 3));
  EXPECT_EQ(b.Compare(reinterpret_cast<const uint8_t*>("ab"), 2), 1);
  // The common prefix is equal, so the length decides: the shorter buffer is the smaller one. A
  // null argument also compares as -1.
  EXPECT_EQ(b.Compare(reinterpret_cast<const uint8_t*>("abcd"), 4), -1);
  EXPECT_EQ(b.Compare(reinterpret_cast<const uint8_t*>("abc"), 3), 0);
  EXPECT_EQ(b.Compare(nullptr, 3), -1);
  // Copying a buffer onto itself is refused, since the source is the very block that the copy
  // would replace.
  EXPECT_FALSE(b.CopyFrom(b.GetNativeBuf(), b.GetSize()));
  ASSERT_NE(b.Append(reinterpret_cast<const uint8_t*>("de"), 2), nullptr);
  EXPECT_EQ(std::memcmp(b.GetNativeBuf(), "abcde", 5), 0);
  EXPECT_EQ(b.Resize(2), b.GetNativeBuf());
  EXPECT_EQ(b.GetSize(), 2u);
  VBuffer copy(b);
  EXPECT_EQ(copy.Compare(reinterpret_cast<const uint8_t*>("ab"), 2), 0);
  // Detach hands the block to the caller and leaves b empty. Attach takes it over again, but only
  // into an empty buffer, so the second call fails and b keeps the block it has.
  uint8_t* p = b.Detach();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_TRUE(b.Attach(p, 2));
  EXPECT_FALSE(b.Attach(p, 2));
  // A null source empties the buffer and counts as success, whatever length comes with it.
  EXPECT_TRUE(b.CopyFrom(nullptr, 5));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_FALSE(b.SetAllocBase(0));
  uint8_t byte = 0;
  EXPECT_FALSE(b.GetAt(0, &byte));
}

class NullOwner : public IUDTSendEventCallBack {
 public:
  // The datagram buffer belongs to the owner from this call on, and it is a malloc block, so an
  // owner that sends nothing still has to free it.
  void UDTSendDataToNet(uint8_t* buf, uint32_t) override { std::free(buf); }
  void UDTSetTimer(uint32_t, uint32_t) override {}
  void UDTKillTimer(uint32_t) override {}
};

TEST(UdtEntry, CreateAndDestroyRefuseNullPointers) {
  NullOwner owner;
  EXPECT_EQ(CreateUDTSend(nullptr, &owner), 0);
  IUDTSend* s = nullptr;
  ASSERT_EQ(CreateUDTSend(&s, &owner), 1);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Start());
  s->Stop();
  EXPECT_EQ(DestroyUDTSend(s), 1);
  EXPECT_EQ(DestroyUDTSend(nullptr), 0);
  EXPECT_EQ(GetUDTParam(nullptr, nullptr), 0);
}

// Without a source the tick reads 0. The value just above 2^32 shows the difference between the
// helpers: VGetTickCount returns the low 32 bits, 5, and GetXPTickCount the full value.
TEST(UdtEntry, TickHelpersReadTheInstalledSource) {
  SetUDTTickCount(nullptr);
  EXPECT_EQ(VGetTickCount(), 0u);
  FakeTick tick(0x100000005ull);
  ScopedTick install(&tick);
  EXPECT_EQ(VGetTickCount(), 5u);
  EXPECT_EQ(GetXPTickCount(), 0x100000005ull);
}

TEST(UdtEntry, GetUDTParamReturnsOneBoardAndReplacesItsCallback) {
  udt_test::RecordingParamCallback first, second;
  IUDTParam* a = nullptr;
  IUDTParam* b = nullptr;
  ASSERT_EQ(GetUDTParam(&a, &first), 1);
  ASSERT_EQ(GetUDTParam(&b, &second), 1);
  EXPECT_EQ(a, b);
  // The board notifies the callback given last, so the window of 33 reaches second and leaves
  // first untouched.
  CUDTInsideParam::GetInstance()->SetUDTSendCwnd(33);
  EXPECT_EQ(first.cwndCalls, 0u);
  EXPECT_EQ(second.cwnd, 33u);
  // second is a local and the board lives on, so the callback is cleared before the test returns.
  GetUDTParam(&a, nullptr);
}

// A log function is a plain function pointer without a context argument, so the count has to be
// static, and the test sets it to zero before use.
struct LogCapture {
  static inline int lines = 0;
  static void Fn(UDT_LOG_LEVEL, const char*, const char*, int, const char*, const char*, va_list) { ++lines; }
};

TEST(UdtEntry, LogLinesReachTheInstalledFunctionOnly) {
  LogCapture::lines = 0;
  LogWrite(1, "m", "f", 1, "fn", "dropped %d", 1);
  EXPECT_EQ(LogCapture::lines, 0);
  EXPECT_EQ(SetLogFunction(&LogCapture::Fn), 1);
  LogWrite(1, "m", "f", 1, "fn", "kept %d", 1);
  EXPECT_EQ(LogCapture::lines, 1);
  SetLogFunction(nullptr);
}

}  // namespace
