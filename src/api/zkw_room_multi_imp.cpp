#include "api/zkw_room_multi_imp.h"
#include "api/host_text.h"

#include <cstring>

#include "api/zkw_host_events.h"
#include "context/av_context_proxy.h"

using nskyz::av::AVContextProxy;
using nskyz::av::AVRoomProxy;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;
namespace avjson = nskyz::av::Json;

namespace {

AVRoomProxy* Room() { return AVContextProxy::CreateInstance()->GetRoom(); }

using RoomSendType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
using RoomRecvType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;

}  // namespace

std::list<std::string> ZKWRoomMultiImp::RowsToList(const char (*rows)[kOpenIdRowChars], int count) {
  std::list<std::string> ids;
  if (!rows) return ids;
  for (int i = 0; i < count; ++i) {
    // A row without its NUL is read no further than its 128 characters.
    ids.push_front(std::string(rows[i], strnlen(rows[i], kOpenIdRowChars)));
  }
  return ids;
}

int ZKWRoomMultiImp::ListToRows(const std::list<std::string>& ids, char (*rows)[kOpenIdRowChars],
                                int capacity) {
  int i = 0;
  for (const std::string& id : ids) {
    if (i < capacity && id.size() < static_cast<size_t>(kOpenIdRowChars)) {
      std::memcpy(rows[i], id.c_str(), id.size() + 1);
    }
    ++i;
  }
  return i < kMaxRouteIds ? i : kMaxRouteIds;
}

ZKWRoomMultiImp::~ZKWRoomMultiImp() {
  if (m_changeRoomTypeCallback) {
    m_changeRoomTypeCallback->ClearOwner();
    m_changeRoomTypeCallback->Release();
  }
}

const char* ZKWRoomMultiImp::GetQualityTips() {
  static std::string s_qualityTips;
  s_qualityTips = Room()->GetQualityTips();
  return s_qualityTips.c_str();
}

int ZKWRoomMultiImp::ChangeRoomType(IZKW_ROOM_TYPE roomType) {
  if (!m_changeRoomTypeCallback) {
    m_changeRoomTypeCallback = new ChangeRoomTypeCallback(this, &ZKWRoomMultiImp::OnchangeRoomType);
  }
  return Room()->ChangeRoomType(roomType, m_changeRoomTypeCallback);
}

void ZKWRoomMultiImp::OnchangeRoomType(int result, const std::string& message) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload(::Json::objectValue);
  payload["sub_event_type"] = kChangeRoomTypeSubEvent;
  payload["result"] = result;
  payload["error_info"] = message;
  nskyz::av::DeliverHostEvent(IZKW_EVENTID_CHANGE_ROOM_TYPE, nskyz::av::WriteHostJsonCompact(payload));
}

int ZKWRoomMultiImp::GetRoomType() { return Room()->GetRoomType(); }

int ZKWRoomMultiImp::GetRoomID(char* buffer, int size) {
  AVContextProxy::CreateInstance();
  nskyz::av::AVCoreContext* context = AVContextProxy::GetContext();
  std::string roomId;
  if (!buffer || !context || context->GetRoomID(roomId) != 0) return 0;
  if (size < 0 || roomId.size() > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, roomId.data(), roomId.size());
  return static_cast<int>(roomId.size());
}

int ZKWRoomMultiImp::UpdateAudioRecvRange(int range) { return Room()->UpdateAudioRecvRange(range); }

int ZKWRoomMultiImp::UpdateSpatializerRecvRange(int range) {
  return Room()->UpdateSpatializerRecvRange(range);
}

int ZKWRoomMultiImp::UpdateSelfPosition(int position[3], float axisForward[3], float axisRight[3],
                                        float axisUp[3]) {
  return Room()->UpdateSelfPosition(position, axisForward, axisRight, axisUp);
}

int ZKWRoomMultiImp::UpdateOtherPosition(const char* openId, int position[3]) {
  if (const int ret = CheckHostTexts("UpdateOtherPosition", {{"openId", openId, HostText::kId}})) return ret;
  return Room()->UpdateOtherPosition(openId, position);
}

int ZKWRoomMultiImp::StartRoomSharing(const char* targetRoomId, const char* targetOpenId,
                                      const char* authBuffer, int authBufferLen) {
  if (const int ret = CheckHostTexts("StartRoomSharing", {{"targetOpenId", targetOpenId, HostText::kId}}))
    return ret;
  return Room()->StartRoomSharing(targetRoomId, targetOpenId, authBuffer, authBufferLen);
}

int ZKWRoomMultiImp::StopRoomSharing() { return Room()->StopRoomSharing(); }

int ZKWRoomMultiImp::SwitchRoom(const char* targetRoomId, const char* authBuffer, int authBufferLen) {
  return Room()->SwitchRoom(targetRoomId, authBuffer, authBufferLen);
}

int ZKWRoomMultiImp::SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType,
                                         const char (*sendOpenIds)[128], int sendCount,
                                         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType,
                                         const char (*recvOpenIds)[128], int recvCount) {
  std::list<std::string> sendList = RowsToList(sendOpenIds, sendCount);
  std::list<std::string> recvList = RowsToList(recvOpenIds, recvCount);
  return Room()->SetServerAudioRoute(static_cast<RoomSendType>(sendType), sendList,
                                     static_cast<RoomRecvType>(recvType), recvList);
}

IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE ZKWRoomMultiImp::GetCurrentSendAudioRoute(char (*openIds)[128],
                                                                            int* count) {
  if (!count) return static_cast<IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE>(0);
  RoomSendType sendType{};
  RoomRecvType recvType{};
  std::list<std::string> sendList;
  std::list<std::string> recvList;
  if (!openIds || Room()->GetServerAudioRoute(sendType, sendList, recvType, recvList) != 0) {
    *count = 0;
    return static_cast<IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE>(0);
  }
  *count = ListToRows(sendList, openIds, *count);
  return static_cast<IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE>(sendType);
}

IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE ZKWRoomMultiImp::GetCurrentRecvAudioRoute(char (*openIds)[128],
                                                                            int* count) {
  if (!count) return static_cast<IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE>(0);
  RoomSendType sendType{};
  RoomRecvType recvType{};
  std::list<std::string> sendList;
  std::list<std::string> recvList;
  if (!openIds || Room()->GetServerAudioRoute(sendType, sendList, recvType, recvList) != 0) {
    *count = 0;
    return static_cast<IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE>(0);
  }
  *count = ListToRows(recvList, openIds, *count);
  return static_cast<IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE>(recvType);
}

int ZKWRoomMultiImp::SendCustomData(const void* data, int length, int repeatCount) {
  return Room()->SendCustomData(static_cast<const char*>(data), length, repeatCount);
}

int ZKWRoomMultiImp::StopSendCustomData() { return Room()->StopSendCustomData(); }

int ZKWRoomMultiImp::StartChorusWithOpenID(const char* openId) {
  if (const int ret = CheckHostTexts("StartChorusWithOpenID", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->StartChorus(openId);
}

int ZKWRoomMultiImp::StopChorus() { return Room()->StopChorus(); }

int ZKWRoomMultiImp::StartChorusVocalAccompaniment(const char* openId) {
  if (const int ret = CheckHostTexts("StartChorusVocalAccompaniment", {{"openId", openId, HostText::kId}}))
    return ret;
  return Room()->StartChorusVocalAccompaniment(openId);
}

int ZKWRoomMultiImp::StopChorusVocalAccompaniment() { return Room()->StopChorusVocalAccompainement(); }

int ZKWRoomMultiImp::SendCustomStreamData(const void* data, int length) {
  return Room()->SendCustomStreamData(static_cast<const char*>(data), length);
}

int ZKWRoomMultiImp::SetCustomStreamDataCallback(KYZCustomStreamDataCallback callback, void* userData) {
  return Room()->SetCustomStreamDataCallback(callback, userData);
}

extern "C" int ZKWSendCustomStreamData(const void* data, int length) {
  return Room()->SendCustomStreamData(static_cast<const char*>(data), length);
}

extern "C" int ZKWSetCustomStreamDataCallback(KYZCustomStreamDataCallback callback, void* userData) {
  return Room()->SetCustomStreamDataCallback(callback, userData);
}
