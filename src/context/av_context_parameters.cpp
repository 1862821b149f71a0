// The advanced parameters the host tunes the library with: stored texts and switches of the
// context (read later by the engine loader, the room object, the enter parameters and the facade),
// process-wide processing overrides, and keys handed at once to the component they tune.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/host_manager.h"
#include "context/av_context_impl.h"
#include "context/av_context_proxy.h"
#include "foundation/context/av_util.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/prep.h"
#include "report/av_func_report_proxy.h"
#include "room/multi/av_room_operator_manager.h"
#include "session/audiologic/i_core_audio_logic.h"
#include "session/bridge/multi_media_engine.h"
#include "voicemsg/av_ptt_proxy.h"

namespace nskyz {
namespace av {

namespace {
// This limit is exclusive and covers the whole list, commas included: 4223 bytes pass, 4224 do
// not. The SetPTTHotWorldList handler applies it, not CheckHotWorldParam.
constexpr size_t kHotWordListMaxBytes = 4224;
// Also exclusive: 128 commas are refused, so at most 127 commas, that is 128 entries, get through.
constexpr int kHotWordMaxCommas = 128;
// The bar counts too: "a|1" has 3 bytes and is refused, while "ab|1" and "a|10" just pass.
constexpr size_t kHotWordEntryMinBytes = 4;
// The longest entry is a 30-byte word, the bar and the two digits of "10": 30 + 1 + 2 = 33.
constexpr size_t kHotWordEntryMaxBytes = 33;
// Counted in bytes, not characters, so a word in a multi-byte encoding reaches the limit with
// fewer characters.
constexpr size_t kHotWordMaxBytes = 30;
constexpr long long kHotWordMaxWeight = 10;
// Ten digits fit easily in a long long, so the conversion in CheckHotWord cannot overflow.
constexpr size_t kWeightMaxDigits = 10;
constexpr int kFeatureLevel = 0;

// Keys whose value is any text; every other key needs a whole number.
constexpr const char* kTextKeys[] = {"EndPoint",           "CustomEndPoint",    "FixAccServerIp",
                                     "SetPTTHotWorldList", "AinsModelFilePath", "HttpUserAgent"};

// Stored texts with their allowed range and their two log lines.
struct RangedKey {
  const char* key;
  // Both bounds are inclusive: RecvMixStreamCount takes 1 and 20 and refuses 0 and 21. Its initial
  // text "0" lies outside the range, so SetParameter cannot put it back.
  int low;
  int high;
  const char* storedLine;
};
constexpr RangedKey kRangedKeys[] = {
    {"RecvMixStreamCount", 1, 20, "key == RecvMixStreamCount"},
    {"MixAudioFadeInTime", 0, INT_MAX, "key == MixAudioFadeInTime"},
    {"MixAudioFadeOutTime", 0, INT_MAX, "key == MixAudioFadeOutTime"},
    {"SetSpeakerStreamType", 0, INT_MAX, "key == SetSpeakerStreamType"},
    {"ConnectH5", 0, 1, "key == connectH5_"},
};

// The processing overrides the media engine consults, with their feature numbers.
struct OverrideKey {
  const char* key;
  // Points at a process-wide atomic rather than a member of the context, so ResetParametersForTest
  // leaves the overrides as they are.
  std::atomic<int>* flag;
  int feature;
};
const OverrideKey kOverrideKeys[] = {
    {"AECFlag", &m_nAppForceSetAudioEngineAECFlag, 2},
    {"AGCFlag", &m_nAppForceSetAudioEngineAGCFlag, 3},
    {"ANSFlag", &m_nAppForceSetAudioEngineANSFlag, 4},
    {"VADFlag", &m_nAppForceSetAudioEngineVADFlag, 5},
    {"HowlingFlag", &m_nAppForceSetAudioEngineHowlingFlag, 6},
    {"AiNSFlag", &m_nAppForceSetAudioEngineAiNSFlag, 7},
};

// Keys of other platforms or of nothing further: accepted, nothing done.
constexpr const char* kAcceptedKeys[] = {
    "OpenSSODiagnose",    "ForceAllowBluetooth", "OptionMixWithOthers",    "OptionDuckOthers",
    "ReleaseAudioFoucus", "DefaultToSpeaker",    "DefaultToSpeaker_Force", "EnableSpeakerSwitch",
    "SetIOBuffForiOS",    "LowDelayLoopBack"};

// Stored as they come, read later.
constexpr const char* kStoredKeys[] = {"AudienceAudioCategory", "BluetoothUseMedia"};

// The stored texts GetParameterStorage answers.
constexpr const char* kStorageKeys[] = {
    "RecvMixStreamCount",   "MixAudioFadeInTime", "MixAudioFadeOutTime", "AudienceAudioCategory",
    "SetSpeakerStreamType", "wwise.enable",       "BluetoothUseMedia",   "EnableSpeakerSwitch"};

// A test region and the region it tests.
constexpr const char* kTestRegions[][2] = {
    {"DEFAULT", "DEFAULT_TEST"}, {"SG_GLOBAL", "SG_GLOBAL_TEST"}, {"AWS", "AWS_TEST"}};

// The array size is deduced, so a key added to a table needs no count changed here. The comparison
// is by content, exact and case-sensitive.
template <size_t N>
bool Listed(const char* const (&keys)[N], const std::string& key) {
  for (const char* k : keys) {
    if (key == k) return true;
  }
  return false;
}

// The result points into the static table and stays valid; null means the key is no override. Both
// SetParameter and GetParameter use it to reach the flag.
const OverrideKey* OverrideOf(const std::string& key) {
  for (const OverrideKey& o : kOverrideKeys) {
    if (key == o.key) return &o;
  }
  return nullptr;
}

const RangedKey* RangedOf(const std::string& key) {
  for (const RangedKey& r : kRangedKeys) {
    if (key == r.key) return &r;
  }
  return nullptr;
}

// Writes a log line and nothing else. For an override, the effect comes from the flag SetParameter
// stores just before calling this.
void LogFeature(int feature, int value) {
  KYZ_LOGE("GetAVCoreAudioCtrl()->SetAudioFeatureParam audioFeatureType = %d value = %d", feature, value);
}

// "1" selects the test region of the current one, "0" the region it tests; others change nothing.
void SwitchTestEnv(const std::string& value) {
  // The text itself is compared, so "01" passes the number check in SetParameter but switches
  // nothing.
  if (value != "1" && value != "0") return;
  HostManager* hosts = HostManager::GetInstance();
  const std::string region = hosts->getRegion();
  // Index of the column the current region must match; the other column is the target. With "1"
  // and region "AWS", from is 0 and the region becomes "AWS_TEST"; "0" then leads back to "AWS".
  // Sending "1" twice changes nothing the second time, because "AWS_TEST" is not in column 0.
  const int from = value == "1" ? 0 : 1;
  for (const auto& pair : kTestRegions) {
    if (region == pair[from]) {
      hosts->setRegion(pair[1 - from]);
      return;
    }
  }
}

// Checks one "word|weight" entry in three stages: overall shape and size, then the word, then the
// weight. The first failure logs the offending part and ends the check.
bool CheckHotWord(const std::string& entry) {
  const size_t bar = entry.find('|');
  if (entry.empty() || bar == std::string::npos || entry.find('|', bar + 1) != std::string::npos ||
      entry.size() < kHotWordEntryMinBytes || entry.size() > kHotWordEntryMaxBytes) {
    KYZ_LOGE("hotWorld is error hotWorld %s", entry.c_str());
    return false;
  }
  const std::string word = entry.substr(0, bar);
  // The entry's size alone does not settle this: "|100" has 4 bytes but no word, and a 31-byte
  // word with "|1" makes an allowed 33 bytes yet is too long.
  if (word.empty() || word.size() > kHotWordMaxBytes) {
    KYZ_LOGE("hotWorld is error %s", word.c_str());
    return false;
  }
  const std::string weight = entry.substr(bar + 1);
  // Only plain digits without a leading zero pass, so "0", "05", "+5" and "-1" all stop here,
  // before the conversion.
  if (weight.empty() || weight.size() > kWeightMaxDigits || weight[0] == '0' ||
      weight.find_first_not_of("0123456789") != std::string::npos) {
    KYZ_LOGE("hotWorld strWeight is error %s", weight.c_str());
    return false;
  }
  const long long n = atoll(weight.c_str());
  if (n < 1 || n > kHotWordMaxWeight) {
    // The weight may still have ten digits here, so it is capped to fit the %d: 9999999999 is
    // logged as INT_MAX.
    KYZ_LOGE("hotWorld nWeight is error %d", static_cast<int>(n > INT_MAX ? INT_MAX : n));
    return false;
  }
  return true;
}

// Runs f with the session's audio logic when there is one.
template <class F>
void WithCoreAudioLogic(AVContextImpl* context, F f) {
  // f runs within this call or not at all: no audio logic, or one that is not an ICoreAudioLogic,
  // skips it silently. Callers therefore set their result beforehand to what should stand when f
  // does not run.
  IDWKAudioLogic* logic = nullptr;
  if (!context->GetAudioLogic(&logic) || !logic) return;
  AVScopePtr<IDWKAudioLogic> held;
  held.Attach(logic);
  if (auto* core = dynamic_cast<ICoreAudioLogic*>(logic)) f(core);
}

}  // namespace

// An empty list is valid, but an empty entry is not, so "ab|1," fails on the nothing after its
// comma. The first bad entry refuses the whole list.
bool AVContextImpl::CheckHotWorldParam(const std::string& list) {
  if (list.empty()) return true;
  const long commas = static_cast<long>(std::count(list.begin(), list.end(), ','));
  if (commas >= kHotWordMaxCommas) {
    KYZ_LOGE("hotwordls is error > 128: %d", static_cast<int>(commas));
    return false;
  }
  size_t start = 0;
  while (true) {
    // For "ab|1,cd|10" the comma is found at 4, the entry is "ab|1" and start becomes 5. The next
    // search finds no comma, so "cd|10" is taken to the end of the text and is the last entry
    // checked.
    const size_t comma = list.find(',', start);
    const std::string entry =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!CheckHotWord(entry)) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Gives the member its initial value and serves the reset. ConnectH5 and SetSpeakerStreamType
// start empty, which lets a reader tell "not set" from a stored "0". A key must also be in
// kStorageKeys before GetParameterStorage answers it.
std::map<std::string, std::string> AVContextImpl::DefaultParameters() {
  return {{"RecvMixStreamCount", "0"},    {"ConnectH5", ""},
          {"MixAudioFadeInTime", "0"},    {"MixAudioFadeOutTime", "0"},
          {"AudienceAudioCategory", "0"}, {"SetSpeakerStreamType", ""},
          {"wwise.enable", "0"},          {"BluetoothUseMedia", "0"},
          {"EnableSpeakerSwitch", "0"},   {"OpenASRLog", "0"}};
}

void AVContextImpl::ResetParametersForTest() {
  {
    // The scope ends the lock before the switches are reset, so IMManager is not called with it
    // held. The reset is thus not one atomic step for a reader on another thread.
    nskyz::av::CXPLockGuard guard(m_parameterLock);
    m_parameters = DefaultParameters();
  }
  m_stopRecordingWhenPause.store(false);
  m_lowLatencyOption.store(false);
  IMManager::GetInstance()->SetAllowRemoteOperation(false);
  SetStringOpenID(false);
}

// Returns a copy made under the lock, so the caller can use it after another thread has replaced
// the text. An absent key gives an empty string, the same as a stored empty text.
std::string AVContextImpl::StoredParameter(const std::string& key) {
  nskyz::av::CXPLockGuard guard(m_parameterLock);
  auto it = m_parameters.find(key);
  return it == m_parameters.end() ? std::string() : it->second;
}

void AVContextImpl::StoreParameter(const std::string& key, const std::string& value) {
  nskyz::av::CXPLockGuard guard(m_parameterLock);
  m_parameters[key] = value;
}

namespace {

// A key's value as SetParameter checked it: the text, its whole number (0 for a text key) and
// atoi's reading of it (what the numeric setters take).
struct ParameterValue {
  // These references bind to SetParameter's own arguments and last only for that call; a handler
  // that needs the text later must copy it.
  const std::string& key;
  const std::string& text;
  // The two readings can differ: for "0x10" this is 16, while atoi stops at the "x" and gives 0. A
  // handler has to choose the one its setter expects.
  int number;
  int atoiValue;
};

// Nothing is stored for the level keys; GetParameter answers both with a fixed "-1".
int ReportLevel(AVContextImpl*, const ParameterValue& v) {
  LogFeature(kFeatureLevel, v.number);
  return 0;
}

// Two of the keys routed here, FixAccServerIp and AinsModelFilePath, are text keys, so their value
// arrives unchecked and an empty one is stored as such. HttpUserAgent has its own handler because
// empty means removal there.
int StoreInUserConfig(AVContextImpl*, const ParameterValue& v) {
  UserConfigManager::GetInstance()->SetValue(v.key, v.text);
  return 0;
}

// "0" only: the switch concerns other platforms' audio sessions (and, for the high-quality state,
// one desktop platform's version); elsewhere the key is accepted and does nothing.
int OnlyZero(AVContextImpl*, const ParameterValue& v) { return v.text == "0" ? 0 : AV_ERR_INVALID_ARGUMENT; }

}  // namespace

struct AVContextImpl::ParameterHandler {
  const char* key;
  // What a handler returns is SetParameter's own result. The handlers capture nothing, so they
  // convert to plain function pointers and reach the context only through the argument.
  int (*handle)(AVContextImpl* context, const ParameterValue& v);
};

// Every key appears once.
const AVContextImpl::ParameterHandler AVContextImpl::kParameterHandlers[] = {
    {"StopRecordingWhenPause",
     [](AVContextImpl* c, const ParameterValue& v) {
       // Only the number 1 turns the switch on; 2 turns it off and still returns 0. The release
       // store pairs with the acquire load in GetParameter.
       c->m_stopRecordingWhenPause.store(v.number == 1, std::memory_order_release);
       return 0;
     }},
    {"TestEnv",
     [](AVContextImpl*, const ParameterValue& v) {
       // Only negative numbers are refused. A value such as 2 returns 0, and SwitchTestEnv then
       // ignores it.
       if (v.number < 0) {
         KYZ_LOGE("SetParameter key == TestEnv, objectValue= %d", v.number);
         return AV_ERR_INVALID_ARGUMENT;
       }
       SwitchTestEnv(v.text);
       return 0;
     }},
    {"ANSLevel", &ReportLevel},
    {"AECLevel", &ReportLevel},
    {"VADFlag.peakThreshold",
     [](AVContextImpl*, const ParameterValue& v) {
       pyxo_SetVadPeakThreshold(v.atoiValue);
       return 0;
     }},
    {"VADFlag.holdTime",
     [](AVContextImpl*, const ParameterValue& v) {
       pyxo_SetVadHoldTime(v.atoiValue);
       return 0;
     }},
    {"SetStreamingRecTimeOut",
     [](AVContextImpl*, const ParameterValue& v) {
       AVPTTProxy::GetInstance()->SetStreamingRecTimeOut(v.atoiValue);
       return 0;
     }},
    {"SetPTTRecordMinTime",
     [](AVContextImpl*, const ParameterValue& v) {
       AVPTTProxy::GetInstance()->SetMinRecordTime(v.atoiValue);
       return 0;
     }},
    {"ResumeInterruption", &OnlyZero},
    {"ForceHighQuanlityState", &OnlyZero},
    {"SetForceUseMediaVol",
     [](AVContextImpl*, const ParameterValue& v) {
       // The two flags add up: "1" then "2" leaves both on, and only "0" clears them, both at
       // once. Other numbers change nothing and still return 0.
       if (v.text == "1") {
         ICoreSession::isForceUseMediaVolumeType1.store(true);
       } else if (v.text == "0") {
         ICoreSession::isForceUseMediaVolumeType1.store(false);
         ICoreSession::isForceUseMediaVolumeType2.store(false);
       } else if (v.text == "2") {
         ICoreSession::isForceUseMediaVolumeType2.store(true);
       }
       return 0;
     }},
    {"PlayVoiceMessageDeviceType",
     [](AVContextImpl*, const ParameterValue& v) {
       KYZ_LOGE("PlayVoiceMessageDeviceType %s", v.text.c_str());
       if (v.text == "1" || v.text == "0")
         AVPTTProxy::GetInstance()->SetPlayVoiceMessageDeviceType(v.text == "1");
       return 0;
     }},
    {"LowLatencyOption",
     [](AVContextImpl* c, const ParameterValue& v) {
       // Decided on the text, so "01" turns it off although its number is 1.
       c->m_lowLatencyOption.store(v.text == "1", std::memory_order_release);
       return 0;
     }},
    {"EndPoint",
     [](AVContextImpl*, const ParameterValue& v) {
       // A region the host table lacks changes nothing and is said so.
       if (HostManager::GetInstance()->setRegion(v.text) != 0) {
         KYZ_LOGE("SetParameter EndPoint: no region %s", v.text.c_str());
         return AV_ERR_INVALID_ARGUMENT;
       }
       return 0;
     }},
    {"OpenASRLog",
     [](AVContextImpl* c, const ParameterValue& v) {
       c->StoreParameter(v.key, v.text);
       KYZ_LOGE("key == OpenASRLog isOpenASRLog=%s", v.text.c_str());
       return 0;
     }},
    {"MAX_LOG_FILE_SIZE_MB",
     [](AVContextImpl*, const ParameterValue& v) {
       LogWriter::GetInstance()->SetMaxFileSize(v.atoiValue);
       return 0;
     }},
    {"MAX_LOG_FILE_COUNT",
     [](AVContextImpl*, const ParameterValue& v) {
       LogWriter::GetInstance()->SetMaxFileNum(v.atoiValue);
       return 0;
     }},
    {"SwitchSpeaker",
     [](AVContextImpl* c, const ParameterValue& v) {
       // This is the answer when there is no core audio logic to ask; otherwise the result of
       // OpenSpeaker replaces it.
       int result = AV_ERR_ROOM_NOT_EXIST;
       WithCoreAudioLogic(c, [&](ICoreAudioLogic* logic) { result = logic->OpenSpeaker(v.text == "1"); });
       return result;
     }},
    {"StringOpenID",
     [](AVContextImpl* c, const ParameterValue& v) {
       // Here anything but the exact text "0" turns the switch on, the reverse of the switches
       // that need an explicit "1".
       c->SetStringOpenID(v.text != "0");
       return 0;
     }},
    {"DisableEncryptLog",
     [](AVContextImpl*, const ParameterValue& v) {
       if (v.text == "1" || v.text == "0") LogWriter::GetInstance()->DisableEncryptLog(v.text == "1");
       return 0;
     }},
    {"AllowDumpCapture", &StoreInUserConfig},
    {"FixAccServerIp", &StoreInUserConfig},
    {"AinsModelFilePath", &StoreInUserConfig},
    {"HttpUserAgent",
     [](AVContextImpl*, const ParameterValue& v) {
       // An empty value removes the entry instead of storing an empty text.
       if (v.text.empty()) {
         UserConfigManager::GetInstance()->ClearValue(v.key);
       } else {
         UserConfigManager::GetInstance()->SetValue(v.key, v.text);
       }
       return 0;
     }},
    {"SetPTTHotWorldList",
     [](AVContextImpl* c, const ParameterValue& v) {
       // The cheap tests run first, and the && below keeps a malformed list from reaching the
       // voice-message proxy. An empty list passes all three and is handed on.
       const bool wellFormed = v.text.find('&') == std::string::npos &&
                               v.text.size() < kHotWordListMaxBytes && c->CheckHotWorldParam(v.text);
       const bool success = wellFormed && AVPTTProxy::GetInstance()->SetPTTHotWorldList(v.text.c_str()) == 0;
       // Reported for failures as well as successes, so it must stay ahead of the return.
       AVFuncReportProxy::GetInstance()->updateKYZFuncReportMap("SetPTTHotWorldList", success);
       KYZ_LOGE("SetPTTHotWorldList ret=%d, len=%zu", success ? 1 : 0, v.text.size());
       return success ? 0 : AV_ERR_INVALID_ARGUMENT;
     }},
    {"SetHardWareDelay",
     [](AVContextImpl*, const ParameterValue& v) {
       // CreateInstance is called only when GetContext has found a context; otherwise the key
       // fails with AV_ERR_CONTEXT_NOT_START.
       AVContextProxy* facade = AVContextProxy::GetContext() ? AVContextProxy::CreateInstance() : nullptr;
       return facade ? facade->GetAudioCtrl()->SetHardWareDelay(v.atoiValue) : AV_ERR_CONTEXT_NOT_START;
     }},
};

// The tables are tried in a fixed order: ranged keys, overrides, accepted keys, stored keys, then
// the handlers. A key listed in two of them would be served by the earlier one only, so a new key
// belongs in exactly one. The main-thread check comes first, so a call from elsewhere changes
// nothing.
int AVContextImpl::SetParameter(const std::string& key, const std::string& value) {
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_IN_MAIN_THREAD.");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  int n = 0;
  if (key == "AllowRoomOperatorRequests") {
    // Other members' requests act on the local audio only on an explicit "1"; any other value,
    // a malformed one too, refuses them.
    const bool allow = value == "1";
    IMManager::GetInstance()->SetAllowRemoteOperation(allow);
    KYZ_LOGI("key == AllowRoomOperatorRequests allow=%d", allow ? 1 : 0);
    // The switch is already set by now; this only decides the answer. "2" returns 0 and "abc"
    // returns an error, and both leave the requests refused.
    return IsIntNumberic(value, n) ? 0 : AV_ERR_INVALID_ARGUMENT;
  }
  // For a text key the parse is skipped and n stays 0. Every other key, even one that is merely
  // accepted or unknown, fails here on a value that is no number.
  if (!Listed(kTextKeys, key) && !IsIntNumberic(value, n)) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "SetParameter ERROR. AV_ERR_INVALID_ARGUMENT.");
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (const RangedKey* ranged = RangedOf(key)) {
    if (n < ranged->low || n > ranged->high) {
      KYZ_LOGE("SetParameter key == %s, objectValue= %d", key.c_str(), n);
      return AV_ERR_INVALID_ARGUMENT;
    }
    KYZ_LOGE("%s", ranged->storedLine);
    // The text is kept as the host wrote it, not rewritten from n, so "0x5" is stored as "0x5" and
    // a reader has to cope with that form.
    StoreParameter(key, value);
    return 0;
  }
  if (const OverrideKey* o = OverrideOf(key)) {
    // No range is applied: any 32-bit number is stored for the media engine to interpret.
    o->flag->store(n, std::memory_order_release);
    LogFeature(o->feature, n);
    return 0;
  }
  if (Listed(kAcceptedKeys, key)) return 0;
  if (Listed(kStoredKeys, key)) {
    StoreParameter(key, value);
    return 0;
  }
  const ParameterValue v{key, value, n, atoi(value.c_str())};
  for (const ParameterHandler& h : kParameterHandlers) {
    if (key == h.key) return h.handle(this, v);
  }
  // "CustomEndPoint" and every key in no row.
  return AV_ERR_INVALID_ARGUMENT;
}

// Mixes live values, switches and stored texts. An unknown key, a value not available now and an
// empty stored text all give an empty string, so a caller cannot tell them apart.
std::string AVContextImpl::GetParameter(const std::string& key) {
  // Numbers are written whole: a cut to four characters would misreport them.
  if (key == "StopRecordingWhenPause")
    return m_stopRecordingWhenPause.load(std::memory_order_acquire) ? "1" : "0";
  if (key == "RecvMixStreamCount") {
    // This is the live count of the audio logic, not the number the host set. After "5" is set
    // outside a room, this answers empty while GetParameterStorage answers "5".
    if (GetRoomState() != kRoomEntered || !GetAVCoreAudioCtrl()) return std::string();
    std::string count;
    WithCoreAudioLogic(
        this, [&](ICoreAudioLogic* logic) { count = std::to_string(logic->GetRecvMixStreamCount()); });
    return count;
  }
  if (const OverrideKey* o = OverrideOf(key)) {
    // The howling override can be set but is not readable; it has to be caught here, since
    // OverrideOf finds it like the others.
    if (key == "HowlingFlag") return std::string();
    return std::to_string(o->flag->load(std::memory_order_acquire));
  }
  if (key == "ANSLevel" || key == "AECLevel") return "-1";
  if (key == "MixAudioFadeInTime" || key == "MixAudioFadeOutTime" || key == "AudienceAudioCategory")
    return GetParameterStorage(key);
  if (key == "RoomSeverInfo") return GetRoomSvrInfo();
  if (key == "NumberofAudioStreams") return GetRoomNumberofAudioStreams();
  if (key == "NumberofAllUser") return GetRoomAllUserNum();
  if (key == "NumberofACCUser") return GetRoomAccUserNum();
  if (key == "NumberofProxyUser") return GetRoomProxyUserNum();
  // Read directly because this key is stored but not in kStorageKeys, so GetParameterStorage would
  // answer empty.
  if (key == "OpenASRLog") return StoredParameter(key);
  if (key == "PlayVoiceMessageDeviceType") return GetPlayVoiceMessageDeviceType();
  return std::string();
}

std::string AVContextImpl::GetParameterStorage(const std::string& key) {
  // This option lives in an atomic and not in the map, so it is answered before the table is
  // consulted.
  if (key == "LowLatencyOption") return m_lowLatencyOption.load(std::memory_order_acquire) ? "1" : "0";
  // The table works as an allow-list: ConnectH5 is stored, yet asking for it here gives an empty
  // string.
  return Listed(kStorageKeys, key) ? StoredParameter(key) : std::string();
}

}  // namespace av
}  // namespace nskyz
