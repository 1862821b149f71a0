#include "voicemsg/av_asr_channel.h"

namespace nskyz {
namespace av {

AVASRChannel* AVASRChannel::Create() { return new AVASRChannel(); }

void AVASRChannel::setRoomid(const char* roomId) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_roomId = roomId ? roomId : "";
}

void AVASRChannel::setAuthBuffer(const char* buffer, int length) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (!buffer || length < 0) {
    m_authBuffer.clear();
    return;
  }
  m_authBuffer.assign(buffer, static_cast<size_t>(length));
}

void AVASRChannel::setLogging(bool on) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_logging = on;
}

void AVASRChannel::setCallBack(IAVCoreRoomMultiDelegate* receiver) {
  AVScopePtr<IAVCoreRoomMultiDelegate> next(receiver);
  nskyz::av::CXPLockGuard guard(m_lock);
  m_receiver.Attach(next.Detach());
}

void AVASRChannel::startNetThread() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_netThread = true;
}

void AVASRChannel::Connect(const std::string& url, const std::string& language) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_url = url;
  m_language = language;
  m_connected = true;
}

void AVASRChannel::Close() {
  AVScopePtr<IAVCoreRoomMultiDelegate> receiver;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    m_connected = false;
    m_closes++;
    receiver = std::move(m_receiver);
  }
  // The receiver is released outside the lock.
}

std::string AVASRChannel::RoomId() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_roomId;
}

size_t AVASRChannel::AuthBufferLength() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_authBuffer.size();
}

bool AVASRChannel::Logging() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_logging;
}

bool AVASRChannel::HasReceiver() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return static_cast<bool>(m_receiver);
}

bool AVASRChannel::Connected() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_connected;
}

std::string AVASRChannel::Url() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_url;
}

std::string AVASRChannel::Language() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_language;
}

int AVASRChannel::CloseCount() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_closes;
}

}  // namespace av
}  // namespace nskyz
