// The auxiliary-input mixer: the microphone switch, the two mix-to-send sources added with sums
// held to +-32767, frames of the wrong length sent unmixed, the send feeds seeing the frame before a
// muted send silences it, the send meter, the in-band type, and the answers without a frame or type.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/aux_in_mix.h"
#include "nodes/support/node_doubles.h"
#include "support/engine_log_capture.h"

namespace {

using nodes_test::Constant;
using nodes_test::FrameOf;
using nodes_test::PcmType;
using nodes_test::Samples;
using PX::CAuxInMix;
using PX::CRefPtr;
using Fmt = CPYXODataInterface::audio_param;
using Usr = CPYXODataInterface::usr_data;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kSamples = kRate * kChannels / 50;
constexpr int kBytes = 2 * kSamples;

// What a callback hands the observer and what it last saw.
struct Feed {
  int16_t value = 0;
  bool fills = true;  // a mix source's callback writes its constant; a feed only looks
  int calls = 0;
  Samples seen;
};

int FeedCallback(int, char* buf, int* len, Fmt* fmt, Usr* user) {
  Feed* f = static_cast<Feed*>(user->pUserData);
  ++f->calls;
  if (!f->fills) {
    f->seen.assign(reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf) + *len / 2);
    return 0;
  }
  fmt->nSampleRate = kRate;
  fmt->nChannels = kChannels;
  *len = kBytes;
  for (int i = 0; i < kSamples; ++i) memcpy(buf + 2 * i, &f->value, 2);
  return 0;
}
// Distinct functions, since the observer keeps one registration per function and source.
int FeedCallback2(int s, char* b, int* l, Fmt* f, Usr* u) { return FeedCallback(s, b, l, f, u); }

Samples SamplesOf(PX::CDatBuf* b) {
  uint8_t* data = nullptr;
  int len = 0;
  b->GetBuf(&data, &len);
  return Samples(reinterpret_cast<int16_t*>(data), reinterpret_cast<int16_t*>(data) + len / 2);
}

class AuxInMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nodes_test::ResetEngineStat();
    CAuxInMix::s_nMixToSendFailures.store(0);
    aux.SetInputType(0, PcmType(kRate, kChannels).get());
  }
  void TearDown() override { nodes_test::ResetEngineStat(); }

  // One frame through the node; the encoder's view.
  Samples Send(const Samples& mic) {
    CRefPtr<PX::CDatBuf> in = FrameOf(mic);
    EXPECT_EQ(aux.ProcessInput(0, in.get()), 0);
    CRefPtr<PX::CDatBuf> out = FrameOf(Constant(kSamples, 0x55));
    EXPECT_EQ(aux.ProcessOutput(0, out.get()), 0);
    return SamplesOf(out.get());
  }
  // A frame of mixed send audio waiting in the mix-to-send source.
  void QueueMixToSend(Feed* feed) {
    obs->reg(PX::eMixToSend, &FeedCallback, feed, 0);
    obs->PullData(PX::eMixToSend);
  }

  nodes_test::NodesObserver obs;
  kyz_test::EngineLogCapture logs;
  CAuxInMix aux;
};

TEST_F(AuxInMixTest, ClosedMicrophoneSendsOnlyTheMixedSendAudio) {
  Feed send;
  send.value = 1000;
  QueueMixToSend(&send);
  EXPECT_FALSE(aux.IsMicOpen());
  const Samples out = Send(Constant(kSamples, 5000));
  ASSERT_EQ(out.size(), static_cast<size_t>(kSamples));
  EXPECT_GE(send.calls, 1);
  // The observer's own mix of its callbacks runs a limiter with a short look-ahead, so the first
  // few samples of the first frame are still silent; the microphone is in none of them.
  int mixed = 0;
  for (int16_t v : out) {
    ASSERT_TRUE(v == 0 || v == 1000) << v;
    mixed += v == 1000;
  }
  EXPECT_GE(mixed, kSamples - 40);
}

TEST_F(AuxInMixTest, ClosedMicrophoneWithoutSourcesSendsSilenceAndMetersZero) {
  EXPECT_EQ(Send(Constant(kSamples, 5000)), Constant(kSamples, 0));
  EXPECT_EQ(PX::CPYXOEngineStat::GetInstance()->GetSendDynamicVolume(), 0);
  aux.SetMicOpen(true);
  EXPECT_EQ(Send(Constant(kSamples, -5000)), Constant(kSamples, -5000));
  EXPECT_EQ(PX::CPYXOEngineStat::GetInstance()->GetSendDynamicVolume(), 5000);
  EXPECT_TRUE(PX::CPYXOEngineStat::GetInstance()->GetMicState());
  EXPECT_TRUE(logs.Contains("CAuxInMix::SetMicOpen = on"));
}

TEST_F(AuxInMixTest, SynchronousSendAudioIsAddedWithSumsHeldAtFullScale) {
  aux.SetMicOpen(true);
  struct Case {
    int16_t mic, host, want;
  };
  for (const Case c : {Case{1000, 234, 1234}, Case{32767, 32767, 32767}, Case{-32768, -32768, -32767},
                       Case{-32768, 0, -32767}, Case{20000, -30000, -10000}}) {
    Feed host;
    host.value = c.host;
    obs->reg(PX::eSyncMixtosend, &FeedCallback2, &host, 0);
    EXPECT_EQ(Send(Constant(kSamples, c.mic)), Constant(kSamples, c.want)) << c.mic << " + " << c.host;
    EXPECT_EQ(host.calls, 1);
    obs->unreg(PX::eSyncMixtosend, &FeedCallback2, 0);
    obs->enable(PX::eSyncMixtosend, false);
  }
}

TEST_F(AuxInMixTest, AFrameOfAnotherLengthIsSentUnmixed) {
  aux.SetMicOpen(true);
  Feed send, host;
  send.value = 1000;
  host.value = 2000;
  QueueMixToSend(&send);
  obs->reg(PX::eSyncMixtosend, &FeedCallback2, &host, 0);
  const Samples shorter = Constant(kSamples - 2, 300);
  EXPECT_EQ(Send(shorter), shorter);
  EXPECT_EQ(host.calls, 0);
  aux.SetMicOpen(false);
  EXPECT_EQ(Send(shorter), Constant(kSamples - 2, 0));
}

TEST_F(AuxInMixTest, MutedSendLeavesTheFeedsTheFrameAndTheEncoderSilence) {
  aux.SetMicOpen(true);
  Feed sendFeed, syncFeed;
  sendFeed.fills = syncFeed.fills = false;
  obs->reg(PX::eSend, &FeedCallback, &sendFeed, 0);
  obs->reg(PX::eSrcSyncSend, &FeedCallback2, &syncFeed, 0);
  obs->muteRealTimeCommnicationSend(true);
  EXPECT_EQ(Send(Constant(kSamples, 777)), Constant(kSamples, 0));
  EXPECT_EQ(syncFeed.seen, Constant(kSamples, 777));
  EXPECT_EQ(obs->GetRingbufBuffedSize(PX::eSend), kBytes);  // written for the send callbacks
  obs->PushData(PX::eSend);
  EXPECT_EQ(sendFeed.seen, Constant(kSamples, 777));
  EXPECT_EQ(PX::CPYXOEngineStat::GetInstance()->GetSendDynamicVolume(), 777);
  obs->muteRealTimeCommnicationSend(false);
  EXPECT_EQ(Send(Constant(kSamples, 777)), Constant(kSamples, 777));
}

TEST_F(AuxInMixTest, FailedMixToSendReadsAreLoggedEveryHundredth) {
  aux.SetMicOpen(true);
  Feed send;
  send.value = 1000;
  obs->reg(PX::eMixToSend, &FeedCallback, &send, 0);  // registered, but nothing pulled into the ring
  for (int i = 0; i < 199; ++i) EXPECT_EQ(Send(Constant(kSamples, 10)), Constant(kSamples, 10));
  EXPECT_EQ(logs.Matching("indev pull mixtosend data 100 counts").size(), 1u);
  EXPECT_EQ(CAuxInMix::s_nMixToSendFailures.load(), 99);
}

TEST_F(AuxInMixTest, AnInBandTypeBecomesTheInputType) {
  aux.SetMicOpen(true);
  CRefPtr<PX::CDatBuf> in = FrameOf(Constant(320, 9));
  in->SetFlags(PX::DATBUF_FLAG_TYPE_CHANGED);
  in->SetStrmType(PcmType(16000, 1).get());
  aux.ProcessInput(0, in.get());
  EXPECT_TRUE(logs.Contains("New Format: 16000 -- 1"));
  EXPECT_TRUE(logs.Contains("AVCheckInputType: 16000 -- 1"));
  PX::ParBufReq_t req{};
  ASSERT_EQ(aux.GetOutputBufReq(0, &req), 0);
  EXPECT_EQ(req.nSize, 640);
  CRefPtr<PX::CDatBuf> out = FrameOf(Constant(320, 0));
  EXPECT_EQ(aux.ProcessOutput(0, out.get()), 0);
  EXPECT_EQ(SamplesOf(out.get()), Constant(320, 9));
  // The same format again changes nothing.
  logs.Clear();
  aux.ProcessInput(0, in.get());
  EXPECT_FALSE(logs.Contains("AVCheckInputType"));
}

TEST(AuxInMix, AnswersWithoutTypeOrFrame) {
  CAuxInMix aux;
  PX::ParBufReq_t req{};
  for (int pin : {0, 1, -1}) {
    EXPECT_EQ(aux.GetInputBufReq(pin, &req), -1) << pin;
    EXPECT_EQ(aux.GetOutputBufReq(pin, &req), -1) << pin;
  }
  PX::CParStrmType* t = nullptr;
  EXPECT_EQ(aux.GetOutputType(0, 0, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(aux.GetOutputType(1, 0, &t), PX::kFWErrInvalidArgument);
  EXPECT_EQ(aux.GetInputType(0, 0, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(aux.SetOutputType(0, nullptr), 0);
  EXPECT_EQ(aux.SetOutputType(1, nullptr), PX::kFWErrInvalidArgument);
  EXPECT_EQ(aux.SetInputType(0, nullptr), 0);
  CRefPtr<PX::CDatBuf> out = FrameOf(Constant(4, 3));
  EXPECT_EQ(aux.ProcessOutput(0, out.get()), PX::kParOutputNeedInput);
  EXPECT_EQ(SamplesOf(out.get()), Constant(4, 3));
  EXPECT_EQ(aux.ProcessInput(1, out.get()), 0);
  EXPECT_EQ(aux.ProcessOutput(1, out.get()), 0);
  EXPECT_STREQ(aux.GetParserName(), "AuxInMix");

  aux.SetInputType(0, PcmType(48000, 1).get());
  ASSERT_EQ(aux.GetInputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  EXPECT_EQ(req.nSize, 1920);
  ASSERT_EQ(aux.GetOutputType(0, 0, &t), 0);
  EXPECT_EQ(t->GetDetails()->nChannels, 1);
  t->Release();
  EXPECT_EQ(aux.GetOutputType(0, 1, &t), PX::kParNoMoreEntries);
}

}  // namespace
