// The jitter node on scripted (sequence, time stamp, arrival) tables, with a scripted decoder whose
// frames carry the marker of the coded frame they came from, on a clock the test moves by 20 ms per
// pull. The frame list is also tested on its own: duplicates, late frames, its caps, and when a
// missing frame is waited for or given up.
#include "nodes/jitter/jitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "codecs/auto_codecs.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/support/jitter_frames.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using nodes_test::CodedFrame;
using nodes_test::kLostMarker;
using nodes_test::kUid;
using nodes_test::kUidHigh;
using nodes_test::kUidLow;
using nodes_test::MakeFrame;
using nodes_test::MakeOutBuffer;
using nodes_test::RecordingDelegate;
using nodes_test::SamplesOf;
using nodes_test::ScriptedDecoder;
using PX::CJitter;
using PX::CJitterBuffer;

constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;  // samples of a 20 ms frame
constexpr int kFrameBytes = kFrame * 2;
// Mono audio leaves through the concealment's history, a quarter of its longest pitch period (60
// samples at 16 kHz) late; the rest of each output frame is the frame pulled.
constexpr int kPlcDelay = 60;

// Drops the 60 samples that still belong to the frame before, leaving the part with a single
// marker. A shorter output, such as the empty one of a failed pull, comes back whole and so fails
// the comparison.
std::vector<int16_t> Body(const std::vector<int16_t>& out) {
  return out.size() > kPlcDelay ? std::vector<int16_t>(out.begin() + kPlcDelay, out.end()) : out;
}
std::vector<int16_t> Body(PX::CDatBuf* buf) { return Body(SamplesOf(buf)); }
// What Body leaves of a frame with marker v: 320 - 60 = 260 equal samples.
std::vector<int16_t> Constant(int16_t v) { return std::vector<int16_t>(kFrame - kPlcDelay, v); }

// ---- The frame list on its own ----

class ListOwner : public PX::IJitterBufferOwner {
 public:
  // Decides between waiting and giving up: on false the list keeps waiting for a missing frame, on
  // true it gives the frame up.
  bool CanDoDecode() override { return canDecode; }
  // The list asks its owner how much is buffered and does not work it out from its own frames, so
  // a test can reach the 5 s cap with three frames.
  int GetBufferedMs() override { return bufferedMs; }
  void OnLongBreak() override { ++longBreaks; }
  bool canDecode = false;
  int bufferedMs = 0;
  int longBreaks = 0;
};

// Sequence number, time stamp and marker all follow from seq, so a frame can be recognised by any
// of them. The time stamp passed to AddToBuffer is a separate argument and may differ.
PX::CRefPtr<PX::CDatBuf> Coded(uint16_t seq) {
  CodedFrame f;
  f.seq = seq;
  f.ts = seq * kFrame;
  f.marker = static_cast<int16_t>(seq);
  return MakeFrame(f);
}

TEST(JitterBuffer, KeepsFramesInTimeOrderAndRefusesDuplicatesAndLateOnes) {
  ListOwner owner;
  CJitterBuffer jb(&owner);
  EXPECT_EQ(CJitterBuffer::kStored, jb.AddToBuffer(Coded(1).get(), 1 * kFrame, kFrame, 11));
  EXPECT_EQ(CJitterBuffer::kStored, jb.AddToBuffer(Coded(3).get(), 3 * kFrame, kFrame, 33));
  // Frame 2 comes after frame 3 and must be put between them; the loop below checks the resulting
  // order by time stamp.
  EXPECT_EQ(CJitterBuffer::kStored, jb.AddToBuffer(Coded(2).get(), 2 * kFrame, kFrame, 22));
  EXPECT_EQ(CJitterBuffer::kDuplicate, jb.AddToBuffer(Coded(2).get(), 2 * kFrame, kFrame, 22));
  ASSERT_EQ(3, jb.Count());
  EXPECT_EQ(3u * kFrame, jb.SamplesHeld());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<uint32_t>((i + 1) * kFrame), jb.At(i).nTimeStamp);

  PX::CRefPtr<PX::CDatBuf> out;
  uint32_t wait = 0, gap = 0, capture = 0;
  ASSERT_EQ(CJitterBuffer::kTaken, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
  // The last argument of AddToBuffer comes back with its own frame, so 11 shows that it was frame
  // 1 that was taken.
  EXPECT_EQ(11u, capture);
  EXPECT_EQ(kFrame, static_cast<int>(jb.LastDecTimeStamp()));
  // Frames at or before the last one taken come too late: silently within 32000 samples of it.
  EXPECT_EQ(CJitterBuffer::kLate, jb.AddToBuffer(Coded(1).get(), 1 * kFrame, kFrame, 0));
  EXPECT_EQ(0, jb.TsGapDetectCnt());
  // The time stamp lies below zero and wraps in 32 bits, so the distance must be taken as a signed
  // difference: 32001 samples behind. Sequence number 9 is ahead, which shows that lateness is
  // judged by the time stamp.
  EXPECT_EQ(CJitterBuffer::kLate, jb.AddToBuffer(Coded(9).get(), kFrame - 32001, kFrame, 0));
  EXPECT_EQ(1, jb.TsGapDetectCnt()) << "far behind counts";
  EXPECT_EQ(CJitterBuffer::kStored, jb.AddToBuffer(Coded(4).get(), 4 * kFrame, kFrame, 0));
  EXPECT_EQ(0, jb.TsGapDetectCnt()) << "a frame in time clears the count";
  EXPECT_EQ(CJitterBuffer::kNullOut, jb.GetFromBuffer(nullptr, &wait, &gap, &capture, false));
}

TEST(JitterBuffer, HoldsAtMost400FramesOrFiveSeconds) {
  ListOwner owner;
  CJitterBuffer jb(&owner);
  // 400 frames of 20 ms are 8 s, yet the cap in time stays out of play, because the owner reports
  // 0 ms buffered.
  for (int i = 1; i <= 400; ++i) jb.AddToBuffer(Coded(static_cast<uint16_t>(i)).get(), i * kFrame, kFrame, 0);
  EXPECT_EQ(400, jb.Count());
  jb.AddToBuffer(Coded(401).get(), 401 * kFrame, kFrame, 0);
  EXPECT_EQ(400, jb.Count()) << "the oldest makes room";
  EXPECT_EQ(static_cast<uint32_t>(2 * kFrame), jb.At(0).nTimeStamp);
  // The dropped frame's samples are taken off and the new one's added, so the sum still matches
  // the 400 frames held.
  EXPECT_EQ(400u * kFrame, jb.SamplesHeld());

  jb.Flush();
  for (int i = 1; i <= 3; ++i) jb.AddToBuffer(Coded(static_cast<uint16_t>(i)).get(), i * kFrame, kFrame, 0);
  owner.bufferedMs = 5001;
  jb.AddToBuffer(Coded(4).get(), 4 * kFrame, kFrame, 0);
  // One frame goes and one comes, so the count stays at 3 and the list now starts with frame 2.
  EXPECT_EQ(3, jb.Count()) << "more than 5 s buffered: the oldest goes first";
  EXPECT_EQ(static_cast<uint32_t>(2 * kFrame), jb.At(0).nTimeStamp);
}

TEST(JitterBuffer, AMissingFrameIsWaitedForThenGivenUpAtMostTenTimesInARow) {
  ListOwner owner;
  CJitterBuffer jb(&owner);
  PX::CRefPtr<PX::CDatBuf> out;
  uint32_t wait = 0, gap = 0, capture = 0;
  jb.AddToBuffer(Coded(1).get(), kFrame, kFrame, 0);
  // Taking frame 1 gives the list its reference point; what follows is measured from its time
  // stamp.
  ASSERT_EQ(CJitterBuffer::kTaken, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
  jb.AddToBuffer(Coded(3).get(), 3 * kFrame, kFrame, 0);
  EXPECT_EQ(CJitterBuffer::kWait, jb.GetFromBuffer(&out, &wait, &gap, &capture, false))
      << "audio still queued";
  owner.canDecode = true;
  EXPECT_EQ(CJitterBuffer::kGiveUp, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
  // Each give-up moves the position by one frame: from frame 1 to the place of frame 2. Frame 3 is
  // then next in line, and the following call takes it.
  EXPECT_EQ(static_cast<uint32_t>(kFrame), gap);
  EXPECT_EQ(1, jb.Count()) << "the frame after the gap stays";
  ASSERT_EQ(CJitterBuffer::kTaken, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
  EXPECT_EQ(3, out->GetPacketSeqNum());
  EXPECT_EQ(0, owner.longBreaks);

  // A jump of 30 frames: ten give-ups, then the frame is taken over the rest of the gap.
  jb.AddToBuffer(Coded(40).get(), 40 * kFrame, kFrame, 0);
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(CJitterBuffer::kGiveUp, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
  ASSERT_EQ(CJitterBuffer::kTaken, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
  // The ten give-ups cover frames 4 to 13. The gap is then the distance from frame 13 to frame 40,
  // 27 frames, and the owner hears of one long break.
  EXPECT_EQ(static_cast<uint32_t>(27 * kFrame), gap);
  EXPECT_EQ(1, owner.longBreaks);
  // The next frame in sequence is taken even across a time stamp gap.
  jb.AddToBuffer(Coded(41).get(), 45 * kFrame, kFrame, 0);
  EXPECT_EQ(CJitterBuffer::kTaken, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
  EXPECT_EQ(CJitterBuffer::kEmpty, jb.GetFromBuffer(&out, &wait, &gap, &capture, false));
}

// ---- The node ----

ScriptedDecoder::Log* g_log = nullptr;

// The node takes a plain function as its factory, so the log has to be reached through the global
// g_log, which must be set before the first frame arrives. The size is 20 ms of 16-bit samples:
// 16000 / 50 x 1 x 2 = 640 bytes.
PX::CDecBase* MakeScripted(int row) {
  const PX::sAutoDecCodec& c = PX::AUTODEC_CODECS[row];
  return new ScriptedDecoder(g_log, c.nSampleRate / 50 * c.nChannels * 2);
}

class JitterTest : public ::testing::Test {
 protected:
  // The engine status outlives each test, so its defaults are loaded first. The log and the
  // factory are in place before StartParser, so that no decoder can be made without them.
  void SetUp() override {
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    g_log = &log;
    jitter.SetDecoderFactory(&MakeScripted);
    jitter.SetNackSink(&delegate);
    ASSERT_EQ(0, jitter.StartParser());
  }
  // The node stops before the log pointer is cleared, because its decoder may write to the log
  // until then.
  void TearDown() override {
    jitter.StopParser();
    g_log = nullptr;
  }

  // Frame n carries the marker 10 x n, so a decoded list reads as frame numbers. The time stamp is
  // unsigned and may wrap, which the wrap test uses by choosing base close to 2^32.
  CodedFrame Frame(uint16_t seq) const {
    CodedFrame f;
    f.seq = seq;
    f.ts = base + static_cast<uint32_t>(seq) * kFrame;
    f.marker = static_cast<int16_t>(seq * 10);
    f.captureMs = 1000 + seq * 20u;
    return f;
  }
  int Send(const CodedFrame& f) { return jitter.ProcessInput(0, MakeFrame(f).get()); }
  int Send(uint16_t seq) { return Send(Frame(seq)); }
  // One render period: a pull, then 20 ms pass.
  int Pull(std::vector<int16_t>* out = nullptr) {
    // Each pull gets a fresh buffer, so lastOut keeps the last successful output untouched by
    // later pulls. A failed pull empties *out, so a test cannot mistake the previous frame for a
    // new one.
    PX::CRefPtr<PX::CDatBuf> b = MakeOutBuffer();
    const int r = jitter.ProcessOutput(0, b.get());
    if (out) *out = r == 0 ? SamplesOf(b.get()) : std::vector<int16_t>();
    if (r == 0) lastOut = b;
    // The clock moves after the pull, so pull number k runs 20 x (k - 1) ms after the first one.
    clock.AdvanceMs(20);
    return r;
  }
  // The markers decoded so far, losses as kLostMarker.
  const std::vector<int16_t>& Decoded() const { return log.decoded; }

  kyz_test::EngineLogCapture quiet;
  kyz_test::FakeEngineClock clock;
  ScriptedDecoder::Log log;
  RecordingDelegate delegate;
  // Declared after the clock, the log and the delegate, which it uses while it runs, so it is
  // destroyed before them.
  CJitter jitter;
  uint32_t base = 0;
  PX::CRefPtr<PX::CDatBuf> lastOut;
};

TEST_F(JitterTest, BuffersUpToItsTargetThenPlaysOneFramePerPull) {
  std::vector<int16_t> out;
  EXPECT_EQ(CJitter::kNoOutput, Pull()) << "nothing received yet";
  for (uint16_t seq = 1; seq <= 3; ++seq) {
    ASSERT_EQ(0, Send(seq));
    EXPECT_EQ(CJitter::kNoOutput, Pull()) << "buffering: " << seq * 20 << " ms of the 64 ms target";
    EXPECT_FALSE(jitter.IsPlaying());
  }
  // The fourth frame makes 80 ms, the first amount to reach the 64 ms target; three were only 60
  // ms.
  ASSERT_EQ(0, Send(4));
  ASSERT_EQ(0, Pull(&out));
  EXPECT_TRUE(jitter.IsPlaying());
  ASSERT_EQ(static_cast<size_t>(kFrame), out.size());
  EXPECT_EQ(Constant(10), Body(out));
  // The concealment's history is still empty at the first output, so its 60 samples come out as
  // zeros ahead of the voice.
  EXPECT_EQ(std::vector<int16_t>(kPlcDelay, 0), std::vector<int16_t>(out.begin(), out.begin() + kPlcDelay));
  EXPECT_EQ(1, log.created);
  EXPECT_EQ(1, jitter.GetDecoderRow()) << "Opus at 16 kHz mono";
  EXPECT_EQ(kUid, jitter.GetRemoteUid());
  ASSERT_EQ(1u, delegate.lookups.size());
  EXPECT_EQ(kUid, delegate.lookups[0]);
  // Every output frame names its sender and keeps the input's properties.
  EXPECT_TRUE(lastOut->GetFlags() & PX::DATBUF_FLAG_UID_VALID);
  uint32_t hi = 0, lo = 0;
  lastOut->GetUID(&hi, &lo);
  EXPECT_EQ(kUidHigh, hi);
  EXPECT_EQ(kUidLow, lo);
  EXPECT_EQ(kFrameBytes, lastOut->GetLen());
  // Eight more rounds after the first pull make nine pulls, so the ninth frame plays. All twelve
  // are decoded by then: decoding runs ahead of playing, and the decoded frames queue in the
  // adaptive buffer.
  for (uint16_t seq = 5; seq <= 12; ++seq) {
    ASSERT_EQ(0, Send(seq));
    ASSERT_EQ(0, Pull(&out));
  }
  EXPECT_EQ(Constant(90), Body(out)) << "one frame in, one out: the ninth plays";
  EXPECT_EQ(80, out[0]) << "after the end of the eighth";
  EXPECT_EQ((std::vector<int16_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}), Decoded());
}

TEST_F(JitterTest, InitialBufferingEndsAfterItsTimeOutOnTheMonotonicClock) {
  ASSERT_EQ(0, Send(1));
  // The step of one hour would end the waiting at once if the timeout were measured on the wall
  // clock.
  clock.StepWallUs(3600LL * 1000000);  // a wall clock correction changes nothing
  // The target is 64 ms; 1.5 x 64 + 200 = 296 ms after the first frame it plays what it has.
  int pulls = 0;
  while (Pull() == CJitter::kNoOutput) {
    ++pulls;
    // Keeps a node that never starts from looping for ever.
    ASSERT_LT(pulls, 100);
  }
  // The first pull is at 0 ms and the fifteenth at 280 ms, both still buffering. The sixteenth, at
  // 300 ms, plays and ends the loop, so it is not counted.
  EXPECT_EQ(15, pulls) << "the pull at 300 ms is the first past 296 ms";
  EXPECT_EQ(std::vector<int16_t>{10}, Decoded());
}

TEST_F(JitterTest, AMissingFrameIsWaitedForWhileAudioIsQueuedThenConcealed) {
  // Frames 1 to 4 arrive, then one frame per pull, but frame 5 only when it is given up, if at all.
  std::vector<int> fullWhenLostDecoded;
  // Runs inside the decode call, so it sees the queue as it was at the moment the loss was
  // decided, not as it was after the pull.
  log.onDecode = [&](int16_t marker) {
    if (marker == kLostMarker) fullWhenLostDecoded.push_back(jitter.AdaptiveBuffer()->GetFullFrames());
  };
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  uint16_t next = 6;
  for (int pull = 0; pull < 12; ++pull) {
    ASSERT_EQ(0, Pull());
    Send(next++);
  }
  // A fatal check, because the line below reads eight elements from the start of the list.
  ASSERT_GE(Decoded().size(), 8u);
  EXPECT_EQ((std::vector<int16_t>{10, 20, 30, 40, kLostMarker, 60, 70, 80}),
            std::vector<int16_t>(Decoded().begin(), Decoded().begin() + 8));
  EXPECT_EQ(std::vector<int>{0}, fullWhenLostDecoded) << "given up only once no decoded frame was queued";
  // The loss is counted once, as one frame of 320 samples, although frames went on arriving behind
  // the gap.
  EXPECT_EQ(static_cast<uint32_t>(kFrame), jitter.AdaptiveBuffer()->Stats().lost_samples());
}

TEST_F(JitterTest, AMissingFrameThatArrivesWhileAudioIsQueuedStillPlaysInOrder) {
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  ASSERT_EQ(0, Pull());
  Send(6);
  ASSERT_EQ(0, Pull());
  // Frame 6 is already in the list, so frame 5 has to be sorted in before it. This works only
  // because the node had not yet given frame 5 up.
  Send(5);  // late, but frames 3 and 4 are still to play
  for (uint16_t seq = 7; seq <= 10; ++seq) {
    ASSERT_EQ(0, Pull());
    Send(seq);
  }
  EXPECT_EQ((std::vector<int16_t>{10, 20, 30, 40, 50, 60, 70}),
            std::vector<int16_t>(Decoded().begin(), Decoded().begin() + 7));
  EXPECT_EQ(0u, jitter.AdaptiveBuffer()->Stats().lost_samples());
}

TEST_F(JitterTest, TwentyFiveEmptyPullsResetOnceAndTellTheGraphOnce) {
  jitter.EnablePyxoArq(true);
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  // The four pulls use up the four frames, so the count of empty pulls starts right after them.
  for (int pull = 1; pull <= 4; ++pull) ASSERT_EQ(0, Pull()) << pull;
  // Everything played: the next 24 pulls conceal, the 25th resets.
  for (int pull = 1; pull <= 24; ++pull) {
    ASSERT_EQ(0, Pull()) << pull;
    ASSERT_TRUE(delegate.empties.empty()) << pull;
  }
  // The pull that resets gives no output itself. The reset also forgets the decoder, hence row -1
  // below.
  EXPECT_EQ(CJitter::kNoOutput, Pull());
  ASSERT_EQ(1u, delegate.empties.size());
  EXPECT_EQ(kUid, delegate.empties[0]);
  EXPECT_FALSE(jitter.IsPlaying());
  EXPECT_EQ(-1, jitter.GetDecoderRow());
  // Sixty pulls would hold two more runs of 25, so a count that went on after the reset would show
  // up as a second message.
  for (int pull = 0; pull < 60; ++pull) EXPECT_EQ(CJitter::kNoOutput, Pull());
  EXPECT_EQ(1u, delegate.empties.size()) << "nothing more until audio comes back";
  // Audio comes back: the decoder is made anew and buffering starts again.
  for (uint16_t seq = 5; seq <= 8; ++seq) Send(seq);
  EXPECT_EQ(0, Pull());
  EXPECT_EQ(2, log.created);
}

TEST_F(JitterTest, ANodeIsSpeechBreakIdleFromAReadWithoutAUserUntilItsRecordsCanChange) {
  PX::STSB_JitterStat js;
  PX::St_SB_PlcNum plc;
  int ms = 0;
  // Idle means that the last read found no user and nothing has changed since, so a further read
  // would bring nothing new. Before the first read that cannot be known.
  EXPECT_FALSE(jitter.IsSpeechBreakIdle()) << "never read";
  ASSERT_EQ(0, jitter.ReadSpeechBreak(&js, &plc, &ms, true));
  EXPECT_EQ(0u, js.nUid);
  EXPECT_TRUE(jitter.IsSpeechBreakIdle());
  EXPECT_EQ(CJitter::kNoOutput, Pull());
  EXPECT_TRUE(jitter.IsSpeechBreakIdle()) << "a pull of an empty node changes nothing";

  ASSERT_EQ(0, Send(1));
  EXPECT_FALSE(jitter.IsSpeechBreakIdle()) << "a frame brings a user";
  ASSERT_EQ(0, jitter.ReadSpeechBreak(&js, &plc, &ms, true));
  EXPECT_EQ(kUid, js.nUid);
  EXPECT_FALSE(jitter.IsSpeechBreakIdle()) << "a read with a user";

  // The stream runs dry and the node resets: the user goes, but the next read still takes what was
  // counted before the reset, and only after it is the node idle again.
  for (uint16_t seq = 2; seq <= 4; ++seq) Send(seq);
  int pulls = 0;
  // The user id goes back to 0 with the reset, so the loop ends on the very pull that resets; the
  // bound of 100 stops it if no reset comes.
  while (jitter.GetRemoteUid() != 0) {
    Pull();
    ASSERT_LT(++pulls, 100);
  }
  EXPECT_FALSE(jitter.IsSpeechBreakIdle());
  ASSERT_EQ(0, jitter.ReadSpeechBreak(&js, &plc, &ms, true));
  EXPECT_EQ(0u, js.nUid);
  // The counts outlive the reset until someone reads them. If the node were idle straight away, a
  // caller that skips idle nodes would lose these blocks.
  EXPECT_GT(js.nPlcBlockCount, 0u) << "the blocks concealed before the reset";
  EXPECT_TRUE(jitter.IsSpeechBreakIdle());
  ASSERT_EQ(0, jitter.ReadSpeechBreak(&js, &plc, &ms, true));
  // A read takes the counts with it, so the second one finds 0.
  EXPECT_EQ(0u, js.nPlcBlockCount);
}

TEST_F(JitterTest, VolumeScalesEveryFrameAndZeroPlaysSilence) {
  CJitter alone;  // no graph: the volume stays 0 until someone sets it
  alone.SetDecoderFactory(&MakeScripted);
  ASSERT_EQ(0, alone.StartParser());
  for (uint16_t seq = 1; seq <= 4; ++seq) alone.ProcessInput(0, MakeFrame(Frame(seq)).get());
  PX::CRefPtr<PX::CDatBuf> b = MakeOutBuffer();
  ASSERT_EQ(0, alone.ProcessOutput(0, b.get()));
  // The whole frame is compared, since at volume 0 the 60 samples of history must be silent too.
  // Frame 1 is used up all the same, which is why the next output is frame 2.
  EXPECT_EQ(std::vector<int16_t>(kFrame, 0), SamplesOf(b.get()));
  EXPECT_EQ(0, alone.GetDecMaxVolume_12sNum());
  alone.SetSpeakerVolumeByOpenID(kUid + 1, 100);  // another user: ignored
  EXPECT_EQ(0, alone.GetVolume());
  alone.SetSpeakerVolumeByOpenID(kUid, 250);
  ASSERT_EQ(0, alone.ProcessOutput(0, b.get()));
  EXPECT_EQ(Constant(50), Body(b.get())) << "20 x 2.5";
  // The peak is measured after the volume: 50, not the 20 that was decoded.
  EXPECT_EQ(50, alone.GetDecMaxVolume_12sNum());
  // The getter answers 100 although 250 was set and the gain of 2.5 was applied, so it cannot be
  // used to read back a boost.
  EXPECT_EQ(100, alone.GetSpeakerVolumeByOpenID(kUid));
  alone.StopParser();

  // Set before the first frame, because the node asks the graph for the sender's volume when the
  // stream begins. Frame 1 then plays at 10 x 0.5 = 5.
  delegate.volume = 50;
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  std::vector<int16_t> out;
  ASSERT_EQ(0, Pull(&out));
  EXPECT_EQ(Constant(5), Body(out));
}

TEST_F(JitterTest, TenFramesFarBehindResetTheNodeOnTheNextInput) {
  // Puts the stream far enough up that time stamps near 1000 lie more than 32000 samples behind
  // it. From a base of 0 they would just be ordinary late frames.
  base = 1000000;
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  for (uint16_t seq = 5; seq <= 12; ++seq) {
    ASSERT_EQ(0, Pull());
    Send(seq);
  }
  ASSERT_TRUE(jitter.IsPlaying());
  // The sender restarted far back in time: each of these is late by more than 32000 samples.
  CodedFrame old = Frame(13);
  // The sequence numbers simply go on from 12, so only the time stamps show that the sender has
  // started again.
  for (int i = 0; i < 10; ++i) {
    old.seq = static_cast<uint16_t>(13 + i);
    old.ts = 1000u + static_cast<uint32_t>(i) * kFrame;
    ASSERT_EQ(0, Send(old));
  }
  // The tenth far frame brings the count to its limit but resets nothing. The count is looked at
  // when the next input comes in, before that frame is stored.
  EXPECT_EQ(10, jitter.FrameList().TsGapDetectCnt());
  EXPECT_TRUE(jitter.IsPlaying());
  old.seq = 23;
  old.ts = 1000u + 10 * kFrame;
  ASSERT_EQ(0, Send(old));
  EXPECT_FALSE(jitter.IsPlaying()) << "reset on the eleventh";
  EXPECT_EQ(2, log.created) << "the decoder is made anew";
  // The reset comes before the frame is added, so the eleventh is not lost but becomes the first
  // of the new stream.
  EXPECT_EQ(1, jitter.FrameList().Count()) << "and the new stream starts with this frame";
}

TEST_F(JitterTest, RetransmissionWindowAndDecodedPacketFeedback) {
  jitter.EnablePyxoArq(true);
  // The delay each frame carries: the window keeps the largest plus 80 ms; a jump of 201 ms or more
  // above it counts as only 100 ms (below 160 ms) or 150 ms above it.
  const int delays[] = {0, 100, 300, 900, 0};
  const int want[] = {80, 180, 380, 610, 610};
  // Delay 300 is 120 ms above the window of 180 and counts in full: 300 + 80 = 380. Delay 900 is
  // 520 ms above 380, so it counts as 380 + 150 = 530, and 530 + 80 = 610. The final 0 leaves the
  // maximum alone.
  for (int i = 0; i < 5; ++i) {
    CodedFrame f = Frame(static_cast<uint16_t>(i + 1));
    f.arqDelayMs = delays[i];
    f.udtSeq = 500u + static_cast<uint32_t>(i);
    ASSERT_EQ(0, Send(f));
    EXPECT_EQ(want[i], jitter.GetMaxArqDelayMs()) << i;
    if (i == 0) {
      // While buffering the graph hears (0, 0) for the sender.
      EXPECT_EQ(CJitter::kNoOutput, Pull());
      ASSERT_EQ(1u, delegate.decoded.size());
      EXPECT_EQ(0u, delegate.decoded[0].arqSeq);
      EXPECT_EQ(0u, delegate.decoded[0].playTs);
      EXPECT_EQ(kUidHigh, delegate.decoded[0].uidHigh);
      EXPECT_EQ(kUidLow, delegate.decoded[0].uidLow);
    }
  }
  // A frame three sequence numbers behind the last one is a reorder of 60 ms.
  Send(Frame(2));
  // 60 ms is far below what the window already holds, so the maximum does not move.
  EXPECT_EQ(610, jitter.GetMaxArqDelayMs());

  // Each frame taken reports its transport sequence number.
  for (int i = 0; i < 6; ++i) Pull();
  std::vector<uint32_t> seqs;
  for (const auto& d : delegate.decoded) {
    // Reports with number 0 are those sent while buffering. They are left out, so that only the
    // frames taken from the list remain.
    if (d.arqSeq != 0) seqs.push_back(d.arqSeq);
  }
  EXPECT_EQ((std::vector<uint32_t>{500, 501, 502, 503, 504}), seqs);

  jitter.EnablePyxoArq(false);
  Send(Frame(7));
  EXPECT_EQ(0, jitter.GetMaxArqDelayMs()) << "off: no retransmission delay";
}

TEST_F(JitterTest, ADeviceSwitchResetsOnTheNextFrameAndIsAcknowledged) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  ASSERT_EQ(0, Pull());
  stat->onReportAudioRouteIndex(3);  // asks the receive nodes to reset, signals the switch
  ASSERT_TRUE(stat->IsNeedResetJitter());
  // The frame that triggers the reset is accepted with 0 but not kept: the buffer below is at 0
  // ms, without even this frame's 20 ms.
  EXPECT_EQ(0, Send(5));
  EXPECT_FALSE(stat->IsNeedResetJitter()) << "acknowledged";
  EXPECT_FALSE(jitter.IsPlaying());
  EXPECT_EQ(0, jitter.GetCurrentBufferSizeMs()) << "cleared, decoded audio too";
}

TEST_F(JitterTest, AfterADeviceSwitchAPileUpIsCutBackToTheTarget) {
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  ASSERT_EQ(0, Pull());
  // The output stalls for 400 ms while frames keep arriving.
  for (uint16_t seq = 5; seq <= 34; ++seq) Send(seq);
  clock.AdvanceMs(400);
  const int piled = jitter.GetCurrentBufferSizeMs();
  // Frames 5 to 34 alone are 30 x 20 = 600 ms, all of them sent without a pull in between.
  ASSERT_GE(piled, 600);
  // The signal is sent directly and no reset is requested, so the node cuts its backlog and goes
  // on, unlike in the test above, where it starts over.
  PX::CPYXOEngineStat::GetInstance()->sigSwitchDeviceReady.emit();
  // The pull that does the cutting gives no output. Callers must take it as one skipped period and
  // not as the end of playing, since the next pull succeeds.
  EXPECT_EQ(CJitter::kNoOutput, Pull());
  EXPECT_LE(jitter.GetCurrentBufferSizeMs(), 200);
  EXPECT_GE(jitter.GetCurrentBufferSizeMs(), 80);
  EXPECT_TRUE(jitter.IsPlaying());
  EXPECT_EQ(0, Pull()) << "and it plays on";
}

TEST_F(JitterTest, TimeStampsRunAcrossThe32BitWrap) {
  // The base is 2^32 - 3200 and frame n lies 320 x n above it, so frame 10 lands exactly on 0.
  // Frames 1 to 4 start the stream before the wrap, and the rest cross it during play.
  base = 0xFFFFFFFFu - 10 * kFrame + 1;  // frames 1 to 9 come before the wrap, frame 10 is at 0
  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  for (uint16_t seq = 5; seq <= 30; ++seq) {
    ASSERT_EQ(0, Pull());
    Send(seq);
  }
  std::vector<int16_t> want;
  // The expected list is 10, 20, 30 and so on for as many frames as were decoded, so a loss
  // marker, a repeated frame or a swap breaks the comparison. The check of the size keeps a short
  // list from passing.
  for (int seq = 1; seq <= static_cast<int>(Decoded().size()); ++seq)
    want.push_back(static_cast<int16_t>(seq * 10));
  EXPECT_EQ(want, Decoded());
  EXPECT_GE(Decoded().size(), 26u);
  EXPECT_EQ(1, log.created) << "no reset";
  EXPECT_EQ(0u, jitter.AdaptiveBuffer()->Stats().discarded_samples());
  EXPECT_EQ(0, jitter.FrameList().TsGapDetectCnt());
}

TEST_F(JitterTest, InputsThatAreNotPlayed) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  CodedFrame hidden = Frame(1);
  hidden.flags |= PX::DATBUF_FLAG_NOT_PLAYED;
  // Frames that are left out on purpose still return 0. The caller cannot tell them from stored
  // ones, so the test looks at the frame list instead.
  EXPECT_EQ(0, Send(hidden));
  stat->SetRouteChangeRecvNetStream(false);
  EXPECT_EQ(0, Send(1));
  // The switch belongs to the shared engine status, so it is turned back on before the frames
  // below, which have to get through.
  stat->SetRouteChangeRecvNetStream(true);
  EXPECT_EQ(0, jitter.FrameList().Count());
  CodedFrame unknown = Frame(1);
  unknown.rate = 44100;
  // An unknown format is refused before any decoder is made, so the node is as it was and the good
  // frames below start it normally.
  EXPECT_EQ(PX::kFWErrInvalidArgument, Send(unknown)) << "no decoder for this format";
  EXPECT_EQ(0, log.created);
  EXPECT_EQ(-1, jitter.GetDecoderRow());
  EXPECT_EQ(PX::kFWErrInvalidArgument, jitter.ProcessInput(1, MakeFrame(Frame(1)).get()));

  for (uint16_t seq = 1; seq <= 4; ++seq) Send(seq);
  ASSERT_EQ(0, Send(4)) << "a duplicate";
  // A duplicate is accepted with 0 as well, but its 320 samples are counted as discarded.
  EXPECT_EQ(static_cast<uint32_t>(kFrame), jitter.AdaptiveBuffer()->Stats().discarded_samples());
  ASSERT_EQ(0, Pull());
  ASSERT_EQ(0, jitter.ProcessInput(0, nodes_test::MakeEos().get()));
  EXPECT_FALSE(jitter.IsPlaying()) << "the end of the stream resets";
  // Unlike a device switch, the end of the stream leaves the audio already decoded in the adaptive
  // buffer.
  EXPECT_GT(jitter.GetCurrentBufferSizeMs(), 0) << "keeping the decoded audio";
}

TEST_F(JitterTest, StreamModesAndBufferRequirements) {
  int mode = 0;
  EXPECT_EQ(0, jitter.GetInputStreamMode(0, 0, &mode));
  EXPECT_EQ(PX::STREAM_MODE_PUSH, mode);
  // Index 0 is the single mode on offer. Index 1 ends the enumeration with a code of its own,
  // distinct from the errors for a bad pin and a null pointer below.
  EXPECT_EQ(PX::kParNoMoreEntries, jitter.GetInputStreamMode(0, 1, &mode));
  EXPECT_EQ(0, jitter.GetOutputStreamMode(0, 0, &mode));
  EXPECT_EQ(PX::STREAM_MODE_PULL, mode);
  EXPECT_EQ(PX::kFWErrInvalidArgument, jitter.GetOutputStreamMode(1, 0, &mode));
  EXPECT_EQ(PX::kFWErrNullPointer, jitter.GetOutputStreamMode(0, 0, nullptr));
  EXPECT_EQ(-1, jitter.SetInputStreamMode(0, PX::STREAM_MODE_PULL));
  EXPECT_EQ(-1, jitter.SetOutputStreamMode(0, PX::STREAM_MODE_PUSH));
  // Just the mode that is already in use can be set; the opposite one is refused with -1 on either
  // side.
  EXPECT_EQ(0, jitter.SetOutputStreamMode(0, PX::STREAM_MODE_PULL));
  PX::ParBufReq_t req{};
  EXPECT_EQ(0, jitter.GetInputBufReq(0, &req));
  EXPECT_EQ(512, req.nSize);
  EXPECT_EQ(0, jitter.GetOutputBufReq(0, &req));
  EXPECT_EQ(3840, req.nSize);
  EXPECT_EQ(1, req.nCount);
}

TEST_F(JitterTest, SettersClampAsTheGraphExpects) {
  jitter.JSetJitterMinDelay(0);
  EXPECT_EQ(80, jitter.GetMinDelayMs());
  jitter.JSetJitterMinDelay(60);
  // 80 ms is the floor: 0 and 60 are raised to it, while 150 is kept.
  EXPECT_EQ(80, jitter.GetMinDelayMs());
  jitter.JSetJitterMinDelay(150);
  EXPECT_EQ(150, jitter.GetMinDelayMs());
  jitter.JSetJitterMaxDelayThreshold(1000, 1500, 50);
  EXPECT_EQ(1500, jitter.GetMaxDelayMs());
  jitter.JSetJitterMaxDelayThreshold(1000, 0, 50);
  // A second argument of 0 does not mean no delay: it selects 2000 ms.
  EXPECT_EQ(2000, jitter.GetMaxDelayMs());

  EXPECT_EQ(-1, jitter.SetPyxoArqParam(nullptr));
  PX::stArqParam p = {900000, 5000, 99, 20000, 500, 500, 500, 500000, 500000, {1, 2}};
  EXPECT_EQ(0, jitter.SetPyxoArqParam(&p));
  const PX::stArqParam s = jitter.GetPyxoArqParam();
  // Values above their limit are lowered to it and the call still returns 0, so a caller learns
  // what was applied only by reading the parameters back: 900000 became 175000.
  EXPECT_EQ(175000u, s.ulCurJitterVarTh);
  EXPECT_EQ(1000u, s.ulCurAvgJitterTh);
  EXPECT_EQ(25u, s.ulJitterVarFactor);
  EXPECT_EQ(10000u, s.ulMaxArqDelayTh);
  EXPECT_EQ(100u, s.ulMaxArqRequestCnTh);
  EXPECT_EQ(75u, s.ulBigJitterHoldFactor);
  EXPECT_EQ(10u, s.ulNackPacketMissGapTh);
  EXPECT_EQ(100000u, s.ulArqJitterListATh);
  EXPECT_EQ(100000u, s.ulArqJitterListBTh);
  PX::stArqParam onlySecond = {0, 1, 1, 3000, 1, 1, 1, 1, 1, {0, 0}};
  jitter.SetPyxoArqParam(&onlySecond);
  EXPECT_EQ(175000u, jitter.GetPyxoArqParam().ulCurJitterVarTh) << "a zero first field keeps the first group";
  // The second group is taken on its own, even when the first is skipped. 3000 is below the limit
  // of 10000 and is stored unchanged.
  EXPECT_EQ(3000u, jitter.GetPyxoArqParam().ulMaxArqDelayTh);
}

// The receive thread pushes, the render thread pulls and the control thread sets and reads, all at
// once (ThreadSanitizer runs this too); the frames still play in order.
TEST(JitterThreads, InputOutputAndControlRunOnTheirOwnThreads) {
  kyz_test::EngineLogCapture quiet;
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  ScriptedDecoder::Log log;
  // Set before the threads start and cleared after they have ended and the node has stopped, so
  // the plain pointer needs no lock.
  g_log = &log;
  RecordingDelegate delegate;
  CJitter jitter;
  jitter.SetDecoderFactory(&MakeScripted);
  jitter.SetNackSink(&delegate);
  ASSERT_EQ(0, jitter.StartParser());
  constexpr int kFrames = 400;
  // Tells the other two threads that the last frame has been sent. It is atomic because all three
  // use it at once.
  std::atomic<bool> done{false};
  std::thread receive([&] {
    for (int seq = 1; seq <= kFrames; ++seq) {
      CodedFrame f;
      f.seq = static_cast<uint16_t>(seq);
      f.ts = static_cast<uint32_t>(seq) * kFrame;
      f.marker = static_cast<int16_t>(seq);
      f.udtSeq = static_cast<uint32_t>(seq);
      f.arqDelayMs = seq % 50;
      jitter.ProcessInput(0, MakeFrame(f).get());
      if (seq % 8 == 0) std::this_thread::yield();
    }
    done = true;
  });
  std::thread render([&] {
    PX::CRefPtr<PX::CDatBuf> b = MakeOutBuffer();
    // Pulls while frames come, then enough more to play what is left.
    for (int after = 0; !done || after < kFrames; after += done ? 1 : 0) {
      // The buffer is used again for each pull, and a pull sets its length to what it wrote, so
      // the full length has to be restored first.
      b->SetLen(b->GetMaxLen());
      jitter.ProcessOutput(0, b.get());
      std::this_thread::yield();
    }
  });
  std::thread control([&] {
    PX::STSB_JitterStat st{};
    PX::St_SB_PlcNum plc{};
    // The values alternate, so the setters keep changing state that the other two threads are
    // using. The loop ends with the receive thread.
    for (int i = 0; !done; ++i) {
      jitter.SetSpeakerVolumeByOpenID(nodes_test::kUid, 100 + i % 2);
      jitter.EnablePyxoArq(i % 2 == 0);
      jitter.JSetJitterMinDelay(80 + i % 40);
      jitter.JSetJitterMaxDelayThreshold(1600, 2000 + i % 10, 100);
      jitter.GetCurrentBufferSizeMs();
      jitter.GetSpeechBreakStat(&st, &plc);
      jitter.GetDecMaxVolume_12sNum();
      jitter.SwitchDeviceReady();
      std::this_thread::yield();
    }
  });
  // All threads are joined before the log is read. The joins order their writes before the checks
  // below, which therefore need no lock.
  receive.join();
  render.join();
  control.join();
  jitter.StopParser();
  g_log = nullptr;
  ASSERT_FALSE(log.decoded.empty());
  int16_t last = 0;
  // No fake clock is used and the threads run as fast as they can, so how many frames are decoded,
  // lost or cut varies from run to run. Just the order is checked: markers must rise strictly,
  // with gaps allowed, and 0 is a valid start because the first marker is 1.
  for (int16_t m : log.decoded) {
    if (m == kLostMarker) continue;
    EXPECT_GT(m, last) << "frames decode in order";
    last = m;
  }
}

}  // namespace
