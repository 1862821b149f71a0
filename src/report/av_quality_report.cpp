#include "report/av_quality_report.h"

namespace nskyz {
namespace av {

AVQualityReport* AVQualityReport::GetInstance() {
  static AVQualityReport* instance = new AVQualityReport();  // lives until unload
  return instance;
}

void AVQualityReport::SetUserState(int event, bool on) {
  if (event < 0 || event >= kUserStateCount) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_userStates[event] = on;
}

int AVQualityReport::GetUserState(int event) {
  if (event < 0 || event >= kUserStateCount) return 0;
  std::lock_guard<std::mutex> guard(m_lock);
  return m_userStates[event] ? 1 : 0;
}

void AVQualityReport::SetHasAudioSendPkg(int value) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hasSend = value;
}

void AVQualityReport::SetHasAudioRecvPkg(int value) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hasRecv = value;
}

void AVQualityReport::AddAudioSample(int send, int recv) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sums.sendSamples += send;
  m_sums.recvSamples += recv;
}

void AVQualityReport::AddAudioTime(int send, int recv) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sums.sendTime += send;
  m_sums.recvTime += recv;
}

void AVQualityReport::SetAudioArqValue(uint32_t field, uint64_t value) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_arq[field] = value;
}

int AVQualityReport::HasAudioSendPkg() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hasSend;
}

int AVQualityReport::HasAudioRecvPkg() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hasRecv;
}

AVQualityReport::AudioSums AVQualityReport::Sums() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_sums;
}

std::map<uint32_t, uint64_t> AVQualityReport::ArqValues() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_arq;
}

void AVQualityReport::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (bool& state : m_userStates) state = false;
  m_hasSend = 0;
  m_hasRecv = 0;
  m_sums = AudioSums();
  m_arq.clear();
}

}  // namespace av
}  // namespace nskyz
