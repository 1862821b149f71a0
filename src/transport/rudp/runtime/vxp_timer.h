// vxp_timer.h: timers that live in the owner's task. The owner sets and kills them on its network task
// and delivers every expiry through UDTOnTimer on that same thread.
#pragma once

#include <cstdint>

#include "transport/rudp/udt_interface.h"

class IUDTTimer {
 public:
  virtual ~IUDTTimer() = default;
  virtual void SetTimer(uint32_t elapseMs, uint32_t timerId) = 0;
  virtual void KillTimer(uint32_t timerId) = 0;
};

class VXPTimer : public IUDTTimer {
 public:
  void SetTimer(uint32_t elapseMs, uint32_t timerId) override;
  void KillTimer(uint32_t timerId) override;
  ~VXPTimer() override = default;
  virtual void OnTimer(uint32_t timerId) = 0;

  void SetUDTCallback(IUDTSendEventCallBack* cb) { callback_ = cb; }
  // The owner's timer expiry reaches the object here.
  void UDTOnTimer(uint32_t timerId) { OnTimer(timerId); }

 protected:
  IUDTSendEventCallBack* callback_ = nullptr;
};
