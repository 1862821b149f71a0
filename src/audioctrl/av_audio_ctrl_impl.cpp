#include "audioctrl/av_audio_ctrl_impl.h"

#include "foundation/context/av_util.h"
#include "room/av_room_types.h"

namespace nskyz {
namespace av {

std::atomic<int> AVAudioCtrlImpl::s_live{0};

bool AVAudioCtrlImpl::CreateInstance(AVCoreAudioCtrl** out, AVAudioCtrlImpl** impl) {
  if (!out) return false;
  auto* created = new AVAudioCtrlImpl();
  *out = created;
  if (impl) *impl = created;
  return true;
}

int AVAudioCtrlImpl::LiveCount() { return s_live.load(std::memory_order_acquire); }

AVAudioCtrlImpl::AVAudioCtrlImpl() { s_live.fetch_add(1, std::memory_order_acq_rel); }

AVAudioCtrlImpl::~AVAudioCtrlImpl() { s_live.fetch_sub(1, std::memory_order_acq_rel); }

// No audio logic stands behind this control yet.
bool AVAudioCtrlImpl::IsAudioSendEnabled() { return false; }

int AVAudioCtrlImpl::StartChorusVocalAccompaniment(const std::string& tinyIdText) {
  (void)tinyIdText;
  if (!util::IsAVCoreRoomMultiEntered()) return AV_ERR_ROOM_NOT_EXIST;
  return AV_ERR_UNKNOWN;
}

int AVAudioCtrlImpl::StopChorusVocalAccompaniment() {
  if (!util::IsAVCoreRoomMultiEntered()) return AV_ERR_ROOM_NOT_EXIST;
  return AV_ERR_UNKNOWN;
}

int AVAudioCtrlImpl::PauseAudio() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_paused = true;
  return AV_OK;
}

int AVAudioCtrlImpl::ResumeAudio() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_paused = false;
  return AV_OK;
}

bool AVAudioCtrlImpl::IsPaused() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_paused;
}

void AVAudioCtrlImpl::SetHardWareDelay(int delayMs) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hardwareDelayMs = delayMs;
}

int AVAudioCtrlImpl::GetHardWareDelay() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hardwareDelayMs;
}

int AVAudioCtrlImpl::StartRealTimeASR(AVASRChannel* channel) {
  if (!channel) return AV_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> guard(m_lock);
  m_asr = channel;
  return AV_OK;
}

int AVAudioCtrlImpl::StopRealTimeASR() {
  AVScopePtr<AVASRChannel> old;
  std::lock_guard<std::mutex> guard(m_lock);
  old = std::move(m_asr);
  return AV_OK;
}

bool AVAudioCtrlImpl::FeedsRealTimeASR() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<bool>(m_asr);
}

}  // namespace av
}  // namespace nskyz
