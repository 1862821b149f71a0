#include "voicemsg/av_ptt_proxy.h"

#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

AVPTTProxy* AVPTTProxy::GetInstance() {
  static AVPTTProxy* instance = new AVPTTProxy();  // lives until unload
  return instance;
}

int AVPTTProxy::CheckStartedLocked(const char* operation) const {
  if (m_started) return 0;
  KYZ_LOGE("%s failed ptt is Uninitialize", operation);
  return AV_ERR_CONTEXT_NOT_START;
}

void AVPTTProxy::start() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_started = true;
}

void AVPTTProxy::stop() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_recordingGain = kFullGain;
  m_playingGain = kFullGain;
  m_started = false;
  m_appId.clear();
  m_openId.clear();
  m_authBuffer.clear();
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
  return 0;
}

int AVPTTProxy::ApplyAuthBuffer(const char* buffer, int length) {
  // A ticket is 1 to 511 bytes, as for entering a room; nothing longer is copied or kept.
  if (!buffer || length < 1 || length > kMaxAuthBufferBytes) {
    KYZ_LOGE("ApplyAuthBuffer: a ticket of %d bytes refused", length);
    return AV_ERR_INVALID_ARGUMENT;
  }
  nskyz::av::CXPLockGuard guard(m_lock);
  m_authBuffer.assign(buffer, static_cast<size_t>(length));
  return 0;
}

int AVPTTProxy::SetMaxMessageLength(int ms) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("SetMaxMessageLength")) return ret;
  if (ms < kMinMessageLengthMs || ms > kMaxMessageLengthMs) return AV_ERR_INVALID_ARGUMENT;
  m_maxMessageMs = ms;
  return 0;
}

int AVPTTProxy::SetPTTSourceLanguage(const char* language) {
  if (!language) return -1;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_language = language;
  return 0;
}

int AVPTTProxy::SetPTTHotWorldList(const char* list) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_hotWords = list ? list : "";
  return 0;
}

void AVPTTProxy::SetStreamingRecTimeOut(int seconds) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_streamingTimeoutS = seconds;
}

void AVPTTProxy::SetMinRecordTime(int ms) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_minRecordMs = ms;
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
  m_recordingGain = gain;
  return 0;
}

int AVPTTProxy::SetPlayingGain(int gain) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("SetPlayingGain")) return ret;
  if (!util::IsOnMainThreadNow()) return AV_ERR_NOT_ON_MAIN_THREAD;
  m_playingGain = gain;
  return 0;
}

int AVPTTProxy::GetRecordingGain() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_started ? m_recordingGain : 0;
}

int AVPTTProxy::GetPlayingGain() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_started ? m_playingGain : 0;
}

// Nothing records or plays yet, so the levels are silence.
int AVPTTProxy::GetRecordingLevel() { return 0; }
int AVPTTProxy::GetPlayingLevel() { return 0; }

int AVPTTProxy::StopPlayFile() {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("StopPlayFile")) return ret;
  return AV_ERR_VOICE_PLAY_NOT_START;
}

int AVPTTProxy::StopRecording() {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("StopRecording")) return ret;
  return AV_ERR_VOICE_RECORD_NOT_START;
}

int AVPTTProxy::CancelRecording() {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("CancelRecording")) return ret;
  return AV_ERR_VOICE_RECORD_NOT_START;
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
