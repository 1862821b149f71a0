// zkw_room_multi_imp.h: the room interface object: the host's plain arguments converted and handed to
// the room facade, whose result it returns; the room-type change completion becomes event 21.
// Threads: the host's main thread.
#pragma once

#include <list>
#include <string>

#include "api/av_callback_binder.h"
#include "foundation/adapter/av_callback.h"
#include "kyz/izkw_context.h"

class ZKWRoomMultiImp : public IZKWRoom {
 public:
  static constexpr int kOpenIdRowChars = 128;
  static constexpr int kMaxRouteIds = 10;
  static constexpr int kChangeRoomTypeSubEvent = 4;

  // The host's rows (each NUL-terminated within its 128 characters) as a list, in reverse order.
  static std::list<std::string> RowsToList(const char (*rows)[kOpenIdRowChars], int count);
  // Writes ids into the first `capacity` rows (skipping ids of 128 characters or more); the number
  // of ids, at most 10.
  static int ListToRows(const std::list<std::string>& ids, char (*rows)[kOpenIdRowChars], int capacity);

  ZKWRoomMultiImp() = default;
  ~ZKWRoomMultiImp() override;

  const char* GetQualityTips() override;
  int ChangeRoomType(IZKW_ROOM_TYPE roomType) override;
  int GetRoomType() override;
  int GetRoomID(char* buffer, int size) override;
  int UpdateAudioRecvRange(int range) override;
  int UpdateSpatializerRecvRange(int range) override;
  int UpdateSelfPosition(int position[3], float axisForward[3], float axisRight[3], float axisUp[3]) override;
  int UpdateOtherPosition(const char* openId, int position[3]) override;
  int StartRoomSharing(const char* targetRoomId, const char* targetOpenId, const char* authBuffer,
                       int authBufferLen) override;
  int StopRoomSharing() override;
  int SwitchRoom(const char* targetRoomId, const char* authBuffer, int authBufferLen) override;
  int SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType, const char (*sendOpenIds)[128],
                          int sendCount, IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType,
                          const char (*recvOpenIds)[128], int recvCount) override;
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE GetCurrentSendAudioRoute(char (*openIds)[128], int* count) override;
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE GetCurrentRecvAudioRoute(char (*openIds)[128], int* count) override;
  int SendCustomData(const void* data, int length, int repeatCount) override;
  int StopSendCustomData() override;
  int StartChorusWithOpenID(const char* openId) override;
  int StopChorus() override;
  int StartChorusVocalAccompaniment(const char* openId) override;
  int StopChorusVocalAccompaniment() override;
  int SendCustomStreamData(const void* data, int length) override;
  int SetCustomStreamDataCallback(KYZCustomStreamDataCallback callback, void* userData) override;

  // The room-type change completion, on the main thread.
  void OnchangeRoomType(int result, const std::string& message);

 private:
  using ChangeRoomTypeCallback =
      nskyz::av::AVCallbackBinder2<ZKWRoomMultiImp, nskyz::av::AVCallback, int, const std::string&>;

  ChangeRoomTypeCallback* m_changeRoomTypeCallback = nullptr;  // one reference, made at first use
};
