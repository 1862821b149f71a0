#include "config/av_flags_manger.h"

#include <algorithm>
#include <mutex>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

std::mutex g_instanceLock;  // guards g_instance
AVFlagsManger* g_instance = nullptr;

}  // namespace

AVFlagsManger* AVFlagsManger::GetInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance) {
    g_instance = new AVFlagsManger();
    KYZ_LOGI("create AVFlagsManger.");
  }
  return g_instance;
}

void AVFlagsManger::DestoryInstance() {
  AVFlagsManger* instance = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    instance = g_instance;
    g_instance = nullptr;
  }
  if (!instance) return;
  {
    CXPLockGuard guard(instance->m_listenerLock);
    instance->m_listeners.clear();
  }
  delete instance;
  KYZ_LOGI("destory AVFlagsManger.");
}

void AVFlagsManger::AddListener(Listener fn) {
  CXPLockGuard guard(m_listenerLock);
  if (std::find(m_listeners.begin(), m_listeners.end(), fn) == m_listeners.end()) m_listeners.push_back(fn);
}

void AVFlagsManger::RemoveListener(Listener fn) {
  CXPLockGuard guard(m_listenerLock);
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), fn), m_listeners.end());
}

void AVFlagsManger::UpdateFlagsString(const std::string& text) {
  const uint64_t next = AVFlags::Parse(text);
  const AVFlags old(m_flags.Exchange(next));
  if (old.Word() == next) return;
  KYZ_LOGI("new flags = %s", text.c_str());
  std::vector<Listener> listeners;
  {
    CXPLockGuard guard(m_listenerLock);
    listeners = m_listeners;
  }
  const AVFlags current(next);
  for (Listener fn : listeners) {
    if (fn) fn(current, old);
  }
}

}  // namespace av
}  // namespace nskyz
