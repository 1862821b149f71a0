// The C bridge's room and room-manager functions.
#include <algorithm>
#include <cstring>
#include <list>
#include <string>

#include "api/av_room_manager_proxy.h"
#include "api/bridge/av_callback_csharp.h"
#include "api/bridge/dirude_route_text.h"
#include "api/host_text.h"
#include "context/av_context_proxy.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"

using nskyz::av::AVCallback;
using nskyz::av::AVCallbackCSharp;
using nskyz::av::AVContextProxy;
using nskyz::av::AVRoomManagerProxy;
using nskyz::av::AVRoomProxy;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;

namespace {

using RoomSendType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
using RoomRecvType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;

AVRoomProxy* Room() { return AVContextProxy::CreateInstance()->GetRoom(); }

// Stateless: one for the process is the facade's own.
AVRoomManagerProxy& Manager() {
  AVContextProxy::CreateInstance();
  static AVRoomManagerProxy s_manager;
  return s_manager;
}

// The ids in the reverse of their order in the array (none for a count below 1 or a null array).
// False, with nothing read, for more ids than a route holds or a null entry; false for an id
// longer than an id may be.
bool ReversedIds(const char** ids, int count, std::list<std::string>& list) {
  if (count > static_cast<int>(AVRoomProxy::kMaxRouteOpenIds)) return false;
  for (int i = 0; ids && i < count; ++i) {
    if (!ids[i] || CheckHostTexts("SetServerAudioRoute", {{"openId", ids[i], HostText::kId}}) != 0)
      return false;
    list.push_front(ids[i]);
  }
  return true;
}

// False (and nothing written) without a buffer.
bool ClearBuffer(char* buffer, int size) {
  if (!buffer || size < 1) return false;
  std::memset(buffer, 0, static_cast<size_t>(size));
  return true;
}

// The route of one direction into buffer; its type, or 0 when there is none.
int CurrentRoute(bool send, char* buffer, int size) {
  AVRoomProxy* room = Room();
  if (!ClearBuffer(buffer, size)) return 0;
  RoomSendType sendType{};
  RoomRecvType recvType{};
  std::list<std::string> sendList;
  std::list<std::string> recvList;
  if (room->GetServerAudioRoute(sendType, sendList, recvType, recvList) != 0) return 0;
  nskyz::av::WriteDirudeRouteText(send ? sendList : recvList, buffer, size);
  return send ? static_cast<int>(sendType) : static_cast<int>(recvType);
}

}  // namespace

namespace nskyz {
namespace av {

void WriteDirudeRouteText(const std::list<std::string>& ids, char* buffer, int size) {
  std::string text;
  for (const std::string& id : ids) {
    if (id.size() > kMaxRouteTextId) continue;
    text += id;
    text += ',';
  }
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace av
}  // namespace nskyz

extern "C" {

const char* DIRUDE_AVRoom_GetQualityTips(void) {
  static std::string s_qualityTips;
  s_qualityTips = Room()->GetQualityTips();
  return s_qualityTips.c_str();
}

int DIRUDE_AVRoom_GetRoomType(void) { return Room()->GetRoomType(); }

int DIRUDE_AVRoom_ChangeRoomType(int roomType, DIRUDE_ChangeRoomTypeCallback callback) {
  AVRoomProxy* room = Room();
  AVCallback* completion = nullptr;
  AVCallbackCSharp::CreateInstance(callback, &completion);
  const int ret = room->ChangeRoomType(roomType, completion);
  completion->Release();
  return ret;
}

const char* DIRUDE_AVRoom_GetRoomID(void) {
  static std::string s_roomId;
  s_roomId.clear();
  AVContextProxy::CreateInstance();
  nskyz::av::AVCoreContext* context = AVContextProxy::GetContext();
  if (!context || context->GetRoomID(s_roomId) != 0) s_roomId.clear();
  return s_roomId.c_str();
}

int DIRUDE_AVRoom_UpdateAudioRecvRange(int range) { return Room()->UpdateAudioRecvRange(range); }

int DIRUDE_AVRoom_UpdateSpatializerRecvRange(int range) { return Room()->UpdateSpatializerRecvRange(range); }

int DIRUDE_AVRoom_UpdateSelfPosition(int position[3], float axisForward[3], float axisRight[3],
                                     float axisUp[3]) {
  return Room()->UpdateSelfPosition(position, axisForward, axisRight, axisUp);
}

int DIRUDE_AVRoom_UpdateOtherPosition(const char* openId, int position[3]) {
  if (const int ret = CheckHostTexts("UpdateOtherPosition", {{"openId", openId, HostText::kId}})) return ret;
  return Room()->UpdateOtherPosition(openId, position);
}

int DIRUDE_AVRoom_StartRoomSharing(const char* targetRoomId, const char* targetOpenId, const char* authBuffer,
                                   int authBufferLength) {
  if (const int ret = CheckHostTexts("StartRoomSharing", {{"targetOpenId", targetOpenId, HostText::kId}}))
    return ret;
  return Room()->StartRoomSharing(targetRoomId, targetOpenId, authBuffer, authBufferLength);
}

int DIRUDE_AVRoom_StopRoomSharing(void) { return Room()->StopRoomSharing(); }

int DIRUDE_AVRoom_SwitchRoom(const char* targetRoomId, const char* authBuffer, int authBufferLength) {
  return Room()->SwitchRoom(targetRoomId, authBuffer, authBufferLength);
}

int DIRUDE_AVRoom_SendCustomData(const char* data, int length, int repeatCount) {
  return Room()->SendCustomData(data, length, repeatCount);
}

int DIRUDE_AVRoom_StopSendCustomData(void) { return Room()->StopSendCustomData(); }

int DIRUDE_AVRoom_SendCustomStreamData(const char* data, int length) {
  return Room()->SendCustomStreamData(data, length);
}

int DIRUDE_AVRoom_SetCustomStreamDataCallback(DIRUDE_CustomStreamDataCallback callback, void* userData) {
  return Room()->SetCustomStreamDataCallback(callback, userData);
}

int DIRUDE_AVRoom_SetServerAudioRoute(int sendType, const char** sendOpenIds, int sendCount, int recvType,
                                      const char** recvOpenIds, int recvCount) {
  AVRoomProxy* room = Room();
  std::list<std::string> sendList;
  std::list<std::string> recvList;
  if (!ReversedIds(sendOpenIds, sendCount, sendList) || !ReversedIds(recvOpenIds, recvCount, recvList)) {
    KYZ_LOGE("SetServerAudioRoute: %d and %d ids refused", sendCount, recvCount);
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  return room->SetServerAudioRoute(static_cast<RoomSendType>(sendType), sendList,
                                   static_cast<RoomRecvType>(recvType), recvList);
}

int DIRUDE_AVRoom_GetCurrentSendAudioRoute(char* buffer, int size) {
  return CurrentRoute(true, buffer, size);
}

int DIRUDE_AVRoom_GetCurrentRecvAudioRoute(char* buffer, int size) {
  return CurrentRoute(false, buffer, size);
}

int DIRUDE_AVRoomManager_EnableMic(bool enable, const char* openId) {
  return Manager().EnableMic(enable, openId);
}
int DIRUDE_AVRoomManager_EnableSpeaker(bool enable, const char* openId) {
  return Manager().EnableSpeaker(enable, openId);
}
int DIRUDE_AVRoomManager_EnableAudioCaptureDevice(bool enable, const char* openId) {
  return Manager().EnableAudioCaptureDevice(enable, openId);
}
int DIRUDE_AVRoomManager_EnableAudioPlayDevice(bool enable, const char* openId) {
  return Manager().EnableAudioPlayDevice(enable, openId);
}
int DIRUDE_AVRoomManager_EnableAudioSend(bool enable, const char* openId) {
  return Manager().EnableAudioSend(enable, openId);
}
int DIRUDE_AVRoomManager_EnableAudioRecv(bool enable, const char* openId) {
  return Manager().EnableAudioRecv(enable, openId);
}
int DIRUDE_AVRoomManager_GetMicState(const char* openId) { return Manager().GetMicState(openId); }
int DIRUDE_AVRoomManager_GetSpeakerState(const char* openId) { return Manager().GetSpeakerState(openId); }
int DIRUDE_AVRoomManager_ForbidUserOperation(bool forbid, const char* openId) {
  return Manager().ForbidUserOperation(forbid, openId);
}

}  // extern "C"
