// av_audio_ctrl_callbacks.h: the completion interfaces of the audio control's asynchronous
// operations: an accompaniment or hardware-delay test that ended, and the outside voice changer's
// list of voices. The first is an atomically counted call target (SafeInstance, IsValid), the second
// a counted object with a weak block.
// Threads: the audio control completes them on the host's main thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/obj/av_object.h"
#include "foundation/obj/ref_count.h"

namespace nskyz {
namespace av {

class AVAccompanyCompleteCallbackSafe : public CRefCountSafe {
 public:
  virtual void OnComplete(int result, bool isFinished, const std::string& filePath) = 0;

 protected:
  ~AVAccompanyCompleteCallbackSafe() override = default;
};

class AVFetchVoiceChangerListCallbackSafe : public AVObject {
 public:
  virtual void OnComplete(int result, int count, const std::vector<std::string>& voices) = 0;

 protected:
  ~AVFetchVoiceChangerListCallbackSafe() override = default;
};

}  // namespace av
}  // namespace nskyz
