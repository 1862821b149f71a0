// v_timer.h: a timer with a thread of its own. SetTimer and KillTimer may be called from any thread;
// OnTimer runs on the timer thread, so the derived class guards what it shares. The thread starts
// with the first SetTimer and ends in the destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "transport/rudp/runtime/udt_event.h"
#include "transport/rudp/runtime/v_lock.h"
#include "transport/rudp/runtime/v_thread.h"
#include "transport/rudp/runtime/vxp_timer.h"

struct VTimerTask {
  uint32_t timerId;
  uint32_t intervalMs;
  uint32_t lastFireTick;
  uint32_t state;  // kTaskPending, kTaskActive or kTaskKilled
};

class VTimer : public VThread, public IUDTTimer {
 public:
  static constexpr uint32_t kTaskPending = 1;
  static constexpr uint32_t kTaskActive = 2;
  static constexpr uint32_t kTaskKilled = 3;
  static constexpr uint32_t kInitialWaitMs = 10;

  VTimer();
  ~VTimer() override;

  void SetTimer(uint32_t elapseMs, uint32_t timerId) override;
  void KillTimer(uint32_t timerId) override;
  virtual void OnTimer(uint32_t timerId) = 0;

  uint32_t GetWaitInterval() const { return wait_ms_.load(std::memory_order_relaxed); }

 protected:
  // The derived destructor calls this first so that OnTimer never runs on a half-destroyed object.
  void StopTimerThread();

 private:
  void Run() override;
  void ProcessTask() KYZ_REQUIRES(lock_);

  std::atomic<bool> stopped_{true};
  VLock lock_;  // guards pending_ and active_ (the kill from another thread goes through it too)
  event_t* event_ = nullptr;
  std::atomic<uint32_t> wait_ms_{kInitialWaitMs};
  std::map<uint32_t, VTimerTask> active_ KYZ_GUARDED_BY(lock_);
  std::vector<VTimerTask> pending_ KYZ_GUARDED_BY(lock_);
};
