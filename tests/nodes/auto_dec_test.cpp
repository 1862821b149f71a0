// The decoder node at the end of a receive channel: a frame pushed in leaves on the next pull with
// the user's id; format changes leave as PCM stream types; network audio off gives zeros; frames of
// known users reach the data observer's network stream and the per-user meter.
#include "nodes/auto_dec.h"

#include <gtest/gtest.h>

#include <vector>

#include "codecs/auto_codecs.h"
#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engine/stream/pcm_strm_type.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/support/jitter_frames.h"
#include "support/engine_log_capture.h"

namespace {

using nodes_test::kUid;
using nodes_test::kUidHigh;
using nodes_test::kUidLow;
using nodes_test::MakeOutBuffer;
using nodes_test::SamplesOf;
using PX::CAutoDec;

// Samples per channel in 20 ms at 48 kHz. A stereo frame holds 2 x 960 = 1920 samples, or 3840
// bytes.
constexpr int kFrame48 = 960;

// Records what a node sends upstream.
class Vertex : public PX::CParserNotify {
 public:
  int NotifyBuffer(int, PX::CDatBuf*) override { return 0; }
  // The buffer and pull calls refuse, so the decoder gets frames only through the tests' own
  // ProcessInput calls.
  int GetOutputBuffer(int, PX::CDatBuf**) override { return -1; }
  int GetInputBuffer(int, PX::CDatBuf**) override { return -1; }
  int PullInput(int, PX::CDatBuf*, bool) override { return -1; }
  // Notices are kept in order of arrival, so a test can check both their number and their content.
  int SendNotifyUpstream(int pin, int event, PX::SysGenericType_t a, PX::SysGenericType_t b) override {
    notices.push_back({pin, event, a, b});
    return 0;
  }
  int SendNotifyDownstream(int, int, PX::SysGenericType_t, PX::SysGenericType_t) override { return 0; }
  int GetDownstreamParserStreamType(int, int, PX::CParStrmType**) override { return 3; }
  struct Notice {
    int pin;
    int event;
    PX::SysGenericType_t a;
    PX::SysGenericType_t b;
  };
  std::vector<Notice> notices;
};

PX::CRefPtr<PX::CParStrmType> Coded(int rate, int channels, int codec = 4129) {
  PX::CParStrmType* t = nullptr;
  PX::CParStrmType::CreateAudio(&t, codec, rate, channels, 16, 200000, 0);
  PX::CRefPtr<PX::CParStrmType> held;
  // Attach takes over the reference made by CreateAudio, so the type is released with its holder.
  // A temporary Coded(...) lives until the end of the full expression, long enough for the call
  // that uses its get().
  held.Attach(t);
  return held;
}

PX::CRefPtr<PX::CPCMStrmType> Pcm(int rate, int channels) {
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, rate, channels, 16, 200000);
  PX::CRefPtr<PX::CPCMStrmType> held;
  held.Attach(t);
  return held;
}

// A PCM frame as the jitter node hands it over: the coded type, flag 0x80 and the sender.
PX::CRefPtr<PX::CDatBuf> JitterFrame(int16_t value, int samples, PX::CParStrmType* type,
                                     uint32_t flags = 0x238C, uint32_t hi = kUidHigh, uint32_t lo = kUidLow) {
  // samples counts all channels together, so a stereo caller passes 2 * kFrame48. Each sample
  // takes two bytes.
  PX::CRefPtr<PX::CDatBuf> b = MakeOutBuffer(samples * 2);
  uint8_t* data = nullptr;
  int len = 0;
  b->GetBuf(&data, &len);
  for (int i = 0; i < samples; ++i) memcpy(data + 2 * i, &value, 2);
  b->SetStrmType(type);
  // The default 0x238C includes bit 0x80, so by default every frame carries a type announcement,
  // even when its type has not changed.
  b->SetFlags(flags);
  b->SetUID(hi, lo);
  return b;
}

class AutoDecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The statistics object is a singleton that outlives each test, so its settings are loaded
    // anew before the decoder is used.
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    // Negotiated as the graph does it: the output first (the mixer takes row 0's PCM), then the input.
    ASSERT_EQ(0, dec.SetOutputType(0, Pcm(48000, 1).get()));
    ASSERT_EQ(0, dec.SetInputType(0, Coded(48000, 1).get()));
    ASSERT_EQ(0, dec.GetSelectedRow());
    dec.SetParserNotify(&vertex);
    ASSERT_EQ(0, dec.StartParser());
  }

  // Members are destroyed in reverse order, so the decoder goes before the vertex it notifies and
  // before the log capture.
  kyz_test::EngineLogCapture quiet;
  Vertex vertex;
  CAutoDec dec;
};

TEST_F(AutoDecTest, AFramePushedInLeavesOnTheNextPullWithTheUser) {
  EXPECT_EQ(PX::kParOutputNeedInput, dec.ProcessOutput(0, MakeOutBuffer().get())) << "nothing pending";
  // kParInputHold means the node keeps the frame until a pull takes it; the input call itself
  // produces no output.
  EXPECT_EQ(PX::kParInputHold, dec.ProcessInput(0, JitterFrame(1000, kFrame48, Coded(48000, 1).get()).get()));
  PX::CRefPtr<PX::CDatBuf> out = MakeOutBuffer();
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(std::vector<int16_t>(kFrame48, 1000), SamplesOf(out.get()));
  EXPECT_TRUE(out->GetFlags() & PX::DATBUF_FLAG_UID_VALID);
  uint32_t hi = 0, lo = 0;
  out->GetUID(&hi, &lo);
  EXPECT_EQ(kUidHigh, hi);
  EXPECT_EQ(kUidLow, lo);
  EXPECT_EQ(PX::kParOutputNeedInput, dec.ProcessOutput(0, MakeOutBuffer().get())) << "delivered once";
  // The frame energy goes upstream: the sum of squares over 32767, per sample.
  ASSERT_EQ(1u, vertex.notices.size());
  EXPECT_EQ(CAutoDec::kNotifyEnergy, vertex.notices[0].event);
  // Worked through with integer division: 1000 x 1000 x 960 / 32767 = 29297, and 29297 / 960 = 30.
  // The pulls that found nothing sent no notice, hence the count of one.
  EXPECT_EQ(static_cast<PX::SysGenericType_t>(1000LL * 1000 * kFrame48 / 32767 / kFrame48),
            vertex.notices[0].a);
  EXPECT_EQ(0u, vertex.notices[0].b);

  dec.ProcessInput(0, JitterFrame(1, kFrame48, Coded(48000, 1).get()).get());
  // A pull without a buffer fails before the pending frame is consumed.
  EXPECT_EQ(CAutoDec::kNullBuffer, dec.ProcessOutput(0, nullptr));
  EXPECT_EQ(0, dec.ProcessOutput(0, MakeOutBuffer().get())) << "the frame stayed for the next pull";
}

TEST_F(AutoDecTest, AnEndOfStreamLeavesNothingPending) {
  PX::CRefPtr<PX::CDatBuf> eos = nodes_test::MakeEos();
  // The answer is the same as for an audio frame, so kParInputHold alone does not prove that a
  // pull will deliver something.
  EXPECT_EQ(PX::kParInputHold, dec.ProcessInput(0, eos.get()));
  EXPECT_EQ(PX::kParOutputNeedInput, dec.ProcessOutput(0, MakeOutBuffer().get()));
}

TEST_F(AutoDecTest, MonoToStereoOpusAnnouncesAStereoPcmType) {
  dec.ProcessInput(0, JitterFrame(5, kFrame48, Coded(48000, 1).get()).get());
  PX::CRefPtr<PX::CDatBuf> out = MakeOutBuffer();
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  // The frame had the announcement bit set, but its format equals the negotiated one, so the
  // output stays without a type.
  EXPECT_EQ(nullptr, out->PeekStrmType()) << "no change, no type";

  dec.ProcessInput(0, JitterFrame(6, 2 * kFrame48, Coded(48000, 2).get()).get());
  // The row moves as soon as the frame is pushed in, before the pull that announces the new
  // format.
  EXPECT_EQ(2, dec.GetSelectedRow());
  out = MakeOutBuffer();
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  EXPECT_TRUE(out->GetFlags() & PX::DATBUF_FLAG_TYPE_CHANGED);
  ASSERT_NE(nullptr, out->PeekStrmType());
  // Copied into a PCM type to reach the accessors for rate and channels.
  PX::CPCMStrmType announced;
  announced.CopyFrom(out->PeekStrmType());
  EXPECT_TRUE(announced.IsPCM());
  EXPECT_EQ(48000, announced.GetSampleRate());
  EXPECT_EQ(2, announced.GetChannels());
  // 960 samples x 2 channels x 2 bytes.
  EXPECT_EQ(3840, out->GetLen());
  out = MakeOutBuffer();
  dec.ProcessInput(0, JitterFrame(6, 2 * kFrame48, Coded(48000, 2).get()).get());
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(nullptr, out->PeekStrmType()) << "announced once";
}

// A frame whose type names no decoder row (here 44.1 kHz) used to leave the row at -1 for the next
// announcement to read; the row now stays as it was.
TEST_F(AutoDecTest, ATypeThatNamesNoRowKeepsThePreviousRow) {
  // 882 samples are 20 ms at 44.1 kHz.
  dec.ProcessInput(0, JitterFrame(5, 882, Coded(44100, 1).get()).get());
  EXPECT_EQ(0, dec.GetSelectedRow());
  PX::CRefPtr<PX::CDatBuf> out = MakeOutBuffer();
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  // A type does go out with this frame, but it is built from the row that was kept: 48000, not the
  // 44100 of the input.
  ASSERT_NE(nullptr, out->PeekStrmType());
  EXPECT_EQ(48000, out->PeekStrmType()->GetDetails()->nSampleRate);
  EXPECT_EQ(-1, dec.CheckInputType(Coded(44100, 1).get()));
  EXPECT_EQ(0, dec.GetSelectedRow());
  // A type that names a row selects it even when the output's format refuses it: the frames are in it.
  EXPECT_EQ(-1, dec.CheckInputType(Coded(48000, 2).get()));
  EXPECT_EQ(2, dec.GetSelectedRow());
}

TEST_F(AutoDecTest, NetworkAudioOffGivesZerosAndNothingReachesTheObserver) {
  PX::CPYXODataObserver* obs = PX::CPYXODataObserver::CreateInstance();
  ASSERT_NE(nullptr, obs);
  ASSERT_EQ(0, obs->Start());
  struct Seen {
    int calls = 0;
    uint32_t hi = 0;
    uint32_t lo = 0;
  } seen;
  // The lambda captures nothing so that it can be passed as a plain callback; its state travels
  // through pUserData. It is kept in a variable because unreg needs the same callback again.
  auto cb = [](int, char*, int*, CPYXODataInterface::audio_param*, CPYXODataInterface::usr_data* user) {
    Seen* s = static_cast<Seen*>(user->pUserData);
    ++s->calls;
    s->hi = user->uidHigh;
    s->lo = user->uidLow;
    return 0;
  };
  ASSERT_EQ(0, obs->reg(PX::eNetStream, cb, &seen, 0));
  // The stream is both registered and enabled before the first frame is pushed.
  ASSERT_EQ(0, obs->enable(PX::eNetStream, true));

  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  dec.ProcessInput(0, JitterFrame(700, kFrame48, Coded(48000, 1).get()).get());
  PX::CRefPtr<PX::CDatBuf> out = MakeOutBuffer();
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(1, seen.calls) << "a known user's frame reaches the network stream";
  EXPECT_EQ(kUidHigh, seen.hi);
  EXPECT_EQ(kUidLow, seen.lo);

  // Switching network audio off does not stop the flow: the frame is still consumed and a full
  // frame leaves, with its samples zeroed.
  stat->EnableNetStream(false);
  dec.ProcessInput(0, JitterFrame(700, kFrame48, Coded(48000, 1).get()).get());
  out = MakeOutBuffer();
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(std::vector<int16_t>(kFrame48, 0), SamplesOf(out.get()));
  EXPECT_EQ(1, seen.calls);
  // Restored at once, because the next check expects the samples of user 0/0 to pass unchanged,
  // and the setting lives in the shared statistics object.
  stat->EnableNetStream(true);

  // A frame of user 0/0 passes but reaches neither the observer nor the meter.
  dec.ProcessInput(0, JitterFrame(700, kFrame48, Coded(48000, 1).get(), 0x238C, 0, 0).get());
  out = MakeOutBuffer();
  ASSERT_EQ(0, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(std::vector<int16_t>(kFrame48, 700), SamplesOf(out.get()));
  EXPECT_EQ(1, seen.calls);

  // The callback writes into the local seen, so it is unregistered before the observer is stopped
  // and destroyed and before seen goes out of scope.
  obs->unreg(PX::eNetStream, cb, 0);
  obs->Stop();
  PX::CPYXODataObserver::DestroyInstance();
}

TEST_F(AutoDecTest, TheMeterGetsThePeakOfKnownUsersOnly) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  // Gives the user a decoder channel in the statistics, so that there is an entry to read the
  // volume from.
  stat->addDeleteDecChannel(3, true, kUid);
  dec.ProcessInput(0, JitterFrame(-1234, kFrame48, Coded(48000, 1).get()).get());
  ASSERT_EQ(0, dec.ProcessOutput(0, MakeOutBuffer().get()));
  // The peak is an absolute value, so -1234 gives 1234. The id goes in as low, high here, the
  // reverse of SetUID and GetUID.
  EXPECT_EQ(1234, stat->GetDynamicVolume(kUidLow, kUidHigh));
  dec.ProcessInput(0, JitterFrame(500, kFrame48, Coded(48000, 1).get(), 0x238C, 0, 0).get());
  ASSERT_EQ(0, dec.ProcessOutput(0, MakeOutBuffer().get()));
  EXPECT_EQ(1234, stat->GetDynamicVolume(kUidLow, kUidHigh)) << "user 0/0 is not metered";
  // The channel is removed again, since the singleton would carry it into later tests.
  stat->addDeleteDecChannel(3, false, kUid);
}

TEST_F(AutoDecTest, TypesAndBuffersFollowTheDecoderTable) {
  PX::CParStrmType* t = nullptr;
  // Index 8 lies past the end of the table; the error code is how a caller enumerating types knows
  // to stop.
  EXPECT_EQ(PX::kParNoMoreEntries, dec.GetInputType(8, &t));
  EXPECT_EQ(PX::kParNoMoreEntries, dec.GetOutputType(8, &t));
  for (int i = 0; i < PX::AUTODEC_CODECS_CNT; ++i) {
    ASSERT_EQ(0, dec.GetInputType(i, &t));
    EXPECT_EQ(PX::AUTODEC_CODECS[i].nCodecId, t->GetType());
    EXPECT_EQ(PX::AUTODEC_CODECS[i].nSampleRate, t->GetDetails()->nSampleRate);
    // Each type obtained is released before t is reused for the next one.
    t->Release();
    ASSERT_EQ(0, dec.GetOutputType(i, &t));
    // Input and output types share the row index: row i takes its codec's type in and offers PCM
    // with the same row's channel count out.
    EXPECT_EQ(PX::TYPE_PCM, t->GetType());
    EXPECT_EQ(PX::AUTODEC_CODECS[i].nChannels, t->GetDetails()->nChannels);
    t->Release();
  }
  PX::ParBufReq_t req{};
  EXPECT_EQ(0, dec.GetInputBufReq(0, &req));
  // Room for 20 ms of 48 kHz stereo, 960 x 2 x 2 bytes, although the input negotiated here is
  // mono.
  EXPECT_EQ(3840, req.nSize);
  EXPECT_EQ(0, req.nReserved);
  EXPECT_EQ(PX::kFWErrInvalidArgument, dec.GetOutputBufReq(1, &req));
  // The failure is also kept in the node's error word, so it is tested as bits rather than as the
  // whole value.
  EXPECT_NE(0, dec.GetError() & PX::kFWErrInvalidArgument);
  // Only audio PCM of a row's format leaves.
  EXPECT_EQ(-1, dec.CheckOutputType(Coded(48000, 1).get()));
  EXPECT_EQ(-1, dec.CheckOutputType(Pcm(48000, 2).get())) << "the input is mono";
  EXPECT_EQ(-1, dec.CheckOutputType(Pcm(44100, 1).get()));
  EXPECT_EQ(0, dec.CheckOutputType(Pcm(48000, 1).get()));
  PX::CParStrmType* video = nullptr;
  PX::CParStrmType::Create(&video);
  video->SetCat(PX::CAT_VIDEO);
  // The rate is one the table knows, so the refusal cannot come from the rate.
  video->GetDetails()->nSampleRate = 48000;
  EXPECT_EQ(-1, dec.CheckInputType(video));
  EXPECT_EQ(-1, dec.GetError());
  video->Release();
}

}  // namespace
