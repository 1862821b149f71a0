// The audio parameter record applied to the engine: the call order, the override matrix, howling
// with and without the server's configuration, the DSP presets and the retransmission block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/holder/pyxo_singleton_helper.h"
#include "session/support/holder_fixture.h"
#include "session/support/recording_engine.h"
#include "support/log_file_capture.h"

namespace {

using kyz_test::RecordingEngine;

// Kept at namespace scope because ReadConfig is handed to the holder as a plain function and
// cannot see the fixture. Tests change it between two SetAudParam calls, and the fixture's
// constructor resets it so that one test's server switches do not reach the next.
ConfigSysInfoNew g_config;
ConfigSysInfoNew ReadConfig() { return g_config; }

class HolderAudParam : public ::testing::Test {
 protected:
  // The engine is installed and the configuration reader set before the start-up request. The
  // drain waits for the holder's task to finish starting, and Clear then drops the start-up calls,
  // so a test's journal begins with what SetAudParam sends.
  HolderAudParam() {
    RecordingEngine::Install(&engine);
    g_config = ConfigSysInfoNew();
    holder->SetClientConfigReader(&ReadConfig);
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
    engine.Clear();
  }
  // The holder goes while the engine is still installed. Left to member destruction, it would be
  // destroyed after this body, with nothing installed.
  ~HolderAudParam() override {
    holder.reset();
    RecordingEngine::Install(nullptr);
  }
  // The switch calls of one application, "AEC AGC NS VAD AiNS" as 0/1.
  std::string Switches(tagMEAudParam& p, int aec, int agc, int ans, int vad, int ains) {
    engine.Clear();
    EXPECT_TRUE(holder->SetAudParam(p, aec, agc, ans, vad, -1, ains));
    std::string out;
    for (const char* name : {"EnableAEC", "EnableAGC", "EnableNS", "EnableVAD", "EnableAiNS"}) {
      // The bracket closes the name, so the pattern stands for one method and not for longer names
      // that begin the same way.
      const std::vector<std::string> m = engine.Matching(std::string("CSpeechEngine.") + name + "(");
      // In "CSpeechEngine.EnableAEC(1)" the last character but one is the argument. A switch that
      // was sent zero times or twice gives "?", which matches no expected string.
      out += m.size() == 1 ? m[0].substr(m[0].size() - 2, 1) : "?";
    }
    return out;
  }

  kyz_test::LogFileCapture log{"session_audparam"};
  kyz_test::ContextRecorder context;
  RecordingEngine engine;
  // Declared after the engine, so it is built later and destroyed earlier. It is made before the
  // constructor body installs the engine, which works because the entry table looks up the
  // installed engine when it is called.
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(RecordingEngine::Entries());
};

// Most fields get a value of their own, so two swapped arguments would show in the journal. The
// order is the engine's, not the record's: format, bit rate and codec go first, and the minimum
// jitter delay goes before the three maximum thresholds.
TEST_F(HolderAudParam, TheRecordReachesTheEngineInOrder) {
  tagMEAudParam p;
  p.uCodecValue2 = 48000;
  p.uCodecType = 4129;
  p.uCodecValue3 = 2;
  p.uCodecValue4 = 32000;
  p.uPacketSpan = 60;
  p.uFecRedundance = 20;
  p.uRsFecValue1 = 3;
  p.uRsFecValue2 = 4;
  p.uRateControlType = 1;
  p.uMtu = 1200;
  p.bDTX = 1;
  p.bRRStatistics = 2;  // only 1 counts as on
  p.uJitterMaxDelayThreshold[0] = 300;
  p.uJitterMaxDelayThreshold[1] = 400;
  p.uJitterMaxDelayThreshold[2] = 500;
  p.uJitterMinDelay = 60;
  p.bRsFec = 1;
  p.bArq = 1;
  p.uArqMode = 2;
  // With -1 for the switches, the record's own flags decide. They are untouched here, so the
  // journal shows AEC, AGC, NS, VAD and AiNS switched to 0.
  ASSERT_TRUE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
  const std::vector<std::string> calls = {
      "CSpeechEngine.SetAudioFormat(48000,2)",
      "CSpeechEngine.SetBitRate(32000,0)",
      "CSpeechEngine.SetCodec(4129,0)",
      "CSpeechEngine.SetPacketRedundance(20,0)",
      "CSpeechEngine.SetRSPacketRedundance(3,4,0)",
      "CSpeechEngine.SetSEAudioMTU(1200)",
      "CSpeechEngine.SetPacketSpan(60)",
      "CSpeechEngine.SetCodecRateControlType(1)",
      "CSpeechEngine.EnableAEC(0)",
      "CSpeechEngine.EnableAGC(0)",
      "CSpeechEngine.EnableNS(0)",
      "CSpeechEngine.EnableVAD(0)",
      "CSpeechEngine.EnableAiNS(0)",
      "CSpeechEngine.EnableDTX(1)",
      "CSpeechEngine.EnableRRStatistics(0)",
      "CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,0,0)",
      "CPYXOFecConfig.FecSetMergePacketMode(1)",
      "CPYXOJitterCtrl.SetJitterMinDelay(60)",
      "CPYXOJitterCtrl.SetJitterMaxDelayThreshold(300,400,500)",
      "CPYXOArq.EnablePyxoArq(1)",
      "CPYXOArq.SetPyxoArqMode(2)",
      "CPYXOArq.block(2500,100,5,2000,20,15,0,2000,0,0,0)",
      "CPYXOArq.SetPyxoArqParam(p)",
  };
  // The whole journal is compared, so an extra, missing or moved call fails the test.
  EXPECT_EQ(calls, engine.Journal());
  EXPECT_EQ(1, kyz_test::CountLines(log, "CloseHowling with rst = 0"));
}

// An override of 0 forces a switch off and 1 forces it on; other values leave the choice to the
// record. So 7 over a record that is on gives 1, while AGC with 5 over a flag byte of 2 gives 0.
// AiNS differs: an override of 1 cannot turn it on when the record has it off, hence "11110" for
// the off record.
TEST_F(HolderAudParam, OverridesOverTheRecordFlags) {
  tagMEAudParam on;
  on.bAEC = on.bAGC = on.bNS = on.bAiNS = on.bVAD = 1;
  tagMEAudParam off;
  tagMEAudParam two;
  two.bAEC = two.bAGC = two.bNS = two.bAiNS = two.bVAD = 2;  // a flag byte of 2 is off
  struct Case {
    tagMEAudParam* p;
    int aec, agc, ans, vad, ains;
    const char* expected;  // AEC AGC NS VAD AiNS
  } cases[] = {
      {&on, -1, -1, -1, -1, -1, "11111"},  {&on, 0, -1, -1, -1, -1, "01111"},
      {&on, 0, 0, 0, 0, 0, "00000"},       {&on, 1, 1, 1, 1, 1, "11111"},
      {&off, 1, 1, 1, 1, 1, "11110"},      {&off, -1, -1, -1, -1, -1, "00000"},
      {&two, -1, -1, -1, -1, -1, "00000"}, {&two, 1, 5, -1, 1, 1, "10010"},
      {&on, 7, 7, 7, 7, 7, "11111"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Switches(*c.p, c.aec, c.agc, c.ans, c.vad, c.ains))
        << c.aec << c.agc << c.ans << c.vad << c.ains;
  }
}

TEST_F(HolderAudParam, HowlingFollowsTheOverrideThenTheServer) {
  tagMEAudParam p;
  // Clearing first makes the returned list cover one application, so its length shows whether
  // howling was set once or twice.
  auto howling = [&](int force) {
    engine.Clear();
    EXPECT_TRUE(holder->SetAudParam(p, -1, -1, -1, -1, force, -1));
    return engine.Matching("CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn");
  };
  EXPECT_EQ(std::vector<std::string>{"CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,0,0)"}, howling(-1));
  EXPECT_EQ(std::vector<std::string>{"CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,1,0)"}, howling(1));
  // Until this flag is set the server's howling switch has no say and a single call is made. The
  // change takes effect without a new start, since the configuration is read again during
  // SetAudParam.
  g_config.m_SwitchInfo.bIsBeConfig = true;
  g_config.m_SwitchInfo.m_isHowlingEnable = true;
  // The override's value is sent first and the server's second, so the server's is the one left
  // standing in the engine. Here -1 sends 0 and the server then sends 1; below, a forced 1 is
  // followed by the server's 0.
  const std::vector<std::string> serverOn = {"CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,0,0)",
                                             "CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,1,0)"};
  EXPECT_EQ(serverOn, howling(-1));
  g_config.m_SwitchInfo.m_isHowlingEnable = false;
  const std::vector<std::string> serverOff = {"CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,1,0)",
                                              "CPYXODSPCtrl.SetDSPParameter(DSP1.0,howlingOn,0,0)"};
  EXPECT_EQ(serverOff, howling(1));
  // The server's configuration also switches the recurrent-network suppression.
  EXPECT_EQ(std::vector<std::string>{"CPYXOEngieStatInterface.EnableRnn(0)"},
            engine.Matching("CPYXOEngieStatInterface."));
  // Two of the four applications ran with the server's configuration present, and those two wrote
  // this line.
  EXPECT_EQ(2, kyz_test::CountLines(log, "bIsBeConfig:1, m_isHowlingEnable:"));
}

TEST_F(HolderAudParam, DspPresetsFromTheParameterWord) {
  tagMEAudParam p;
  ASSERT_TRUE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
  // A record with its default parameter word sends no preset at all.
  EXPECT_TRUE(engine.Matching("CPYXODSPCtrl.SetDSPParameter(DSP1.0,pre").empty());
  // The top byte is dy, the next byte vadkind, and the low 16 bits are fbmax in thousandths. The
  // word therefore gives 10, 2 and 1000 / 1000 = 1, the numbers expected in the calls and in the
  // log line.
  p.uDspParam = (10u << 24) | (2u << 16) | 1000u;
  engine.Clear();
  ASSERT_TRUE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
  const std::vector<std::string> presets = {"CPYXODSPCtrl.SetDSPParameter(DSP1.0,preAGCdy,10,2)",
                                            "CPYXODSPCtrl.SetDSPParameter(DSP1.0,preVADkind,2,2)",
                                            "CPYXODSPCtrl.SetDSPParameter(DSP1.0,preAGCvvolmax,1,2)"};
  EXPECT_EQ(presets, engine.Matching("CPYXODSPCtrl.SetDSPParameter(DSP1.0,pre"));
  EXPECT_EQ(1, kyz_test::CountLines(log, "dy[10.000000]vadkind[2.000000]fbmax[1.000000]"));
}

// The default record's retransmission block, as the engine's ARQ face receives it.
TEST_F(HolderAudParam, DefaultRetransmissionBlock) {
  tagMEAudParam p;
  ASSERT_TRUE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
  // The block of numbers below is sent although retransmission itself is switched off.
  EXPECT_EQ(std::vector<std::string>{"CPYXOArq.EnablePyxoArq(0)"}, engine.Matching("CPYXOArq.EnablePyxoArq"));
  EXPECT_EQ(std::vector<std::string>{"CPYXOArq.block(2500,100,5,2000,20,15,0,2000,0,0,0)"},
            engine.Matching("CPYXOArq.block"));
}

TEST_F(HolderAudParam, RefusedWithoutAnEngineAndMissingFacesSkipOnlyTheirSteps) {
  tagMEAudParam p;
  // The interfaces are taken away after start-up and are still found missing, so SetAudParam asks
  // for them while it runs. The retransmission step comes last in the sequence, and seeing it once
  // proves that the missing ones did not end the call early.
  engine.Remove("pyxo_DSPctrl");
  engine.Remove("pyxo_JitterInfo");
  engine.Remove("pyxo_fecconfig");
  EXPECT_TRUE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
  EXPECT_TRUE(engine.Matching("CPYXODSPCtrl").empty());
  EXPECT_EQ(1u, engine.Matching("CPYXOArq.SetPyxoArqParam").size());
  holder->AsynUninitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_FALSE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
  EXPECT_GE(kyz_test::CountLines(log, "Pyxo is not inited"), 1);
  // Status 2 without a speech engine: refused too.
  engine.Remove("pyxo_fw");
  holder->AsynInitPyxo();
  kyz_test::DrainHolder(holder.get());
  EXPECT_FALSE(holder->SetAudParam(p, -1, -1, -1, -1, -1, -1));
}

}  // namespace
