// av_room_proxy.h: the room facade, through which the host's interface reaches the room object of
// the room that is entered. It keeps no room state: every operation looks the room object up again
// (and the audio control or the room information record where it needs them), holding a reference
// for the call, so the facade answers before a room is entered, while it is and after it was left.
// Members are named by open id towards the host and by tiny id towards the room object.
// Results: 0 success; AV_ERR_INVALID_ARGUMENT a failed argument check, AV_ERR_NOT_ON_MAIN_THREAD off the main
// thread (where an operation checks it), AV_ERR_CONTEXT_NOT_START (AddAudioBlackList only) no room while the
// context is stopped, AV_ERR_ROOM_NOT_EXIST no room object (or no audio control); every other code comes
// unchanged from the room object or the audio control. ChangeRoomType completes through its callback, always
// in a later Poll. Threads: the operations that change room state demand the main thread; the room queries,
// the black-list and spatializer-list operations, UpdateOtherPosition and SetCustomStreamDataCallback do not
// check it. The facade takes no lock. One facade exists, a member of the context facade.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/sched/av_main_thread_object.h"
#include "room/av_core_room_multi.h"
#include "room/av_room_types.h"

namespace nskyz {
namespace av {

class AVRoomProxy : public AVMainThreadObjectRefCount {
 public:
  static constexpr size_t kMaxRouteOpenIds = 10;
  // The bounds of entering a room: what the enter request carries of a room id, and a ticket.
  static constexpr size_t kMaxRoomIdBytes = 127;
  static constexpr int kMaxAuthBufferBytes = 511;
  static constexpr size_t kMaxOpenIdBytes = 127;

  AVRoomProxy() = default;

  // Room queries (no thread check): without a room 0, an empty text, AV_ERR_ROOM_NOT_EXIST or null.
  virtual uint32_t GetRoomId();
  virtual std::string GetQualityTips();
  // 0, or AV_ERR_NOT_ON_MAIN_THREAD off the main thread (the callback is then never called).
  virtual int ChangeRoomType(int roomType, AVCallback* callback);
  virtual int GetRoomType();
  virtual int GetQualityParam(RoomStatParam* param);
  virtual int GetStatisticsParam(StatisticsParam& param);
  virtual int AddAudioBlackList(const std::string& openId);
  virtual int RemoveAudioBlackList(const std::string& openId);
  virtual bool IsOpenIdInAudioBlackList(const std::string& openId);
  virtual int AddSameTeamSpatializer(const std::string& openId);
  virtual int RemoveSameTeamSpatializer(const std::string& openId);
  virtual int AddSpatializerBlacklist(const std::string& openId);
  virtual int RemoveSpatializerBlacklist(const std::string& openId);
  virtual int ClearSpatializerBlacklist();
  virtual int GetEndpointCount();
  // Append to the caller's list.
  virtual int GetEndpointList(std::list<std::string>& openIds);
  virtual int GetAudioEndpointList(std::list<std::string>& openIds);
  // Without a reference.
  virtual AVEndpoint* GetEndpointById(const std::string& openId);

  int UpdateSpatializerRecvRange(int range);
  int UpdateAudioRecvRange(int range);
  // Null pointers stand for position (0, 0, 0) and the unit axes x, y and z.
  int UpdateSelfPosition(int* position, float* axisForward, float* axisRight, float* axisUp);
  // No thread check; AV_ERR_INVALID_ARGUMENT for a null open id.
  int UpdateOtherPosition(const char* openId, int* position);
  // AV_ERR_INVALID_ARGUMENT for a room id of 0 or 128+ bytes, an open id of 0 or 128+, or a ticket given (a
  // buffer or a length) that is not 1 to 511 bytes; no ticket at all is sent as none.
  int StartRoomSharing(const char* roomId, const char* openId, const char* authBuffer, int length);
  int StopRoomSharing();
  // Receivers by tiny id: flag 1 needs one at least, flag 2 nothing, other flags non-empty data.
  int SendC2CData(int eventType, KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& receivers,
                  const std::string& data);
  // Types 1 to 4; types 3 and 4 need 1 to 10 open ids; every id given has 1 to 127 bytes.
  int SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType, std::list<std::string>& sendList,
                          IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType, std::list<std::string>& recvList);
  // Appends the route's open ids to the caller's lists.
  int GetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE& sendType, std::list<std::string>& sendList,
                          IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE& recvType, std::list<std::string>& recvList);
  // AV_ERR_INVALID_ARGUMENT for a room id of 0 or 128+ bytes or a ticket not of 1 to 511 bytes, also off the
  // main thread.
  int SwitchRoom(const char* roomId, const char* authBuffer, int length);
  // AV_ERR_INVALID_ARGUMENT in a room of type 1, or for a negative length or null data with a length.
  int SendCustomData(const char* data, int length, int repeatCount);
  int StopSendCustomData();
  int SendCustomStreamData(const char* data, int length);
  // AV_ERR_INVALID_ARGUMENT for a null or empty open id.
  int StartChorus(const char* openId);
  int StopChorus();
  int StartChorusVocalAccompaniment(const char* openId);
  int StopChorusVocalAccompainement();
  // No thread check.
  int SetCustomStreamDataCallback(AVCoreRoomMulti::CustomStreamDataCallback callback, void* userData);

 protected:
  ~AVRoomProxy() override = default;
};

}  // namespace av
}  // namespace nskyz
