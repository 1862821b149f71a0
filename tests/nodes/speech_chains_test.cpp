// The speech nodes linked as the engine links them: the send chain (capture -> prep -> aux-in ->
// encoder) pushed frame by frame, and the receive side (channels -> mixer -> tee -> render, with the
// echo canceller's far end on the tee's second output) pulled by the render.
#include <gtest/gtest.h>

#include <vector>

#include "engine/parser/topo.h"
#include "nodes/aux_in_mix.h"
#include "nodes/mix.h"
#include "nodes/prep.h"
#include "nodes/support/node_doubles.h"
#include "nodes/support/pcm_toy_nodes.h"
#include "nodes/support/prep_rig.h"
#include "nodes/tee.h"

namespace {

using nodes_test::Constant;
using nodes_test::KeepingSink;
using nodes_test::Samples;
using nodes_test::ScriptedSource;

TEST(SpeechChains, SendChainCarriesTheMicrophoneToTheEncoderAndClosesTheGateAfterSpeech) {
  nodes_test::PrepDefaults defaults;
  nodes_test::NodesObserver obs;
  nodes_test::PcmPushSource capture(48000, 1);
  PX::CPrep prep;
  PX::CAuxInMix aux;
  KeepingSink encoder({}, PX::STREAM_MODE_PUSH);
  PX::CTopo topo;
  topo.Init();
  PX::CTopoNode* c = topo.AddParser(&capture);
  PX::CTopoNode* p = topo.AddParser(&prep);
  PX::CTopoNode* a = topo.AddParser(&aux);
  PX::CTopoNode* e = topo.AddParser(&encoder);
  ASSERT_EQ(topo.Link(c, p, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(p, a, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(a, e, nullptr, 0), 0);
  ASSERT_EQ(topo.Start(), 0);
  prep.EnableOutput(true);
  aux.SetMicOpen(true);

  const Samples voice = Constant(960, 1200);
  for (int i = 0; i < 3; ++i) capture.Push(voice);
  ASSERT_EQ(encoder.Frames().size(), 3u);
  EXPECT_EQ(encoder.Frames()[0].samples, voice);
  EXPECT_EQ(encoder.Frames()[0].flags & PX::DATBUF_FLAG_TYPE_CHANGED, PX::DATBUF_FLAG_TYPE_CHANGED);
  EXPECT_EQ(encoder.Frames()[0].rate, 48000);
  EXPECT_EQ(encoder.Frames()[2].samples, voice);

  // With voice detection on, silence after the hold gives 12 zeroed frames and one end of stream.
  prep.EnableVAD(true);
  pyxo_SetVadPeakThreshold(1);
  pyxo_SetVadHoldTime(20);
  capture.Push(voice);  // speech reloads the hold with the new setting: one frame
  encoder.Clear();
  for (int i = 0; i < 20; ++i) capture.Push(Constant(960, 0));
  ASSERT_EQ(encoder.Frames().size(), 13u);
  EXPECT_EQ(encoder.Frames()[11].samples, Constant(960, 0));
  EXPECT_EQ(encoder.Frames()[12].flags, PX::DATBUF_FLAG_EOS);
  topo.Stop();
  topo.Uninit();
}

TEST(SpeechChains, ReceiveSideMixesForTheRenderAndTheFarEnd) {
  nodes_test::PrepDefaults defaults;
  nodes_test::FakeUnit unit;
  nodes_test::NodesObserver obs;
  PX::CMix mix;
  mix.SetStrmCnt(2);
  mix.EnableMixMute(false);
  PX::CTee tee;
  ScriptedSource talker0(48000, 2), talker1(16000, 1);
  KeepingSink render({{48000, 2}, {44100, 2}});
  KeepingSink farEnd({{48000, 2}, {16000, 1}});
  PX::CTopo topo;
  topo.Init();
  PX::CTopoNode* m = topo.AddParser(&mix);
  PX::CTopoNode* t = topo.AddParser(&tee);
  ASSERT_EQ(topo.Link(t, 0, topo.AddParser(&render), 0, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(t, 1, topo.AddParser(&farEnd), 0, nullptr, 0), 0);
  ASSERT_EQ(tee.GetCandidateCount(), 1);  // 48 kHz stereo is all both accept
  ASSERT_EQ(topo.Link(m, 0, t, 0, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(topo.AddParser(&talker0), 0, m, 0, nullptr, 0), 0);
  ASSERT_EQ(topo.Link(topo.AddParser(&talker1), 0, m, 1, nullptr, 0), 0);
  ASSERT_EQ(topo.Start(), 0);
  talker0.AddConstant(1000, 1, 21);
  talker0.SetRepeat(true);
  talker1.AddConstant(2000, 1, 22);
  talker1.SetRepeat(true);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(render.Pull(), 0);
    ASSERT_EQ(farEnd.Pull(), 0);
  }
  EXPECT_EQ(render.Frames()[0].rate, 48000);
  EXPECT_EQ(render.Frames()[0].flags & PX::DATBUF_FLAG_TYPE_CHANGED, PX::DATBUF_FLAG_TYPE_CHANGED);
  EXPECT_NEAR(render.Last().samples[1000], 3000, 20);
  EXPECT_EQ(farEnd.Last().samples, render.Last().samples);
  EXPECT_EQ(talker0.Pulled(), 4);
  topo.Stop();
  topo.Uninit();
}

}  // namespace
