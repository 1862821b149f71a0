// count_down_latch.h: many completions joined into one: the call that brings the count to exactly 0
// completes the callback with the first recorded error (or 0 and an empty text).
// Threads: every member may be called from any thread. The count is atomic; m_errorLock guards the
// recorded error. The callback runs on the thread of the final CountDown or of CancellWait.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"

class CountDownLatch : public AVObject {
 public:
  static bool CreateInstance(int32_t count, nskyz::av::AVCallback* callback, CountDownLatch** out);

  // Records the first non-zero code with its message, then counts down; reaching exactly 0 completes.
  void CountDown(int32_t code, const std::string& message);
  // Completes the callback at once with these values; the count and the recorded error stay.
  void CancellWait(int32_t code, const std::string& message);
  int32_t GetCount() const { return m_count.load(std::memory_order_acquire); }
  // Returns at once; nothing in this system waits on a latch.
  void Await(int32_t timeoutMs) { (void)timeoutMs; }

 protected:
  CountDownLatch(int32_t count, nskyz::av::AVCallback* callback);
  ~CountDownLatch() override = default;

 private:
  std::atomic<int32_t> m_count;
  nskyz::av::CXPLock m_errorLock;
  int32_t m_errorCode KYZ_GUARDED_BY(m_errorLock) = 0;
  std::string m_errorMessage KYZ_GUARDED_BY(m_errorLock);
  AVScopePtr<nskyz::av::AVCallback> m_callback;  // constant after construction
};
