// av_core_room_multi.h: the interface of the room object of the entered room, in its slot order,
// and the enter parameters a room is built from. The room object implements it; the room facade and
// the core context reach it through the context's hooks (util::AcquireAVCoreRoomMulti).
// Results: 0 success, AV_ERR_ROOM_NOT_EXIST when the room has no session or room logic; each operation's
// other codes are those the room object documents. Threads: the host's main thread, except the queries the
// room facade forwards unchecked, which rely on the reference the facade holds for the call. Deleted on the
// main thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/sched/av_main_thread_object.h"
#include "room/av_room_types.h"

class IDWKSession;

namespace nskyz {
namespace av {

class AVEndpoint;
class AVRoomMultiInfo;
class AVMultiAppLogic;
class IAVCoreRoomMultiDelegate;
struct RoomStatParam;
struct StatisticsParam;

class AVCoreRoomMulti : public AVMainThreadObjectRefCount {
 public:
  // What the context facade gives for entering; the room information record is made from it.
  struct EnterParam {
    std::string relationId;  // the host's room id text
    uint64_t authBits = ~0ull;
    std::string authBuffer;  // any bytes
    int32_t roomType = 1;
    uint32_t bussType = 7;
    uint32_t relationType = 6;
    bool forceRawHttp = false;
  };
  using CustomStreamDataCallback = void (*)(_tag_KYZCustomStreamFrame*, void*);

  // Makes the room object of one entered room (on the worker task); *out holds the caller's one
  // reference. False for a null out.
  static bool CreateInstance(AVRoomMultiInfo* roomInfo, AVMultiAppLogic* appLogic, IDWKSession* session,
                             IAVCoreRoomMultiDelegate* delegate, AVCoreRoomMulti** out);

  virtual void Destroy() = 0;
  virtual bool IsInited() = 0;
  virtual void EnterRoom() = 0;
  virtual int ExitRoom(int reason) = 0;
  virtual void EnsureDC(bool ensureDC) = 0;
  virtual uint32_t GetRoomId() = 0;
  virtual int GetEndpointCount() = 0;
  // Append open ids; 0.
  virtual int GetEndpointList(std::list<std::string>& openIds) = 0;
  virtual int GetAudioEndpointList(std::list<std::string>& openIds) = 0;
  virtual int GetNumberofAudioStreams() = 0;
  virtual uint32_t GetAllUserNum() = 0;
  virtual uint32_t GetAccUserNum() = 0;
  virtual uint32_t GetProxyUserNum() = 0;
  // Endpoints are returned without a reference.
  virtual AVEndpoint* GetEndpointByIndex(int index) = 0;
  virtual AVEndpoint* GetEndpointById(const std::string& openId) = 0;
  virtual AVEndpoint* FindEndpoint(uint64_t tinyId) = 0;
  virtual void EnableTeam3DVoice(bool enable) = 0;
  virtual int UpdateAudioRecvRange(int range) = 0;
  virtual int UpdateSpatializerRecvRange(int range) = 0;
  virtual int UpdateSelfPosition(int* position, float* axisForward, float* axisRight, float* axisUp) = 0;
  virtual int UpdateOtherPosition(uint64_t tinyId, int* position) = 0;
  // The outcome reaches `callback`, possibly inside the call.
  virtual void ChangeRoomType(uint32_t roomType, AVCallback* callback) = 0;
  // Members named by tiny id text.
  virtual int AddAudioBlackList(const std::string& tinyIdText) = 0;
  virtual int RemoveAudioBlackList(const std::string& tinyIdText) = 0;
  // 0 when listed.
  virtual int IsOpenIdInAudioBlackList(const std::string& tinyIdText) = 0;
  virtual int AddSameTeamSpatializer(const std::string& tinyIdText) = 0;
  virtual int RemoveSameTeamSpatializer(const std::string& tinyIdText) = 0;
  virtual int AddSpatializerBlacklist(const std::string& tinyIdText) = 0;
  virtual int RemoveSpatializerBlacklist(const std::string& tinyIdText) = 0;
  virtual int ClearSpatializerBlacklist() = 0;
  virtual std::string GetQualityTips() = 0;
  virtual int GetRoomType() = 0;
  // Non-zero when the record was filled.
  virtual int GetQualityParam(RoomStatParam* param) = 0;
  virtual bool GetStatisticsParam(StatisticsParam& param) = 0;
  virtual int StartRoomSharing(const char* roomId, const char* tinyIdText, const char* authBuffer,
                               int authLength) = 0;
  virtual int StopRoomSharing() = 0;
  // Takes over the lists' contents (tiny id texts).
  virtual int SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType,
                                  std::list<std::string>& sendList,
                                  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType,
                                  std::list<std::string>& recvList, int subEvent) = 0;
  virtual int GetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE& sendType,
                                  std::list<std::string>& sendList,
                                  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE& recvType,
                                  std::list<std::string>& recvList) = 0;
  virtual int SwitchRoom(const char* roomId, const char* authBuffer, int authLength,
                         bool audioSendEnabled) = 0;
  virtual int SendCustomData(const char* data, int length, int repeatCount) = 0;
  virtual int SetCustomStreamDataCallback(CustomStreamDataCallback callback, void* userData) = 0;
  virtual int StopSendCustomData() = 0;
  virtual int SendCustomStreamData(const char* data, int length) = 0;
  virtual int SendC2CData(int eventType, KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& receivers,
                          const std::string& data) = 0;
  virtual int StartChorus(const std::string& tinyIdText) = 0;
  virtual int StopChorus() = 0;
  virtual int StartChorusVocalAccompaniment(const std::string& tinyIdText) = 0;
  virtual int StopChorusVocalAccompaniment() = 0;
  // 0 for the partner in the accepting state, AV_ERR_CHORUS_NOT_PARTNER for another member,
  // AV_ERR_CHORUS_WRONG_STATUS in another state.
  virtual int CheckAcceptChorus(const std::string& tinyIdText) = 0;

 protected:
  ~AVCoreRoomMulti() override = default;
};

}  // namespace av
}  // namespace nskyz
