// av_endpoint.h: a member of the entered room as the host sees it: its open id and which media it
// has. The room object keeps one per other member and hands them out without a reference.
// Threads: the host's main thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/sched/av_main_thread_object.h"

namespace nskyz {
namespace av {

class AVEndpoint : public AVMainThreadObjectRefCount {
 public:
  class Info {
   public:
    virtual ~Info() = default;

    std::string identifier;   // the member's open id
    uint32_t firstWord = 0;   // left 0
    uint32_t secondWord = 0;  // the member's secondary state
    bool hasMic = false;
    bool hasAudio = false;  // the member is speaking
    bool isLinkedRoomUser = false;
    bool hasCameraVideo = false;
    bool hasScreenVideo = false;
    bool hasMediaVideo = false;
  };

  virtual const std::string& GetId() const = 0;
  virtual const Info& GetInfo() const = 0;
  virtual bool IsLinkedRoomUser() const = 0;
  virtual bool HasMic() const = 0;
  virtual bool HasAudio() const = 0;
  virtual bool HasCameraVideo() const = 0;
  virtual bool HasScreenVideo() const = 0;
  virtual bool HasMediaVideo() const = 0;
  virtual uint64_t GetTinyId() const = 0;

 protected:
  ~AVEndpoint() override = default;
};

}  // namespace av
}  // namespace nskyz
