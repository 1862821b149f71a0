// av_endpoint_impl.h: the endpoint record of one room member: its tiny id and a copy of its info.
// Made with one reference; the open id and the tiny id complete each other through the open-id
// mapping when one of them is missing.
// Threads: the host's main thread.
#pragma once

#include <cstdint>

#include "endpoint/av_endpoint.h"

namespace nskyz {
namespace av {

class AVEndpointImpl : public AVEndpoint {
 public:
  AVEndpointImpl(uint64_t tinyId, const AVEndpoint::Info& info);

  const std::string& GetId() const override { return m_info.identifier; }
  const Info& GetInfo() const override { return m_info; }
  bool IsLinkedRoomUser() const override { return m_info.isLinkedRoomUser; }
  bool HasMic() const override { return m_info.hasMic; }
  bool HasAudio() const override { return m_info.hasAudio; }
  bool HasCameraVideo() const override { return m_info.hasCameraVideo; }
  bool HasScreenVideo() const override { return m_info.hasScreenVideo; }
  bool HasMediaVideo() const override { return m_info.hasMediaVideo; }
  uint64_t GetTinyId() const override { return m_tinyId; }

  // Replaces the identifier, both words and all six flags.
  void SetInfo(const AVEndpoint::Info& info);
  void SetMicState(bool on) { m_info.hasMic = on; }
  void SetAudioState(bool on) { m_info.hasAudio = on; }
  void SetCameraVideoState(bool on) { m_info.hasCameraVideo = on; }
  void SetScreenVideoState(bool on) { m_info.hasScreenVideo = on; }
  void SetMediaVideoState(bool on) { m_info.hasMediaVideo = on; }

 protected:
  ~AVEndpointImpl() override = default;

 private:
  uint64_t m_tinyId;
  Info m_info;
};

}  // namespace av
}  // namespace nskyz
