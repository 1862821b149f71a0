#include "foundation/adapter/av_multi_callback.h"

bool AVMultiCallback::CreateInstance(AVMultiCallback** out) {
  if (!out) return false;
  *out = new AVMultiCallback();
  return true;
}

bool AVMultiCallback::CreateInstance(nskyz::av::AVCallback** out) {
  if (!out) return false;
  *out = new AVMultiCallback();
  return true;
}

AVMultiCallback::~AVMultiCallback() { RemoveAllCallbacks(); }

void AVMultiCallback::AddCallback(nskyz::av::AVCallback* callback) {
  AVScopePtr<nskyz::av::AVCallback> held(callback);
  if (!held) return;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_callbacks.push_back(std::move(held));
}

void AVMultiCallback::RemoveAllCallbacks() {
  std::vector<AVScopePtr<nskyz::av::AVCallback>> taken;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    taken.swap(m_callbacks);
  }
  while (!taken.empty()) taken.pop_back();  // newest first, outside the lock
}

void AVMultiCallback::OnComplete(int result, const std::string& message) {
  std::vector<AVScopePtr<nskyz::av::AVCallback>> copy;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    copy = m_callbacks;
  }
  for (auto& callback : copy) callback->OnComplete(result, message);
}
