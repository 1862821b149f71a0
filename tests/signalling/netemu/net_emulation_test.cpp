// The impairment emulator on clocks the test moves: drop rules, delay and jitter, the token
// bucket and its time-of-day clock across midnight.
#include "signalling/netemu/net_emulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/thread_test_support.h"

namespace {

using kyz_test::FakeClock;
using nskyz::av::CNetEmulation;
using nskyz::av::NetParameter;

// Remembers the first byte of every datagram handed back, and where it went.
class Collector : public nskyz::av::INetEmulationDelegate {
 public:
  void SendDataEx(uint8_t* data, uint32_t len) override { Take(data, len, sent); }
  void RecvDataEx(uint8_t* data, uint32_t len) override { Take(data, len, received); }

  std::vector<uint32_t> sent;  // the datagrams' numbers
  std::vector<uint32_t> received;
  uint64_t bytes = 0;

 private:
  void Take(uint8_t* data, uint32_t len, std::vector<uint32_t>& into) {
    into.push_back(uint32_t{data[0]} | uint32_t{data[1]} << 8);
    bytes += len;
    free(data);
  }
};

// Datagram n: its number in the first two bytes, `size` bytes in all.
std::vector<uint8_t> Datagram(uint32_t n, size_t size = 100) {
  std::vector<uint8_t> d(size, 0x5A);
  d[0] = static_cast<uint8_t>(n);
  d[1] = static_cast<uint8_t>(n >> 8);
  return d;
}

class NetEmulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emulator_.SetClocks(clock_.Source(), dayClock_.Source());
    emulator_.SetDelegate(&collector_);
  }
  void TearDown() override { emulator_.SetDelegate(nullptr); }
  void Set(NetParameter p) { emulator_.SetNetParameter(std::move(p)); }
  void Send(uint32_t n, size_t size = 100) {
    std::vector<uint8_t> d = Datagram(n, size);
    emulator_.SendStream(d.data(), static_cast<unsigned>(d.size()));
  }
  void Tick() { emulator_.SendStream(nullptr, 0); }
  // The numbers 1..n with those of `dropped` left out.
  static std::vector<uint32_t> AllBut(uint32_t n, const std::vector<uint32_t>& dropped) {
    std::vector<uint32_t> kept;
    for (uint32_t i = 1; i <= n; ++i) {
      bool gone = false;
      for (uint32_t d : dropped) gone = gone || d == i;
      if (!gone) kept.push_back(i);
    }
    return kept;
  }

  FakeClock clock_{1000000};
  FakeClock dayClock_{12 * 3600 * 1000};  // noon
  Collector collector_;
  CNetEmulation emulator_;
};

TEST_F(NetEmulationTest, WithoutLimitsEveryDatagramLeavesAtOnceInOrder) {
  for (uint32_t n = 1; n <= 5; ++n) {
    Send(n);
    EXPECT_EQ(n, collector_.sent.size());
  }
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), collector_.sent);
  std::vector<uint8_t> d = Datagram(6);
  emulator_.RecvStream(d.data(), static_cast<unsigned>(d.size()));
  EXPECT_EQ(std::vector<uint32_t>{6}, collector_.received);
  // Length 0 with nothing queued hands nothing out.
  Tick();
  EXPECT_EQ(5u, collector_.sent.size());
}

TEST_F(NetEmulationTest, DropRules) {
  struct Case {
    const char* what;
    uint32_t randomDrop;
    uint32_t interval;
    std::vector<uint32_t> positions;
    std::vector<uint32_t> dropped;  // of 20 datagrams
  } cases[] = {
      {"random 100 drops all", 100, 0, {}, AllBut(20, {})},
      {"random 150 counts as 100", 150, 0, {}, AllBut(20, {})},
      {"interval 10, positions 3 4 5", 0, 10, {3, 4, 5}, {3, 4, 5, 13, 14, 15}},
      {"interval 5, position 5 keeps cycling", 0, 5, {5}, {5, 10, 15, 20}},
      {"positions beyond the interval never match", 0, 3, {4}, {}},
      {"interval 0 switches the cycle off", 0, 0, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNetEmulation emulator;
    Collector collector;
    emulator.SetClocks(clock_.Source(), dayClock_.Source());
    emulator.SetDelegate(&collector);
    NetParameter p;
    p.dwRandomDrop = c.randomDrop;
    p.dwIntervalNum = c.interval;
    p.vecDropNum = c.positions;
    emulator.SetNetParameter(p);
    for (uint32_t n = 1; n <= 20; ++n) {
      std::vector<uint8_t> d = Datagram(n);
      emulator.SendStream(d.data(), static_cast<unsigned>(d.size()));
    }
    EXPECT_EQ(AllBut(20, c.dropped), collector.sent);
    EXPECT_EQ(std::min(c.randomDrop, 100u), emulator.GetDropRate());
  }
}

TEST_F(NetEmulationTest, IntervalTenWithPositionsThreeToFiveDropsThirtyOfAHundred) {
  NetParameter p;
  p.dwIntervalNum = 10;
  p.vecDropNum = {3, 4, 5};
  Set(p);
  for (uint32_t n = 1; n <= 100; ++n) Send(n);
  EXPECT_EQ(70u, collector_.sent.size());
  for (uint32_t n : collector_.sent) EXPECT_TRUE(n % 10 < 3 || n % 10 > 5) << n;
}

TEST_F(NetEmulationTest, DelayReleasesWithTheFirstCallAtOrAfterItsDueTime) {
  NetParameter p;
  p.dwDelay = 100;
  Set(p);
  Send(1);
  clock_.Advance(99);
  Tick();
  EXPECT_TRUE(collector_.sent.empty());
  clock_.Advance(1);
  Tick();
  EXPECT_EQ(std::vector<uint32_t>{1}, collector_.sent);
  // A datagram that is due leaves with the next call, whatever that call carries.
  Send(2);
  clock_.Advance(250);
  Send(3);
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), collector_.sent);
}

TEST_F(NetEmulationTest, JitterAddsLessThanItsRange) {
  NetParameter p;
  p.dwDelay = 20;
  p.dwJitter = 10;
  Set(p);
  for (uint32_t n = 1; n <= 50; ++n) Send(n);
  clock_.Advance(19);
  Tick();
  EXPECT_TRUE(collector_.sent.empty());
  clock_.Advance(10);  // 29 ms: the last possible due time
  Tick();
  std::vector<uint32_t> all = collector_.sent;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(AllBut(50, {}), all);
}

TEST_F(NetEmulationTest, ThrottleKeepsTheAverageRateAndAShortQueue) {
  NetParameter p;
  p.dwThrottle = 8;  // 1024 bytes per second
  Set(p);
  EXPECT_EQ(8u, emulator_.GetBandWidth());
  const int seconds = 10;
  for (uint32_t n = 1; n <= static_cast<uint32_t>(seconds * 100); ++n) {
    Send(n, 500);  // 50,000 bytes per second offered
    EXPECT_LE(emulator_.ThrottleQueueLength(), 20u);
    clock_.Advance(10);
    dayClock_.Advance(10);
  }
  EXPECT_GT(collector_.sent.size(), 0u);
  EXPECT_LE(collector_.bytes, 1024u * seconds);
  // What leaves, leaves in order.
  EXPECT_TRUE(std::is_sorted(collector_.sent.begin(), collector_.sent.end()));
}

TEST_F(NetEmulationTest, ThrottleUsesOnlyTheLow22Bits) {
  NetParameter p;
  p.dwThrottle = 0x500000;
  Set(p);
  EXPECT_EQ(0x100000u, emulator_.GetBandWidth());
}

TEST_F(NetEmulationTest, TheLimitGoesOnAcrossMidnightWithoutBurstOrStall) {
  NetParameter p;
  p.dwThrottle = 8;
  Set(p);
  dayClock_.Set(86395000);  // 23:59:55
  auto step = [&](uint32_t n) {
    Send(n, 500);
    clock_.Advance(10);
    dayClock_.Advance(10);
  };
  uint32_t n = 0;
  while (n < 499) step(++n);  // the last one at 23:59:59.980, with a full queue
  ASSERT_EQ(20u, emulator_.ThrottleQueueLength());
  // The time of day falls back to 0; the monotonic clock goes on.
  const uint64_t before = collector_.bytes;
  dayClock_.Set(5);
  for (int i = 0; i < 10; ++i) step(++n);  // the first 100 ms after midnight
  EXPECT_LE(collector_.bytes - before, 500u) << "no burst of the queued datagrams";
  for (int i = 0; i < 200; ++i) step(++n);  // two more seconds
  EXPECT_GT(collector_.bytes - before, 500u) << "the limit goes on after midnight";
  EXPECT_LE(collector_.bytes - before, 3u * 1024);
}

TEST_F(NetEmulationTest, ResetEmptiesTheQueues) {
  NetParameter p;
  p.dwDelay = 100;
  Set(p);
  Send(1);
  emulator_.Reset();
  clock_.Advance(200);
  Send(2);
  clock_.Advance(200);
  Tick();
  EXPECT_EQ(std::vector<uint32_t>{2}, collector_.sent);
}

}  // namespace
