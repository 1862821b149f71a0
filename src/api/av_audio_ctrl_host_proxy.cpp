#include "api/av_audio_ctrl_host_proxy.h"

#include <atomic>
#include <vector>

#include "api/av_audio_end_watch.h"
#include "audioctrl/av_audio_device_mgr.h"
#include "audioctrl/voice_mod_helper.h"
#include "context/av_context_proxy.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "report/dwk_quality_statistics.h"
#include "report/report_instance.h"
#include "session/audiologic/i_core_audio_logic.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

namespace {

std::atomic<AVAudioCtrlHostProxy*> s_installed{nullptr};

// The room's audio logic with a reference; null outside a room.
AVScopePtr<IDWKAudioLogic> AudioLogic() {
  AVScopePtr<IDWKAudioLogic> logic;
  AVCoreContext* context = AVContextProxy::GetContext();
  IDWKAudioLogic* raw = nullptr;
  if (context && context->GetAudioLogic(&raw)) logic.Attach(raw);
  return logic;
}

// AV_ERR_ROOM_NOT_EXIST without an entered room or its audio logic, AV_ERR_CONTEXT_NOT_START without an audio
// control, else the call's.
template <class F>
int Act(F call) {
  if (!util::IsAVCoreRoomMultiEntered()) return AV_ERR_ROOM_NOT_EXIST;
  if (!util::GetAVCoreAudioCtrl()) return AV_ERR_CONTEXT_NOT_START;
  AVScopePtr<IDWKAudioLogic> logic = AudioLogic();
  auto* core = dynamic_cast<ICoreAudioLogic*>(logic.get());
  if (!core) return AV_ERR_ROOM_NOT_EXIST;
  return call(core);
}

// A query: `none` without a room or an audio control.
template <class R, class F>
R Ask(R none, F call) {
  if (!util::IsAVCoreRoomMultiEntered() || !util::GetAVCoreAudioCtrl()) return none;
  AVScopePtr<IDWKAudioLogic> logic = AudioLogic();
  auto* core = dynamic_cast<ICoreAudioLogic*>(logic.get());
  return core ? call(core) : none;
}

int Logged(const char* name, int ret) {
  KYZ_LOGI("[API]%s ret=%d", name, ret);
  return ret;
}

uint64_t TinyIdOf(const std::string& openId) { return util::GetOpenIDManager()->GetTinyID(openId); }

AVAudioCtrlProxy* Facade() { return AVContextProxy::CreateInstance()->GetAudioCtrl(); }

// The host's audio-data callbacks, one per data type: read on engine threads, replaced on the main one.
constexpr int kAudioDataTypes = 5;
constexpr int kDefaultDataSampleRate = 48000;
constexpr int kDefaultDataChannels = 1;
constexpr int kDefaultDataBits = 16;
struct HostAudioData {
  std::atomic<KYZAudioDataCallback> callback{nullptr};
  std::atomic<void*> userData{nullptr};
};
HostAudioData s_audioData[kAudioDataTypes];

int OnEngineAudioData(int source, char* data, int* length, CPYXODataInterface::audio_param* format,
                      CPYXODataInterface::usr_data*) {
  if (source < 0 || source >= kAudioDataTypes || !data || !length || *length < 0) return 0;
  KYZAudioDataCallback callback = s_audioData[source].callback.load();
  if (!callback) return 0;
  KYZAudioFrame frame{};
  frame.data = data;
  frame.length = static_cast<uint32_t>(*length);
  if (format) {
    frame.sampleRate = static_cast<uint32_t>(format->nSampleRate);
    frame.channelNum = static_cast<uint32_t>(format->nChannels);
    frame.bits = static_cast<uint32_t>(format->nBitsPerSample);
  }
  callback(static_cast<AUDIO_DATA_TYPE>(source), &frame, s_audioData[source].userData.load());
  return 0;
}

}  // namespace

AVAudioCtrlHostProxy* AVAudioCtrlHostProxy::GetInstance() {
  static AVAudioCtrlHostProxy s_own;
  AVAudioCtrlHostProxy* installed = s_installed.load();
  return installed ? installed : &s_own;
}

void AVAudioCtrlHostProxy::Install(AVAudioCtrlHostProxy* proxy) { s_installed.store(proxy); }

// The device and stream switches and states are the audio-control facade's own (forbid flag,
// audience role and the room's audio control).
int AVAudioCtrlHostProxy::EnableAudioCaptureDevice(bool enable) {
  return Facade()->EnableAudioCaptureDevice(enable);
}
int AVAudioCtrlHostProxy::EnableAudioPlayDevice(bool enable) {
  return Facade()->EnableAudioPlayDevice(enable);
}
int AVAudioCtrlHostProxy::EnableAudioSend(bool enable) { return Facade()->EnableAudioSend(enable); }
int AVAudioCtrlHostProxy::EnableAudioRecv(bool enable) { return Facade()->EnableAudioRecv(enable); }
bool AVAudioCtrlHostProxy::IsAudioCaptureDeviceEnabled() { return Facade()->IsAudioCaptureDeviceEnabled(); }
bool AVAudioCtrlHostProxy::IsAudioPlayDeviceEnabled() { return Facade()->IsAudioPlayDeviceEnabled(); }
bool AVAudioCtrlHostProxy::IsAudioSendEnabled() { return Facade()->IsAudioSendEnabled(); }
bool AVAudioCtrlHostProxy::IsAudioRecvEnabled() { return Facade()->IsAudioRecvEnabled(); }

int AVAudioCtrlHostProxy::GetMicDynamicVolume() {
  return Ask(0, [](ICoreAudioLogic* l) {
    uint32_t v = 0;
    return l->GetRecDynamicVolumn(&v) == 0 ? static_cast<int>(v) : 0;
  });
}

int AVAudioCtrlHostProxy::SetMicVolume(unsigned volume) {
  KYZ_LOGI("[API]volume=%u", volume);
  return Logged("SetMicVolume", Act([&](ICoreAudioLogic* l) {
                  l->SetRecVolumn(volume);
                  return 0;
                }));
}

int AVAudioCtrlHostProxy::GetMicVolume() {
  return Ask(0, [](ICoreAudioLogic* l) {
    uint32_t v = 0;
    return l->GetRecVolumn(&v) == 0 ? static_cast<int>(v) : 0;
  });
}

int AVAudioCtrlHostProxy::GetSpeakerDynamicVolume() {
  return Ask(0, [](ICoreAudioLogic* l) {
    uint32_t v = 0;
    return l->GetPlayDynamicVolumn(&v) == 0 ? static_cast<int>(v) : 0;
  });
}

int AVAudioCtrlHostProxy::SetSpeakerVolume(unsigned volume) {
  KYZ_LOGI("[API]volume=%u", volume);
  return Logged("SetSpeakerVolume", Act([&](ICoreAudioLogic* l) {
                  l->SetPlayVolumn(volume);
                  return 0;
                }));
}

int AVAudioCtrlHostProxy::GetSpeakerVolume() {
  return Ask(0, [](ICoreAudioLogic* l) {
    uint32_t v = 0;
    return l->GetPlayVolumn(&v) == 0 ? static_cast<int>(v) : 0;
  });
}

int AVAudioCtrlHostProxy::SetSpeakerVolumeByOpenID(const std::string& openId, int volume) {
  KYZ_LOGI("[API]openid=%s, volume=%d", openId.c_str(), volume);
  return Logged("SetSpeakerVolumeByOpenID", Act([&](ICoreAudioLogic* l) {
                  return l->SetSpeakerVolumeByOpenID(TinyIdOf(openId), volume);
                }));
}

int AVAudioCtrlHostProxy::GetSpeakerVolumeByOpenID(const std::string& openId) {
  return Ask(0, [&](ICoreAudioLogic* l) { return l->GetSpeakerVolumeByOpenID(TinyIdOf(openId)); });
}

int AVAudioCtrlHostProxy::GetDynamicVolumeById(const char* openId) {
  const std::string id = openId ? openId : "";
  return Ask(0, [&](ICoreAudioLogic* l) {
    if (id.empty()) {
      uint32_t v = 0;
      return l->GetRecDynamicVolumn(&v) == 0 ? static_cast<int>(v) : 0;
    }
    return l->GetDynamicVolume(TinyIdOf(id));
  });
}

int AVAudioCtrlHostProxy::EnableLoopBack(bool enable) {
  KYZ_LOGI("[API]enable=%d", enable ? 1 : 0);
  return Logged("EnableLoopBack", Act([&](ICoreAudioLogic* l) { return l->EnableLoopback(enable); }));
}

int AVAudioCtrlHostProxy::EnableMixSystemAudioToSend(bool enable) {
  KYZ_LOGI("[API]enable=%d", enable ? 1 : 0);
  // This platform has no system-sound capture to mix in.
  return Logged("EnableMixSystemAudioToSend", Act([](ICoreAudioLogic*) { return AV_ERR_UNKNOWN; }));
}

int AVAudioCtrlHostProxy::InitSpatializer(const char* path) {
  KYZ_LOGI("[API]path=%s", path ? path : "");
  AVCoreContext* context = AVContextProxy::GetContext();
  if (!util::GetAVCoreAudioCtrl() || !context) return Logged("InitSpatializer", AV_ERR_CONTEXT_NOT_START);
  return Logged("InitSpatializer", context->InitSpatializer(path ? path : ""));
}

int AVAudioCtrlHostProxy::EnableSpatializer(bool enable, bool applyTeam) {
  KYZ_LOGI("[API]enable=%d, applyTeam=%d", enable ? 1 : 0, applyTeam ? 1 : 0);
  const int ret = Act([&](ICoreAudioLogic* l) { return l->EnableSpatializer(enable); });
  AVReportHook::UpdateKYZFuncReportMap("EnableSpatializer", ret == 0);
  return Logged("EnableSpatializer", ret);
}

bool AVAudioCtrlHostProxy::IsEnableSpatializer() {
  return Ask(false, [](ICoreAudioLogic* l) { return l->IsEnableSpatializer() != 0; });
}

int AVAudioCtrlHostProxy::SetAudioMixCount(int count) {
  KYZ_LOGI("[API]count=%d", count);
  if (!util::GetAVCoreAudioCtrl()) return Logged("SetAudioMixCount", AV_ERR_CONTEXT_NOT_START);
  return Logged("SetAudioMixCount", Act([&](ICoreAudioLogic* l) { return l->SetAudioMixCount(count); }));
}

int AVAudioCtrlHostProxy::CheckDeviceMuteState(void (*)(bool)) { return 0; }

int AVAudioCtrlHostProxy::EnableAccompanyPlay(bool enable) {
  return Logged("EnableAccompanyPlay",
                Act([&](ICoreAudioLogic* l) { return l->EnableAccompanyPlay(enable); }));
}

int AVAudioCtrlHostProxy::EnableAccompanyLoopBack(bool enable) {
  return Logged("EnableAccompanyLoopBack",
                Act([&](ICoreAudioLogic* l) { return l->EnableAccompanyLoopBack(enable); }));
}

int AVAudioCtrlHostProxy::StartAccompany(const char* path, bool loopBack, int loopCount, int duckerMs,
                                         AVAccompanyCompleteCallbackSafe* completion) {
  KYZ_LOGI("[API]path=%s, loopback=%d, loopcount=%d", path ? path : "", loopBack ? 1 : 0, loopCount);
  const bool playedOut = IsAccompanyPlayEnd();
  const int ret = Act([&](ICoreAudioLogic* l) {
    return l->StartAccompany(path ? path : "", loopBack, loopCount, 0, static_cast<uint32_t>(duckerMs));
  });
  if (ret == 0) {
    // An accompaniment still watched was replaced: its end is reported to the completion it had.
    AVAudioEndWatch::GetInstance()->Stopped(AVAudioEndWatch::kAccompany, playedOut);
    m_accompanyCompletion = completion;
    AVAudioEndWatch::GetInstance()->Watch(AVAudioEndWatch::kAccompany, path ? path : "");
  }
  AVReportHook::UpdateKYZFuncReportMap("StartAccompany", ret == 0);
  return Logged("StartAccompany", ret);
}

int AVAudioCtrlHostProxy::StopAccompany(int duckerMs) {
  const bool playedOut = IsAccompanyPlayEnd();
  const int ret = Act([&](ICoreAudioLogic* l) { return l->StopAccompany(duckerMs); });
  if (ret == 0) AVAudioEndWatch::GetInstance()->Stopped(AVAudioEndWatch::kAccompany, playedOut);
  return Logged("StopAccompany", ret);
}

bool AVAudioCtrlHostProxy::IsAccompanyPlayEnd() {
  return Ask(true, [](ICoreAudioLogic* l) { return l->IsAccompanyPlayEnd(); });
}

int AVAudioCtrlHostProxy::PauseAccompany() {
  return Logged("PauseAccompany", Act([](ICoreAudioLogic* l) { return l->PauseAccompany(); }));
}

int AVAudioCtrlHostProxy::ResumeAccompany() {
  return Logged("ResumeAccompany", Act([](ICoreAudioLogic* l) { return l->ResumeAccompany(); }));
}

int AVAudioCtrlHostProxy::SetAccompanyVolume(int volume) {
  return Logged("SetAccompanyVolume", Act([&](ICoreAudioLogic* l) { return l->SetAccompanyVolume(volume); }));
}

int AVAudioCtrlHostProxy::GetAccompanyVolume() {
  return Ask(0, [](ICoreAudioLogic* l) { return l->GetAccompanyVolume(); });
}

uint32_t AVAudioCtrlHostProxy::GetAccompanyFileTotalTimeByMs() {
  return Ask(0u, [](ICoreAudioLogic* l) { return l->GetAccompanyFileTotalTimeByMs(); });
}

uint32_t AVAudioCtrlHostProxy::GetAccompanyFileCurrentPlayedTimeByMs() {
  return Ask(0u, [](ICoreAudioLogic* l) { return l->GetAccompanyFileCurrentPlayedTimeByMs(); });
}

uint32_t AVAudioCtrlHostProxy::GetAccompanyFileTotalTimeByMs(const char* path) {
  return Ask(0u, [&](ICoreAudioLogic* l) { return l->GetAccompanyFileTotalTimeByMs(path ? path : ""); });
}

uint32_t AVAudioCtrlHostProxy::GetAccompanyFileCurrentPlayedTimeByMs(const char* path) {
  return Ask(0u,
             [&](ICoreAudioLogic* l) { return l->GetAccompanyFileCurrentPlayedTimeByMs(path ? path : ""); });
}

int AVAudioCtrlHostProxy::SetAccompanyFileCurrentPlayedTimeByMs(uint32_t timeMs) {
  return Logged("SetAccompanyFileCurrentPlayedTimeByMs",
                Act([&](ICoreAudioLogic* l) { return l->SetAccompanyFileCurrentPlayedTimeByMs(timeMs); }));
}

int AVAudioCtrlHostProxy::SetAccompanyKey(int key) {
  return Logged("SetAccompanyKey", Act([&](ICoreAudioLogic* l) { return l->SetAccompanyKey(key); }));
}

int AVAudioCtrlHostProxy::SetVoiceType(int type) {
  if (!util::IsOnMainThreadNow()) return Logged("SetVoiceType", AV_ERR_NOT_ON_MAIN_THREAD);
  if (type < 0 || type > kMaxVoiceType) return Logged("SetVoiceType", AV_ERR_INVALID_ARGUMENT);
  return Logged("SetVoiceType", Act([&](ICoreAudioLogic* l) {
                  // A voice change counts in the room's quality statistics.
                  if (type != 0) {
                    if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>())
                      stats->UpdateTimes(DWKReportContent::kVoiceChange, 0);
                  }
                  return l->SetVoiceChangeType(type);
                }));
}

int AVAudioCtrlHostProxy::SetKaraokeType(int type) {
  if (!util::IsOnMainThreadNow()) return Logged("SetKaraokeType", AV_ERR_NOT_ON_MAIN_THREAD);
  if (type < 0 || type > kMaxKaraokeType) return Logged("SetKaraokeType", AV_ERR_INVALID_ARGUMENT);
  return Logged("SetKaraokeType", Act([&](ICoreAudioLogic* l) { return l->SetKaraokeType(type); }));
}

int AVAudioCtrlHostProxy::SetKaraokeType(_tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer,
                                         _tag_IZKW_VOICE_TYPE_REVERB* reverb) {
  if (!equalizer || !reverb) return Logged("SetKaraokeType", AV_ERR_INVALID_ARGUMENT);
  return Logged("SetKaraokeType", Act([&](ICoreAudioLogic* l) {
                  return l->SetKaraokeType(&equalizer->EQUALIZER_32HZ, &reverb->HARMONIC_GAIN);
                }));
}

int AVAudioCtrlHostProxy::GetEffectsVolume() {
  return Ask(0, [](ICoreAudioLogic* l) { return l->GetEffectsVolume(); });
}

int AVAudioCtrlHostProxy::SetEffectsVolume(int volume) {
  return Logged("SetEffectsVolume", Act([&](ICoreAudioLogic* l) { return l->SetEffectsVolume(volume); }));
}

int AVAudioCtrlHostProxy::GetEffectVolume(int soundId) {
  return Ask(0, [&](ICoreAudioLogic* l) { return l->GetEffectVolume(soundId); });
}

int AVAudioCtrlHostProxy::SetEffectVolume(int soundId, int volume) {
  return Logged("SetEffectVolume",
                Act([&](ICoreAudioLogic* l) { return l->SetEffectVolume(soundId, volume); }));
}

int AVAudioCtrlHostProxy::PlayEffect(int soundId, const char* path, bool loop, double pitch, double pan,
                                     int volume) {
  KYZ_LOGI("[API]soundId=%d, path=%s, loop=%d, pitch=%f, pan=%f, volume=%d", soundId, path ? path : "",
           loop ? 1 : 0, pitch, pan, volume);
  return Logged("PlayEffect", Act([&](ICoreAudioLogic* l) {
                  return l->PlayEffect(soundId, path ? path : "", loop, pitch, pan, volume);
                }));
}

#define KYZ_HOST_EFFECT_BY_ID(Op)                                                \
  int AVAudioCtrlHostProxy::Op(int soundId) {                                    \
    return Logged(#Op, Act([&](ICoreAudioLogic* l) { return l->Op(soundId); })); \
  }
KYZ_HOST_EFFECT_BY_ID(PauseEffect)
KYZ_HOST_EFFECT_BY_ID(ResumeEffect)
KYZ_HOST_EFFECT_BY_ID(StopEffect)
#undef KYZ_HOST_EFFECT_BY_ID

#define KYZ_HOST_NO_ARGS(Op)                                             \
  int AVAudioCtrlHostProxy::Op() {                                       \
    return Logged(#Op, Act([](ICoreAudioLogic* l) { return l->Op(); })); \
  }
KYZ_HOST_NO_ARGS(PauseAllEffects)
KYZ_HOST_NO_ARGS(ResumeAllEffects)
KYZ_HOST_NO_ARGS(StopAllEffects)
KYZ_HOST_NO_ARGS(StopRecord)
KYZ_HOST_NO_ARGS(PauseRecord)
KYZ_HOST_NO_ARGS(ResumeRecord)
KYZ_HOST_NO_ARGS(StopPreviewDelayTest)
#undef KYZ_HOST_NO_ARGS

#define KYZ_HOST_SWITCH(Op)                                                     \
  int AVAudioCtrlHostProxy::Op(bool enable) {                                   \
    return Logged(#Op, Act([&](ICoreAudioLogic* l) { return l->Op(enable); })); \
  }
KYZ_HOST_SWITCH(EnableRecordLocalMic)
KYZ_HOST_SWITCH(EnableRecordAccompany)
KYZ_HOST_SWITCH(EnableRecordRemote)
#undef KYZ_HOST_SWITCH

int AVAudioCtrlHostProxy::EnableEffectSend(int soundId, bool enable) {
  return Logged("EnableEffectSend",
                Act([&](ICoreAudioLogic* l) { return l->EnableEffectSend(soundId, enable); }));
}

int AVAudioCtrlHostProxy::SetEffectFileCurrentPlayedTimeByMs(int soundId, uint32_t timeMs) {
  return Logged("SetEffectFileCurrentPlayedTimeByMs", Act([&](ICoreAudioLogic* l) {
                  return l->SetEffectFileCurrentPlayedTimeByMs(soundId, timeMs);
                }));
}

int AVAudioCtrlHostProxy::GetEffectFileCurrentPlayedTimeByMs(int soundId) {
  return Ask(0, [&](ICoreAudioLogic* l) { return l->GetEffectFileCurrentPlayedTimeByMs(soundId); });
}

int AVAudioCtrlHostProxy::StartRecord(const char* path, int sampleRate, int channels, bool recordLocalMic,
                                      bool recordRemote, bool recordAccompany) {
  KYZ_LOGI("[API]path=%s, samplerate=%d, channels=%d", path ? path : "", sampleRate, channels);
  return Logged("StartRecord", Act([&](ICoreAudioLogic* l) {
                  return l->StartRecord(path ? path : "", sampleRate, channels, recordLocalMic, recordRemote,
                                        recordAccompany);
                }));
}

int AVAudioCtrlHostProxy::StartRecordForHardwareDelayTest(AVAccompanyCompleteCallbackSafe* completion) {
  const int ret = Act([](ICoreAudioLogic* l) { return l->StartRecordForHardwareDelayTest(); });
  if (ret == 0) {
    m_recordDelayCompletion = completion;
    AVAudioEndWatch::GetInstance()->Watch(AVAudioEndWatch::kRecordDelay, "");
  }
  return Logged("StartRecordForHardwareDelayTest", ret);
}

int AVAudioCtrlHostProxy::StartPreviewDelayTest(AVAccompanyCompleteCallbackSafe* completion) {
  const int ret = Act([](ICoreAudioLogic* l) { return l->StartPreviewDelayTest(); });
  if (ret == 0) {
    m_previewDelayCompletion = completion;
    AVAudioEndWatch::GetInstance()->Watch(AVAudioEndWatch::kPreviewDelay, "");
  }
  return Logged("StartPreviewDelayTest", ret);
}

int AVAudioCtrlHostProxy::StopRecordForHardwareDelayTest() {
  const int ret = Act([](ICoreAudioLogic* l) { return l->StopRecordForHardwareDelayTest(); });
  if (ret == 0) AVAudioEndWatch::GetInstance()->Stopped(AVAudioEndWatch::kRecordDelay, false);
  return Logged("StopRecordForHardwareDelayTest", ret);
}

bool AVAudioCtrlHostProxy::IsPreviewDelayTestEnd() {
  return Ask(true, [](ICoreAudioLogic* l) { return l->IsPreviewDelayTestEnd(); });
}

bool AVAudioCtrlHostProxy::IsHardWareDelayRecordOverFlow() {
  return Ask(false, [](ICoreAudioLogic* l) { return l->IsHardWareDelayRecordOverFlow(); });
}

int AVAudioCtrlHostProxy::SetHardWareDelay(int delayMs) {
  if (!util::GetAVCoreAudioCtrl()) return Logged("SetHardWareDelay", AV_ERR_CONTEXT_NOT_START);
  return Logged("SetHardWareDelay", Facade()->SetHardWareDelay(delayMs));
}

int AVAudioCtrlHostProxy::GetHardWareDelay() { return Facade()->GetHardWareDelay(); }

int AVAudioCtrlHostProxy::InitVoiceChanger(const char* dataPath) {
  KYZ_LOGI("[API]path=%s", dataPath ? dataPath : "");
  if (!util::IsOnMainThreadNow()) return Logged("InitVoiceChanger", AV_ERR_NOT_ON_MAIN_THREAD);
  if (!util::GetAVCoreAudioCtrl()) return Logged("InitVoiceChanger", AV_ERR_CONTEXT_NOT_START);
  return Logged("InitVoiceChanger", AV_ERR_PLUGIN_NOT_AVAILABLE);
}

int AVAudioCtrlHostProxy::SetVoiceChangerName(const char* name) {
  if (!util::IsOnMainThreadNow()) return Logged("SetVoiceChangerName", AV_ERR_NOT_ON_MAIN_THREAD);
  if (!util::GetAVCoreAudioCtrl()) return Logged("SetVoiceChangerName", AV_ERR_CONTEXT_NOT_START);
  CVoiceModHelper::GetInstance()->SetVoiceName(name ? name : "");
  return Logged("SetVoiceChangerName", AV_ERR_PLUGIN_NOT_AVAILABLE);
}

int AVAudioCtrlHostProxy::FetchVoiceChangerList(AVFetchVoiceChangerListCallbackSafe*) {
  if (!util::IsOnMainThreadNow()) return Logged("FetchVoiceChangerList", AV_ERR_NOT_ON_MAIN_THREAD);
  if (!util::GetAVCoreAudioCtrl()) return Logged("FetchVoiceChangerList", AV_ERR_CONTEXT_NOT_START);
  return Logged("FetchVoiceChangerList", AV_ERR_PLUGIN_NOT_AVAILABLE);
}

int AVAudioCtrlHostProxy::GetVoiceChangerParams(std::string& text) {
  text.clear();
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  if (!util::GetAVCoreAudioCtrl()) return AV_ERR_CONTEXT_NOT_START;
  return AV_ERR_PLUGIN_NOT_AVAILABLE;
}

float AVAudioCtrlHostProxy::GetVoiceChangerParamValue(const char*) { return 0.0f; }

int AVAudioCtrlHostProxy::SetVoiceChangerParamValue(const char*, float) {
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  if (!util::GetAVCoreAudioCtrl()) return AV_ERR_CONTEXT_NOT_START;
  return AV_ERR_PLUGIN_NOT_AVAILABLE;
}

int AVAudioCtrlHostProxy::SetAudioDataCallback(AUDIO_DATA_TYPE type, KYZAudioDataCallback callback,
                                               void* userData) {
  KYZ_LOGI("[API]type=%d, callback=%p", static_cast<int>(type), reinterpret_cast<void*>(callback));
  if (type < 0 || type >= kAudioDataTypes) return Logged("SetAudioDataCallback", AV_ERR_INVALID_ARGUMENT);
  return Logged("SetAudioDataCallback", Act([&](ICoreAudioLogic* l) {
                  HostAudioData& slot = s_audioData[type];
                  // The user data goes first: an engine thread that sees the new callback sees its data.
                  slot.userData.store(userData);
                  slot.callback.store(callback);
                  if (!callback) return l->UnregAudioDataCb(type, &OnEngineAudioData, 0);
                  // The engine hands a source's frames out only in a format asked for; a host that
                  // asked for none gets the capture format.
                  CPYXODataInterface::audio_param format{};
                  if (l->GetAudioDataFormat(type, &format) != 0 || format.nSampleRate <= 0) {
                    format = {kDefaultDataSampleRate, kDefaultDataChannels, kDefaultDataBits};
                    l->SetAudioDataFormat(type, &format);
                  }
                  return l->RegAudioDataCb(type, &OnEngineAudioData, nullptr, 0);
                }));
}

void AVAudioCtrlHostProxy::OnAccompanyComplete(int result, bool isFinished, const std::string& filePath) {
  if (m_accompanyCompletion) m_accompanyCompletion->OnComplete(result, isFinished, filePath);
}

void AVAudioCtrlHostProxy::OnRecordDelayTestComplete(int result, bool isFinished,
                                                     const std::string& filePath) {
  if (m_recordDelayCompletion) m_recordDelayCompletion->OnComplete(result, isFinished, filePath);
}

void AVAudioCtrlHostProxy::OnPreviewDelayTestComplete(int result, bool isFinished,
                                                      const std::string& filePath) {
  if (m_previewDelayCompletion) m_previewDelayCompletion->OnComplete(result, isFinished, filePath);
}

// ---- What only the C bridge reaches ----

namespace {
constexpr int kNoDeviceMgr = -1;

AVDeviceMgr* DeviceMgr() {
  AVContextProxy::CreateInstance();
  AVCoreContext* context = AVContextProxy::GetContext();
  return context ? context->GetAVAudioDeviceMgr() : nullptr;
}

int DeviceCount(int direction) {
  AVDeviceMgr* mgr = DeviceMgr();
  return mgr ? mgr->GetDeviceCount(direction) : 0;
}

int DeviceList(int direction, IZKWAudioCtrl::ZKWAudioDeviceInfo* records, int count) {
  AVDeviceMgr* mgr = DeviceMgr();
  if (!mgr) {
    KYZ_LOGE("[API]pMgr is null");
    return kNoDeviceMgr;
  }
  if (!records || count < 1) return AV_ERR_INVALID_ARGUMENT;
  std::vector<AVDeviceInfo*> list(static_cast<size_t>(count), nullptr);
  const int ret = mgr->GetDevicesList(direction, list.data(), count);
  if (ret != 0) return ret;
  // Only the records the manager filled: it stops at its own device count.
  for (int i = 0; i < count && list[static_cast<size_t>(i)]; ++i) {
    records[i].pDeviceID = list[static_cast<size_t>(i)]->id.c_str();
    records[i].pDeviceName = list[static_cast<size_t>(i)]->name.c_str();
    KYZ_LOGI("[API]pDeviceID=%s", records[i].pDeviceID);
    KYZ_LOGI("[API]pDeviceName=%s", records[i].pDeviceName);
  }
  return 0;
}

int SelectDevice(int direction, const char* deviceId) {
  KYZ_LOGI("[API]deviceid=%s", deviceId ? deviceId : "");
  AVDeviceMgr* mgr = DeviceMgr();
  if (!mgr) return AV_ERR_CONTEXT_NOT_START;
  return mgr->SelectDevice(direction, deviceId ? deviceId : "");
}

// The recording family's checks: AV_ERR_NOT_ON_MAIN_THREAD off the main thread, else `none` (no recording
// task).
int NoRecording(const char* name, int none) {
  if (!util::IsOnMainThreadNow()) return Logged(name, AV_ERR_NOT_ON_MAIN_THREAD);
  return Logged(name, none);
}

float s_mixMicWeight = 1.0f;
float s_mixAccWeight = 1.0f;

}  // namespace

int AVAudioCtrlHostProxy::GetMicListCount() { return DeviceCount(AVDeviceMgr::kMic); }
int AVAudioCtrlHostProxy::GetSpeakerListCount() { return DeviceCount(AVDeviceMgr::kSpeaker); }
int AVAudioCtrlHostProxy::GetMicList(IZKWAudioCtrl::ZKWAudioDeviceInfo* records, int count) {
  return DeviceList(AVDeviceMgr::kMic, records, count);
}
int AVAudioCtrlHostProxy::GetSpeakerList(IZKWAudioCtrl::ZKWAudioDeviceInfo* records, int count) {
  return DeviceList(AVDeviceMgr::kSpeaker, records, count);
}
int AVAudioCtrlHostProxy::SelectMic(const char* deviceId) {
  return SelectDevice(AVDeviceMgr::kMic, deviceId);
}
int AVAudioCtrlHostProxy::SelectSpeaker(const char* deviceId) {
  return SelectDevice(AVDeviceMgr::kSpeaker, deviceId);
}

int AVAudioCtrlHostProxy::SetMicDeviceVolume(unsigned volume) {
  KYZ_LOGI("[API]volume=%u", volume);
  return Logged("SetMicDeviceVolume", Act([&](ICoreAudioLogic* l) {
                  l->SetRecDeviceVolumn(volume);
                  return 0;
                }));
}

int AVAudioCtrlHostProxy::GetMicDeviceVolume() {
  return Ask(0, [](ICoreAudioLogic* l) {
    uint32_t v = 0;
    return l->GetRecDeviceVolumn(&v) == 0 ? static_cast<int>(v) : 0;
  });
}

int AVAudioCtrlHostProxy::SetSpeakerDeviceVolume(unsigned volume) {
  KYZ_LOGI("[API]volume=%u", volume);
  return Logged("SetSpeakerDeviceVolume", Act([&](ICoreAudioLogic* l) {
                  l->SetPlayDeviceVolumn(volume);
                  return 0;
                }));
}

int AVAudioCtrlHostProxy::GetSpeakerDeviceVolume() {
  return Ask(0, [](ICoreAudioLogic* l) {
    uint32_t v = 0;
    return l->GetPlayDeviceVolumn(&v) == 0 ? static_cast<int>(v) : 0;
  });
}

// The engine hands its data to the host itself on this platform: nothing more to dispatch.
int AVAudioCtrlHostProxy::EnableAudioDispatcher(bool enable) {
  KYZ_LOGI("[API]enable=%d", enable ? 1 : 0);
  return Logged("EnableAudioDispatcher", Act([](ICoreAudioLogic*) { return 0; }));
}

int AVAudioCtrlHostProxy::SetAudioDataFormat(AUDIO_DATA_TYPE type, AudioFrameDesc desc) {
  KYZ_LOGI("[API]src_type=%d, sample_rate=%u, channel_num=%u, bits=%u, src_type=%d", static_cast<int>(type),
           desc.sampleRate, desc.channelNum, desc.bits, static_cast<int>(type));
  if (type < 0 || type >= kAudioDataTypes) return Logged("SetAudioDataFormat", AV_ERR_INVALID_ARGUMENT);
  return Logged("SetAudioDataFormat", Act([&](ICoreAudioLogic* l) {
                  CPYXODataInterface::audio_param format{static_cast<int>(desc.sampleRate),
                                                         static_cast<int>(desc.channelNum),
                                                         static_cast<int>(desc.bits)};
                  return l->SetAudioDataFormat(type, &format);
                }));
}

int AVAudioCtrlHostProxy::StartRecording(int type, const char* dst, const char*, const char*,
                                         RecordingCallback) {
  KYZ_LOGI("[API]type=%d, dst=%s", type, dst ? dst : "");
  return NoRecording("StartRecording", AV_ERR_PLUGIN_NOT_AVAILABLE);
}
int AVAudioCtrlHostProxy::StopRecording() { return NoRecording("StopRecording", AV_ERR_EXCLUSIVE_OPERATION); }
int AVAudioCtrlHostProxy::PauseRecording() {
  return NoRecording("PauseRecording", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::ResumeRecording() {
  return NoRecording("ResumeRecording", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::SetAccompanyFile(const char*) {
  return NoRecording("SetAccompanyFile", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::GetAccompanyTotalTimeByMs() { return 0; }
int AVAudioCtrlHostProxy::GetRecordTimeByMs() { return 0; }
int AVAudioCtrlHostProxy::SetRecordingTimeByMs(int, int) {
  return NoRecording("SetRecordingTimeByMs", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::SetRecordingKaraokeType(int) {
  return NoRecording("SetRecordingKaraokeType", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::GetRecordingFileDurationByMs() { return 0; }
int AVAudioCtrlHostProxy::StartPreview(PreviewCallback) {
  return NoRecording("StartPreview", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::StopPreview() { return NoRecording("StopPreview", AV_ERR_EXCLUSIVE_OPERATION); }
int AVAudioCtrlHostProxy::PausePreview() { return NoRecording("PausePreview", AV_ERR_EXCLUSIVE_OPERATION); }
int AVAudioCtrlHostProxy::ResumePreview() { return NoRecording("ResumePreview", AV_ERR_EXCLUSIVE_OPERATION); }
int AVAudioCtrlHostProxy::SetPreviewTimeByMs(int timeMs) {
  if (util::IsOnMainThreadNow() && timeMs < 0) return Logged("SetPreviewTimeByMs", AV_ERR_INVALID_ARGUMENT);
  return NoRecording("SetPreviewTimeByMs", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::GetPreviewTimeByMs() { return 0; }
int AVAudioCtrlHostProxy::SetMixWeights(float mic, float acc) {
  if (!util::IsOnMainThreadNow()) return Logged("SetMixWeights", AV_ERR_NOT_ON_MAIN_THREAD);
  s_mixMicWeight = mic;
  s_mixAccWeight = acc;
  KYZ_LOGI("[API]mic=%f, acc=%f", static_cast<double>(s_mixMicWeight), static_cast<double>(s_mixAccWeight));
  return 0;
}
int AVAudioCtrlHostProxy::AdjustAudioTimeByMs(int) {
  return NoRecording("AdjustAudioTimeByMs", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::MixRecordingFile(bool, MixCallback) {
  return NoRecording("MixRecordingFile", AV_ERR_EXCLUSIVE_OPERATION);
}
int AVAudioCtrlHostProxy::CancelMixRecordingFile() { return NoRecording("CancelMixRecordingFile", 0); }
int AVAudioCtrlHostProxy::CleanTask() { return NoRecording("CleanTask", 0); }

// ---- end of the C bridge's part ----

}  // namespace av
}  // namespace nskyz
