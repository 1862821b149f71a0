// The mixer's post-mix chain and 3D voice, pulled through a receive graph: the "DSP1.0" names and
// read-outs, the howling status, the post-mix gain control released for good at level 0, the
// observer's play-path exchange with the speaker mute and comfort noise after it, the speaker
// equaliser (not with a headset), and the spatializer's positions and rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/mix.h"
#include "nodes/support/mix_rig.h"

namespace {

using nodes_test::Constant;
using nodes_test::KeptFrame;
using nodes_test::MixRig;
using nodes_test::Samples;
using nodes_test::Tap;
using nodes_test::TapCallback;
using PX::CMix;
using Fmt = CPYXODataInterface::audio_param;
using Usr = CPYXODataInterface::usr_data;

// Samples, not bytes, in 20 ms of 48 kHz stereo, both channels counted: 48000 / 50 * 2 = 1920, or
// 3840 bytes.
constexpr int kStereo48 = 1920;

// Reads the status text from the process-wide statistics object, with reporting switched on just
// for the read. The returned string ends at the first NUL in the buffer.
std::string StatText() {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  stat->EnableEngineStatReport(true);
  std::vector<char> text(PX::CPYXOEngineStat::kStatTextBytes);
  stat->getAudioEngineStat(text.data(), static_cast<int>(text.size()));
  stat->EnableEngineStatReport(false);
  return text.data();
}

// On interleaved stereo, step 2 with offset 0 or 1 measures the left or the right channel alone;
// the defaults measure both together. An empty selection gives 0 instead of dividing by zero.
double Rms(const Samples& s, size_t from = 0, size_t step = 1, size_t offset = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from + offset; i < s.size(); i += step, ++n) sum += static_cast<double>(s[i]) * s[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// A mix-to-play callback: one 48 kHz stereo frame of a constant.
struct HostAudio {
  int16_t value = 0;
};
// The length goes back in bytes while the loop counts samples. The incoming length is not looked
// at, so the caller's buffer must have room for 3840 bytes, and pUserData must point to a live
// HostAudio.
int HostCallback(int, char* buf, int* len, Fmt* fmt, Usr* user) {
  const int16_t v = static_cast<HostAudio*>(user->pUserData)->value;
  fmt->nSampleRate = 48000;
  fmt->nChannels = 2;
  *len = 2 * kStereo48;
  for (int i = 0; i < kStereo48; ++i) memcpy(buf + 2 * i, &v, 2);
  return 0;
}
int HostCallback2(int s, char* b, int* l, Fmt* f, Usr* u) { return HostCallback(s, b, l, f, u); }

TEST(MixPost, DspParameterNamesAndReadOuts) {
  MixRig rig(1);
  CMix& mix = *rig.mix;
  for (const char* name : {"postAGCmoddB", "weights", "dtxcng", "grcng", "howlingOn"}) {
    EXPECT_EQ(mix.SetDSPParameter("DSP1.0", name, 0.0f, 0), 1) << name;
    EXPECT_EQ(mix.SetDSPParameter("DSP1.1", name, 0.0f, 0), 0) << name;
  }
  EXPECT_EQ(mix.SetDSPParameter("DSP1.0", "preAGCvvolmax", 0.0f, 0), 0);
  // The loop above left howlingOn at 0, which reads back as 4; switched on it reads 1. A read-out
  // is refused when the size does not match: 8 bytes for this one word, or 4 for the two words of
  // antiDTX_CNGinfo.
  int32_t word = -1;
  ASSERT_EQ(mix.GetDSPParameter("howlinginfo", &word, 4), 1);
  EXPECT_EQ(word, 4);
  EXPECT_EQ(mix.SetDSPParameter("DSP1.0", "howlingOn", 1.0f, 0), 1);
  ASSERT_EQ(mix.GetDSPParameter("howlinginfo", &word, 4), 1);
  EXPECT_EQ(word, 1);
  EXPECT_NE(StatText().find("Howling:ON"), std::string::npos);
  EXPECT_EQ(mix.GetDSPParameter("howlinginfo", &word, 8), 0);
  int32_t cng[2] = {-1, -1};
  ASSERT_EQ(mix.GetDSPParameter("antiDTX_CNGinfo", cng, 8), 1);
  EXPECT_EQ(cng[0], 0);
  EXPECT_EQ(cng[1], 3);
  EXPECT_EQ(mix.GetDSPParameter("antiDTX_CNGinfo", cng, 4), 0);
  EXPECT_EQ(mix.GetDSPParameter("AGCinfo", cng, 32), 0);
}

// The pull copies the switch to the board, 0 or 1, except in scene 8 with howling on and no
// headset, where the word already there is kept. A headset or another scene brings the copying
// back.
TEST(MixPost, HowlingStatusFollowsTheSwitchExceptWhileThePreProcessorHandlesIt) {
  struct Case {
    int scene;
    bool headset;
    int howling;
    int wantHb;  // the board's word after a pull, which held 3 before
  };
  for (const Case c :
       {Case{8, false, 0, 0}, Case{8, false, 1, 3}, Case{8, true, 1, 1}, Case{0, false, 1, 1}}) {
    MixRig rig(1);
    ASSERT_EQ(rig.Build(), 0);
    PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
    stat->OnReportCurrentScene(c.scene);
    if (c.headset) stat->onReportAudioRouteIndex(3);
    rig.mix->SetDSPParameter("DSP1.0", "howlingOn", static_cast<float>(c.howling), 0);
    // 3 is neither switch value, so finding it after the pull proves that the mixer did not write
    // the word. It has to be set before the pull.
    stat->onReportHasbeenhowling(3);
    rig.Pull();
    EXPECT_NE(StatText().find("HB:" + std::to_string(c.wantHb)), std::string::npos)
        << c.scene << " " << c.headset << " " << c.howling;
  }
}

// Build creates the gain control and the first pull at level 0 drops it; a later level of -6 does
// not bring it back. Code that wants it must therefore set a level before the first pull, as the
// second rig does.
TEST(MixPost, PostMixGainControlAtLevelZeroIsReleasedForGood) {
  MixRig rig(1);
  ASSERT_EQ(rig.Build(), 0);
  EXPECT_TRUE(rig.mix->HasPostAgc());
  rig.Pull();
  EXPECT_FALSE(rig.mix->HasPostAgc());
  rig.mix->SetDSPParameter("DSP1.0", "postAGCmoddB", -6.0f, 1);
  rig.Pull();
  EXPECT_FALSE(rig.mix->HasPostAgc());

  MixRig set(1);
  ASSERT_EQ(set.Build(), 0);
  set.mix->EnableMixMute(false);
  set.mix->SetDSPParameter("DSP1.0", "postAGCmoddB", -6.0f, 1);
  set.Source(0).AddConstant(3000, 1);
  set.Source(0).SetRepeat(true);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(set.Pull().samples.size(), static_cast<size_t>(kStereo48));
  EXPECT_TRUE(set.mix->HasPostAgc());
  set.mix->SetDSPParameter("DSP1.0", "postAGCmoddB", -6.0f, 0);  // the switch below 1 turns it off
  set.Pull();
  EXPECT_FALSE(set.mix->HasPostAgc());
}

// The mute comes after the play feeds and before the comfort noise. At 48 kHz the DSP library's
// shaped noise at -60 dB rounds to nothing, so that rate is heard at -40 dB; a low-end machine's
// 16 kHz mix carries -60 dB.
TEST(MixPost, MutedSpeakerHearsOnlyComfortNoiseWhileThePlayFeedsHearTheMix) {
  struct Case {
    bool lowEnd;
    float grcng;
    int samples;
  };
  for (const Case c : {Case{true, -60.0f, 640}, Case{false, -40.0f, kStereo48}}) {
    MixRig rig(1, {{48000, 2}, {16000, 2}}, {16000, 2}, c.lowEnd);
    ASSERT_EQ(rig.Build(), 0);
    ASSERT_TRUE(rig.mix->IsMixMute());
    rig.mix->SetDSPParameter("DSP1.0", "grcng", c.grcng, 0);
    Tap play, speaker;
    rig.obs->reg(PX::eSrcSyncPlay, &TapCallback, &play, 0);
    rig.obs->reg(PX::eSrcSyncSpeaker, &TapCallback, &speaker, 0);
    // The taps ask for the mix's own rate and channels, so what they see can be compared by index
    // and length with the rendered frame: 16000 / 50 * 2 = 640 samples in the low-end case.
    const Fmt own{c.lowEnd ? 16000 : 48000, 2, 16};
    rig.obs->SetOutputFormat(PX::eSrcSyncPlay, const_cast<Fmt*>(&own));
    rig.obs->SetOutputFormat(PX::eSrcSyncSpeaker, const_cast<Fmt*>(&own));
    rig.obs->enable(PX::ePlay, true);
    rig.Source(0).AddConstant(5000, 1);
    rig.Source(0).SetRepeat(true);
    for (int i = 0; i < 4; ++i) rig.Pull();
    const KeptFrame f = rig.Pull();
    ASSERT_EQ(f.samples.size(), static_cast<size_t>(c.samples)) << c.lowEnd;
    EXPECT_NEAR(play.seen[static_cast<size_t>(c.samples / 2)], 5000, 30) << c.lowEnd;
    EXPECT_EQ(speaker.seen, Constant(c.samples, 0)) << c.lowEnd;  // after the mute, before the noise
    // The mute leaves exact zeros, so whatever level remains here is the added noise. The upper
    // bound of 100 also rules out a leak of the talker at 5000.
    const double rms = Rms(f.samples);
    EXPECT_GT(rms, 3.0) << c.lowEnd;
    EXPECT_LT(rms, 100.0) << c.lowEnd;
    EXPECT_GT(rig.obs->GetRingbufBuffedSize(PX::ePlay), 0);

    // A level of 0 turns the noise off, which leaves the mute alone to be checked for exact zeros;
    // lifting the mute then brings the talker back in the next pull.
    rig.mix->SetDSPParameter("DSP1.0", "grcng", 0.0f, 0);
    EXPECT_EQ(rig.Pull().samples, Constant(c.samples, 0));
    rig.mix->EnableMixMute(false);
    EXPECT_NEAR(rig.Pull().samples[static_cast<size_t>(c.samples / 2)], 5000, 30);
  }
}

// When the flag is set, the gain is taken relative to 65535 and added in dB: 32768 is about half,
// so -60 becomes -66.02. A gain of 0 would give minus infinity; it is held at the level of the
// smallest step, about 96.33 dB down.
TEST(MixPost, ComfortNoiseLevelFloorsTheGain) {
  EXPECT_FLOAT_EQ(CMix::ComfortNoiseLevel(-60.0f, false, 0), -60.0f);
  EXPECT_FLOAT_EQ(CMix::ComfortNoiseLevel(-60.0f, true, 65535), -60.0f);
  EXPECT_NEAR(CMix::ComfortNoiseLevel(-60.0f, true, 32768), -66.02f, 0.01f);
  const float floor = CMix::ComfortNoiseLevel(-60.0f, true, 0);
  EXPECT_TRUE(std::isfinite(floor));
  EXPECT_NEAR(floor, -60.0f - 96.33f, 0.01f);
}

// Mix-to-play audio of 2000 added to a talker of 1000: as it is with a headset, through the speaker
// equaliser (which halves a constant) otherwise.
TEST(MixPost, MixToPlayIsEqualisedOnlyWithoutAHeadset) {
  for (const bool headset : {true, false}) {
    MixRig rig(1);
    ASSERT_EQ(rig.Build(), 0);
    rig.mix->EnableMixMute(false);
    if (headset) PX::CPYXOEngineStat::GetInstance()->onReportAudioRouteIndex(3);
    HostAudio host{2000};
    rig.obs->reg(PX::eMixToPlay, &HostCallback, &host, 0);
    rig.Source(0).AddConstant(1000, 1);
    rig.Source(0).SetRepeat(true);
    KeptFrame f;
    for (int i = 0; i < 6; ++i) {
      // The host audio is fetched by this separate call, so it comes before each mix pull that is
      // to contain it.
      rig.obs->PullData(PX::eMixToPlay);
      f = rig.Pull();
    }
    // The expected values also tell where the equaliser sits: on the host audio alone it gives
    // 1000 + 2000 * 0.5012 = 2002, whereas on the whole sum it would give about 1504.
    const int16_t mid = f.samples[1500];
    if (headset) {
      EXPECT_EQ(mid, 3000);
    } else {
      EXPECT_NEAR(mid, 1000 + 2000 * 0.5012, 10);
    }
  }
}

// Unlike the test above, no PullData is needed: the mixer's own pull fetches the host frame, and
// 100 + 700 = 800 comes out. Registering the net-stream hook later leaves that sum unchanged.
TEST(MixPost, SynchronousMixToPlayIsAddedAndTheNetStreamHookSeesTheMix) {
  MixRig rig(1);
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  HostAudio sync{700};
  rig.obs->reg(PX::eSrcSyncMixtoPlay, &HostCallback2, &sync, 0);
  rig.Source(0).AddConstant(100, 1);
  rig.Source(0).SetRepeat(true);
  rig.Pull();
  EXPECT_EQ(rig.Pull().samples[1000], 800);
  Tap net;
  rig.obs->reg(PX::eSrcMixNetStream, &TapCallback, &net, 0);
  rig.Pull();
  EXPECT_EQ(rig.Pull().samples[1000], 800);
  EXPECT_EQ(net.seen, Constant(kStereo48, 100));  // the talker's mix, before the mix-to-play audio
}

TEST(MixPost, SpatializerOffRefusesPositions) {
  MixRig rig(1);
  // The distance of 30 is above the floor of 20 and the answer is still -1. The 101 refusals leave
  // two log lines, so repeated updates do not flood the log.
  for (int i = 0; i < 101; ++i) EXPECT_EQ(rig.mix->UpdateSpatializer(1, 0, 90.0f, 0.0f, 30.0f), -1);
  EXPECT_EQ(rig.logs.Matching("UpdateSpatializer not support, enableSpatializer = false").size(), 2u);
  EXPECT_EQ(rig.mix->UpdateSpatializer_xyz(1, 0, 1.0f, 0.0f, 0.0f), -1);
  EXPECT_FALSE(rig.mix->IsEnableSpatializer());
}

TEST(MixPost, PositionsFromVectorsAndTheDistanceFloor) {
  MixRig rig(2);
  ASSERT_EQ(rig.Build(), 0);
  // The 64-bit id holds 3 in its high word and 4 in its low word, which the position calls take as
  // (4, 3). The pull delivers this frame to channel 1 before any position is sent to that id.
  rig.Source(1).AddConstant(100, 1, 0x300000004ull);
  rig.Pull();
  ASSERT_EQ(rig.mix->EnableSpatializer(true), 0);
  EXPECT_TRUE(rig.mix->IsEnableSpatializer());
  EXPECT_NE(StatText().find("Spatializer:true"), std::string::npos);
  PX::CMixChannel* ch = rig.mix->GetChannel(1);
  struct Case {
    float x, y, z;
    float azimuth, elevation, distance;
  };
  // Azimuth runs from +y towards +x, so (1, 0, 0) is 90 and (-40, 40, 0) is -45 at sqrt(3200) =
  // 56.57. Straight up or down reports azimuth 180, yet the zero vector reports 0. Lengths under
  // 20 are raised to 20, as for (0, 0, 2).
  for (const Case c :
       {Case{0, 1, 0, 0, 0, 20}, Case{1, 0, 0, 90, 0, 20}, Case{0, -1, 0, 180, 0, 20},
        Case{0, 0, 2, 180, 90, 20}, Case{0, 0, -30, 180, -90, 30}, Case{-40, 40, 0, -45, 0, 56.5685f},
        Case{30, -30, 0, 135, 0, 42.4264f}, Case{0, 0, 0, 0, 0, 20}}) {
    ASSERT_EQ(rig.mix->UpdateSpatializer_xyz(4, 3, c.x, c.y, c.z), 0);
    PX::CMixChannel::Position p{};
    ASSERT_TRUE(ch->TakePendingPosition(&p)) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(p.azimuth, c.azimuth, 1e-3) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(p.elevation, c.elevation, 1e-3) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(p.distance, c.distance, 1e-3) << c.x << "," << c.y << "," << c.z;
  }
  ASSERT_EQ(rig.mix->UpdateSpatializer(4, 3, 10.0f, 5.0f, 5.0f), 0);
  PX::CMixChannel::Position p{};
  ASSERT_TRUE(ch->TakePendingPosition(&p));
  EXPECT_EQ(p.distance, 20.0f);
  EXPECT_FALSE(ch->TakePendingPosition(&p));
  // Channel 0 may have nothing pending or a position at distance 40. Any other distance, such as
  // the 20 just sent, would mean the update reached the wrong talker.
  EXPECT_FALSE(rig.mix->GetChannel(0)->TakePendingPosition(&p) && p.distance != 40.0f);
  EXPECT_EQ(CMix::RevertAzimuth(-90.0f), 270);
  EXPECT_EQ(CMix::RevertAzimuth(45.7f), 45);
  // 360 has to be added before the fraction is cut: -0.5 becomes 359.5 and then 359, while cutting
  // first would give 0.
  EXPECT_EQ(CMix::RevertAzimuth(-0.5f), 359);
}

TEST(MixPost, ATalkerToTheRightIsLouderOnTheRight) {
  MixRig rig(1);
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  Samples tone(kStereo48);
  // Both channels carry the same tone, so any difference between left and right in the output
  // comes from the spatializer.
  for (int i = 0; i < kStereo48 / 2; ++i) {
    const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 48000.0));
    tone[static_cast<size_t>(2 * i)] = tone[static_cast<size_t>(2 * i + 1)] = v;
  }
  rig.Source(0).Add(nodes_test::ScriptFrame{tone, 0, 12});
  rig.Source(0).SetRepeat(true);
  rig.Pull();
  ASSERT_EQ(rig.mix->EnableSpatializer(true), 0);
  ASSERT_EQ(rig.mix->UpdateSpatializer(12, 0, 90.0f, 0.0f, 20.0f), 0);
  KeptFrame f;
  for (int i = 0; i < 5; ++i) f = rig.Pull();
  const double left = Rms(f.samples, 0, 2, 0);
  const double right = Rms(f.samples, 0, 2, 1);
  EXPECT_GT(right, 1000.0);
  // 6 dB means the right channel has about twice the amplitude of the left. The check above it
  // keeps a nearly silent frame from passing on the ratio alone.
  EXPECT_GT(20 * std::log10(right / left), 6.0);

  // The second pull after the switch is the one judged. Equal levels on both sides show that the
  // position set earlier no longer shapes the sound.
  rig.mix->EnableSpatializer(false);  // off: the frames pass as they come, the renderers stay
  f = rig.Pull();
  f = rig.Pull();
  EXPECT_NEAR(Rms(f.samples, 0, 2, 0), Rms(f.samples, 0, 2, 1), 1.0);
}

}  // namespace
