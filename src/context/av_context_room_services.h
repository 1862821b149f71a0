// av_context_room_services.h: what the room object asks of the core context, answered by the
// context: session-sink registration, the room state, the role configuration of a room type, the
// ability refill, open-id look-ups and the quality statistics' current content. The context owns
// one and installs it while it lives.
// Threads: any thread, as the room object calls it; each answer is the context's own thread rule.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "room/multi/av_room_context_services.h"

namespace nskyz {
namespace av {

class AVContextImpl;

class AVContextRoomServices : public IAVRoomContextServices {
 public:
  explicit AVContextRoomServices(AVContextImpl* context) : m_context(context) {}
  ~AVContextRoomServices() override = default;
  AVContextRoomServices(const AVContextRoomServices&) = delete;
  AVContextRoomServices& operator=(const AVContextRoomServices&) = delete;

  void AddSessionSink(IDWKSessionSink* sink) override;
  void RemoveSessionSink(IDWKSessionSink* sink) override;
  int GetRoomState() override;
  void SetRoomState(int state) override;
  int GetCodecTypeFromRoomType(int roomType) override;
  std::map<std::string, int> GetRoleInfoByRoomType(int roomType) override;
  std::string GetRoleNameByRoomType(int roomType) override;
  void FillAVAbility(int roomType) override;
  bool RequestOpenID(const std::vector<uint64_t>& tinyIds, IOpenIDCallback* callback, void* userData,
                     uint32_t& sequence) override;
  void RemoveOpenIDUsers(const std::vector<uint64_t>& tinyIds) override;
  void ClearOpenIDs() override;
  // Values 0 to 6 are the audio quality rates of the session's content; the video values and the
  // two counters are not kept by the statistics and read 0.
  bool ReadQualityStatistics(StatisticsParam& content) override;
  // Handed to the host's room delegate within the call (main thread only; the data dies after it).
  void OnRoomEvent(int eventId, int subType, void* data) override;
  // The speech-recognition channel of the host's facade, after a room switch; nothing without it.
  void StopRealTimeASR() override;
  void SetASRAuthBuff(const char* buffer, int length) override;
  void SetASRRoomID(const char* roomId) override;

 private:
  AVContextImpl* m_context;  // the owner
};

}  // namespace av
}  // namespace nskyz
