// The sender over real loopback UDP through the impairment relay, on simulated time.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/udp_impair_relay.h"

namespace {

using namespace udt_relay;

TEST(RudpLoopback, LossyDelayedLinkIsRepairedByResendsAndDoubleSends) {
  StreamConfig cfg;
  cfg.impairment = Impairment{0.10, 50, 10, 7};
  cfg.packets = 400;
  OursLink link;
  StreamResult r = link.Run(cfg);
  ASSERT_TRUE(r.ok) << "a datagram on its way never arrived";
  size_t delivered = std::count_if(r.delayMs.begin(), r.delayMs.end(), [](int64_t d) { return d >= 0; });
  EXPECT_GE(delivered, r.delayMs.size() * 99 / 100);
  EXPECT_GT(r.acked, 300u);
  size_t resent = 0, doubled = 0;
  for (const auto& [seq, n] : r.sendCount) {
    resent += n >= 2;
    doubled += n >= 3;
  }
  EXPECT_GT(resent, 20u);   // lost datagrams and lost acknowledgements
  EXPECT_GT(doubled, 10u);  // a resent audio packet goes twice more, 20 and 40 ms later
  EXPECT_GT(r.boardSpeed, 0u);
  EXPECT_GT(r.boardPackets, 0u);
  EXPECT_GT(r.boardCwndCalls, 0u);
  EXPECT_GE(r.boardCwnd, 5u);
}

TEST(RudpLoopback, VideoBurstsArePacedThroughTheWindow) {
  StreamConfig cfg;
  cfg.impairment = Impairment{0.0, 50, 0, 3};
  cfg.packets = 100;
  cfg.burstEvery = 10;
  cfg.burstPackets = 40;
  cfg.mode = 0;
  OursLink link;
  StreamResult r = link.Run(cfg);
  ASSERT_TRUE(r.ok);
  // A 20 ms tick sends half of the free window: 6 of the 12 slots the window starts with, and the
  // acknowledgements keep the free share there.
  EXPECT_LE(r.maxFirstSendsPerTick, 6u);
  size_t delivered = std::count_if(r.delayMs.begin(), r.delayMs.end(), [](int64_t d) { return d >= 0; });
  EXPECT_EQ(delivered, r.delayMs.size());
  // Without loss every packet goes out once.
  for (const auto& [seq, n] : r.sendCount) EXPECT_EQ(n, 1u) << seq;
}

}  // namespace
