// The engine instance and the plain entry points.
#include "enginegraph/pyxo_instance.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/engine.h"
#include "enginegraph/support/graph_fakes.h"
#include "engineos/pyxo_log.h"
#include "nodes/device/aud_cap_base.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::GraphFakes;
using kyz_test::SharedUnit;

// Tests may end, or stop at a failed ASSERT, while still holding references. The count is shared
// by the whole process, so the destructor drains it to 0; otherwise the next test's first create
// would count as a later one and skip the set-up it checks.
class EngineInstance : public ::testing::Test {
 protected:
  EngineInstance() { PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig(); }
  ~EngineInstance() override {
    while (PX::CPYXOInstance::GetInstanceRef() > 0)
      PYXO_WinDLL_DestroyInstance(PX::CPYXOInstance::GetCurrentInstance());
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  }
  // Members are destroyed after the destructor's body, so the fakes are still there while the
  // leftover instances are released.
  GraphFakes fakes;
};

TEST_F(EngineInstance, TwoCreatesAndTwoReleases) {
  // A non-zero marker: the 0 read after the create shows that the create reset the peak.
  PX::InDevMaxPeak.store(77);
  kyz_test::EngineLogCapture log;
  PX::CPYXOInstance* a = PYXO_WinDLL_CreateInstanceConfigStr("", 3);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(0, PX::InDevMaxPeak.load());
  // The engine hands its mode to the unit as the scene; the unit runs every scene as VoiceChat here.
  EXPECT_EQ(1u, log.Matching("Mac  Support SetScene VoiceChat").size());
  // The two records differ on purpose: for mode 3 the unit reports scene 0, while the engine stat
  // keeps 3.
  EXPECT_EQ(0, SharedUnit().GetScene());
  EXPECT_EQ(3, PX::CPYXOEngineStat::GetInstance()->GetCurrentScene());
  EXPECT_EQ(PX::E_CREATE, PX::CPYXOEngineStat::GetInstance()->GetEngineRunState());
  PX::CPYXOInstance* b = PYXO_WinDLL_CreateInstanceConfigStr("", 5);  // the mode of a later create is ignored
  EXPECT_EQ(a, b);
  EXPECT_EQ(2, PX::CPYXOInstance::GetInstanceRef());
  // The capture has run since before the first create, so a total of still one line means the
  // second create set no scene.
  EXPECT_EQ(1u, log.Matching("Mac  Support SetScene VoiceChat").size());
  EXPECT_EQ(3, PX::CPYXOEngineStat::GetInstance()->GetCurrentScene());

  // Only the last release clears the unit's state.
  SharedUnit().SetMixWithOthers(false);
  // The flag was set to false because the cleared state is true: it stays false when the count
  // goes from 2 to 1 and flips back only at 0.
  EXPECT_EQ(0, PYXO_WinDLL_DestroyInstance(a));
  EXPECT_EQ(1, PX::CPYXOInstance::GetInstanceRef());
  EXPECT_EQ(a, PX::CPYXOInstance::GetCurrentInstance());
  EXPECT_FALSE(SharedUnit().NeedMixWithOthers());
  EXPECT_EQ(0, PYXO_WinDLL_DestroyInstance(b));
  EXPECT_EQ(0, PX::CPYXOInstance::GetInstanceRef());
  EXPECT_EQ(nullptr, PX::CPYXOInstance::GetCurrentInstance());
  EXPECT_TRUE(SharedUnit().NeedMixWithOthers());
  EXPECT_EQ(PX::E_UNKOWN, PX::CPYXOEngineStat::GetInstance()->GetEngineRunState());  // defaults reloaded
}

// Mode 8 is accepted and 9 is not, so the upper bound is inclusive. A refused create logs its
// entry line but neither its exit line nor a scene, and leaves the count at 0, so the second
// refusal also logs instance_ref:0.
TEST_F(EngineInstance, ModesOutsideTheScenesGiveNoInstance) {
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(nullptr, PYXO_WinDLL_CreateInstanceConfigStr(nullptr, 9));
  EXPECT_EQ(nullptr, PYXO_WinDLL_CreateInstanceConfigStr(nullptr, -1));
  EXPECT_EQ(0, PX::CPYXOInstance::GetInstanceRef());
  EXPECT_FALSE(log.Contains("SetScene"));
  EXPECT_EQ(2u, log.Matching("PYXO_WinDLL_CreateInstance entry  instance_ref:0").size());
  EXPECT_FALSE(log.Contains("PYXO_WinDLL_CreateInstance exit"));
  ASSERT_NE(nullptr, PYXO_WinDLL_CreateInstanceConfigStr(nullptr, 8));
}

// The two options follow different rules: mixing is switched off by any create that asks for it,
// while the game-audio mode is ignored once an instance exists. The second and third creates still
// add to the count, hence the 3 and the three releases.
TEST_F(EngineInstance, MixingWithOthersGoesOffAlsoOnALaterCreate) {
  PX::CPYXOInstance* a = PYXO_WinDLL_CreateInstance();
  ASSERT_NE(nullptr, a);
  EXPECT_TRUE(SharedUnit().NeedMixWithOthers());
  PYXO_WinDLL_CreateInstanceConfigStr("WWise", 0);
  EXPECT_FALSE(SharedUnit().IsEnableWWise());
  kyz_test::EngineLogCapture log;
  PYXO_WinDLL_CreateInstanceConfigStr("NotMixWithOthers", 0);
  EXPECT_FALSE(SharedUnit().NeedMixWithOthers());
  EXPECT_TRUE(log.Contains("OnReportMixWithOthers Off"));
  EXPECT_EQ(3, PX::CPYXOInstance::GetInstanceRef());
  // On a first create the outside game-audio mode is taken.
  for (int i = 0; i < 3; ++i) PYXO_WinDLL_DestroyInstance(a);
  EXPECT_FALSE(SharedUnit().IsEnableWWise());
  ASSERT_NE(nullptr, PYXO_WinDLL_CreateInstanceConfigStr("wwise", 0));
  EXPECT_TRUE(SharedUnit().IsEnableWWise());
  EXPECT_TRUE(log.Contains("EnableWWise_Y"));
}

TEST_F(EngineInstance, AReleaseAtZeroIsLoggedAndHarmless) {
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(0, PYXO_WinDLL_DestroyInstance(nullptr));
  EXPECT_TRUE(log.Contains("[Warning]Has Been Destroyd Instance ref=0"));
  EXPECT_EQ(0, PX::CPYXOInstance::GetInstanceRef());
  PX::CPYXOInstance* a = PYXO_WinDLL_CreateInstance();
  ASSERT_NE(nullptr, a);
  // Had the release at zero taken the count to -1, this create would bring it only to 0.
  EXPECT_EQ(1, PX::CPYXOInstance::GetInstanceRef());
  // The instance answers for the configuration face without building a graph.
  void* face = nullptr;
  // The face comes back as an untyped pointer, so the cast below must match the name asked for;
  // the compiler can't check it.
  ASSERT_EQ(0, a->GetInterface("pyxo_config", &face));
  auto* config = static_cast<PX::CPYXOConfiguration*>(face);
  EXPECT_EQ(0, config->ConfigIncludeFeature("pyxo_feature_ModuleReport"));
  EXPECT_EQ(-1, config->ConfigExcludeFeature("pyxo_feature_unknown"));
  EXPECT_EQ(0, config->ConfigRealise());
  // The exact mask shows that the accepted feature set its bit and the unknown one, refused with
  // -1, added nothing.
  EXPECT_EQ(0x800u, static_cast<PX::CEngine*>(a)->GetTopo()->GetFeatures());
}

TEST(EngineEntryPoints, VersionTextAndBothLogCallbacks) {
  EXPECT_STREQ("2.9.13.\"673d444d\"", PYXO_WinDLL_GetVersion());
  // The callbacks are lambdas without captures, passed as plain functions, so what they write to
  // must be static.
  static std::mutex lock;
  static std::vector<std::string> plain;
  static std::vector<std::string> extended;
  EXPECT_EQ(0, PYXO_WinDLL_SetLogFunc([](const char* line) {
              std::lock_guard<std::mutex> hold(lock);
              plain.emplace_back(line);
            }));
  PYXO_LOG(PYXO_LOG_INFO, "plain line %d\n", 1);
  EXPECT_EQ(0, PYXO_WinDLL_SetLogFunc(nullptr));
  EXPECT_EQ(0, PYXO_WinDLL_SetLogFuncEx([](int, const char*, const char* text) {
              std::lock_guard<std::mutex> hold(lock);
              extended.emplace_back(text);
            }));
  PYXO_LOG(PYXO_LOG_INFO, "extended line %d\n", 2);
  EXPECT_EQ(0, PYXO_WinDLL_SetLogFuncEx(nullptr));
  // Held to the end of the test, which works because both callbacks are already cleared: one still
  // registered would lock the same mutex again if a call below logged on this thread.
  std::lock_guard<std::mutex> hold(lock);
  bool sawPlain = false;
  for (const std::string& l : plain) sawPlain |= l.find("plain line 1") != std::string::npos;
  bool sawExtended = false;
  for (const std::string& l : extended) sawExtended |= l.find("extended line 2") != std::string::npos;
  EXPECT_TRUE(sawPlain);
  EXPECT_TRUE(sawExtended);
  PX::CPYXOCodecTransLateInterface* translate = PYXO_CreateCodecTransLateInstance();
  EXPECT_NE(nullptr, translate);
  EXPECT_EQ(0, PYXO_DestroyCodecTransLateInstance(translate));
  EXPECT_EQ(0, PYXO_DestroyCodecTransLateInstance(nullptr));
  pyxo_SetLowDelayLoopflag(true);
  EXPECT_TRUE(pyxo_GetLowDelayLoopflag());
  // The flag outlives the test, so it is put back to false.
  pyxo_SetLowDelayLoopflag(false);
  EXPECT_FALSE(pyxo_GetLowDelayLoopflag());
}

// There is no fixture here, so the test loads the defaults itself before and after. The engine
// never enters the instance count and is released through DestroyEngine, which also accepts null.
TEST(EngineEntryPoints, ASeparateEngineOutsideTheCount) {
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  GraphFakes fakes;
  PX::CSpeechEngine* engine = PX::CSpeechEngine::CreateEngine();
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(0, PX::CPYXOInstance::GetInstanceRef());
  EXPECT_NE(nullptr, static_cast<PX::CEngine*>(engine)->GetTopo());
  EXPECT_EQ(0, PX::CSpeechEngine::DestroyEngine(engine));
  EXPECT_EQ(0, PX::CSpeechEngine::DestroyEngine(nullptr));
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
}

}  // namespace
