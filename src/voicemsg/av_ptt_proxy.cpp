#include "voicemsg/av_ptt_proxy.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/task/xp_task_base.h"
#include "voicemsg/audio/voice_changer_plugin.h"
#include "voicemsg/manager/ptt_main_thread.h"
#include "voicemsg/manager/ptt_manager.h"

namespace nskyz {
namespace av {

namespace {

PTTManager* Manager() { return PTTManager::GetInstance(); }
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

AVPTTProxy* AVPTTProxy::GetInstance() {
  static AVPTTProxy* instance = new AVPTTProxy();  // lives until unload
  return instance;
}

int AVPTTProxy::CheckStartedLocked(const char* operation) const {
  if (m_started) return 0;
  KYZ_LOGE("%s failed ptt is Uninitialize", operation);
  return AV_ERR_CONTEXT_NOT_START;
}

int AVPTTProxy::CheckStarted(const char* operation) {
  nskyz::av::CXPLockGuard guard(m_lock);
  return CheckStartedLocked(operation);
}

void AVPTTProxy::start() {
  auto worker = std::make_shared<CXPTaskShared>(0);
  nskyz::av::CXPLockGuard guard(m_lock);
  m_started = true;
  m_worker = std::move(worker);
}

void AVPTTProxy::stop() {
  Manager()->SetRecordingGain(kFullGain);
  Manager()->SetPlayingGain(kFullGain);
  StopPlayFile();
  CancelRecording();
  std::shared_ptr<CXPTaskShared> worker;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    m_recordingGain = kFullGain;
    m_playingGain = kFullGain;
    m_started = false;
    m_appId.clear();
    m_openId.clear();
    m_authBuffer.clear();
    worker = std::move(m_worker);
  }
  Manager()->SetAppInfo("", "");
  Manager()->SetAuthBuffer(nullptr, 0);
}

void AVPTTProxy::RunOnWorker(std::function<void()> work) {
  CXPTaskBase* task = nullptr;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (m_worker) task = m_worker->GetTask();
  }
  if (task == nullptr || task->IsCurrentThread() || !PostToTask(task, work)) work();
}

void AVPTTProxy::SetRecordingState(bool on) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (on) {
    ++m_recordCount;
    m_recording = true;
  } else if (--m_recordCount <= 0) {
    m_recordCount = 0;
    m_recording = false;
  }
}

void AVPTTProxy::SetPlayState(bool on) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (on) {
    ++m_playCount;
    m_playing = true;
  } else if (--m_playCount <= 0) {
    m_playCount = 0;
    m_playing = false;
  }
}

bool AVPTTProxy::IsRecordingState() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_recording;
}

bool AVPTTProxy::IsPlayingState() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_playing;
}

void AVPTTProxy::OnRecordFileCompete(int code, const char* filePath) {
  AVPTTProxy* self = GetInstance();
  // A second start refused with 4099 leaves the recording under way counted.
  if (code != 4099) self->SetRecordingState(false);
  RecordCallback callback;
  {
    nskyz::av::CXPLockGuard guard(self->m_lock);
    callback = self->m_recordCallback;
  }
  if (callback == nullptr) return;
  const std::string path = Text(filePath);
  RunOnHostMainThread([callback, code, path] { callback(code, path.c_str()); });
}

void AVPTTProxy::OnPlayFileComplete(int code, const char* filePath) {
  AVPTTProxy* self = GetInstance();
  self->SetPlayState(false);
  PlayCallback callback;
  {
    nskyz::av::CXPLockGuard guard(self->m_lock);
    callback = self->m_playCallback;
  }
  if (callback == nullptr) return;
  const std::string path = Text(filePath);
  RunOnHostMainThread([callback, code, path] { callback(code, path.c_str()); });
}

int AVPTTProxy::StartRecording(const char* filePath, RecordCallback completion) {
  KYZ_LOGD("[API]filepath=%s, callback=%p", Text(filePath).c_str(), reinterpret_cast<void*>(completion));
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (!m_started) {
      KYZ_LOGE("[API]startrecording failed ptt is Uninitialize");
      return AV_ERR_CONTEXT_NOT_START;
    }
    m_recordCallback = completion;
  }
  SetRecordingState(true);
  const std::string path = Text(filePath);
  RunOnWorker([path] { Manager()->StartRecord(path, &AVPTTProxy::OnRecordFileCompete); });
  return 0;
}

int AVPTTProxy::PauseRecording() {
  KYZ_LOGE("[API]PauseRecording:");
  if (int ret = CheckStarted("PauseRecording")) return ret;
  return Manager()->PauseRecording();
}

int AVPTTProxy::ResumeRecording() {
  KYZ_LOGE("[API]ResumeRecording");
  if (int ret = CheckStarted("ResumeRecording")) return ret;
  return Manager()->ResumeRecording();
}

int AVPTTProxy::PlayRecordedFile(const char* filePath, int voiceType, PlayCallback completion) {
  KYZ_LOGD("[API]filepath=%s, voicetype=%d callback=%p", Text(filePath).c_str(), voiceType,
           reinterpret_cast<void*>(completion));
  int category = 0;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (!m_started) {
      KYZ_LOGE("[API]ptt is Uninitialize");
      return AV_ERR_CONTEXT_NOT_START;
    }
    if (static_cast<unsigned>(voiceType) > static_cast<unsigned>(kMaxVoiceType))
      return AV_ERR_INVALID_ARGUMENT;
    if (voiceType != 0 && !KYZ_libVoiceChanger_CanCreate()) return AV_ERR_PLUGIN_NOT_AVAILABLE;
    m_playCallback = completion;
    if (m_playDeviceType == 1) category = kPlayCategoryDeviceType1;
  }
  SetPlayState(true);
  const std::string path = Text(filePath);
  RunOnWorker([path, category, voiceType] {
    Manager()->StartPlay(path, category, voiceType, &AVPTTProxy::OnPlayFileComplete);
  });
  return 0;
}

int AVPTTProxy::GetFileSize(const char* filePath) {
  // While stopped the size is 0, never a code a caller would read as bytes.
  if (CheckStarted("GetFileSize")) return 0;
  return Manager()->GetVoiceFileSize(Text(filePath));
}

int AVPTTProxy::GetVoiceFileDuration(const char* filePath) {
  if (CheckStarted("GetVoiceFileDuration")) return 0;
  return Manager()->GetVoiceFileDuration(Text(filePath));
}

bool AVPTTProxy::IsStarted() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_started;
}

int AVPTTProxy::SetAppInfo(const char* appId, const char* openId) {
  if (!appId || !openId) return AV_ERR_INVALID_ARGUMENT;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_appId = appId;
  m_openId = openId;
  return Manager()->SetAppInfo(appId, openId);
}

int AVPTTProxy::ApplyAuthBuffer(const char* buffer, int length) {
  // A ticket is 1 to 511 bytes, as for entering a room; nothing longer is copied or kept.
  if (!buffer || length < 1 || length > kMaxAuthBufferBytes) {
    KYZ_LOGE("ApplyAuthBuffer: a ticket of %d bytes refused", length);
    return AV_ERR_INVALID_ARGUMENT;
  }
  nskyz::av::CXPLockGuard guard(m_lock);
  m_authBuffer.assign(buffer, static_cast<size_t>(length));
  return Manager()->SetAuthBuffer(buffer, length);
}

int AVPTTProxy::SetMaxMessageLength(int ms) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("SetMaxMessageLength")) return ret;
  if (ms < kMinMessageLengthMs || ms > kMaxMessageLengthMs) return AV_ERR_INVALID_ARGUMENT;
  m_maxMessageMs = ms;
  Manager()->SetMaxMessageLength(ms);
  return 0;
}

int AVPTTProxy::SetPTTSourceLanguage(const char* language) {
  if (!language) return -1;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_language = language;
  return Manager()->SetPTTSourceLanguage(language);
}

int AVPTTProxy::SetPTTHotWorldList(const char* list) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_hotWords = list ? list : "";
  return Manager()->SetPTTHotWorldList(m_hotWords.c_str());
}

void AVPTTProxy::SetStreamingRecTimeOut(int seconds) {
  const int clamped = std::min(std::max(seconds, kMinStreamTimeoutS), kMaxStreamTimeoutS);
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    m_streamingTimeoutS = clamped;
  }
  Manager()->SetStreamingRecTimeOut(clamped);
}

void AVPTTProxy::SetMinRecordTime(int ms) {
  const int clamped = std::min(std::max(ms, 0), kMaxRecordMinTimeMs);
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    m_minRecordMs = clamped;
  }
  Manager()->SetRecordMintimeOut(clamped);
}

void AVPTTProxy::SetPlayVoiceMessageDeviceType(int type) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_playDeviceType = type;
}

int AVPTTProxy::GetPlayVoiceMessageDeviceType() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_playDeviceType;
}

int AVPTTProxy::SetRecordingGain(int gain) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("SetRecordingGain")) return ret;
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  m_recordingGain = std::min(std::max(gain, 0), kMaxGain);
  return Manager()->SetRecordingGain(m_recordingGain);
}

int AVPTTProxy::SetPlayingGain(int gain) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("SetPlayingGain")) return ret;
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  m_playingGain = std::min(std::max(gain, 0), kMaxGain);
  return Manager()->SetPlayingGain(m_playingGain);
}

int AVPTTProxy::GetRecordingGain() {
  if (CheckStarted("GetRecordingGain")) return 0;
  return Manager()->GetRecordingGain();
}

int AVPTTProxy::GetPlayingGain() {
  if (CheckStarted("GetPlayingGain")) return 0;
  return Manager()->GetPlayingGain();
}

int AVPTTProxy::GetRecordingLevel() {
  if (CheckStarted("GetRecordingLevel")) return 0;
  return Manager()->GetRecordingLevel();
}

int AVPTTProxy::GetPlayingLevel() {
  if (CheckStarted("GetPlayingLevel")) return 0;
  return Manager()->GetPlayingLevel();
}

int AVPTTProxy::StopPlayFile() {
  bool playing = false;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (int ret = CheckStartedLocked("StopPlayFile")) return ret;
    playing = m_playing;
  }
  RunOnWorker([] { Manager()->StopPlay(); });
  if (playing) return 0;
  KYZ_LOGD("[API]StopPlayFile failed VOICE_PLAY_NOT_START");
  return AV_ERR_VOICE_PLAY_NOT_START;
}

int AVPTTProxy::StopRecording() {
  bool recording = false;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (int ret = CheckStartedLocked("StopRecording")) return ret;
    recording = m_recording;
  }
  RunOnWorker([] { Manager()->StopRecord(); });
  if (recording) return 0;
  KYZ_LOGE("[API]VOICE_RECORD_NOT_START");
  return AV_ERR_VOICE_RECORD_NOT_START;
}

int AVPTTProxy::CancelRecording() {
  if (int ret = CheckStarted("CancelRecording")) return ret;
  int result = Manager()->CancelRecord();
  if (!IsRecordingState()) {
    KYZ_LOGE("[API]VOICE_RECORD_NOT_START");
    result = AV_ERR_VOICE_RECORD_NOT_START;
  } else {
    SetRecordingState(false);
  }
  if (result != 0) KYZ_LOGE("[API]ret=%d", result);
  return result;
}

std::string AVPTTProxy::AppId() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_appId;
}

std::string AVPTTProxy::OpenId() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_openId;
}

size_t AVPTTProxy::AuthBufferLength() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_authBuffer.size();
}

int AVPTTProxy::MaxMessageLengthMs() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_maxMessageMs;
}

std::string AVPTTProxy::SourceLanguage() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_language;
}

}  // namespace av
}  // namespace nskyz
