// The AI noise-suppression node with and without a plug-in. The fake plug-in registers a class
// "libkyzains" in the engine's class registry; its object writes every call into a journal and
// negates the samples it is handed, so that a frame it processed is told from one that passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aec/spl/spl_init.h"
#include "aec/support/aec_node_harness.h"
#include "aecnode/ai_ns.h"
#include "aecnode/rin_audio_dsp.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/load_lib.h"
#include "foundation/result/av_result_codes.h"
#include "support/engine_log_capture.h"

using namespace aec_test;

namespace {

using nskyz::av::rinaudiodsp::RinAudioDsp;
using nskyz::av::rinaudiodsp::RinAudioFrame;

// One journal entry. All calls share this form, so a whole run can be compared with a list of
// expected calls, which checks order, count and arguments at once.
struct Call {
  std::string op;
  std::vector<int> args;
  std::string path;
  bool operator==(const Call& o) const { return op == o.op && args == o.args && path == o.path; }
};

// Lets the test framework print entries readably when two journals differ. It stands in the same
// namespace as Call so that the framework finds it through the argument type.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << c.op << "(";
  for (int a : c.args) os << a << ",";
  return os << c.path << ")";
}

// Holds both what the fake should answer and what it has seen. A test sets the results before the
// node makes the call; live counts the objects created and not yet released.
struct FakePlugin {
  std::vector<Call> journal;
  bool createFails = false;
  int initResult = 0;
  int configResult = 0;
  int live = 0;
};
// The factory is a plain function without a context argument, so the fake objects reach their
// script and journal through this global.
FakePlugin g_plugin;

class FakeRinDsp final : public RinAudioDsp {
 public:
  FakeRinDsp() { ++g_plugin.live; }
  int Init(int sampleRate, int channels, const char* modelPath) override {
    // The call is written down before the result is returned, so a failing Init also appears in
    // the journal.
    g_plugin.journal.push_back({"Init", {sampleRate, channels}, modelPath});
    return g_plugin.initResult;
  }
  int SetConfig(int configId, const void* config) override {
    const auto* v = static_cast<const int32_t*>(config);
    // The configuration arrives as an untyped pointer and is read as 32-bit integers, 4 for delay
    // estimation and 5 otherwise. These counts must fit the structures the node passes; a larger
    // count would read past their end.
    const int n = configId == nskyz::av::rinaudiodsp::kRinConfigDelayEstimation ? 4 : 5;
    Call c{"SetConfig", {configId}, ""};
    for (int i = 0; i < n; ++i) c.args.push_back(v[i]);
    g_plugin.journal.push_back(c);
    return g_plugin.configResult;
  }
  int Process(RinAudioFrame* f) override {
    g_plugin.journal.push_back({"Process", {f->samples, f->channels, f->sampleRate}, ""});
    // samples counts per channel, so a stereo frame of 960 holds 1920 values. The value -32768 has
    // no positive counterpart and stays as it is; Negated converts in the same way, so the
    // expected data still agree.
    for (int i = 0; i < f->samples * f->channels; ++i) f->data[i] = static_cast<int16_t>(-f->data[i]);
    return 0;
  }
  // The object deletes itself, so nobody may use it after Release. The private destructor keeps
  // other code from deleting it directly and bypassing the live count.
  void Release() override {
    --g_plugin.live;
    delete this;
  }

 private:
  ~FakeRinDsp() = default;
};

// Returning null imitates a plug-in that loads correctly but cannot create its object, which is a
// different case from a missing library.
RinAudioDsp* CreateFake() { return g_plugin.createFails ? nullptr : new FakeRinDsp(); }

// The node finds the factory by this name and calls it through an untyped pointer, so the compiler
// cannot check that CreateFake has the signature the node expects.
const PX::PluginSymbol kSymbols[] = {{"CreateRinAudioDsp", reinterpret_cast<void*>(&CreateFake)}};
const PX::PluginClass kPlugin = {"libkyzains", kSymbols, 1};

// The first number is the configuration id and the rest are its values: four after 100, five after
// 102. The node sends the delay settings before the suppression settings.
const Call kDelayConfig{"SetConfig", {100, 0, 1, 1024, 0}, ""};
const Call kAnsConfig{"SetConfig", {102, 1, 0, 1, -1, 5}, ""};

Call InitCall(int rate, int channels, const std::string& path) { return {"Init", {rate, channels}, path}; }
Call ProcessCall(int samples, int channels, int rate) { return {"Process", {samples, channels, rate}, ""}; }

std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> v(n);
  // Neighbouring samples differ by 7, so a shifted or shortened frame is noticed. The ramp passes
  // from -6 to 1 without touching zero, which would be its own negative. Long ramps wrap around at
  // 16 bits, which does no harm.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * 7 - 1000);
  return v;
}

std::vector<int16_t> Negated(std::vector<int16_t> v) {
  for (auto& x : v) x = static_cast<int16_t>(-x);
  return v;
}

class AiNSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake's state is global and outlives a test, so the journal, the failure settings and the
    // live count are put back before each one.
    g_plugin = FakePlugin();
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  }
  void TearDown() override {
    // This also runs after tests that never registered the class. The registry and the statistics
    // object are shared by the whole process, so anything left in them would reach the next test.
    PX::UnregisterPluginClass(&kPlugin);
    PX::CPYXOEngineStat::GetInstance()->EnableEngineStatReport(false);
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  }
  // Has to be called before the node is made, because the node looks for its plug-in during
  // construction.
  static void Register() { ASSERT_EQ(PX::RegisterPluginClass(&kPlugin), 0); }

  // One frame in and out of the node; the samples that come out.
  static std::vector<int16_t> Pass(PX::CAiNS& node, const std::vector<int16_t>& in, uint32_t flags = 0,
                                   PX::CParStrmType* type = nullptr) {
    // Each input is followed by one output, so no frame is left pending between calls. Besides the
    // samples, the time stamp and the flags must come out as they went in, whether or not the
    // plug-in worked on the frame.
    auto buf = MakeBuf(in, flags, type);
    buf->SetTS0(1234);
    EXPECT_EQ(node.ProcessInput(0, buf.get()), 0);
    auto out = EmptyBuf(8);
    EXPECT_EQ(node.ProcessOutput(0, out.get()), 0);
    EXPECT_EQ(out->GetTS0(), 1234);
    EXPECT_EQ(out->GetFlags(), flags);
    return SamplesOf(out.get());
  }

  kyz_test::EngineLogCapture logs;
};

TEST_F(AiNSTest, WithoutAPluginFramesPassThroughBitExact) {
  // A missing plug-in is logged once per folder and name in a process: a folder of this run's own,
  // put back to none after the node is made.
  static int run = 0;
  // The counter gives /opt/ains1 on the first run and /opt/ains2 if the test is repeated in the
  // same process, so the log lines expected below appear each time.
  PX::SetCodecLibraryPath(("/opt/ains" + std::to_string(++run)).c_str());
  PX::CAiNS node;
  PX::SetCodecLibraryPath("");
  EXPECT_FALSE(node.HasDsp());
  EXPECT_TRUE(logs.Contains("load library failed."));
  EXPECT_TRUE(logs.Contains("Rin audio dsp LibLoad Failed"));
  EXPECT_TRUE(logs.Contains("[Info][CAiNS]: Create RinAduioDsp instance fail"));
  auto type = PcmType(16000, 1);
  node.SetInputType(0, type.get());
  // With a format and a model path but no plug-in object, the node must still not report itself
  // ready.
  node.SetAiNSModelFilePath("/models/ains.bin");
  const auto in = Ramp(320);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Pass(node, in), in);
  EXPECT_FALSE(node.IsDspReady());
}

TEST_F(AiNSTest, TheChainAfterTheEchoCancellerPassesTheNearEndThroughWithoutAPlugin) {
  PyxoWebRtcSpl_Init();
  FakeAudioUnit::Install();
  // Twenty mono frames of 20 ms at 48 kHz, 960 samples each. The same ramp also feeds the far end,
  // so an echo canceller that was active would be likely to change the near end.
  const auto near = Ramp(960 * 20);
  AecGraph g(48000, 1, 48000, 1, true);
  g.nearSrc.SetSamples(near);
  g.farSrc.SetSamples(near);
  ASSERT_EQ(g.Build(), 0);
  g.ains->SetAiNSModelFilePath("/models/ains.bin");
  while (g.nearSrc.FramesLeft() > 0) g.Step();
  FakeAudioUnit::Uninstall();
  EXPECT_EQ(g.sink.Samples(), near);
  ASSERT_TRUE(g.sink.Type());
  EXPECT_EQ(g.sink.Type()->GetSampleRate(), 48000);
}

TEST_F(AiNSTest, WithThePluginItInitialisesConfiguresAndProcessesInOrder) {
  Register();
  PX::CAiNS node;
  ASSERT_TRUE(node.HasDsp());
  auto type = PcmType(16000, 1);
  EXPECT_EQ(node.SetInputType(0, type.get()), 0);
  // Initialisation needs both a format and a model path. Here only the format is known, so the
  // object exists but has not been called.
  EXPECT_TRUE(g_plugin.journal.empty()) << "no model file yet";
  const auto in = Ramp(320);
  EXPECT_EQ(Pass(node, in), in) << "not ready: passed through";
  // The setter only stores the path. The plug-in is initialised inside the next ProcessInput,
  // before that frame is processed, so the first frame after the change is already negated.
  node.SetAiNSModelFilePath("/models/a.bin");
  EXPECT_TRUE(g_plugin.journal.empty()) << "taken at the next frame";
  EXPECT_EQ(Pass(node, in), Negated(in));
  EXPECT_TRUE(logs.Contains("[INFO][CAiNS]: ains model file path changed, reinit rinaudioDsp"));
  EXPECT_EQ(Pass(node, in), Negated(in));
  // The initialisation and both configurations appear once, before the first Process. The second
  // frame adds nothing but its own Process call.
  const std::vector<Call> expected = {InitCall(16000, 1, "/models/a.bin"), kDelayConfig, kAnsConfig,
                                      ProcessCall(320, 1, 16000), ProcessCall(320, 1, 16000)};
  EXPECT_EQ(g_plugin.journal, expected);
  EXPECT_TRUE(node.IsDspReady());
  EXPECT_EQ(node.SamplesPerFrame(), 320);
}

TEST_F(AiNSTest, ANewFormatOrModelPathReinitialisesOnceBeforeTheNextFrame) {
  Register();
  PX::CAiNS node;
  // Path first and format second, the reverse of the test before. Now the format completes what is
  // needed, and SetInputType itself makes the three calls: Init and two configurations.
  node.SetAiNSModelFilePath("/models/a.bin");
  auto mono16 = PcmType(16000, 1);
  node.SetInputType(0, mono16.get());  // the link's type: initialised at once
  ASSERT_EQ(g_plugin.journal.size(), 3u);
  EXPECT_EQ(g_plugin.journal[0], InitCall(16000, 1, "/models/a.bin"));
  g_plugin.journal.clear();

  // The captured format changes in band: 48 kHz stereo frames give records of 960 samples.
  auto stereo48 = PcmType(48000, 2);
  // 1920 values are 960 samples for each of two channels, 20 ms at 48 kHz.
  const auto in = Ramp(1920);
  // The new format travels with the frame and is taken before the pending path, so both
  // initialisations see 48000 and 2. If the path were taken first, one of them would still carry
  // 16000 and 1.
  EXPECT_EQ(Pass(node, in, PX::DATBUF_FLAG_TYPE_CHANGED, stereo48.get()), Negated(in));
  EXPECT_TRUE(logs.Contains("[Info][CAiNS]: Cap, ProcessInput, New Format: 48000 -- 2"));
  EXPECT_TRUE(logs.Contains("[Info][CAiNS]: Cap, AVCheckInputType: 48000 -- 2"));
  // The path set before the first frame is taken once more there, after the format.
  std::vector<Call> expected = {InitCall(48000, 2, "/models/a.bin"), kDelayConfig, kAnsConfig,
                                InitCall(48000, 2, "/models/a.bin"), kDelayConfig, kAnsConfig,
                                ProcessCall(960, 2, 48000)};
  EXPECT_EQ(g_plugin.journal, expected);
  g_plugin.journal.clear();
  logs.Clear();
  // The same format announced again changes nothing.
  Pass(node, in, PX::DATBUF_FLAG_TYPE_CHANGED, stereo48.get());
  EXPECT_FALSE(logs.Contains("AVCheckInputType"));
  // A repeated type flag with an unchanged format must not restart the plug-in, which would lose
  // what it has learned; only the frame itself is processed.
  EXPECT_EQ(g_plugin.journal, std::vector<Call>{ProcessCall(960, 2, 48000)});
  g_plugin.journal.clear();

  // A new model path while frames flow: one Init at the next frame only.
  node.SetAiNSModelFilePath("/models/b.bin");
  Pass(node, in);
  Pass(node, in);
  expected = {InitCall(48000, 2, "/models/b.bin"), kDelayConfig, kAnsConfig, ProcessCall(960, 2, 48000),
              ProcessCall(960, 2, 48000)};
  EXPECT_EQ(g_plugin.journal, expected);
}

TEST_F(AiNSTest, SwitchedOffFramesPassUnchangedAndTheObjectStays) {
  Register();
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  stat->EnableEngineStatReport(true);
  // Cuts the three characters after the label out of the status text, so "on" reads as "ON " with
  // a blank. A negative length from the call is raised to 0, because converted to size_t it would
  // become a huge count.
  auto statusAiNS = [stat] {
    std::vector<char> buf(8192);
    const int n = stat->getAudioEngineStat(buf.data(), static_cast<int>(buf.size()));
    const std::string text(buf.data(), static_cast<size_t>(std::max(n, 0)));
    const size_t at = text.find("\nAiNS:");
    return at == std::string::npos ? std::string("<missing>") : text.substr(at + 6, 3);
  };
  {
    // The inner scope ends the node's life before the last status query, which needs the node to
    // be gone.
    PX::CAiNS node;
    EXPECT_TRUE(node.IsNSEnable());
    node.SetAiNSModelFilePath("/models/a.bin");
    auto type = PcmType(16000, 1);
    node.SetInputType(0, type.get());
    // Starting the parser registers the node with the statistics board; from here on its switch
    // shows in the status text.
    ASSERT_EQ(node.StartParser(), 0);
    EXPECT_EQ(statusAiNS(), "ON ");
    const auto in = Ramp(320);
    EXPECT_EQ(Pass(node, in), Negated(in));
    EXPECT_EQ(node.EnableNS(false), 0);
    EXPECT_FALSE(node.IsNSEnable());
    EXPECT_EQ(statusAiNS(), "OFF");
    g_plugin.journal.clear();
    EXPECT_EQ(Pass(node, in), in);
    EXPECT_TRUE(g_plugin.journal.empty());
    // Switching off only bypasses the plug-in: no call reaches it and its object stays alive. That
    // is why switching on again works at the next frame without a new model path.
    EXPECT_EQ(g_plugin.live, 1) << "switched off, not released";
    node.EnableNS(true);
    EXPECT_EQ(Pass(node, in), Negated(in));
    node.StopParser();
    EXPECT_EQ(statusAiNS(), "ON ") << "the board keeps the switch it was last told";
    ASSERT_EQ(node.StartParser(), 0);
    // Destroyed while registered: the board forgets it (building the text afterwards would otherwise
    // reach a node that is gone).
  }
  EXPECT_EQ(g_plugin.live, 0) << "released with the node";
  // The text is not checked; the call only has to return without reaching the destroyed node.
  statusAiNS();
}

TEST_F(AiNSTest, APluginWhoseCreationFailsLeavesTheNodePassingThroughWithOneLine) {
  Register();
  g_plugin.createFails = true;
  PX::CAiNS node;
  EXPECT_FALSE(node.HasDsp());
  // The library itself was found, so only the line about the failed instance may appear, without
  // the load failure line.
  EXPECT_EQ(logs.Matching("CAiNS").size(), 1u);
  EXPECT_TRUE(logs.Contains("[Info][CAiNS]: Create RinAduioDsp instance fail"));
  EXPECT_FALSE(logs.Contains("LibLoad Failed"));
  node.SetAiNSModelFilePath("/models/a.bin");
  auto type = PcmType(16000, 1);
  node.SetInputType(0, type.get());
  const auto in = Ramp(320);
  EXPECT_EQ(Pass(node, in), in);
  // The node logs the path change at the next frame even though it has no object to initialise,
  // which makes the second line.
  EXPECT_EQ(logs.Matching("CAiNS]:").size(), 2u) << "and the path change";
}

TEST_F(AiNSTest, InitAndConfigurationFailuresAreLogged) {
  Register();
  PX::CAiNS node;
  auto type = PcmType(16000, 1);
  node.SetInputType(0, type.get());
  // Set before the path, because the next frame will run Init and read this result.
  g_plugin.initResult = -7;
  node.SetAiNSModelFilePath("/models/a.bin");
  const auto in = Ramp(320);
  EXPECT_EQ(Pass(node, in), in) << "not ready after a failed Init";
  EXPECT_TRUE(logs.Contains("[Error][CAiNS]: init rin audiodsp faild errCode:-7"));
  EXPECT_FALSE(node.IsDspReady());
  // After a failed Init neither configuration is sent and the frame is not processed, so the
  // journal holds this one call.
  EXPECT_EQ(g_plugin.journal, std::vector<Call>{InitCall(16000, 1, "/models/a.bin")});

  g_plugin.initResult = 0;
  g_plugin.configResult = -2;
  // A new path makes the node try again after the failure. Both configurations are attempted
  // although the first one fails, hence the two log lines below.
  node.SetAiNSModelFilePath("/models/b.bin");
  EXPECT_EQ(Pass(node, in), Negated(in)) << "a configuration failure leaves the object ready";
  EXPECT_TRUE(logs.Contains("[Error][CAiNS]: set rin audiodsp DelyaestConfig fail errCode:-2"));
  EXPECT_TRUE(logs.Contains("[Error][CAiNS]: set rin audiodsp AnsConfig fail errCode:-2"));
  EXPECT_TRUE(node.IsDspReady());
}

TEST_F(AiNSTest, AFrameOfAnotherLengthPassesUnchangedAndIsLogged) {
  Register();
  PX::CAiNS node;
  node.SetAiNSModelFilePath("/models/a.bin");
  auto type = PcmType(16000, 1);
  node.SetInputType(0, type.get());
  g_plugin.journal.clear();
  // 50 samples of 2 bytes are the length of 100 in the log line. At 16 kHz mono the plug-in takes
  // exactly 320 samples, so 321 further down is refused as well.
  const auto shortFrame = Ramp(50);
  EXPECT_EQ(Pass(node, shortFrame), shortFrame);
  EXPECT_TRUE(logs.Contains(",len 100 is may be wrong"));
  EXPECT_EQ(Pass(node, Ramp(321)), Ramp(321));
  for (const Call& c : g_plugin.journal) EXPECT_NE(c.op, "Process");
}

TEST_F(AiNSTest, NodeAnswers) {
  PX::CAiNS node;
  EXPECT_STREQ(node.GetParserName(), "ains");
  int count = 0;
  node.GetInputCount(&count);
  EXPECT_EQ(count, 1);
  node.GetOutputCount(&count);
  EXPECT_EQ(count, 1);
  PX::CParStrmType* t = nullptr;
  EXPECT_EQ(node.GetInputType(0, 0, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(node.GetOutputType(0, 0, &t), PX::kParNoMoreEntries) << "no type yet";
  PX::ParBufReq_t req{};
  // Buffer sizes depend on the format, so both requests fail until a type has been set.
  EXPECT_EQ(node.GetInputBufReq(0, &req), -1);
  EXPECT_EQ(node.GetOutputBufReq(0, &req), -1);
  auto out = EmptyBuf(8);
  EXPECT_EQ(node.ProcessOutput(0, out.get()), PX::kParOutputLast) << "nothing pending";
  // On a pin other than 0 both processing calls do nothing and report success, while the type
  // calls further down refuse such a pin for output.
  EXPECT_EQ(node.ProcessOutput(1, out.get()), 0);
  EXPECT_EQ(node.ProcessInput(1, out.get()), 0);

  auto noFormat = PcmType(0, 0);
  EXPECT_EQ(node.SetInputType(0, noFormat.get()), 0);
  EXPECT_EQ(node.GetOutputType(0, 0, &t), PX::kParNoMoreEntries) << "a type without a format is ignored";
  auto type = PcmType(32000, 2);
  EXPECT_EQ(node.SetInputType(1, type.get()), 0);
  EXPECT_EQ(node.GetOutputType(0, 0, &t), PX::kParNoMoreEntries) << "only pin 0 keeps a type";
  EXPECT_EQ(node.SetInputType(0, type.get()), 0);
  ASSERT_EQ(node.GetOutputType(0, 0, &t), 0);
  EXPECT_EQ(t->GetDetails()->nSampleRate, 32000);
  EXPECT_EQ(t->GetDetails()->nChannels, 2);
  // The returned type carries a reference that the caller has to release.
  t->Release();
  EXPECT_EQ(node.GetOutputType(0, 1, &t), PX::kParNoMoreEntries);
  EXPECT_EQ(node.GetOutputType(1, 0, &t), PX::kFWErrInvalidArgument);
  ASSERT_EQ(node.GetInputBufReq(0, &req), 0);
  EXPECT_EQ(req.nCount, 1);
  // 20 ms at 32 kHz is 640 samples, times 2 channels, times 2 bytes: 2560.
  EXPECT_EQ(req.nSize, 2560);
  ASSERT_EQ(node.GetOutputBufReq(0, &req), 0);
  EXPECT_EQ(req.nSize, 2560);
  EXPECT_EQ(node.SetOutputType(1, type.get()), PX::kFWErrInvalidArgument);
  EXPECT_EQ(node.SetOutputType(0, type.get()), 0);
}

TEST_F(AiNSTest, BehindTheEchoCancellerThePluginSeesEveryFrame) {
  Register();
  PyxoWebRtcSpl_Init();
  FakeAudioUnit::Install();
  // Ten stereo frames of 960 samples per channel, which gives the ten Process calls counted at the
  // end.
  const auto near = Ramp(1920 * 10);
  AecGraph g(48000, 2, 48000, 2, true);
  g.ains->SetAiNSModelFilePath("/models/a.bin");
  g.nearSrc.SetSamples(near);
  g.farSrc.SetSamples(near);
  ASSERT_EQ(g.Build(), 0);
  while (g.nearSrc.FramesLeft() > 0) g.Step();
  FakeAudioUnit::Uninstall();
  // Each sample negated exactly once shows that no frame skipped the plug-in or went through it
  // twice.
  EXPECT_EQ(g.sink.Samples(), Negated(near)) << "converted only (both switches off), then suppressed";
  int processed = 0;
  for (const Call& c : g_plugin.journal) {
    if (c.op == "Process") {
      EXPECT_EQ(c, ProcessCall(960, 2, 48000));
      ++processed;
    }
  }
  EXPECT_EQ(processed, 10);
}

}  // namespace
