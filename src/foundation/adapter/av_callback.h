// av_callback.h: the completion interface of the core's asynchronous operations.
// Threads: OnComplete runs on whatever thread the producer finishes on, unless a thread adapter sits
// in front of the consumer.
#pragma once

#include <string>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class AVCallback : public AVRefCount {
 public:
  virtual void OnComplete(int result, const std::string& message) = 0;

 protected:
  ~AVCallback() override = default;
};

}  // namespace av
}  // namespace nskyz
