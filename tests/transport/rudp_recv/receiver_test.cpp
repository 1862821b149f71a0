// The receiver driven by hand on a stepped clock: parameters, intake, ordering and the playout clock,
// resend requests, loss figures, channel clears, synchronisation and the statistics getters.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "transport/rudp/runtime/udt_inside_param.h"
#include "transport/rudp_recv/recv_fakes.h"

namespace recv_test {
namespace {

// Feeds encoded packet heads to the receiver and checks what reaches the owner and what the
// buffers and counters then hold. A packet handed in waits until a pass files it, so a check on
// buffers follows a Passes or RunOnePass call. Passes steps the fake tick as it goes, which makes
// waits and request intervals exact. The fake owner records outputs, resend requests and removed
// channels. The room state decides whether packets may leave: tests set it to let them out or to
// keep them buffered.
constexpr uint64_t kUin = 4242;

TEST(RecvEntryTest, CreateAndDestroyCheckTheirArguments) {
  RecvOwner owner;
  // Neither a missing place for the result nor a missing receiver is accepted; both calls answer
  // 0, where success is 1.
  EXPECT_EQ(CreateUDTRecv(nullptr, &owner), 0);
  EXPECT_EQ(DestroyUDTRecv(nullptr), 0);
  IUDTRecv* r = nullptr;
  ASSERT_EQ(CreateUDTRecv(&r, &owner), 1);
  ASSERT_NE(r, nullptr);
  IUDTRecv* ex = r;
  EXPECT_TRUE(ex->Start());
  EXPECT_TRUE(ex->Start());  // a second Start starts no second thread
  ex->Stop();
  ex->Stop();  // stopping a stopped receiver does nothing
  EXPECT_EQ(DestroyUDTRecv(r), 1);
}

TEST(RecvEntryTest, BoardRelaysSyncTargetsToTheLiveReceiver) {
  RecvOwner owner;
  {
    // The inner scope destroys the receiver before the second SetSyncDiff, so that call finds the
    // board without a registered receiver.
    CDWKUdtRecv recv(&owner);
    CUDTInsideParam::GetInstance()->SetSyncDiff(5, 300, 0, 0);
    EXPECT_EQ(recv.PendingSyncCount(), 1u);
  }
  CUDTInsideParam::GetInstance()->SetSyncDiff(5, 300, 0, 0);  // unregistered: nothing to reach
}

TEST_F(RecvFixture, ParametersApplyTheirBoundsAndDefaults) {
  tagUDTRecvParams p;
  p.TimelineDeltaMax = 3000;
  p.TimelineDelta = 4000;
  recv_->UDTSetRecvParams(p);
  // The maximum of 3000 is raised to 6000, and the delta of 4000 is then judged against the raised
  // value and accepted.
  EXPECT_EQ(recv_->TimelineDeltaMax(), 6000u);
  EXPECT_EQ(recv_->TimelineDelta(), 4000u);
  p.TimelineDelta = 7000;
  recv_->UDTSetRecvParams(p);
  EXPECT_EQ(recv_->TimelineDeltaMax(), 6000u);
  // 7000 exceeds the 6000 maximum. It is not cut down to 6000: the 4000 from the earlier call
  // stays.
  EXPECT_EQ(recv_->TimelineDelta(), 4000u);
  p.TimelineDeltaMax = p.TimelineDelta = 0;
  p.RequestInterval = 50;
  p.FirstReGetTime = 50;
  recv_->UDTSetRecvParams(p);
  // Zero is taken literally for the two timeline values, while a zero interval below falls to its
  // default.
  EXPECT_EQ(recv_->TimelineDeltaMax(), 0u);
  EXPECT_EQ(recv_->TimelineDelta(), 0u);
  // The 50s are under the lower bounds and are raised to 100 and 200, the same values that zero
  // gives.
  EXPECT_EQ(recv_->RequestInterval(), 100u);
  EXPECT_EQ(recv_->FirstReGetTime(), 200u);
  p.RequestInterval = p.FirstReGetTime = 0;
  recv_->UDTSetRecvParams(p);
  EXPECT_EQ(recv_->RequestInterval(), 100u);
  EXPECT_EQ(recv_->FirstReGetTime(), 200u);
}

TEST_F(RecvFixture, OutDelayDefaultFollowsTheModeHeldBeforeTheCall) {
  tagUDTRecvParams p;
  p.Mode = 1;
  p.OutDelay = 0;
  recv_->UDTSetRecvParams(p);
  // An OutDelay of 0 asks for the default, which is picked before the new mode is stored. The
  // first call therefore still uses the old mode and gets 500; the identical second call finds
  // mode 1 and gets 100.
  EXPECT_EQ(recv_->OutDelay(), 500u);
  recv_->UDTSetRecvParams(p);
  EXPECT_EQ(recv_->OutDelay(), 100u);
}

TEST_F(RecvFixture, RoundTripSetsTheRequestInterval) {
  recv_->UDTSetRecvRTT(100);
  EXPECT_EQ(recv_->RequestInterval(), 200u);
  recv_->UDTSetRecvRTT(300);
  EXPECT_EQ(recv_->RequestInterval(), 350u);
  tagUDTRecvParams p;
  p.Mode = 1;
  p.RequestInterval = 200;
  recv_->UDTSetRecvParams(p);
  recv_->UDTSetRecvRTT(100);
  // The round trip replaces the 200 that the parameters had just set, so the later of the two
  // calls wins. Mode 1 also allows a shorter interval for the same 100 ms: 125 instead of 200.
  EXPECT_EQ(recv_->RequestInterval(), 125u);
}

TEST_F(RecvFixture, PacketsHandedInWhileStoppedAreIgnored) {
  // Fed before the start on purpose: the packet must be refused at intake, not queued until the
  // receiver runs.
  FeedAudio(kUin, 1, 1000);
  recv_->StartManual();
  Passes(20);
  EXPECT_TRUE(recv_->Buffers().empty());
}

// Audio of two users arrives reordered; each user's packets leave in sequence order and never before
// that user's playout clock reaches their media time.
TEST_F(RecvFixture, AudioLeavesInOrderOnThePlayoutClock) {
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  // The clock stored with each output is this user's, so only this user's packets are compared
  // with it below.
  owner_.clockUin = kUin;
  const uint32_t kCount = 150;
  std::vector<uint32_t> order;
  for (uint32_t s = 1; s <= kCount; ++s) order.push_back(s);
  // Swaps the first two of each four: 1 2 3 4 5 6 becomes 2 1 3 4 6 5.
  for (uint32_t i = 0; i + 1 < kCount; i += 4) std::swap(order[i], order[i + 1]);  // pairwise reordering
  uint32_t firstOutTick = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    // The media times of the two users, 20020 to 23000 and 50020 to 53000, do not overlap, so
    // 50000 tells their outputs apart below.
    FeedAudio(kUin, order[i], 20000 + 20 * order[i]);
    FeedAudio(kUin + 1, order[i], 50000 + 20 * order[i]);
    Passes(20);
    if (!firstOutTick && !owner_.outs.empty()) firstOutTick = static_cast<uint32_t>(tick_.now_);
  }
  Passes(3000);
  std::vector<uint32_t> seqA, seqB;
  for (const Out& o : owner_.outs) {
    if (o.mets >= 50000) {
      seqB.push_back(o.seq);
    } else {
      seqA.push_back(o.seq);
      EXPECT_LE(o.mets, o.clock) << "seq " << o.seq;
    }
  }
  ASSERT_EQ(seqA.size(), kCount);
  ASSERT_EQ(seqB.size(), kCount);
  EXPECT_TRUE(std::is_sorted(seqA.begin(), seqA.end()));
  EXPECT_TRUE(std::is_sorted(seqB.begin(), seqB.end()));
  // The first-output wait of an unpaired audio buffer.
  EXPECT_GE(firstOutTick - 100000u, 501u);
  EXPECT_EQ(recv_->UinNum(), 2u);
}

TEST_F(RecvFixture, NothingLeavesOutsideRoomStateThree) {
  recv_->StartManual();
  recv_->SetRoomState(1);
  for (uint32_t s = 1; s <= 50; ++s) {
    FeedAudio(kUin, s, 1000 + 20 * s);
    Passes(20);
  }
  EXPECT_TRUE(owner_.outs.empty());
  // The playout clock stays at 0: it has not even started, so the packets are not merely waiting
  // for their time.
  EXPECT_EQ(recv_->Users().at(kUin).dwTimelineOut, 0u);
}

TEST_F(RecvFixture, RoomStateIsForcedAfterFifteenHundredMs) {
  recv_->StartManual();
  // Unlike the tests around it, this one sets no room state. Its 90 rounds of 20 ms make 1800 ms,
  // which leaves 300 ms after the change for packets to come out.
  for (uint32_t s = 1; s <= 90; ++s) {
    FeedAudio(kUin, s, 1000 + 20 * s);
    Passes(20);
  }
  EXPECT_FALSE(owner_.outs.empty());
}

TEST_F(RecvFixture, SecondCopyIsDroppedAsDuplicate) {
  recv_->StartManual();
  FeedAudio(kUin, 7, 1000);
  FeedAudio(kUin, 7, 1000);
  Passes(10);
  const tagUinDataBuf& b = recv_->Buffers().at(tagInPktKey{kUin, kUDTSubTypeAudio});
  EXPECT_EQ(b.mapPkg.size(), 1u);
  // Arrivals are counted before the duplicate check, so the total is 2 although one packet is
  // filed.
  EXPECT_EQ(b.dwTotalRecv, 2u);
}

TEST_F(RecvFixture, FiveLatePacketsPullTheClockBack) {
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  for (uint32_t s = 1; s <= 200; ++s) {
    FeedAudio(kUin, s, 10000 + 20 * s);
    Passes(20);
  }
  Passes(3000);  // everything given out
  uint32_t clock = recv_->Users().at(kUin).dwTimelineOut;
  ASSERT_GT(clock, 14000u);
  // The sender restarts its media clock: five packets in a row lie far behind the playout clock.
  for (uint32_t i = 0; i < 4; ++i) {
    // The sequences keep rising while the media times fall back to about 100, so these packets are
    // late by media time only and are not taken for duplicates.
    FeedAudio(kUin, 1000 + i, 100 + i);
    recv_->RunOnePass();
    // Up to four late packets must leave the clock alone, so that a few stragglers cannot drag it
    // back.
    EXPECT_GE(recv_->Users().at(kUin).dwTimelineOut, clock) << i;
  }
  FeedAudio(kUin, 1004, 104);
  tick_.Advance(1);
  recv_->RunOnePass();
  const tagUinDataInfo& info = recv_->Users().at(kUin);
  // The fifth late packet resets the clock to its own media time, 104. The largest time stamp
  // follows, and the skip count returns to 0 so that the next run of late packets starts afresh.
  EXPECT_EQ(info.dwTimelineOut, 104u);
  EXPECT_EQ(info.dwMaxTimeStamp, 104u);
  EXPECT_EQ(recv_->Buffers().at(tagInPktKey{kUin, 1}).dwSkipNum, 0u);
}

TEST_F(RecvFixture, DirectAudioModeBypassesAndRemovesTheAudioBuffer) {
  recv_->StartManual();
  FeedAudio(kUin, 1, 1000);
  Passes(10);
  ASSERT_EQ(recv_->Buffers().count(tagInPktKey{kUin, 1}), 1u);
  tagUDTRecvParams p;
  p.Mode = 8;
  recv_->UDTSetRecvParams(p);
  FeedAudio(kUin, 2, 1020);
  Passes(10);
  EXPECT_EQ(recv_->Buffers().count(tagInPktKey{kUin, 1}), 0u);
  // Only sequence 2 comes out. Sequence 1 was still buffered when the mode changed and goes with
  // its buffer. Sequence 2 leaves without the first-output wait.
  ASSERT_EQ(owner_.outs.size(), 1u);
  EXPECT_EQ(owner_.outs[0].seq, 2u);
  EXPECT_EQ(recv_->UinNum(), 0u);
}

// A stream whose sequences 10 and 11 never arrive: both are asked for, each no more often than the
// resend limit, through event 0 with the wide records.
TEST_F(RecvFixture, GapsAreRequestedUpToTheResendLimit) {
  tagUDTRecvParams p;
  p.MaxResendCnt = 3;
  recv_->UDTSetRecvParams(p);
  recv_->StartManual();
  for (uint32_t s = 1; s <= 100; ++s) {
    if (s != 10 && s != 11) FeedAudio(kUin, s, 5000 + 20 * s);
    Passes(20);
  }
  ASSERT_FALSE(owner_.requests.empty());
  EXPECT_EQ(owner_.lastExtra, 1u);
  EXPECT_EQ(owner_.lastMode, 1u);
  for (const auto& r : owner_.requests) {
    EXPECT_EQ(r.llAccount, kUin);
    EXPECT_EQ(r.bySubType, kUDTSubTypeAudio);
    EXPECT_TRUE(r.dwSenerSeq == 10 || r.dwSenerSeq == 11) << r.dwSenerSeq;
  }
  EXPECT_GE(owner_.RequestsFor(10), 1u);
  EXPECT_LE(owner_.RequestsFor(10), 3u);
  // 10 and 11 form one gap and are asked for together, so neither may be requested more often than
  // the other.
  EXPECT_EQ(owner_.RequestsFor(10), owner_.RequestsFor(11));
}

TEST_F(RecvFixture, ResentCopyEndsTheRequests) {
  recv_->StartManual();
  for (uint32_t s = 1; s <= 30; ++s) {
    if (s != 10) FeedAudio(kUin, s, 5000 + 20 * s);
    Passes(20);
    if (s == 20) {
      // The request has to exist before the copy is fed, or the copy would not be an answer to
      // one.
      ASSERT_GE(owner_.RequestsFor(10), 1u);
      FeedAudio(kUin, 10, 5200);  // the resent copy
    }
  }
  size_t asked = owner_.RequestsFor(10);
  Passes(2000);
  // Two more seconds would leave time for further requests, so an unchanged number shows that the
  // copy ended them.
  EXPECT_EQ(owner_.RequestsFor(10), asked);
  // The buffer's own record still holds the sequence after its arrival, and its count agrees with
  // the requests the owner saw.
  EXPECT_EQ(recv_->Buffers().at(tagInPktKey{kUin, 1}).stDownRst.GetReqCnt(10), asked);
}

TEST_F(RecvFixture, LongGapIsCutToTenRequests) {
  recv_->StartManual();
  for (uint32_t s = 1; s <= 51; ++s) {
    // The gap can only be noticed when 51 arrives, since nothing before that shows that 11 to 50
    // were sent.
    if (s <= 10 || s == 51) FeedAudio(kUin, s, 5000 + 20 * s);  // 40 missing before 51
    Passes(20);
  }
  Passes(400);
  std::vector<uint32_t> asked;
  for (const auto& r : owner_.requests) asked.push_back(r.dwSenerSeq);
  std::sort(asked.begin(), asked.end());
  // A sequence may be asked for several times, so repeats are removed before the comparison.
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::vector<uint32_t> want;
  // Of the 40 missing numbers, only the ten nearest to the packet that revealed the gap are
  // wanted, 41 to 50.
  for (uint32_t s = 41; s <= 50; ++s) want.push_back(s);
  EXPECT_EQ(asked, want);
}

TEST_F(RecvFixture, ZeroResendLimitOrDisabledRequestsSendNothing) {
  struct Case {
    uint16_t maxResend;
    uint8_t enable;
    bool counted;
  };
  // A limit of 0 stops requests before they are recorded. Disabling them still records the
  // sequence and only keeps the request from the owner, which is what the last field tells apart.
  for (const Case& c : {Case{0, 1, false}, Case{65535, 0, true}}) {
    // Each case gets its own owner and receiver, so that requests and records of one case cannot
    // show up in the other.
    RecvOwner owner;
    CDWKUdtRecv recv(&owner);
    tagUDTRecvParams p;
    p.MaxResendCnt = c.maxResend;
    recv.UDTSetRecvParams(p);
    recv.UDTEnableReGetPkg(c.enable);
    recv.StartManual();
    for (uint32_t s = 1; s <= 60; ++s) {
      if (s != 10) {
        auto b = EncodeHead(s, Head{1, 0, 0, 0, 0, 0, 0, 5000 + 20 * s});
        auto* raw = new udt_test::TestRawData(b.data(), static_cast<uint32_t>(b.size()));
        recv.UDTReceiveNetData(s, kUin, s, 0, 1, raw, raw->GetSize());
        raw->Release();
      }
      for (int i = 0; i < 2; ++i) {
        tick_.Advance(10);
        recv.RunOnePass();
      }
    }
    EXPECT_TRUE(owner.requests.empty());
    EXPECT_EQ(recv.Buffers().at(tagInPktKey{kUin, 1}).stDownRst.GetReqCnt(10) != 0xFFFFFFFFu, c.counted);
  }
}

TEST_F(RecvFixture, SpeedModeLeavesToFecWhatItsFrameCanRepair) {
  tagUDTRecvParams p;
  p.Mode = 4;
  recv_->UDTSetRecvParams(p);
  recv_->StartManual();
  recv_->SetRoomState(1);  // keep everything buffered
  // Frame 1 of group 0: packets 0..3 (seq 1..4) with `fec` FEC packets; seq 3 (its packet 2) is lost.
  for (uint8_t fec : {2, 1}) {
    // The two streams get separate users, 4244 with two FEC packets and 4243 with one, so a
    // request can be traced to its case.
    uint64_t uin = kUin + fec;
    for (uint32_t s = 1; s <= 4; ++s) {
      if (s == 3) continue;
      // Only packet indexes 0, 1 and 3 are fed, and no FEC packet. The choice to ask or to wait
      // therefore rests on the counts carried in the heads.
      Head h{kUDTSubTypeMainVideo, 3, static_cast<uint8_t>(s - 1), 4, fec, 1, 0, 1000};
      Feed(uin, s, h);
    }
  }
  Passes(600);
  EXPECT_GE(owner_.RequestsFor(3), 1u);
  EXPECT_EQ(owner_.RequestsFor(3),
            owner_.requests.size());  // only the user whose frame has one FEC packet asks
  for (const auto& r : owner_.requests) EXPECT_EQ(r.llAccount, kUin + 1);
}

TEST_F(RecvFixture, DownLinkLossComesFromTheDatagramSequence) {
  recv_->StartManual();
  for (uint32_t d = 1; d <= 100; ++d) {
    // Drops 10, 20 and so on up to 100. As the last one is among them, nothing after 99 is seen
    // and only nine losses can be noticed.
    if (d % 10 == 0) continue;
    Head h;
    h.mets = 1000 + d;
    // The down-link sequences run from 101 to 199, which puts the base at 100 and gives 199 - 100
    // = 99 expected.
    Feed(kUin, d, h, 100 + d);  // a first down-link sequence of 1 would leave the base at 0
  }
  uint32_t total, real, bytes, first;
  recv_->GetDownPacketRecvInfo(total, real, bytes, first);
  EXPECT_EQ(total, 99u);  // base is the first sequence minus one, the highest seen is 99
  EXPECT_EQ(real, 90u);
  EXPECT_EQ(bytes, 90u * kHeadBytes);
  // Loss is in ten-thousandths with the fraction cut off: 9 * 10000 / 99 = 909.
  EXPECT_EQ(recv_->DownLoss(), 9u * 10000 / 99);
  tagRecvInfo info{};
  recv_->GetRecvInfo(info);
  EXPECT_EQ(info.dwDownLossCur, 9u * 10000 / 99);
  EXPECT_EQ(info.dwDownLossMax, info.dwDownLossCur);
  recv_->GetDownPacketRecvInfo(total, real, bytes, first);
  // Reading closed the period, so a second read with no new packets has nothing to report. The
  // stored loss must survive this empty period, without a division by zero.
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(recv_->DownLoss(), 9u * 10000 / 99);  // unchanged
  recv_->GetRecvInfo(info);
  EXPECT_EQ(info.dwDownLossCur, 0u);
}

TEST_F(RecvFixture, LossAfterResendCountsWhatNeverCame) {
  tagUDTRecvParams p;
  p.MaxResendCnt = 0;  // nothing is recovered
  recv_->UDTSetRecvParams(p);
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  uint32_t lossSeen = 0, totalSeen = 0, realSeen = 0;
  for (uint32_t s = 1; s <= 400; ++s) {
    // Loses 7, 27, 47 and so on, single packets well apart, so that each loss is a gap of its own.
    if (s % 20 != 7) FeedAudio(kUin, s, 3000 + 20 * s);
    Passes(20);
    uint32_t rate, total, real, mode;
    recv_->UDTCalcRecvLoss(rate, total, real, mode);
    // The total is 0 until there is a figure to report, so the call is repeated each round and the
    // first real figure is kept.
    if (total && !lossSeen) {
      lossSeen = rate;
      totalSeen = total;
      realSeen = real;
      EXPECT_EQ(rate, (total - real) * 10000 / total);
      EXPECT_EQ(mode, 100u);  // one packet per gap
    }
  }
  ASSERT_GT(totalSeen, 0u);
  EXPECT_GT(totalSeen, realSeen);
  // The tolerance is needed because the span measured need not hold a whole number of 20-packet
  // rounds.
  EXPECT_NEAR(lossSeen, 500, 150);  // 1 of every 20 missing
}

TEST_F(RecvFixture, ClearRecvChnQueuesUsersUntilATypeIsGiven) {
  recv_->StartManual();
  Head v{kUDTSubTypeMainVideo, 0, 0, 1, 0, 0, 0, 1000};
  // Both streams use sequence 1 without clashing, because a buffer is found by user and type
  // together.
  Feed(kUin, 1, v);
  FeedAudio(kUin, 1, 1000);
  Passes(10);
  // A call with type 0 only notes the user: the pass after it removes nothing and reports nothing.
  recv_->ClearRecvChn(kUin, 0);
  Passes(10);
  EXPECT_EQ(recv_->Buffers().size(), 2u);
  EXPECT_TRUE(owner_.noPacket.empty());
  // Giving a type applies it to the users noted so far, and this user is now on the list twice.
  recv_->ClearRecvChn(kUin, kUDTSubTypeMainVideo);
  Passes(10);
  EXPECT_EQ(recv_->Buffers().count(tagInPktKey{kUin, kUDTSubTypeMainVideo}), 0u);
  ASSERT_EQ(owner_.noPacket.size(), 1u);  // listed twice, removed once
  EXPECT_EQ(owner_.noPacket[0], (std::pair<uint64_t, uint8_t>{kUin, kUDTSubTypeMainVideo}));
  EXPECT_EQ(recv_->Users().count(kUin), 1u);  // audio remains
  // User 0 with type 0xFF clears the buffers of all users.
  recv_->ClearRecvChn(0, 0xFF);
  Passes(10);
  EXPECT_TRUE(recv_->Buffers().empty());
  EXPECT_TRUE(recv_->Users().empty());
  EXPECT_EQ(recv_->UinNum(), 0u);
}

TEST_F(RecvFixture, IdleBufferIsRemovedOnlyWhileItsClockSteps) {
  recv_->StartManual();
  recv_->SetRoomState(1);
  FeedAudio(kUin, 1, 1000);
  Passes(10000);
  EXPECT_EQ(recv_->Buffers().size(), 1u) << "no clock step outside room state 3";
  // In room state 3 a second user keeps the clock stepping; the first one's buffer is emptied and
  // then removed.
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  for (uint32_t s = 1; s <= 500; ++s) {
    FeedAudio(kUin, 1 + s, 1000 + 20 * s);
    Passes(20);
    if (s == 100) break;
  }
  // Long enough for the remaining packets to leave and for the 6 s idle limit to run out after
  // that.
  Passes(9000);
  EXPECT_TRUE(recv_->Buffers().empty());
  ASSERT_FALSE(owner_.noPacket.empty());
  tagRecvInfo info{};
  recv_->GetRecvInfo(info);
  EXPECT_EQ(info.dwChnClearCnt, 1u);
  EXPECT_EQ(info.dwChnNum, 0u);
}

TEST_F(RecvFixture, SyncListKeepsTheLastTwenty) {
  // Reports for the same user are not merged, so 25 calls without a pass in between run into the
  // limit.
  for (int i = 0; i < 25; ++i) recv_->SetSyncDiff(kUin, 300 + i, 0, 0);
  EXPECT_EQ(recv_->PendingSyncCount(), 20u);
}

TEST_F(RecvFixture, SmallModeIgnoresSmallSyncReports) {
  tagUDTRecvParams p;
  p.Mode = 1;
  recv_->UDTSetRecvParams(p);
  recv_->SetSyncDiff(kUin, 150, 0, 0);
  EXPECT_EQ(recv_->PendingSyncCount(), 0u);
  // The size is judged without the sign: 150 was too small, while -250 is kept.
  recv_->SetSyncDiff(kUin, -250, 0, 0);
  EXPECT_EQ(recv_->PendingSyncCount(), 1u);
}

// A main-video buffer asked to move by +120 ms steps its applied offset one ms per 21 ms of output
// calls and stops when 50 remain; a DisableSyncTemp then walks it back to 0.
TEST_F(RecvFixture, SyncOffsetWalksTowardItsTargetAndBackWhenDisabled) {
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  uint32_t frame = 0;
  // The frame counter lives outside the lambda, so sequences and media times continue across
  // calls. Each frame is one packet, lasting 40 ms in media time and in passes.
  auto feedVideo = [&](uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++frame) {
      Head h{kUDTSubTypeMainVideo,
             static_cast<uint8_t>(frame % 50 ? 1 : 0),
             0,
             1,
             0,
             static_cast<uint8_t>(frame % 50),
             static_cast<uint8_t>(frame / 50),
             1000 + 40 * frame};
      Feed(kUin, frame + 1, h);
      Passes(40);
    }
  };
  feedVideo(20);
  recv_->SetSyncDiff(kUin, -120, 0, 0);
  feedVideo(1);
  // This is a reference into the receiver's buffers, so the checks below read current values. The
  // steady feed keeps the buffer from being removed as idle.
  const tagUinDataBuf& b = recv_->Buffers().at(tagInPktKey{kUin, kUDTSubTypeMainVideo});
  int32_t target = b.iTargetDiff;
  // Some steps may already have been taken in the passes above. Each step moves 1 ms from the
  // target to the applied offset, so only the sum is sure to be 120.
  ASSERT_EQ(target + b.iCurSyncDiff, 120) << "target " << target;
  feedVideo(2);  // 80 ms of passes: at most 4 steps of 21 ms
  EXPECT_LE(b.iCurSyncDiff, 4);
  EXPECT_GE(b.iCurSyncDiff, 3);
  // 100 frames give 4000 ms, about 190 steps of 21 ms, far more than the 70 needed to go from 120
  // to the 50 that remain.
  feedVideo(100);
  EXPECT_EQ(b.iTargetDiff, 50);
  EXPECT_EQ(b.iCurSyncDiff, 70);
  recv_->DisableSyncTemp(kUin);
  feedVideo(100);
  EXPECT_EQ(b.iCurSyncDiff, 0);
  EXPECT_EQ(b.iTargetDiff, 0);
}

TEST_F(RecvFixture, ChannelRecordsAreCutToTheCallersArray) {
  recv_->StartManual();
  for (uint64_t u = 1; u <= 5; ++u) FeedAudio(u, 1, 1000);
  Passes(10);
  // The array has one element more than is asked for below; the last check uses it to see that
  // nothing is written past the given count.
  tagRecvChnStatInfo out[3] = {};
  EXPECT_EQ(recv_->GetRecvChnInfo(nullptr, 2), 0u);
  EXPECT_EQ(recv_->GetRecvChnInfo(out, 0), 0u);
  EXPECT_EQ(recv_->GetRecvChnInfo(out, 2), 2u);
  EXPECT_EQ(out[0].llAccount, 1u);
  EXPECT_EQ(out[1].llAccount, 2u);
  EXPECT_EQ(out[1].dwSubType, 1u);
  EXPECT_EQ(out[1].dwTotalRecv, 1u);
  EXPECT_EQ(out[1].dwConfMin, 1000u);
  EXPECT_EQ(out[1].dwConfMax, 6000u);
  EXPECT_EQ(out[1].dwRealMin, 0xFFFFFFFFu);
  EXPECT_EQ(out[2].llAccount, 0u);
}

TEST_F(RecvFixture, OneScanCollectsAtMostThirtyOneSequencesPerBuffer) {
  recv_->StartManual();
  recv_->SetRoomState(1);  // nothing leaves, so every gap stays pending
  // Every other sequence is missing: 60 one-packet gaps.
  for (uint32_t s = 2; s <= 120; s += 2) FeedAudio(kUin, s, 5000 + 20 * s);
  Passes(10);
  tick_.Advance(3000);  // past the user's jitter
  Passes(100);
  ASSERT_FALSE(owner_.eventSizes.empty());
  // More gaps are pending than one scan may take, so the first event must be full. Later events
  // may hold fewer and only get the upper bound.
  EXPECT_EQ(owner_.eventSizes[0], 31u);
  for (uint32_t n : owner_.eventSizes) EXPECT_LE(n, 31u);
}

TEST_F(RecvFixture, VideoStartsAtOnceOnAnIFrameElseAfterTheWait) {
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  const uint64_t kI = 1, kP = 2;
  uint32_t firstP = 0;
  for (uint32_t f = 0; f < 40; ++f) {
    Head i{kUDTSubTypeMainVideo, static_cast<uint8_t>(f ? 1 : 0), 0, 1, 0, static_cast<uint8_t>(f), 0,
           1000 + 20 * f};
    Head p{kUDTSubTypeMainVideo, 1, 0, 1, 0, static_cast<uint8_t>(f), 0, 1000 + 20 * f};
    Feed(kI, f + 1, i);
    Feed(kP, f + 1, p);
    Passes(20);
    // All ones in the last output sequence means that the buffer has given out nothing yet.
    if (!firstP && recv_->Buffers().at(tagInPktKey{kP, 2}).dwLastOutSeq != 0xFFFFFFFF)
      firstP = static_cast<uint32_t>(tick_.now_);
    if (f == 0) {
      EXPECT_EQ(recv_->Buffers().at(tagInPktKey{kI, 2}).dwLastOutSeq, 1u) << "an I frame leaves at once";
      EXPECT_EQ(recv_->Buffers().at(tagInPktKey{kP, 2}).dwLastOutSeq, 0xFFFFFFFFu);
    }
  }
  EXPECT_GE(firstP - 100000u, 501u);
  // The tick is sampled every 20 ms: 500 is still too early for the wait, and 520 is the first
  // sample past it.
  EXPECT_LE(firstP - 100000u, 520u);
}

TEST_F(RecvFixture, FirstPacketThatIsNoIFrameLeavesTheGroupCountAtZero) {
  recv_->StartManual();
  Feed(kUin, 5, Head{kUDTSubTypeMainVideo, 1, 0, 1, 0, 3, 7, 1000});
  Feed(kUin, 6, Head{kUDTSubTypeMainVideo, 1, 0, 1, 0, 4, 7, 1040});
  Passes(10);
  const tagUinDataBuf& b = recv_->Buffers().at(tagInPktKey{kUin, 2});
  // Two packets of group 7 are filed, but counting begins only with an I-frame packet.
  EXPECT_EQ(b.dwGopCnt, 0u);
  Feed(kUin, 4, Head{kUDTSubTypeMainVideo, 0, 0, 1, 0, 2, 7, 960});  // an older I-frame packet
  Passes(10);
  EXPECT_EQ(b.dwGopCnt, 1u);
  Feed(kUin, 7, Head{kUDTSubTypeMainVideo, 0, 0, 1, 0, 0, 8, 1080});  // the group changes
  Passes(10);
  EXPECT_EQ(b.dwGopCnt, 2u);
}

TEST_F(RecvFixture, ClockJumpsToTheEarliestPendingMediaTimeAfterAFarLeap) {
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  for (uint32_t s = 1; s <= 100; ++s) {
    FeedAudio(kUin, s, 1000 + 20 * s);
    Passes(20);
  }
  Passes(3000);  // all given out
  // The sequences follow on without a gap, but media time leaps from 3000 to 42020.
  for (uint32_t s = 101; s <= 103; ++s) FeedAudio(kUin, s, 40000 + 20 * s);
  Passes(20);
  uint32_t clock = recv_->Users().at(kUin).dwTimelineOut;
  // The earliest pending time is 40000 + 20 * 101 = 42020. Walking there would take some 39 s, so
  // being within 50 ms of it after 20 ms shows a jump.
  EXPECT_GE(clock, 40000u + 20 * 101);
  EXPECT_LT(clock, 40000u + 20 * 101 + 50);
}

TEST_F(RecvFixture, AudioLeavesItsPlayDelayAheadOfTheClock) {
  owner_.setPlayDelay = 200;
  owner_.clockUin = kUin;
  recv_->StartManual();
  recv_->SetRoomState(kUDTRecvRoomStateIn);
  for (uint32_t s = 1; s <= 400; ++s) {
    FeedAudio(kUin, s, 1000 + 20 * s);
    Passes(20);
  }
  const tagUinDataBuf& b = recv_->Buffers().at(tagInPktKey{kUin, 1});
  // 200 steps of 11 ms need 2200 ms, and the 400 rounds above give 8000.
  EXPECT_EQ(b.dwCurPlayDelay, 200u);  // walked up 1 ms per 11 ms
  bool ahead = false;
  for (const Out& o : owner_.outs) {
    EXPECT_LE(o.mets, o.clock + 200);
    // The bound above would also hold with no delay applied, so at least one packet must leave
    // more than 150 ms ahead.
    ahead |= o.mets > o.clock + 150;
  }
  EXPECT_TRUE(ahead);
}

// The statistics getters read a snapshot, so another thread may call them while the receiver's own
// thread files and gives out packets.
TEST(RecvThreadTest, StatisticsAreReadFromAnotherThreadWhileTheThreadRuns) {
  // The tick is not advanced in this test: it is about threads sharing the receiver, not about
  // when packets leave.
  udt_test::FakeTick tick(100000);
  udt_test::ScopedTick scoped(&tick);
  RecvOwner owner;
  CDWKUdtRecv recv(&owner);
  ASSERT_TRUE(recv.Start());
  recv.SetRoomState(kUDTRecvRoomStateIn);
  std::atomic<bool> done{false};
  std::atomic<uint32_t> reads{0};
  std::thread reader([&] {
    tagRecvChnStatInfo out[8];
    tagRecvInfo info;
    uint32_t a, b, c, d;
    while (!done) {
      recv.GetRecvChnInfo(out, 8);
      recv.GetRecvInfo(info);
      recv.UDTCalcRecvLoss(a, b, c, d);
      recv.GetDownPacketRecvInfo(a, b, c, d);
      ++reads;
    }
  });
  for (uint32_t s = 1; s <= 2000; ++s) {
    auto bytes = EncodeHead(s, Head{1, 0, 0, 0, 0, 0, 0, 1000 + 20 * s});
    auto* raw = new udt_test::TestRawData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    recv.UDTReceiveNetData(s, s % 4, s, 0, 1, raw, raw->GetSize());
    raw->Release();
  }
  while (reads < 100) std::this_thread::yield();
  done = true;
  // The reader uses the receiver until it sees the flag, so it is joined before the receiver is
  // stopped and destroyed.
  reader.join();
  recv.Stop();
  EXPECT_GE(reads.load(), 100u);
}

}  // namespace
}  // namespace recv_test
