/*
 * Turns flag text into the atomic word and tells listeners about changes. UpdateFlagsString swaps
 * the word in one step, so when two threads bring the same new word, only one of them sees a
 * change. The listener list has its own lock, and calls go to a copy of it.
 */
#include "config/av_flags_manger.h"

#include <algorithm>

#include "config/process_instance.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

AVFlagsManger* AVFlagsManger::GetInstance() {
  return ProcessInstance<AVFlagsManger>::Get().Instance([] {
    AVFlagsManger* made = new AVFlagsManger();
    KYZ_LOGI("create AVFlagsManger.");
    return made;
  });
}

void AVFlagsManger::DestoryInstance() {
  AVFlagsManger* instance = ProcessInstance<AVFlagsManger>::Get().Take();
  if (!instance) return;
  {
    // The guard ends before the delete below, because the lock is a member of the instance being
    // destroyed.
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
  // With the word at 0, "0x4" swaps in 4 and listeners get (4, 0); "0x04" afterwards swaps 4 for 4
  // and stops at the next line.
  const AVFlags old(m_flags.Exchange(next));
  if (old.Word() == next) return;
  KYZ_LOGI("new flags = %s", text.c_str());
  std::vector<Listener> listeners;
  {
    CXPLockGuard guard(m_listenerLock);
    // A listener removed after this copy may still be called once from it.
    listeners = m_listeners;
  }
  const AVFlags current(next);
  for (Listener fn : listeners) {
    if (fn) fn(current, old);
  }
}

}  // namespace av
}  // namespace nskyz
