// av_multi_callback.h: one completion delivered to many callbacks, in the order they were added.
// Threads: every member may be called from any thread; m_lock guards the list, and the callbacks run
// outside it on the thread that calls OnComplete.
#pragma once

#include <string>
#include <vector>

#include "foundation/adapter/av_callback.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"

class AVMultiCallback : public nskyz::av::AVCallback {
 public:
  static bool CreateInstance(AVMultiCallback** out);
  static bool CreateInstance(nskyz::av::AVCallback** out);

  // Null is not added.
  void AddCallback(nskyz::av::AVCallback* callback);
  // Releases every callback, newest first.
  void RemoveAllCallbacks();
  void OnComplete(int result, const std::string& message) override;

 protected:
  AVMultiCallback() = default;
  ~AVMultiCallback() override;

 private:
  nskyz::av::CXPLock m_lock;
  std::vector<AVScopePtr<nskyz::av::AVCallback>> m_callbacks KYZ_GUARDED_BY(m_lock);
};
