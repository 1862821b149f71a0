// The advanced parameters: the key table (checks, results, effects, stored texts), the hot-word
// list, the facade's region and pause, and the getters read beside the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/host_manager.h"
#include "context/av_context_impl.h"
#include "context/av_context_proxy.h"
#include "context/support/context_test_env.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/result/av_result_codes.h"
#include "report/av_func_report_proxy.h"
#include "room/multi/av_room_operator_manager.h"
#include "roomlogic/base/i_core_session.h"
#include "session/bridge/multi_media_engine.h"
#include "voicemsg/av_ptt_proxy.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AVContextImpl;
using nskyz::av::AVContextProxy;
using nskyz::av::HostManager;
using nskyz::av::UserConfigManager;

constexpr const char* kOverrideKeys[] = {"AECFlag", "AGCFlag",     "ANSFlag",
                                         "VADFlag", "HowlingFlag", "AiNSFlag"};

class ContextParameters : public ::testing::Test {
 protected:
  ContextParameters() : ctx_(AVContextImpl::GetInstance()), region_(HostManager::GetInstance()->getRegion()) {
    ctx_->ResetParametersForTest();
  }
  ~ContextParameters() override {
    for (const char* key : kOverrideKeys) ctx_->SetParameter(key, "-1");
    ctx_->SetParameter("SetForceUseMediaVol", "0");
    ctx_->SetParameter("PlayVoiceMessageDeviceType", "0");
    for (const char* key : {"AllowDumpCapture", "FixAccServerIp", "AinsModelFilePath", "HttpUserAgent"})
      UserConfigManager::GetInstance()->ClearValue(key);
    ctx_->ResetParametersForTest();
    HostManager::GetInstance()->setRegion(region_);
    if (AVContextProxy::GetContext()) AVContextProxy::DestroyInstance();
    ctxtest::SettleMainAndWorker();
  }

  // What a row's effect is read through.
  std::string Read(const std::string& what) {
    const size_t colon = what.find(':');
    const std::string kind = what.substr(0, colon);
    const std::string key = colon == std::string::npos ? std::string() : what.substr(colon + 1);
    if (kind == "get") return ctx_->GetParameter(key);
    if (kind == "storage") return ctx_->GetParameterStorage(key);
    if (kind == "region") return HostManager::GetInstance()->getRegion();
    if (kind == "stringopenid") return ctx_->IsStringOpenID() ? "on" : "off";
    if (kind == "mediavol")
      return std::to_string(ICoreSession::isForceUseMediaVolumeType1.load()) +
             std::to_string(ICoreSession::isForceUseMediaVolumeType2.load());
    if (kind == "user") return UserConfigManager::GetInstance()->GetValue(key, "(none)");
    if (kind == "howling") return std::to_string(nskyz::av::m_nAppForceSetAudioEngineHowlingFlag.load());
    if (kind == "operator")
      return nskyz::av::IMManager::GetInstance()->IsRemoteOperationAllowed() ? "allowed" : "refused";
    if (kind == "log") return std::to_string(env_.CountContaining(key));
    return "unknown reader " + what;
  }

  ctxtest::ContextTestEnv env_;
  AVContextImpl* ctx_;
  std::string region_;
};

// Each row runs after the ones above it: key, value, result, where its effect shows and what it
// reads there afterwards.
TEST_F(ContextParameters, TheKeysAsOneTable) {
  struct Row {
    const char* key;
    const char* value;
    int result;
    const char* read;
    const char* expected;
  };
  HostManager::GetInstance()->setRegion("DEFAULT");
  const Row rows[] = {
      {"RecvMixStreamCount", "20", 0, "storage:RecvMixStreamCount", "20"},
      {"RecvMixStreamCount", "21", 1004, "storage:RecvMixStreamCount", "20"},
      {"RecvMixStreamCount", "0", 1004, "log:SetParameter key == RecvMixStreamCount, objectValue= 0", "1"},
      {"RecvMixStreamCount", "abc", 1004, "log:SetParameter ERROR. AV_ERR_INVALID_ARGUMENT.", "1"},
      {"RecvMixStreamCount", " 0x10", 0, "storage:RecvMixStreamCount", " 0x10"},
      {"RecvMixStreamCount", "", 1004, "storage:RecvMixStreamCount", " 0x10"},
      {"RecvMixStreamCount", "5", 0, "get:RecvMixStreamCount", ""},  // no room entered
      {"MixAudioFadeInTime", "300", 0, "get:MixAudioFadeInTime", "300"},
      {"MixAudioFadeInTime", "-1", 1004, "storage:MixAudioFadeInTime", "300"},
      {"MixAudioFadeOutTime", "123456", 0, "get:MixAudioFadeOutTime", "123456"},
      {"SetSpeakerStreamType", "3", 0, "storage:SetSpeakerStreamType", "3"},
      {"SetSpeakerStreamType", "-2", 1004, "storage:SetSpeakerStreamType", "3"},
      {"SetSpeakerStreamType", "4", 0, "get:SetSpeakerStreamType", ""},
      {"AudienceAudioCategory", "1", 0, "get:AudienceAudioCategory", "1"},
      {"BluetoothUseMedia", "1", 0, "storage:BluetoothUseMedia", "1"},
      {"BluetoothUseMedia", "1", 0, "get:BluetoothUseMedia", ""},
      {"ConnectH5", "-1", 1004, "log:SetParameter key == ConnectH5, objectValue= -1", "1"},
      {"ConnectH5", "2", 1004, "log:key == connectH5_", "0"},
      {"ConnectH5", "0x1", 0, "log:key == connectH5_", "1"},
      {"StopRecordingWhenPause", "1", 0, "get:StopRecordingWhenPause", "1"},
      {"StopRecordingWhenPause", "2", 0, "get:StopRecordingWhenPause", "0"},
      {"StopRecordingWhenPause", "yes", 1004, "get:StopRecordingWhenPause", "0"},
      {"AECFlag", "0", 0, "get:AECFlag", "0"},
      {"AGCFlag", "123456", 0, "get:AGCFlag", "123456"},
      {"ANSFlag", "1", 0, "get:ANSFlag", "1"},
      {"AiNSFlag", "1", 0, "get:AiNSFlag", "1"},
      {"VADFlag", "0", 0, "log:SetAudioFeatureParam audioFeatureType = 5 value = 0", "1"},
      {"HowlingFlag", "1", 0, "howling", "1"},
      {"HowlingFlag", "1", 0, "get:HowlingFlag", ""},
      {"ANSLevel", "5", 0, "get:ANSLevel", "-1"},
      {"AECLevel", "5", 0, "log:SetAudioFeatureParam audioFeatureType = 0 value = 5", "2"},
      {"VADFlag.peakThreshold", "100", 0, "get:VADFlag.peakThreshold", ""},
      {"VADFlag.holdTime", "200", 0, "get:VADFlag.holdTime", ""},
      {"SetStreamingRecTimeOut", "30", 0, "get:SetStreamingRecTimeOut", ""},
      {"SetPTTRecordMinTime", "500", 0, "get:SetPTTRecordMinTime", ""},
      {"OpenSSODiagnose", "1", 0, "get:OpenSSODiagnose", ""},
      {"EnableSpeakerSwitch", "1", 0, "storage:EnableSpeakerSwitch", "0"},
      {"LowDelayLoopBack", "1", 0, "get:LowDelayLoopBack", ""},
      {"ResumeInterruption", "0", 0, "get:ResumeInterruption", ""},
      {"ResumeInterruption", "1", 1004, "get:ResumeInterruption", ""},
      {"ForceHighQuanlityState", "0", 0, "get:ForceHighQuanlityState", ""},
      {"ForceHighQuanlityState", "1", 1004, "get:ForceHighQuanlityState", ""},
      {"LowLatencyOption", "1", 0, "storage:LowLatencyOption", "1"},
      {"LowLatencyOption", "2", 0, "storage:LowLatencyOption", "0"},
      {"OpenASRLog", "1", 0, "get:OpenASRLog", "1"},
      {"StringOpenID", "00", 0, "stringopenid", "on"},
      {"StringOpenID", "0", 0, "stringopenid", "off"},
      {"SetForceUseMediaVol", "1", 0, "mediavol", "10"},
      {"SetForceUseMediaVol", "2", 0, "mediavol", "11"},
      {"SetForceUseMediaVol", "3", 0, "mediavol", "11"},
      {"SetForceUseMediaVol", "0", 0, "mediavol", "00"},
      {"PlayVoiceMessageDeviceType", "1", 0, "get:PlayVoiceMessageDeviceType", "1"},
      {"PlayVoiceMessageDeviceType", "5", 0, "get:PlayVoiceMessageDeviceType", "1"},
      {"PlayVoiceMessageDeviceType", "0", 0, "get:PlayVoiceMessageDeviceType", "0"},
      {"TestEnv", "1", 0, "region", "DEFAULT_TEST"},
      {"TestEnv", "1", 0, "region", "DEFAULT_TEST"},
      {"TestEnv", "0", 0, "region", "DEFAULT"},
      {"TestEnv", "2", 0, "region", "DEFAULT"},
      {"TestEnv", "-1", 1004, "log:SetParameter key == TestEnv, objectValue= -1", "1"},
      {"EndPoint", "SG", 0, "region", "SG"},
      {"TestEnv", "1", 0, "region", "SG"},
      {"EndPoint", "Mars", 1004, "region", "SG"},
      {"EndPoint", "AWS", 0, "region", "AWS"},
      {"TestEnv", "1", 0, "region", "AWS_TEST"},
      {"CustomEndPoint", "anything", 1004, "region", "AWS_TEST"},
      {"AllowDumpCapture", "1", 0, "user:AllowDumpCapture", "1"},
      {"AllowDumpCapture", "", 1004, "user:AllowDumpCapture", "1"},
      {"FixAccServerIp", "10.0.0.1", 0, "user:FixAccServerIp", "10.0.0.1"},
      {"AinsModelFilePath", "", 0, "user:AinsModelFilePath", "(none)"},
      {"HttpUserAgent", "game/1.0", 0, "user:HttpUserAgent", "game/1.0"},
      {"HttpUserAgent", "", 0, "user:HttpUserAgent", "(none)"},
      {"MAX_LOG_FILE_SIZE_MB", "100", 0, "log:too large to support or illegal input", "1"},
      {"MAX_LOG_FILE_COUNT", "9", 0, "get:MAX_LOG_FILE_COUNT", ""},
      {"DisableEncryptLog", "3", 0, "get:DisableEncryptLog", ""},
      {"DisableEncryptLog", "1", 0, "get:DisableEncryptLog", ""},
      {"SwitchSpeaker", "1", 1201, "get:SwitchSpeaker", ""},
      {"SetHardWareDelay", "30", 1101, "get:SetHardWareDelay", ""},  // no facade
      {"testCrash", "1", 1004, "get:testCrash", ""},
      {"recvmixstreamcount", "5", 1004, "storage:recvmixstreamcount", ""},
      {"wwise.enable", "1", 1004, "storage:wwise.enable", "0"},
      {"AllowRoomOperatorRequests", "1", 0, "operator", "allowed"},
      {"AllowRoomOperatorRequests", "0", 0, "operator", "refused"},
      {"AllowRoomOperatorRequests", "1", 0, "operator", "allowed"},
      {"AllowRoomOperatorRequests", "2", 0, "operator", "refused"},
      {"AllowRoomOperatorRequests", "1", 0, "operator", "allowed"},
      {"AllowRoomOperatorRequests", " 1", 0, "operator", "refused"},
      {"AllowRoomOperatorRequests", "1", 0, "operator", "allowed"},
      {"AllowRoomOperatorRequests", "yes", 1004, "operator", "refused"},
      {"AllowRoomOperatorRequests", "1", 0, "operator", "allowed"},
      {"AllowRoomOperatorRequests", "", 1004, "operator", "refused"},
  };
  EXPECT_EQ(Read("operator"), "refused") << "before the key is set";
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " = \"" + row.value + "\"");
    EXPECT_EQ(ctx_->SetParameter(row.key, row.value), row.result);
    EXPECT_EQ(Read(row.read), row.expected) << row.read;
  }
  // The overrides the media engine reads are the ones set.
  EXPECT_EQ(nskyz::av::m_nAppForceSetAudioEngineAECFlag.load(), 0);
  EXPECT_EQ(nskyz::av::m_nAppForceSetAudioEngineAGCFlag.load(), 123456);
  EXPECT_EQ(nskyz::av::m_nAppForceSetAudioEngineVADFlag.load(), 0);
  EXPECT_EQ(nskyz::av::AVPTTProxy::GetInstance()->GetPlayVoiceMessageDeviceType(), 0);
}

// Before any override is set the getters answer "-1"; off the main thread nothing is set.
TEST_F(ContextParameters, OverridesStartUnsetAndOnlyTheMainThreadSetsThem) {
  for (const char* key : {"AECFlag", "AGCFlag", "ANSFlag", "VADFlag", "AiNSFlag"})
    EXPECT_EQ(ctx_->GetParameter(key), "-1");
  int result = 0;
  std::thread([&] { result = ctx_->SetParameter("AECFlag", "1"); }).join();
  EXPECT_EQ(result, AV_ERR_NOT_ON_MAIN_THREAD);
  EXPECT_EQ(ctx_->GetParameter("AECFlag"), "-1");
  std::thread([&] { result = ctx_->SetParameter("nothing", "x"); }).join();
  EXPECT_EQ(result, AV_ERR_NOT_ON_MAIN_THREAD) << "the thread is checked before anything else";
  EXPECT_EQ(ctx_->GetParameterStorage("wwise.enable"), "0");
  EXPECT_EQ(ctx_->GetParameterStorage("OpenASRLog"), "") << "a key the storage does not answer";
  EXPECT_EQ(ctx_->GetParameter("NumberofAllUser"), "") << "no room entered";
}

// The hot-word list: the checks each entry passes, the bounds of the whole list, the report.
TEST_F(ContextParameters, HotWordLists) {
  const std::string word30(30, 'w');
  // 124 entries of 33 bytes and the commas between them: 4215 bytes.
  std::string long33;
  for (int i = 0; i < 124; ++i) long33 += (i ? "," : "") + word30 + "|10";
  std::string commas127;
  for (int i = 0; i < 128; ++i) commas127 += i ? ",ab|1" : "ab|1";
  struct Case {
    std::string list;
    int result;
  };
  const Case cases[] = {
      {"apple|5,banana|10", 0},
      {"", 0},
      {"apple|0", 1004},
      {"apple|11", 1004},
      {"apple|05", 1004},
      {"apple5", 1004},
      {"ap|ple|5", 1004},
      {"a|5", 1004},
      {"ab|1", 0},
      {"app&le|5", 1004},
      {"apple|5,", 1004},
      {",apple|5", 1004},
      {"|55", 1004},
      {"apple|", 1004},
      {"apple|+5", 1004},
      {"apple|99999999999", 1004},
      {word30 + "|10", 0},
      {word30 + "w|1", 1004},
      {long33 + ",wwwww|5", 0},      // 4223 bytes
      {long33 + ",wwwwww|5", 1004},  // 4224 bytes
      {commas127, 0},
      {commas127 + ",ab|1", 1004},  // 128 commas
  };
  const auto before = nskyz::av::AVFuncReportProxy::GetInstance()->CountsOf("SetPTTHotWorldList");
  int passed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.size() > 40 ? std::to_string(c.list.size()) + " bytes" : c.list);
    EXPECT_EQ(ctx_->SetParameter("SetPTTHotWorldList", c.list), c.result);
    if (c.result == 0) passed++;
  }
  const auto after = nskyz::av::AVFuncReportProxy::GetInstance()->CountsOf("SetPTTHotWorldList");
  EXPECT_EQ(after.succeeded - before.succeeded, passed);
  EXPECT_EQ(after.failed - before.failed, static_cast<int>(sizeof(cases) / sizeof(cases[0])) - passed);
  // Refused before the entries are looked at.
  EXPECT_TRUE(ctx_->CheckHotWorldParam("app&le|5"));
  EXPECT_TRUE(ctx_->CheckHotWorldParam(long33 + ",wwwwww|5"));
  EXPECT_EQ(env_.CountContaining("hotwordls is error > 128: 128"), 1);
  EXPECT_EQ(env_.CountContaining("hotWorld nWeight is error 11"), 1);
  EXPECT_EQ(env_.CountContaining("hotWorld strWeight is error 05"), 1);
  EXPECT_EQ(env_.CountContaining("SetPTTHotWorldList ret=1, len=17"), 1);
}

// The facade: the region by its "EndPoint", null arguments, and the text GetParameter hands back.
TEST_F(ContextParameters, TheFacadeSetsTheRegionAndChecksItsArguments) {
  AVContextProxy* facade = AVContextProxy::CreateInstance();
  EXPECT_EQ(facade->SetRegion("AWS"), 0);
  EXPECT_EQ(HostManager::GetInstance()->getRegion(), "AWS");
  EXPECT_EQ(facade->SetRegion(""), 0);
  EXPECT_EQ(HostManager::GetInstance()->getRegion(), "DEFAULT");
  EXPECT_EQ(facade->SetRegion("SG"), 0);
  EXPECT_EQ(facade->SetRegion(nullptr), 0);
  EXPECT_EQ(HostManager::GetInstance()->getRegion(), "DEFAULT");
  EXPECT_EQ(facade->SetRegion("Atlantis"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(HostManager::GetInstance()->getRegion(), "DEFAULT");
  EXPECT_EQ(env_.CountContaining("[API]pRegion=DEFAULT"), 2);

  EXPECT_EQ(facade->SetParameter(nullptr, "1"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade->SetParameter("AECFlag", nullptr), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade->SetParameter("AECFlag", "1"), 0);
  EXPECT_STREQ(facade->GetParameter("AECFlag"), "1");
  EXPECT_STREQ(facade->GetParameter(nullptr), "");
  EXPECT_STREQ(facade->GetParameter("not a key"), "");

  // With the facade there, the hardware delay reaches its audio control.
  EXPECT_EQ(facade->SetParameter("SetHardWareDelay", "40"), 0);
  EXPECT_EQ(facade->GetAudioCtrl()->GetHardWareDelay(), 40);
}

// Pausing ends a voice-message recording normally only under "StopRecordingWhenPause" "1".
TEST_F(ContextParameters, PauseStopsOrCancelsTheRecording) {
  AVContextProxy* facade = AVContextProxy::CreateInstance();
  // The voice-message proxy is stopped: each call it gets is logged with its name.
  ASSERT_FALSE(nskyz::av::AVPTTProxy::GetInstance()->IsStarted());
  struct Case {
    const char* value;  // null: never set
    const char* ended;
  };
  const Case cases[] = {{nullptr, "CancelRecording"},
                        {"1", "StopRecording"},
                        {"2", "CancelRecording"},
                        {"0x1", "StopRecording"},
                        {"0", "CancelRecording"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      ASSERT_EQ(facade->SetParameter("StopRecordingWhenPause", c.value), 0);
    }
    // The stopped proxy refuses a stop and a cancel with the same line; the entry line tells them apart.
    const int refusals = env_.CountContaining("[API]AV_ERR_CONTEXT_NOT_START");
    const int stops = env_.CountLocated("StopRecording", "[API]AV_ERR_CONTEXT_NOT_START");
    const int cancels = env_.CountLocated("CancelRecording", "[API]AV_ERR_CONTEXT_NOT_START");
    const int playbacks = env_.CountContaining("StopPlayFile failed ptt is Uninitialize");
    EXPECT_EQ(facade->Pause(), 0);
    const bool stopped = std::string(c.ended) == "StopRecording";
    EXPECT_EQ(env_.CountContaining("[API]AV_ERR_CONTEXT_NOT_START") - refusals, 1);
    EXPECT_EQ(env_.CountLocated("StopRecording", "[API]AV_ERR_CONTEXT_NOT_START") - stops, stopped ? 1 : 0);
    EXPECT_EQ(env_.CountLocated("CancelRecording", "[API]AV_ERR_CONTEXT_NOT_START") - cancels,
              stopped ? 0 : 1);
    EXPECT_EQ(env_.CountContaining("StopPlayFile failed ptt is Uninitialize") - playbacks, 1);
  }
}

// The engine loader and the room object read stored texts on their own tasks while the main thread
// replaces them: each read is one whole text that was set.
TEST_F(ContextParameters, StoredTextsAreReadWholeBesideTheMainThread) {
  const std::vector<std::string> values = {"1", "22222222222", "333", "4444444444444444"};
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string seen = ctx_->GetParameterStorage("MixAudioFadeInTime");
      bool known = seen == "0";
      for (const std::string& v : values) known = known || seen == v;
      if (!known) torn++;
    }
  });
  for (int round = 0; round < 2000; ++round) {
    const std::string& v = values[static_cast<size_t>(round) % values.size()];
    // Numbers beyond 32 bits are no whole number: only the first and third are taken.
    const int expected = v.size() > 10 ? 1004 : 0;
    if (ctx_->SetParameter("MixAudioFadeInTime", v) != expected) torn++;
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
