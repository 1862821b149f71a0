// The echo canceller end to end, with 20 ms frames at 16 and 48 kHz as the engine node drives it
// (far end buffered, then the near end processed; high quality and the fingerprint delay on), on the
// scene of support/echo_scene.h. Measures and thresholds:
//   the delay (Aecmaec_Get_Delay) settles within 3 s: from then on to the end of the first far-only
//     segment it stays within one block of its final value there;
//   when the echo delay grows from 80 to 120 ms (10 blocks of 64 samples at 16 kHz) the settled delay
//     of the second far-only segment lies 10 +- 1 blocks above that of the first;
//   echo return loss enhancement (microphone energy over output energy) over the last 5 s of the
//     second far-only segment: at least 25 dB with noise suppression on, 20 dB with it off;
//   the near talker alone comes out within 3 dB of its input level;
//   in double talk the output keeps the near talker: its energy is within 10 dB of the talker's.
// SpeexDSP's echo canceller (with its preprocessor's echo suppression and denoiser) and the WebRTC
// audio processing module's (delay-agnostic, with noise suppression) print their figures on the same
// files beside ours.
#include <gtest/gtest.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "aec/aecmaec/aecmaec.h"
#include "aec/spl/spl_init.h"
#include "aec/support/echo_scene.h"
#include "webrtc/modules/audio_processing/include/audio_processing.h"
#include "webrtc/modules/interface/module_common_types.h"

using namespace aec_test;

namespace {

constexpr double kSettleSeconds = 3.0;
constexpr double kErleSeconds = 5.0;

struct Trace {
  std::vector<int16_t> out;
  std::vector<int> delay;  // per 20 ms frame
};

Trace RunOurs(const EchoScene& s, int nsOn) {
  PyxoWebRtcSpl_Init();
  int status = 0;
  AecmaecInst* h = Aecmaec_Creat(&status, 0);
  Trace run;
  if (!h) {
    ADD_FAILURE() << "create " << status;
    return run;
  }
  EXPECT_EQ(Aecmaec_Init(h, s.rate, s.rate, s.rate, 1, 1), 0);
  const int frame = s.rate / 50;
  run.out.assign(s.near.size(), 0);
  std::vector<int16_t> out(frame);
  for (size_t i = 0; i + frame <= s.near.size(); i += frame) {
    Aecmaec_BufferFarend(h, s.far.data() + i, frame);
    int outLen = 0, echoState = 0;
    const int r = Aecmaec_Process(h, s.near.data() + i, frame, out.data(), &outLen, 0, &echoState, 1, nsOn);
    if (r != 0 || outLen != frame) {
      ADD_FAILURE() << "process " << r << " " << outLen;
      break;
    }
    std::copy(out.begin(), out.end(), run.out.begin() + static_cast<long>(i));
    int d = -1;
    Aecmaec_Get_Delay(h, &d);
    run.delay.push_back(d);
  }
  Aecmaec_Free(h);
  return run;
}

std::vector<int16_t> RunSpeex(const EchoScene& s) {
  const int frame = s.rate / 50;
  SpeexEchoState* echo = speex_echo_state_init(frame, s.rate / 4);
  SpeexPreprocessState* pp = speex_preprocess_state_init(frame, s.rate);
  int rate = s.rate, on = 1;
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_DENOISE, &on);
  std::vector<int16_t> out(s.near.size(), 0);
  for (size_t i = 0; i + frame <= s.near.size(); i += frame) {
    speex_echo_cancellation(echo, s.near.data() + i, s.far.data() + i, out.data() + i);
    speex_preprocess_run(pp, out.data() + i);
  }
  speex_preprocess_state_destroy(pp);
  speex_echo_state_destroy(echo);
  return out;
}

std::vector<int16_t> RunWebRtc(const EchoScene& s) {
  webrtc::Config config;
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
  apm->echo_cancellation()->Enable(true);
  apm->noise_suppression()->Enable(true);
  const size_t frame = static_cast<size_t>(s.rate / 100);
  std::vector<int16_t> out(s.near.size(), 0);
  webrtc::AudioFrame farFrame, nearFrame;
  for (size_t i = 0; i + frame <= s.near.size(); i += frame) {
    farFrame.UpdateFrame(0, 0, s.far.data() + i, frame, s.rate, webrtc::AudioFrame::kNormalSpeech,
                         webrtc::AudioFrame::kVadUnknown, 1);
    apm->AnalyzeReverseStream(&farFrame);
    nearFrame.UpdateFrame(0, 0, s.near.data() + i, frame, s.rate, webrtc::AudioFrame::kNormalSpeech,
                          webrtc::AudioFrame::kVadUnknown, 1);
    apm->set_stream_delay_ms(0);
    apm->ProcessStream(&nearFrame);
    std::copy(nearFrame.data_, nearFrame.data_ + frame, out.begin() + static_cast<long>(i));
  }
  return out;
}

struct Figures {
  double erle;        // last 5 s of the second far-only segment
  double nearOnlyDb;  // output over input, near talker alone
  double doubleDb;    // output over the talker alone, double talk
};

Figures Measure(const EchoScene& s, const std::vector<int16_t>& out) {
  const Segment last{s.farOnlyB.end - static_cast<size_t>(kErleSeconds * s.rate), s.farOnlyB.end};
  // The first half second of the near-only segment still holds the tail of the far end's echo.
  const Segment nearAlone{s.nearOnly.begin + static_cast<size_t>(0.5 * s.rate), s.nearOnly.end};
  return {EnergyRatioDb(s.near, out, last), EnergyRatioDb(out, s.near, nearAlone),
          EnergyRatioDb(out, s.voice, s.doubleTalk)};
}

// The delay of the frame at `seconds`, and whether it stays within one block of `final` from there
// to `until` seconds.
bool Settled(const Trace& run, double from, double until, int final) {
  for (size_t f = static_cast<size_t>(from * 50); f < static_cast<size_t>(until * 50) && f < run.delay.size();
       ++f) {
    if (std::abs(run.delay[f] - final) > 1) return false;
  }
  return true;
}

class EchoQuality : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(EchoQuality, CancelsEchoFollowsTheDelayAndKeepsTheNearTalker) {
  const int rate = GetParam();
  EchoScene s;
  ASSERT_TRUE(MakeEchoScene(rate, &s)) << "espeak-ng, sox or the numpy oracle failed";
  const Trace withNs = RunOurs(s, 1);
  const Trace withoutNs = RunOurs(s, 0);
  ASSERT_FALSE(withNs.delay.empty());
  const auto speex = RunSpeex(s);
  const auto rtc = RunWebRtc(s);

  const double endA = static_cast<double>(s.farOnlyA.end) / rate;
  const double endB = static_cast<double>(s.farOnlyB.end) / rate;
  const int finalA = withNs.delay[static_cast<size_t>(endA * 50) - 1];
  const int finalB = withNs.delay[static_cast<size_t>(endB * 50) - 1];
  const Figures f1 = Measure(s, withNs.out), f0 = Measure(s, withoutNs.out);
  const Figures fs = Measure(s, speex), fw = Measure(s, rtc);
  std::printf("%d Hz: delay %d -> %d blocks; ERLE / near alone / double talk (dB)\n", rate, finalA, finalB);
  std::printf("  ours, ns on    %6.1f / %+5.1f / %+5.1f\n", f1.erle, f1.nearOnlyDb, f1.doubleDb);
  std::printf("  ours, ns off   %6.1f / %+5.1f / %+5.1f\n", f0.erle, f0.nearOnlyDb, f0.doubleDb);
  std::printf("  speexdsp       %6.1f / %+5.1f / %+5.1f\n", fs.erle, fs.nearOnlyDb, fs.doubleDb);
  std::printf("  webrtc apm     %6.1f / %+5.1f / %+5.1f\n", fw.erle, fw.nearOnlyDb, fw.doubleDb);

  EXPECT_TRUE(Settled(withNs, kSettleSeconds, endA, finalA)) << "the delay did not settle within 3 s";
  EXPECT_NEAR(finalB - finalA, 10, 1);
  EXPECT_GE(f1.erle, 25.0);
  EXPECT_GE(f0.erle, 20.0);
  EXPECT_NEAR(f1.nearOnlyDb, 0.0, 3.0);
  EXPECT_NEAR(f0.nearOnlyDb, 0.0, 3.0);
  EXPECT_GE(f1.doubleDb, -10.0);
  EXPECT_GE(f0.doubleDb, -10.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, EchoQuality, testing::Values(16000, 48000),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Hz";
                         });

// The full-band mode (karaoke without headset at 48 kHz: the filter runs on 128-sample blocks at
// 32 kHz) cancels the echo of the first far-only segment as well: at least 20 dB over its last 5 s,
// noise suppression off.
TEST(EchoQualityFullBand, FullBandModeCancelsTheEcho) {
  EchoScene s;
  ASSERT_TRUE(MakeEchoScene(48000, &s)) << "espeak-ng, sox or the numpy oracle failed";
  PyxoWebRtcSpl_Init();
  int status = 0;
  AecmaecInst* h = Aecmaec_Creat(&status, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Aecmaec_Init(h, 48000, 48000, 48000, 1, 1), 0);
  ASSERT_EQ(Aecmaec_set_HeadsetOn_Karaok(h, 0, 1), 0);
  ASSERT_EQ(h->hqMode, 2);
  const int frame = 960;
  std::vector<int16_t> out(s.near.size(), 0);
  for (size_t i = 0; i + frame <= s.farOnlyA.end; i += frame) {
    Aecmaec_BufferFarend(h, s.far.data() + i, frame);
    int outLen = 0, echoState = 0;
    ASSERT_EQ(Aecmaec_Process(h, s.near.data() + i, frame, out.data() + i, &outLen, 0, &echoState, 1, 0), 0);
  }
  EXPECT_EQ(h->hqMode, 2);
  const double erle = EnergyRatioDb(s.near, out, {s.farOnlyA.end - 5 * 48000, s.farOnlyA.end});
  std::printf("48000 Hz full band: ERLE %.1f dB\n", erle);
  EXPECT_GE(erle, 20.0);
  Aecmaec_Free(h);
}
