// av_room_context_services.h: what the room object needs of the core context, which sits above the
// room client: the session-sink registration, the context's room state, the role configuration of
// a room type, the open-id lookups of string open-id mode and the quality statistics. The core
// context implements it and installs itself; until then sinks are not registered, the room state
// reads as none (0), the role configuration as empty and open-id lookups fail.
// Threads: any thread may read the installed services; install them before a room object is made
// and keep them alive while they are installed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ids/open_id_manager.h"
#include "roomlogic/sdk/i_dwk_session_sink.h"

namespace nskyz {
namespace av {

// 16 statistics values of the room, by position from the quality statistics' content.
struct StatisticsParam {
  static constexpr int kCount = 16;
  uint32_t values[kCount] = {};
};

class IAVRoomContextServices {
 public:
  virtual void AddSessionSink(IDWKSessionSink* sink) = 0;
  virtual void RemoveSessionSink(IDWKSessionSink* sink) = 0;
  // 0 none, 1 entering, 2 entered, 3 exiting.
  virtual int GetRoomState() = 0;
  virtual void SetRoomState(int state) = 0;
  // The audio codec id of the room type's role configuration (4106 to 4108: AAC).
  virtual int GetCodecTypeFromRoomType(int roomType) = 0;
  virtual std::map<std::string, int> GetRoleInfoByRoomType(int roomType) = 0;
  virtual std::string GetRoleNameByRoomType(int roomType) = 0;
  // Fills the context's ability settings for the room type before an ability change.
  virtual void FillAVAbility(int roomType) = 0;
  // Asks for the open ids of `tinyIds`; false for an empty list or when no lookup can be sent.
  // The answer comes once, on any thread; the services hold `callback` until then.
  virtual bool RequestOpenID(const std::vector<uint64_t>& tinyIds, IOpenIDCallback* callback, void* userData,
                             uint32_t& sequence) = 0;
  virtual void RemoveOpenIDUsers(const std::vector<uint64_t>& tinyIds) = 0;
  // Empties the open-id cache.
  virtual void ClearOpenIDs() = 0;
  // The current content of the quality statistics, unscaled; false while there are none.
  virtual bool ReadQualityStatistics(StatisticsParam& content) = 0;

  // ---- Host events and speech-recognition hand-offs of the room client ----
  // The context's room event towards the host, on the main thread: 6000 with a Json::Value* room-
  // operator message (valid for the call only).
  virtual void OnRoomEvent(int /*eventId*/, int /*subType*/, void* /*data*/) {}
  // Real-time speech recognition of the microphone, which a room switch stops and hands the new
  // room's auth buffer and room id.
  virtual void StopRealTimeASR() {}
  virtual void SetASRAuthBuff(const char* /*buffer*/, int /*length*/) {}
  virtual void SetASRRoomID(const char* /*roomId*/) {}

 protected:
  virtual ~IAVRoomContextServices() = default;
};

// Null removes them.
void SetAVRoomContextServices(IAVRoomContextServices* services);
IAVRoomContextServices* GetAVRoomContextServices();

}  // namespace av
}  // namespace nskyz
