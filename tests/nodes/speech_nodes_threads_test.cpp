// The control setters of the mixer and the pre-processing node racing their audio threads: the
// render pull mixes while weights, positions, volume, mute and DSP parameters change, and the capture
// thread processes while switches, settings and read-outs come and go. Run under the thread checker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "nodes/support/mix_rig.h"
#include "nodes/support/prep_rig.h"

namespace {

using nodes_test::MixRig;
using nodes_test::PrepRig;

TEST(SpeechNodeThreads, MixerSettersRaceThePull) {
  MixRig rig(2);
  ASSERT_EQ(rig.Build(), 0);
  rig.mix->EnableMixMute(false);
  for (int i = 0; i < 2; ++i) {
    rig.Source(i).AddConstant(1000, 1, 10 + i);
    rig.Source(i).SetRepeat(true);
  }
  rig.Pull();
  ASSERT_EQ(rig.mix->EnableSpatializer(true), 0);
  std::atomic<bool> done{false};
  std::thread render([&] {
    for (int i = 0; i < 150; ++i) rig.Pull();
    done.store(true);
  });
  for (int i = 0; !done.load(); ++i) {
    PX::TrackWeightOption_t o{10, 0, static_cast<float>(i % 3), 40.0f, 40.0f};
    rig.mix->SetDSPOption("TrackWeightOption", &o, sizeof o);
    rig.mix->UpdateSpatializer_xyz(11, 0, static_cast<float>(i % 7) - 3.0f, 2.0f, 0.0f);
    rig.mix->SetVolumnGain(50 + i % 100);
    rig.mix->EnableMixMute(i % 5 == 0);
    rig.mix->SetDSPParameter("DSP1.0", "grcng", i % 2 ? -40.0f : 0.0f, 0);
    rig.mix->SetDSPParameter("DSP1.0", "weights", static_cast<float>(-(i % 6)), 0);
    rig.mix->SetStreamCountMixLimit(1 + i % 2);
    rig.mix->OnRndFmtChange();
    int32_t word = 0;
    rig.mix->GetDSPParameter("howlinginfo", &word, 4);
  }
  render.join();
  EXPECT_EQ(rig.Source(0).Pulled(), 151);
}

TEST(SpeechNodeThreads, PrepSettersAndReadOutsRaceTheCaptureThread) {
  PrepRig rig(48000, 1);
  rig.prep.EnableOutput(true);
  std::atomic<bool> done{false};
  std::thread capture([&] {
    for (int i = 0; i < 120; ++i) rig.Step(rig.Buzz(i));
    done.store(true);
  });
  for (int i = 0; !done.load(); ++i) {
    rig.prep.EnableAGC(i % 2 == 0);
    rig.prep.EnableVAD(i % 3 == 0);
    rig.prep.SetDSPParameter("DSP1.0", "preAGCvvolmax", 18.0f + static_cast<float>(i % 4), 2);
    pyxo_SetVadPeakThreshold(i % 2);
    rig.prep.SetDSPParameter("DSP1.0", "howlingOn", static_cast<float>(i % 2), 0);
    int32_t info[8];
    rig.prep.GetDSPParameter("AGCinfo", info, 32);
    rig.prep.GetDSPParameter("VADinfo", info, 8);
    float pesv[14];
    char a[8], b[8];
    rig.prep.GetPESVinfo(a, b, 8, pesv);
  }
  capture.join();
  EXPECT_GE(rig.prep.GetVadFrameCount(), 0u);
}

}  // namespace
