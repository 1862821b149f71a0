// av_timer_call_back.h: the callback interface of AVTimer.
// Threads: OnTimer runs on the thread the timer (or an adapter in front of the callback) fires on.
#pragma once

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class AVTimerCallBack : public AVObject {
 public:
  // `source` is the callback itself, or the adapter that forwarded the firing.
  virtual void OnTimer(AVTimerCallBack* source) = 0;

 protected:
  ~AVTimerCallBack() override = default;
};

}  // namespace av
}  // namespace nskyz
