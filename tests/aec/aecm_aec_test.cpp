// The echo-canceller node in a harness built from the stream framework (support/aec_node_harness.h):
// type negotiation and its refusals, the far-end queue, the paths through the node (converted only,
// or through the library), the options, the statistics and the status board's fields, the error
// word, and buffers past the node's limits. Speech comes from espeak-ng through sox WAV files; the
// converted-only path is checked sample for sample against the PCM format converter itself.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "aec/spl/spl_init.h"
#include "aec/support/aec_node_harness.h"
#include "aecnode/aecm_aec.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/result/av_result_codes.h"
#include "pcm/pcm_format_convert.h"
#include "support/engine_log_capture.h"
#include "support/speech.h"

using namespace aec_test;

namespace {

using PX::CAecmAec;

// The fake audio unit and the engine statistics are process-wide singletons, so state set by one
// test would reach the next. The fixture loads the default statistics configuration on both sides
// of a test and installs and removes the fake around it.
class AecmAecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PyxoWebRtcSpl_Init();
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    FakeAudioUnit::Install();
  }
  void TearDown() override {
    FakeAudioUnit::Uninstall();
    // The status board test switches the report on. Switching it off here works even when an
    // ASSERT has left that test early, since gtest still runs TearDown.
    PX::CPYXOEngineStat::GetInstance()->EnableEngineStatReport(false);
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  }

  // Speech at rate and channels, made by espeak-ng and brought there by sox.
  static std::vector<int16_t> Speech(int rate, int channels, const std::string& name) {
    // The sentence is made at 16000 Hz and then converted, so the 48000 Hz variants hold the same
    // speech, just resampled. Tests that depend on real speech check that the result is not empty
    // first.
    return ThroughWav(kyz_test::SpokenSentence(1, 16000), 16000, rate, channels, name);
  }

  // Lines collect from the construction of the fixture onwards, set-up included. A test that
  // expects a line to be absent, or to come from one particular call, has to call Clear() just
  // before that call.
  kyz_test::EngineLogCapture logs;
};

// A sample rate in Hz and the number of interleaved channels; the samples themselves are 16 bits
// wide throughout these tests.
struct Format {
  int rate;
  int channels;
};

struct FormatPair {
  Format in;
  Format out;
};

// Builds one graph per format with no proposed output type, so the node's own first offer decides
// the output. 32000 Hz is taken at the inputs but refused at the output, so those two cases come
// out at 48000 Hz with the channel count kept.
TEST_F(AecmAecTest, NegotiatesMonoAndStereoAt16And32And48kHz) {
  // Output offer 0 is the output entry closest to the near end.
  const FormatPair cases[] = {
      {{16000, 1}, {16000, 1}}, {{16000, 2}, {16000, 2}}, {{32000, 1}, {48000, 1}},
      {{32000, 2}, {48000, 2}}, {{48000, 1}, {48000, 1}}, {{48000, 2}, {48000, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.in.rate) + "/" + std::to_string(c.in.channels));
    const auto speech = Speech(c.in.rate, c.in.channels, "negotiate");
    ASSERT_FALSE(speech.empty());
    AecGraph g(c.in.rate, c.in.channels, c.in.rate, c.in.channels);
    g.nearSrc.SetSamples(speech);
    g.farSrc.SetSamples(speech);
    ASSERT_EQ(g.Build(), 0);
    ASSERT_TRUE(g.aec.NearType() && g.aec.FarType() && g.aec.OutType());
    EXPECT_EQ(g.aec.NearType()->GetSampleRate(), c.in.rate);
    EXPECT_EQ(g.aec.NearType()->GetChannels(), c.in.channels);
    EXPECT_EQ(g.aec.FarType()->GetSampleRate(), c.in.rate);
    EXPECT_EQ(g.aec.OutType()->GetSampleRate(), c.out.rate);
    EXPECT_EQ(g.aec.OutType()->GetChannels(), c.out.channels);
    g.aec.SetExSetParam(1);
    g.aec.EnableANS(true);
    // A step feeds the far end first and then the near end, so 30 steps are 600 ms of audio and
    // must give 30 output frames.
    for (int i = 0; i < 30; ++i) ASSERT_GE(g.Step(), 0);
    ASSERT_EQ(g.sink.Frames().size(), 30u) << "one frame out per near-end frame";
    // Samples of one 20 ms frame, all channels counted: 48000 / 50 * 2 = 1920 for 48 kHz stereo,
    // which is 3840 bytes, the buffer size the node asks for.
    const size_t frame = static_cast<size_t>(c.out.rate / 50 * c.out.channels);
    for (const Frame& f : g.sink.Frames()) {
      EXPECT_EQ(f.samples.size(), frame);
      EXPECT_EQ(f.rate, c.out.rate);
      EXPECT_EQ(f.channels, c.out.channels);
    }
    EXPECT_TRUE(g.sink.Frames()[0].flags & PX::DATBUF_FLAG_TYPE_CHANGED)
        << "the first frame carries the type";
    EXPECT_FALSE(g.sink.Frames()[1].flags & PX::DATBUF_FLAG_TYPE_CHANGED);
    EXPECT_TRUE(g.aec.IsAECMAECEnabled());
    // Starts at -1 so that the 0 expected below proves that the call wrote the error word.
    int error = -1;
    g.aec.GetNewAecError(error);
    EXPECT_EQ(error, 0);
  }
}

// The type given to Build wins over the node's own offer: the near end is 48000/2, yet the output
// starts at 16000/1. Two later requests follow, one accepted and one refused, and the frame sizes
// show when each took effect.
TEST_F(AecmAecTest, OutputFormatProposedByTheLinkOrAskedForLater) {
  const auto speech = Speech(48000, 2, "outfmt");
  AecGraph g(48000, 2, 48000, 2);
  g.nearSrc.SetSamples(speech);
  g.farSrc.SetSamples(speech);
  auto proposed = PcmType(16000, 1);
  ASSERT_EQ(g.Build(proposed.get()), 0);
  EXPECT_EQ(g.aec.OutType()->GetSampleRate(), 16000);
  g.aec.SetExSetParam(1);
  g.aec.EnableANS(true);
  for (int i = 0; i < 5; ++i) g.Step();
  // Negotiation during Build does not pass through SetOutputFormat, so its log line must not have
  // appeared yet. This makes the check after the call below meaningful.
  EXPECT_TRUE(logs.Contains("[CAecmAec]: SetOutputFormat") == false);
  g.aec.SetOutputFormat(48000, 1);
  EXPECT_TRUE(logs.Contains("[CAecmAec]: SetOutputFormat, nSampleRate:48000, nChannels:1"));
  for (int i = 0; i < 5; ++i) g.Step();
  // The call itself reports nothing to the caller. The refusal shows in the log once a frame has
  // passed, and the node goes on with the last accepted format.
  g.aec.SetOutputFormat(22050, 1);  // not an output format: refused at the next frame
  for (int i = 0; i < 5; ++i) g.Step();
  const auto& frames = g.sink.Frames();
  ASSERT_EQ(frames.size(), 15u);
  // Frames 0 to 4 are 16000 / 50 = 320 samples. Frames 5 to 9 have the new format and 10 to 14
  // follow the refused request, so all ten of them must be 48000 / 50 = 960 samples.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(frames[i].samples.size(), 320u) << i;
  for (size_t i = 5; i < 15; ++i) {
    EXPECT_EQ(frames[i].samples.size(), 960u) << i;
    EXPECT_EQ(frames[i].rate, 48000) << i;
  }
  EXPECT_TRUE(frames[5].flags & PX::DATBUF_FLAG_TYPE_CHANGED) << "the first frame of the new format says so";
  EXPECT_FALSE(frames[6].flags & PX::DATBUF_FLAG_TYPE_CHANGED);
  EXPECT_TRUE(
      logs.Contains("[CAecmAec]::m_bAecmaecChangeOutFormat = true. m_pOutType->GetSampleRate(): 48000"));
  EXPECT_TRUE(
      logs.Contains("SetOutputType, CPCMStrmTypeList, not supported, pType SampleRate:22050, Channels: 1"));
}

// Uses the node alone, without a graph, so each return code comes straight from the call. The
// input and output lists differ: 32000 and 44100 Hz are accepted as inputs below and refused as
// outputs.
TEST_F(AecmAecTest, RefusesTypesOutsideItsListsAndEnumeratesThem) {
  CAecmAec aec;
  int count = 0;
  aec.GetInputCount(&count);
  EXPECT_EQ(count, 2);
  aec.GetOutputCount(&count);
  EXPECT_EQ(count, 2);

  EXPECT_EQ(aec.SetInputType(0, nullptr), -1);
  for (const Format f :
       {Format{22050, 1}, Format{24000, 1}, Format{96000, 1}, Format{48000, 3}, Format{11025, 2}}) {
    auto t = PcmType(f.rate, f.channels);
    // Cleared for each format, so the line found below belongs to this rate and channel count and
    // not to an earlier pass of the loop.
    logs.Clear();
    EXPECT_EQ(aec.SetInputType(0, t.get()), -1) << f.rate;
    EXPECT_EQ(aec.SetInputType(1, t.get()), -1) << f.rate;
    EXPECT_TRUE(logs.Contains("[CAecmAec]: SetInputType, CPCMStrmTypeList, not supported, pType SampleRate:" +
                              std::to_string(f.rate) + ", Channels: " + std::to_string(f.channels)));
  }
  for (const Format f : {Format{8000, 2}, Format{44100, 1}, Format{44100, 2}, Format{32000, 2}}) {
    auto t = PcmType(f.rate, f.channels);
    EXPECT_EQ(aec.SetInputType(0, t.get()), 0) << f.rate;
    EXPECT_EQ(aec.SetInputType(1, t.get()), 0) << f.rate;
  }
  EXPECT_EQ(aec.SetOutputType(0, nullptr), -1);
  auto ok = PcmType(48000, 1);
  // The type passed here is a valid output type, so the error can come from the index 3 alone.
  EXPECT_EQ(aec.SetOutputType(3, ok.get()), PX::kFWErrInvalidArgument);
  for (const Format f : {Format{32000, 1}, Format{32000, 2}, Format{44100, 1}, Format{24000, 2}}) {
    auto t = PcmType(f.rate, f.channels);
    EXPECT_EQ(aec.SetOutputType(0, t.get()), -1) << f.rate;
  }
  EXPECT_TRUE(
      logs.Contains("[CAecmAec]: SetOutputType, CPCMStrmTypeList, not supported, pType SampleRate:44100"));
  EXPECT_EQ(aec.SetOutputType(0, ok.get()), 0);

  // Inputs: the ten entries in order, then 3.
  for (int i = 0; i < PX::kAecmaecInTypesCount; ++i) {
    PX::CParStrmType* t = nullptr;
    ASSERT_EQ(aec.GetInputType(0, i, &t), 0);
    EXPECT_EQ(t->GetDetails()->nSampleRate, PX::AECMAEC_IN_TYPES[i].nSampleRate);
    EXPECT_EQ(t->GetDetails()->nChannels, PX::AECMAEC_IN_TYPES[i].nChannels);
    EXPECT_EQ(t->GetDetails()->nBitsPerSample, 16);
    EXPECT_EQ(t->GetDuration(), 200000);
    // GetInputType hands the caller a reference of its own, which has to be released; the output
    // enumeration below follows the same rule.
    t->Release();
  }
  PX::CParStrmType* none = nullptr;
  // Entries are numbered from 0, so the count itself is the first index past the end. It has a
  // distinct result code by which a caller knows the list is finished.
  EXPECT_EQ(aec.GetInputType(0, PX::kAecmaecInTypesCount, &none), PX::kParNoMoreEntries);
  // Outputs, with the near end at 16000/2: its match first, then the six entries.
  auto near = PcmType(16000, 2);
  // The output offers depend on the near-end type, so it has to be set before they are listed.
  aec.SetInputType(0, near.get());
  std::vector<Format> offered;
  for (int i = 0;; ++i) {
    PX::CParStrmType* t = nullptr;
    if (aec.GetOutputType(0, i, &t) != 0) break;
    offered.push_back({t->GetDetails()->nSampleRate, t->GetDetails()->nChannels});
    t->Release();
  }
  // One match for the near end plus the six table entries makes seven, which is why table entry i
  // is compared with offer i + 1 below.
  ASSERT_EQ(offered.size(), 7u);
  EXPECT_EQ(offered[0].rate, 16000);
  EXPECT_EQ(offered[0].channels, 2);
  for (int i = 0; i < PX::kAecmaecOutTypesCount; ++i) {
    EXPECT_EQ(offered[i + 1].rate, PX::AECMAEC_OUT_TYPES[i].nSampleRate);
    EXPECT_EQ(offered[i + 1].channels, PX::AECMAEC_OUT_TYPES[i].nChannels);
  }

  PX::ParBufReq_t req{};
  ASSERT_EQ(aec.GetInputBufReq(1, &req), 0);
  EXPECT_EQ(req.nCount, 5);
  // 3840 bytes hold 20 ms of the largest format: 48000 / 50 = 960 samples for each of 2 channels,
  // at 2 bytes a sample.
  EXPECT_EQ(req.nSize, 3840);
  ASSERT_EQ(aec.GetInputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  ASSERT_EQ(aec.GetOutputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  EXPECT_EQ(req.nSize, 3840);
  EXPECT_EQ(req.nReserved, 0);
  EXPECT_EQ(aec.GetOutputBufReq(3, &req), PX::kFWErrInvalidArgument);

  PX::CRefPtr<PX::CDatBuf> buf = EmptyBuf(64);
  EXPECT_EQ(aec.ProcessInput(2, buf.get()), PX::kFWErrInvalidArgument);
  EXPECT_EQ(aec.ProcessOutput(1, buf.get()), PX::kFWErrInvalidArgument);
  // The buffer offered to input 2 above was refused and not kept, so the node still has nothing to
  // turn into output.
  EXPECT_EQ(aec.ProcessOutput(0, buf.get()), PX::kParOutputNeedInput) << "nothing held";
}

// Setting an unchanged format is normally a logged no-op that returns 0. StartParser lifts that
// once for each direction, so the first set after it is applied in full even though the format is
// the same.
TEST_F(AecmAecTest, TheSameFormatAgainIsSkippedExceptForTheFirstSetAfterStart) {
  CAecmAec aec;
  auto near = PcmType(16000, 1);
  auto out = PcmType(16000, 1);
  ASSERT_EQ(aec.SetInputType(0, near.get()), 0);
  ASSERT_EQ(aec.SetOutputType(0, out.get()), 0);
  // Drops the lines of the two sets above, so the "not change" lines checked next can come only
  // from the repeated calls.
  logs.Clear();
  EXPECT_EQ(aec.SetInputType(0, near.get()), 0);
  EXPECT_EQ(aec.SetOutputType(0, out.get()), 0);
  EXPECT_TRUE(logs.Contains("[CAecmAec]: SetInputType formate not change"));
  EXPECT_TRUE(logs.Contains("[CAecmAec]: SetOutputType formate not change"));

  ASSERT_EQ(aec.StartParser(), 0);
  EXPECT_TRUE(logs.Contains("[CAecmAec]::StartParser..."));
  // Round 0 is the first set after the start and must be applied; round 1 repeats it and must be
  // skipped.
  for (int round = 0; round < 2; ++round) {
    logs.Clear();
    aec.SetInputType(0, near.get());
    aec.SetOutputType(0, out.get());
    const bool skipped = logs.Contains("SetInputType formate not change");
    EXPECT_EQ(skipped, round == 1) << round;
    EXPECT_EQ(logs.Contains("SetOutputType formate not change"), round == 1) << round;
    EXPECT_EQ(logs.Contains("[CAecmAec]: SetInputType, m_pInType->GetSampleRate(): 16000, "
                            "m_pInType->GetChannels(): 1!"),
              round == 0);
  }
  aec.StopParser();
  EXPECT_TRUE(logs.Contains("[CAecmAec]::StopParser..."));
  EXPECT_FALSE(aec.IsStarted());
}

// Buffers the test holds a reference to: a released one is back to that single reference.
int64_t RefCount(PX::CDatBuf* b) {
  // Release returns the count that remains after it, so adding a reference first turns the pair
  // into a read that leaves the count as it was. In the queue test 2 means the test and the node
  // both hold the buffer, and 1 means the test alone does.
  b->AddRef();
  return b->Release();
}

// Watches the queue through the reference counts of the buffers: a queued buffer has the node's
// reference on top of the test's, and a dropped one must have lost it, or the node would leak it.
TEST_F(AecmAecTest, FarendQueueKeepsTwentyAndDropsTheOldest) {
  CAecmAec aec;
  std::vector<PX::CRefPtr<PX::CDatBuf>> far;
  for (int i = 0; i < 25; ++i) far.push_back(MakeBuf(std::vector<int16_t>(320, static_cast<int16_t>(i))));
  // kParInputHold is the normal answer for the far end: the node keeps the buffer and has no
  // output to give until a near-end frame arrives.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(aec.ProcessInput(1, far[i].get()), PX::kParInputHold);
  EXPECT_EQ(aec.FarendQueueCount(), 20);
  EXPECT_EQ(aec.FarendDropCount(), 0u);
  EXPECT_EQ(RefCount(far[0].get()), 2) << "queued";
  aec.ProcessInput(1, far[20].get());  // the 21st drops the oldest
  EXPECT_EQ(aec.FarendQueueCount(), 20);
  EXPECT_EQ(RefCount(far[0].get()), 1) << "dropped";
  EXPECT_EQ(RefCount(far[1].get()), 2);
  for (int i = 21; i < 25; ++i) aec.ProcessInput(1, far[i].get());
  EXPECT_EQ(aec.FarendQueueCount(), 20);
  // 25 buffers into a queue of 20 drop 5, and as the oldest go first these are numbers 0 to 4.
  // Numbers 5 to 24 stay queued.
  EXPECT_EQ(aec.FarendDropCount(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RefCount(far[i].get()), 1) << i;
  for (int i = 5; i < 25; ++i) EXPECT_EQ(RefCount(far[i].get()), 2) << i;
}

// Scenes 2 and 7 and the idle state discard the far end; scenes 0 and 8 keep it. The discarding
// call must also clear what was queued before the scene changed.
TEST_F(AecmAecTest, FarendIsDiscardedInPlaybackScenesAndIdleStates) {
  const struct {
    int scene;
    bool idle;
    bool discarded;
  } cases[] = {{2, false, true}, {7, false, true}, {0, true, true}, {8, false, false}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scene) + (c.idle ? " idle" : ""));
    CAecmAec aec;
    // Each case first queues three buffers in a state that keeps them. Without them an emptied
    // queue would look the same as a queue that merely refused the new buffer.
    FakeAudioUnit::Get().scene = 0;
    FakeAudioUnit::Get().idle = false;
    auto buf = MakeBuf(std::vector<int16_t>(320, 1));
    for (int i = 0; i < 3; ++i) aec.ProcessInput(1, buf.get());
    FakeAudioUnit::Get().scene = c.scene;
    FakeAudioUnit::Get().idle = c.idle;
    logs.Clear();
    // The result is the same whether the buffer is kept or discarded, so the caller does not learn
    // of the discard from it.
    EXPECT_EQ(aec.ProcessInput(1, buf.get()), PX::kParInputHold);
    // Three buffers are waiting. A discarding state leaves 0 of them, and otherwise the new one is
    // added: 3 + 1 = 4.
    EXPECT_EQ(aec.FarendQueueCount(), c.discarded ? 0 : 4);
    EXPECT_EQ(logs.Contains("Clear FarendQueue"), c.discarded);
  }
}

// Pushes near-end frames of the graph at the capture times given.
void PushNearAt(AecGraph& g, const std::vector<int64_t>& times) {
  const std::vector<int16_t> frame(320, 100);
  // 640 bytes are 320 mono samples, 20 ms at 16 kHz. The last argument is the capture time in
  // milliseconds, from which the node measures jumps.
  for (int64_t t : times) g.nearSrc.PushBytes(frame.data(), 640, 0, nullptr, t);
}

TEST_F(AecmAecTest, MissingFarEndNeverBlocksTheNearPathAndAJumpOf1001MsEmptiesTheQueue) {
  AecGraph g(16000, 1, 16000, 1);
  ASSERT_EQ(g.Build(), 0);
  g.aec.SetExSetParam(1);
  g.aec.EnableANS(true);
  std::vector<int64_t> times;
  // The times run from 5000 to 5980 in steps of 20 ms, so these frames hold no jump. The later
  // frames are timed from 5980, the last one here.
  for (int i = 0; i < 50; ++i) times.push_back(5000 + 20 * i);
  PushNearAt(g, times);
  EXPECT_EQ(g.sink.Frames().size(), 50u) << "no far end: every near-end frame still comes out";
  for (const Frame& f : g.sink.Frames()) EXPECT_EQ(f.samples.size(), 320u);

  const std::vector<int16_t> farFrame(320, 50);
  // Far-end frames pushed without near-end frames just pile up, as it is a near-end frame that
  // takes one from the queue.
  for (int i = 0; i < 6; ++i) g.farSrc.PushBytes(farFrame.data(), 640);
  EXPECT_EQ(g.aec.FarendQueueCount(), 6);
  PushNearAt(g, {5980 + 1000});
  EXPECT_EQ(g.aec.FarendQueueCount(), 5) << "a jump of 1000 ms keeps the queue (one buffer taken)";
  // The previous frame was at 6980 and this one is at 7981, 1001 ms later. An ordinary frame would
  // have left 5 - 1 = 4 buffers, so a count of 0 shows that the queue was emptied. The limit is
  // strict: 1000 ms still counts as continuous.
  PushNearAt(g, {5980 + 1000 + 1001});
  EXPECT_EQ(g.aec.FarendQueueCount(), 0) << "a jump of 1001 ms empties it";
  EXPECT_EQ(g.sink.Frames().size(), 52u);
}

// Five samples are far less than a 20 ms frame. With the end-of-stream flag they must still come
// out as they are, together with the flag and the timestamp.
TEST_F(AecmAecTest, EndOfStreamNearBufferIsCopiedUnchanged) {
  CAecmAec aec;
  auto type = PcmType(16000, 1);
  aec.SetInputType(0, type.get());
  aec.SetOutputType(0, type.get());
  ASSERT_EQ(aec.StartParser(), 0);
  const std::vector<int16_t> tail = {1, -2, 3, -4, 5};
  auto eos = MakeBuf(tail, PX::DATBUF_FLAG_EOS);
  eos->SetTS0(777);
  // For the near end, ProcessInput only takes the buffer in and ProcessOutput produces the result.
  // The second ProcessOutput below finds nothing held.
  ASSERT_EQ(aec.ProcessInput(0, eos.get()), 0);
  auto out = EmptyBuf(3840);
  EXPECT_EQ(aec.ProcessOutput(0, out.get()), 0);
  EXPECT_EQ(SamplesOf(out.get()), tail);
  EXPECT_EQ(out->GetFlags(), static_cast<uint32_t>(PX::DATBUF_FLAG_EOS));
  EXPECT_EQ(out->GetTS0(), 777);
  EXPECT_EQ(aec.ProcessOutput(0, out.get()), PX::kParOutputNeedInput) << "the buffer was consumed";
}

// The node's output against the PCM format converter run on the same near-end frames.
void ExpectConvertedOnly(AecGraph& g, const std::vector<int16_t>& near, Format in, Format out) {
  CPCMFormatConvert conv;
  ASSERT_EQ(conv.SetFormat(in.rate, in.channels, out.rate, out.channels), 0);
  std::vector<int16_t> expected;
  const size_t frame = static_cast<size_t>(in.rate / 50 * in.channels);
  // Room for 1920 samples, the 3840 bytes given to Process as the output limit.
  std::vector<int16_t> converted(1920);
  for (size_t i = 0; i + frame <= near.size(); i += frame) {
    const int made =
        conv.Process(reinterpret_cast<const uint8_t*>(near.data() + i), static_cast<int>(frame * 2),
                     reinterpret_cast<uint8_t*>(converted.data()), 3840);
    ASSERT_GT(made, 0);
    // Process counts bytes while the vector counts 16-bit samples, hence the halving: 640 bytes
    // made are 320 samples.
    expected.insert(expected.end(), converted.begin(), converted.begin() + made / 2);
  }
  const auto got = g.sink.Samples();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "sample for sample";
  for (const Frame& f : g.sink.Frames()) EXPECT_EQ(f.echoState, 0);
}

TEST_F(AecmAecTest, BothSwitchesOffOrOutsideHighQualityTheNearEndIsOnlyConverted) {
  const FormatPair formats[] = {
      {{32000, 2}, {16000, 1}}, {{48000, 1}, {48000, 2}}, {{16000, 1}, {48000, 2}},
      {{44100, 1}, {48000, 1}}, {{8000, 1}, {8000, 1}},
  };
  for (const bool highQuality : {true, false}) {
    for (const auto& c : formats) {
      SCOPED_TRACE(std::to_string(c.in.rate) + "/" + std::to_string(c.in.channels) + " -> " +
                   std::to_string(c.out.rate) + "/" + std::to_string(c.out.channels) +
                   (highQuality ? ", switches off" : ", outside high quality"));
      FakeAudioUnit::Get().highQuality = highQuality;
      const auto speech = Speech(c.in.rate, c.in.channels, "convert");
      // Keeps at most 40 frames, 0.8 s, which is enough to compare and keeps the ten combinations
      // quick. For 32000/2 that is 640 * 2 * 40 = 51200 samples; shorter speech is used whole.
      std::vector<int16_t> near(
          speech.begin(),
          speech.begin() + std::min<size_t>(speech.size(), c.in.rate / 50 * c.in.channels * 40));
      AecGraph g(c.in.rate, c.in.channels, c.in.rate, c.in.channels);
      g.nearSrc.SetSamples(near);
      // The far end carries the same speech, so a canceller that ran by mistake would visibly
      // change the output.
      g.farSrc.SetSamples(near);
      auto outType = PcmType(c.out.rate, c.out.channels);
      ASSERT_EQ(g.Build(outType.get()), 0);
      // With high quality both switches are off. Without it the echo switch is on, which shows
      // that the state alone is enough to keep the library out of the path.
      g.aec.SetExSetParam(highQuality ? 0 : 1);  // off, or on but outside the states that allow it
      g.aec.EnableANS(false);
      while (g.nearSrc.FramesLeft() > 0) g.Step();
      EXPECT_FALSE(g.aec.IsAECMAECEnabled());
      ExpectConvertedOnly(g, near, c.in, c.out);
    }
  }
}

TEST_F(AecmAecTest, EchoCancellationFollowsTheEngineSwitchOnlyInHighQualityStates) {
  AecGraph g(16000, 1, 16000, 1);
  ASSERT_EQ(g.Build(), 0);
  // One far-end and one near-end frame. The node settles whether cancellation runs when a frame
  // passes, so each change of switch or state below is followed by a step before IsAECMAECEnabled
  // is read.
  auto step = [&g] {
    const std::vector<int16_t> frame(320, 10);
    g.farSrc.PushBytes(frame.data(), 640);
    g.nearSrc.PushBytes(frame.data(), 640);
  };
  step();
  EXPECT_FALSE(g.aec.IsAECMAECEnabled()) << "not set yet";
  g.aec.SetExSetParam(1);
  EXPECT_TRUE(logs.Contains("OnReportExSetSoftAECParam On"));
  EXPECT_EQ(g.aec.GetExSetParam(), 1);
  step();
  EXPECT_TRUE(g.aec.IsAECMAECEnabled());
  EXPECT_TRUE(logs.Contains("[Info][Warning]  HighQuality scene  support aec,On"));
  // The engine switch stays at 1 here, so cancellation has to return by itself once the
  // high-quality state is back.
  FakeAudioUnit::Get().highQuality = false;
  step();
  EXPECT_FALSE(g.aec.IsAECMAECEnabled()) << "the device's own voice processing is in use";
  FakeAudioUnit::Get().highQuality = true;
  step();
  EXPECT_TRUE(g.aec.IsAECMAECEnabled());
  g.aec.SetExSetParam(0);
  EXPECT_TRUE(logs.Contains("OnReportExSetSoftAECParam Off"));
  step();
  EXPECT_FALSE(g.aec.IsAECMAECEnabled());
  EXPECT_TRUE(logs.Contains("[Info][Warning]  HighQuality scene  support aec,Off"));
  // Clears the log so that the count below covers these two calls; the second repeats the value
  // and must add no line.
  logs.Clear();
  g.aec.EnableANS(true);
  g.aec.EnableANS(true);
  EXPECT_EQ(logs.Matching("CAecmAec -- Enable ANS.").size(), 1u) << "logged on a change only";
  EXPECT_TRUE(g.aec.IsANSEnabled());
}

// Levels 0 to 3 of both options must read back as they were set. Each kind of bad argument must
// return -1 with its own log line, and a refused call must not disturb the stored level.
TEST_F(AecmAecTest, OptionsMapLevelsToTheSuppressorAndBack) {
  CAecmAec aec;
  int32_t level = 1;
  EXPECT_EQ(aec.SetAecOption("OptAecLevel", &level, 4), -1) << "no instance before start";
  EXPECT_TRUE(logs.Contains("CAecmAec Set Aec Option Error Option input!"));
  EXPECT_EQ(aec.GetAecOption("OptAecLevel", &level, 4), -1);
  EXPECT_TRUE(logs.Contains("CAecmAec Get Aec Option Error Option input!"));
  ASSERT_EQ(aec.StartParser(), 0);

  for (const char* name : {"OptAecLevel", "OptAnsLevel"}) {
    for (int32_t set = 0; set < 4; ++set) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(set));
      EXPECT_EQ(aec.SetAecOption(name, &set, 4), 0);
      // A value outside the levels, so a Get that returned 0 without writing would fail the
      // comparison.
      int32_t got = -7;
      EXPECT_EQ(aec.GetAecOption(name, &got, 4), 0);
      EXPECT_EQ(got, set);
    }
  }
  EXPECT_TRUE(logs.Contains("CAecmAec Set AEC Level Option = 0 success!"));
  EXPECT_TRUE(logs.Contains("CAecmAec Get AEC Level Option = 3 lRet=0!"));
  EXPECT_TRUE(logs.Contains("CAecmAec Set ANS Level Option = 2 success!"));
  EXPECT_TRUE(logs.Contains("CAecmAec Get ANS Level Option = 3 lRet=0!"));

  const struct {
    const char* name;
    int32_t value;
    // Size 0 is reported as bad input, like a null name or value. A size that is merely wrong,
    // such as 2, gets the same line as an unknown option name.
    int size;
    bool nullValue;
    const char* line;
  } refused[] = {
      {"OptAecLevel", 4, 4, false, "CAecmAec Set Aec Option Error Param Value!"},
      {"OptAecLevel", -1, 4, false, "CAecmAec Set Aec Option Error Param Value!"},
      {"OptAnsLevel", 4, 4, false, "CAecmAec Set ANS Level Option Error Param Value!"},
      {"OptAecLevel", 1, 2, false, "CAecmAec Set Aec Option Error Option input!"},
      {"OptOther", 1, 4, false, "CAecmAec Set Aec Option Error Option input!"},
      {"OptAecLevel", 1, 0, false, "CAecmAec Set AEC Option Error Param Input!"},
      {"OptAecLevel", 1, 4, true, "CAecmAec Set AEC Option Error Param Input!"},
      {nullptr, 1, 4, false, "CAecmAec Set AEC Option Error Param Input!"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.line);
    logs.Clear();
    // SetAecOption takes a pointer to the value, so the table entry is copied into a variable
    // whose address can be passed.
    int32_t v = r.value;
    EXPECT_EQ(aec.SetAecOption(r.name, r.nullValue ? nullptr : &v, r.size), -1);
    EXPECT_TRUE(logs.Contains(r.line));
  }
  int32_t level3 = 3;
  aec.SetAecOption("OptAecLevel", &level3, 4);
  int32_t got = 0;
  logs.Clear();
  EXPECT_EQ(aec.GetAecOption("OptAecLevel", nullptr, 4), -1);
  EXPECT_TRUE(logs.Contains("CAecmAec Get AEC Option Error Param Input!"));
  EXPECT_EQ(aec.GetAecOption("OptAecLevel", &got, 8), -1);
  EXPECT_TRUE(logs.Contains("CAecmAec Get Aec Option Error Option input!"));
  // The two refused reads above, a null pointer and a size of 8, must have left the stored level
  // at 3.
  EXPECT_EQ(aec.GetAecOption("OptAecLevel", &got, 4), 0);
  EXPECT_EQ(got, 3);
}

// The value printed after label in the status text, e.g. "SoftwareAEC  :ON  I:..." gives "ON  I:...".
std::string StatusLine(const std::string& text, const std::string& label) {
  std::smatch m;
  // The label must stand at the start of a line, so "NS" does not match inside a longer word. It
  // goes into the pattern as it is and so must not contain regex characters. Group 2 is the text
  // after the colon up to the end of the line.
  const std::regex re("(^|\\n)" + label + " *:([^\\n]*)");
  return std::regex_search(text, m, re) ? m[2].str() : std::string("<missing>");
}

std::string StatusText() {
  std::vector<char> buf(8192);
  const int n =
      PX::CPYXOEngineStat::GetInstance()->getAudioEngineStat(buf.data(), static_cast<int>(buf.size()));
  // A negative result would become a huge size when cast, so it is raised to 0 and gives an empty
  // text, for which StatusLine then returns "<missing>".
  return std::string(buf.data(), static_cast<size_t>(std::max(n, 0)));
}

TEST_F(AecmAecTest, StatisticsAndStatusBoardCarryTheNodesFields) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  stat->EnableEngineStatReport(true);
  const auto speech = Speech(48000, 1, "status");
  // Near end, far end and output get three different formats, so a mix-up between the I, F and O
  // fields of the status line would show.
  AecGraph g(32000, 2, 48000, 1);
  g.nearSrc.SetSamples(ThroughWav(kyz_test::SpokenSentence(1, 16000), 16000, 32000, 2, "status_near"));
  g.farSrc.SetSamples(speech);
  auto outType = PcmType(16000, 1);
  ASSERT_EQ(g.Build(outType.get()), 0);
  EXPECT_EQ(g.aec.GetAecInfoStatistic(nullptr), -1);

  PX::tagAECInfo_t info;
  // Filling the struct with 0xAB tells fields that are written as 0 from fields that are left
  // alone: the latter still read 0xABABABAB.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(g.aec.GetAecInfoStatistic(&info), 0);
  EXPECT_EQ(info.nReserved0, 0u);
  EXPECT_EQ(info.nReserved1, 0u);
  EXPECT_EQ(info.nUntouched, 0xABABABABu) << "left as it was";
  EXPECT_EQ(info.nReserved2, 0u);
  // State 2 means off and 1 means on, as the same fields show once the switches are set and frames
  // have passed.
  EXPECT_EQ(info.nAecState, 2u);
  EXPECT_EQ(info.nNsState, 2u);
  for (uint32_t v : info.aStats) EXPECT_EQ(v, 0u);

  g.aec.SetExSetParam(1);
  g.aec.EnableANS(true);
  for (int i = 0; i < 3; ++i) g.Step();
  ASSERT_EQ(g.aec.GetAecInfoStatistic(&info), 0);
  EXPECT_EQ(info.nAecState, 1u);
  EXPECT_EQ(info.nNsState, 1u);
  std::string text = StatusText();
  EXPECT_EQ(StatusLine(text, "SoftwareAEC"), "ON  I:32000,2 F:48000,1 O:16000,1") << text;
  EXPECT_EQ(StatusLine(text, "HardwareAEC").substr(0, 3), "OFF");
  EXPECT_NE(StatusLine(text, "HardwareAEC").find("ExSetAEC   :1"), std::string::npos);
  // No network weights are installed: the suppressor has no network instance.
  EXPECT_EQ(StatusLine(text, "NS"), "ON  RNN:0 S:-1");
  EXPECT_TRUE(stat->isAecmAecOn());

  // Only the state changes for the echo canceller, whose switch stays on, while noise suppression
  // is switched off explicitly. Both must be shown as off after the next frame.
  FakeAudioUnit::Get().highQuality = false;
  g.aec.EnableANS(false);
  g.Step();
  text = StatusText();
  EXPECT_EQ(StatusLine(text, "SoftwareAEC").substr(0, 3), "OFF");
  // The trailing space fills the comparison to three characters, the length cut from the line so
  // that "OFF" fits too.
  EXPECT_EQ(StatusLine(text, "HardwareAEC").substr(0, 3), "ON ") << "forced off: the device cancels";
  EXPECT_EQ(StatusLine(text, "NS").substr(0, 3), "OFF");
  ASSERT_EQ(g.aec.GetAecInfoStatistic(&info), 0);
  EXPECT_EQ(info.nAecState, 2u);
  EXPECT_EQ(info.nNsState, 2u);
  EXPECT_EQ(CAecmAec::SpeekerSwitchInform(), 0);
  EXPECT_TRUE(logs.Contains("Route Has Change,we should reset to cover it"));
}

// An error inside the library must not cost a frame: each of the four near-end frames has to leave
// the node, and the cause is left in the error word.
TEST_F(AecmAecTest, LibraryErrorsPassTheFrameThroughConvertedAndSetTheErrorWord) {
  AecGraph g(16000, 1, 16000, 1);
  ASSERT_EQ(g.Build(), 0);
  g.aec.SetExSetParam(1);
  g.aec.EnableANS(true);
  const std::vector<int16_t> frame(320, 40), half(160, 40);
  g.farSrc.PushBytes(frame.data(), 640);
  g.nearSrc.PushBytes(frame.data(), 640);
  int error = -1;
  g.aec.GetNewAecError(error);
  EXPECT_EQ(error, 0);

  // A 10 ms near-end frame while the suppressor runs: the library refuses it (-5), the frame still
  // leaves, converted.
  g.farSrc.PushBytes(frame.data(), 640);
  g.nearSrc.PushBytes(half.data(), 320);
  g.aec.GetNewAecError(error);
  EXPECT_EQ(error, static_cast<int>(CAecmAec::kErrLength));
  ASSERT_EQ(g.sink.Frames().size(), 2u);
  // Input and output are both 16000/1, so converting changes nothing and the 160 samples must come
  // out equal.
  EXPECT_EQ(g.sink.Frames()[1].samples, half);
  // An empty far-end buffer.
  g.farSrc.PushBytes(nullptr, 0);
  g.nearSrc.PushBytes(frame.data(), 640);
  g.aec.GetNewAecError(error);
  // The word is a set of bits, so this tests the one for an empty far end and allows others beside
  // it.
  EXPECT_TRUE(error & CAecmAec::kErrFarEmpty);
  // A far-end buffer longer than one call of the library takes.
  const std::vector<int16_t> longFar(kAecmaecMaxFarIn + 1, 3);
  g.farSrc.PushBytes(longFar.data(), static_cast<int>(longFar.size() * 2));
  g.nearSrc.PushBytes(frame.data(), 640);
  EXPECT_EQ(g.sink.Frames().size(), 4u);
}

TEST_F(AecmAecTest, NearEndBuffersPastTheLimitAreRefusedAtEntry) {
  AecGraph g(48000, 2, 48000, 2);
  ASSERT_EQ(g.Build(), 0);
  g.aec.SetExSetParam(1);
  g.aec.EnableANS(true);
  // 1920 samples are exactly 3840 bytes, the largest buffer accepted. One sample more makes 3842
  // bytes and must be refused.
  const std::vector<int16_t> frame(1920, 7), tooLong(1921, 7);
  g.nearSrc.PushBytes(frame.data(), 3840);
  EXPECT_EQ(g.sink.Frames().size(), 1u);
  logs.Clear();
  g.nearSrc.PushBytes(tooLong.data(), 3842);
  EXPECT_EQ(g.sink.Frames().size(), 1u) << "no output for the refused frame";
  EXPECT_TRUE(logs.Contains("[CAecmAec]: near-end buffer of 3842 bytes refused (at most 3840)"));
  // With both switches off the library is not used, which sends the next frame towards the path
  // that only converts.
  g.aec.EnableANS(false);
  g.aec.SetExSetParam(0);
  g.nearSrc.PushBytes(tooLong.data(), 3842);
  EXPECT_EQ(g.sink.Frames().size(), 1u) << "refused on the converted path too";
  // A short stereo frame is mixed down over what it holds, never past it.
  g.aec.SetExSetParam(1);
  g.aec.EnableANS(true);
  // 100 bytes are 25 stereo pairs instead of the 960 of a full frame.
  g.nearSrc.PushBytes(frame.data(), 100);
  EXPECT_EQ(g.sink.Frames().size(), 2u);
}

TEST_F(AecmAecTest, Mono2StereoDoublesAtMost7717SamplesAndDuplicateChannelWritesPairs) {
  // Mono2Stereo works in place, so the caller's buffer needs room for twice the count. The 2 extra
  // samples make it 2 * 7718 = 15436, large enough even for the call below that must be refused.
  std::vector<int16_t> s(2 * CAecmAec::kMaxMono2Stereo + 2);
  for (int i = 0; i < CAecmAec::kMaxMono2Stereo; ++i) s[i] = static_cast<int16_t>(i);
  int count = CAecmAec::kMaxMono2Stereo;
  ASSERT_EQ(CAecmAec::Mono2Stereo(s.data(), count), 0);
  EXPECT_EQ(count, 2 * CAecmAec::kMaxMono2Stereo);
  // Sample i must end up at 2i and 2i + 1, so sample 3 is found at 6 and 7. Source and result
  // share the buffer, which makes a wrong copying order show up as wrong values here.
  for (int i = 0; i < CAecmAec::kMaxMono2Stereo; ++i) {
    ASSERT_EQ(s[2 * i], static_cast<int16_t>(i));
    ASSERT_EQ(s[2 * i + 1], static_cast<int16_t>(i));
  }
  logs.Clear();
  count = CAecmAec::kMaxMono2Stereo + 1;
  EXPECT_EQ(CAecmAec::Mono2Stereo(s.data(), count), -1);
  // The count is both input and output, so a refusal must leave it as it was.
  EXPECT_EQ(count, CAecmAec::kMaxMono2Stereo + 1) << "unchanged";
  EXPECT_TRUE(logs.Contains("Mono2Stereo refused 7718 samples"));
  count = -1;
  EXPECT_EQ(CAecmAec::Mono2Stereo(s.data(), count), -1);
  count = 1;
  EXPECT_EQ(CAecmAec::Mono2Stereo(nullptr, count), -1);

  const std::vector<int16_t> src = {1, 2, 3, 4};
  std::vector<int16_t> dst(4, 0);
  // The count is that of the output samples: 4 means two pairs, so only the source samples 1 and 2
  // are used.
  CAecmAec::DuplicateChannel(src.data(), dst.data(), 4);
  EXPECT_EQ(dst, (std::vector<int16_t>{1, 1, 2, 2}));
  std::vector<int16_t> untouched(4, 9);
  // One output sample is not a whole pair, so nothing may be written.
  CAecmAec::DuplicateChannel(src.data(), untouched.data(), 1);
  EXPECT_EQ(untouched, std::vector<int16_t>(4, 9));
  EXPECT_TRUE(PX::IsSampleRateValid(44100));
  EXPECT_FALSE(PX::IsSampleRateValid(24000));
}

// The odd-microphone detection is handed frame index 1 every time, so it never decides: a stereo
// near end whose channels are in anti-phase still mixes down with weights 1 and 1, to silence.
TEST_F(AecmAecTest, AntiPhaseStereoMicrophonesStillMixDownWithEqualWeights) {
  const auto mono = Speech(16000, 1, "antiphase");
  ASSERT_FALSE(mono.empty());
  double energy[2] = {0, 0};
  for (const bool antiPhase : {false, true}) {
    std::vector<int16_t> stereo(2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
      // Halving keeps the sum of the two channels within 16 bits. A sample of 1000 becomes 500 and
      // 500, which add up to 1000, or 500 and -500 in anti-phase, which add up to 0.
      stereo[2 * i] = static_cast<int16_t>(mono[i] / 2);
      stereo[2 * i + 1] = static_cast<int16_t>(antiPhase ? -(mono[i] / 2) : mono[i] / 2);
    }
    AecGraph g(16000, 2, 16000, 2);
    g.nearSrc.SetSamples(stereo);
    auto outType = PcmType(16000, 1);
    ASSERT_EQ(g.Build(outType.get()), 0);
    g.aec.SetExSetParam(0);
    g.aec.EnableANS(true);  // through the library, so through the down-mix
    // Pushes the near end alone, at most 150 frames or 3 s, so no far-end signal plays a part in
    // the result.
    for (int i = 0; i < 150 && g.nearSrc.FramesLeft() > 0; ++i) g.nearSrc.PushFrame();
    for (int16_t v : g.sink.Samples(25)) energy[antiPhase] += static_cast<double>(v) * v;
  }
  // Without sound in the in-phase run the comparison below would say nothing. The factor 1e-4 asks
  // for the anti-phase run to be 40 dB weaker.
  EXPECT_GT(energy[0], 0.0);
  EXPECT_LT(energy[1], energy[0] * 1e-4) << "the right channel's weight stayed 1";
}

// Random sizes, flags, attached types and switches on both inputs: the node never reads or writes
// past a buffer (the sanitizers watch) and whatever leaves fits the output buffer.
TEST_F(AecmAecTest, RandomBufferSizesAndFormatsStayWithinTheBuffers) {
  // The seed is fixed so that a failing sequence can be run again.
  std::mt19937 rng(4242);
  const Format formats[] = {{8000, 1},  {16000, 2}, {32000, 1}, {44100, 2}, {48000, 1},
                            {48000, 2}, {22050, 1}, {0, 0},     {96000, 2}, {16000, 3}};
  for (int round = 0; round < 4; ++round) {
    AecGraph g(48000, round % 2 + 1, 16000, 1);
    ASSERT_EQ(g.Build(), 0);
    // 8192 samples are 16384 bytes, so the lengths drawn below, under 8000 bytes, stay inside the
    // source. They include odd byte counts and many above the 3840 bytes the near end accepts.
    std::vector<int16_t> data(8192);
    for (auto& v : data) v = static_cast<int16_t>(rng());
    for (int i = 0; i < 300; ++i) {
      const int which = static_cast<int>(rng() % 16);
      if (which == 0) g.aec.SetExSetParam(static_cast<int>(rng() % 3) - 1);
      if (which == 1) g.aec.EnableANS(rng() % 2 == 0);
      // Rate and channels are drawn separately, so pairs that are not in the list come up too,
      // such as 22050 Hz with 3 channels.
      if (which == 2) g.aec.SetOutputFormat(formats[rng() % 10].rate, formats[rng() % 10].channels);
      if (which == 3) FakeAudioUnit::Get().highQuality = rng() % 2 == 0;
      const int len = static_cast<int>(rng() % 8000);
      uint32_t flags = rng() % 10 == 0 ? static_cast<uint32_t>(PX::DATBUF_FLAG_EOS) : 0u;
      // Declared outside the if so that the reference lives until PushBytes has returned.
      PX::CRefPtr<PX::CPCMStrmType> type;
      if (rng() % 6 == 0) {
        const Format f = formats[rng() % 10];
        type = PcmType(f.rate, f.channels);
        // An attached type comes with this flag, here at any point of the stream and often with a
        // format the node refuses.
        flags |= PX::DATBUF_FLAG_TYPE_CHANGED;
      }
      FramePusher& src = rng() % 2 ? g.nearSrc : g.farSrc;
      src.PushBytes(data.data(), len, flags, type.get());
    }
    for (const Frame& f : g.sink.Frames()) {
      // End-of-stream buffers are copied unchanged rather than made into a frame, so the
      // 1920-sample limit of a converted frame is not checked on them.
      if (f.flags & PX::DATBUF_FLAG_EOS) continue;
      EXPECT_LE(f.samples.size(), 1920u);
    }
  }
}

}  // namespace
