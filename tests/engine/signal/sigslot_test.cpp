/*
 * Exercises the signal templates with receivers that record what reaches them: slot order,
 * disconnecting, a virtual slot, and either end of a connection being destroyed first. Receiver
 * keeps the arguments in m_values and counts pings, so a test emits and then reads those members.
 * The last case emits from three threads while short-lived receivers join and leave.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/signal/sigslot.h"

namespace {

class Receiver : public sigslot::has_slots<> {
 public:
  // Leaves the signals before its members go, as the signal header asks.
  ~Receiver() override { disconnect_all(); }
  void OnValue(int v) { m_values.push_back(v); }
  void OnPing() { ++m_pings; }
  void OnFour(int a, int b, int c, int d) { m_values.push_back(a + b + c + d); }
  virtual void OnVirtual() { m_values.push_back(1); }

  std::vector<int> m_values;
  int m_pings = 0;
};

class Derived : public Receiver {
 public:
  void OnVirtual() override { m_values.push_back(2); }
};

TEST(SigslotTest, SlotsRunInConnectionOrderUntilDisconnected) {
  sigslot::signal1<int> sig;
  Receiver a;
  Receiver b;
  sig.connect(&a, &Receiver::OnValue);
  sig.connect(&b, &Receiver::OnValue);
  sig.emit(3);
  sig(4);
  EXPECT_EQ(a.m_values, (std::vector<int>{3, 4}));
  EXPECT_EQ(b.m_values, (std::vector<int>{3, 4}));
  sig.disconnect(&a);
  sig.emit(5);
  EXPECT_EQ(a.m_values.size(), 2u);
  EXPECT_EQ(b.m_values.back(), 5);

  sigslot::signal4<int, int, int, int> four;
  four.connect(&a, &Receiver::OnFour);
  four.emit(1, 2, 3, 4);
  EXPECT_EQ(a.m_values.back(), 10);
}

TEST(SigslotTest, AVirtualSlotCallsTheOverride) {
  sigslot::signal0<> sig;
  Derived d;
  // Receiver is spelled out because &d alone points to Derived while the member pointer belongs to
  // Receiver. The call still lands in Derived, which pushes 2 instead of 1.
  sig.connect<Receiver>(&d, &Receiver::OnVirtual);
  sig.emit();
  EXPECT_EQ(d.m_values, std::vector<int>{2});
}

TEST(SigslotTest, AReceiverOrASignalThatGoesLeavesNoConnectionBehind) {
  sigslot::signal0<> sig;
  {
    Receiver gone;
    sig.connect(&gone, &Receiver::OnPing);
    EXPECT_TRUE(sig.connected());
  }
  EXPECT_FALSE(sig.connected());
  sig.emit();  // nothing to call

  Receiver stays;
  {
    sigslot::signal0<> shortLived;
    shortLived.connect(&stays, &Receiver::OnPing);
    shortLived.emit();
  }
  EXPECT_EQ(stays.m_pings, 1);
  stays.disconnect_all();  // knows nothing of the signal that went
}

TEST(SigslotTest, EmittingFromSeveralThreadsWhileReceiversComeAndGo) {
  sigslot::signal1<int> sig;
  Receiver steady;
  sig.connect(&steady, &Receiver::OnValue);
  std::atomic<bool> stop{false};
  // This thread emits 0, so however often it runs, it adds nothing to the sum checked at the end.
  std::thread churn([&] {
    while (!stop.load()) {
      auto r = std::make_unique<Receiver>();
      sig.connect(r.get(), &Receiver::OnValue);
      sig.emit(0);
    }
  });
  std::vector<std::thread> emitters;
  for (int t = 0; t < 2; ++t) {
    emitters.emplace_back([&] {
      for (int i = 0; i < 500; ++i) sig.emit(1);
    });
  }
  for (auto& e : emitters) e.join();
  stop.store(true);
  churn.join();
  // Two emitters times 500 ones make 1000. m_values has no lock of its own, so the exact sum
  // depends on the signal not running this slot on two threads at once.
  int ones = 0;
  for (int v : steady.m_values) ones += v;
  EXPECT_EQ(ones, 1000);
}

}  // namespace
