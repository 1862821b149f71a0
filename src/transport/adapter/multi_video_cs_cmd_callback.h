// multi_video_cs_cmd_callback.h: the consumer side of a signalling command: its reply bytes or its
// failure.
// Threads: called on whatever thread the producer finishes on, unless a thread adapter
// (MultiVideoCsCmdCallbackOnMainThread) sits in front of the consumer.
#pragma once

#include <string>

#include "foundation/obj/av_object.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

class MultiVideoCsCmdCallback : public AVObject {
 public:
  virtual void OnSuccess(const CBIBuffer& data) = 0;
  virtual void OnError(int code, const std::string& message) = 0;

 protected:
  ~MultiVideoCsCmdCallback() override = default;
};

}  // namespace av
}  // namespace nskyz
