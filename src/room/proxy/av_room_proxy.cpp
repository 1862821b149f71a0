/*
 * Serves the host's room operations by passing them on to the current AVCoreRoomMulti, and keeps
 * no room of its own between calls. An operation checks its arguments and, where it is bound to
 * the host's main thread, the calling thread. It then looks the room up afresh and holds that
 * reference until it returns, and a missing room becomes an error code, a zero or an empty value.
 * Open ids coming from the host are mostly turned into tiny ids on the way in, and the audio route
 * is turned back into open ids on the way out. The order of the checks differs between operations
 * and decides which error the host sees when several apply.
 */
#include "room/proxy/av_room_proxy.h"

#include <cinttypes>
#include <cstring>

#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/str/xp_number_text.h"
#include "room/av_core_audio_ctrl.h"
#include "room/info/av_room_multi_info.h"
#include "transport/reporthook/av_report_hook.h"

// Entry records of the operations, and their errors and arguments.
#define KYZ_API_LOG(format, ...) KYZ_LOG(LOG_LEVEL_IMPORTANT, format, ##__VA_ARGS__)
#define KYZ_API_ERROR(format, ...) KYZ_LOG(LOG_LEVEL_ERROR, format, ##__VA_ARGS__)

namespace nskyz {
namespace av {

namespace {

// Compared with util::GetAVContextState() to tell a context that is not started from a missing
// room.
constexpr int32_t kContextStopped = 0;
// Route types 1 to 4 are accepted for both directions; 3 and 4 also need a list of open ids, while
// 1 and 2 may come with an empty one.
constexpr int kRouteTypeMin = 1;
constexpr int kRouteTypeMax = 4;
constexpr int kRouteTypeFirstListed = 3;
// Flag 1 requires at least one receiver and flag 2 requires nothing further; see the check in
// SendC2CData.
constexpr int kC2CFlagToReceivers = 1;
constexpr int kC2CFlagToAll = 2;
constexpr int kRoomTypeWithoutCustomData = 1;
constexpr int kHostRouteSubEvent = 0;
constexpr const char* kReportSendCustomData = "SendCustomData";
constexpr const char* kReportSetServerAudioRoute = "SetServerAudioRoute";

// The lookups take their reference inside the context, under its lock.
AVScopePtr<AVCoreRoomMulti> LookupRoom() {
  // Attach takes over the reference that the Acquire call already made, so none is added here and
  // the scope pointer gives up exactly that one. The result is empty when there is no room, so
  // callers test it before use.
  AVScopePtr<AVCoreRoomMulti> room;
  room.Attach(util::AcquireAVCoreRoomMulti());
  return room;
}

// Works as LookupRoom does, for the audio control. SwitchRoom and the vocal accompaniment calls
// need it next to the room.
AVScopePtr<AVCoreAudioCtrl> LookupAudio() {
  AVScopePtr<AVCoreAudioCtrl> audio;
  audio.Attach(util::AcquireAVCoreAudioCtrl());
  return audio;
}

// Works as LookupRoom does, for the room info. SendCustomData reads the room type from it before
// it looks for the room itself.
AVScopePtr<AVRoomMultiInfo> LookupRoomInfo() {
  AVScopePtr<AVRoomMultiInfo> info;
  info.Attach(util::AcquireAVRoomMultiInfo());
  return info;
}

// Logs and returns false off the main thread, and leaves it to the caller to return
// AV_ERR_NOT_ON_MAIN_THREAD. It does not move the work to the right thread.
bool CheckMainThread() {
  if (util::IsOnMainThreadNow()) return true;
  KYZ_API_ERROR("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_ON_MAIN_THREAD.");
  return false;
}

// The decimal text form of the id, which the room's calls take; UpdateOtherPosition uses the
// numeric form instead.
std::string TinyIdText(const std::string& openId) {
  return util::GetOpenIDManager()->GetStringTinyID(openId);
}

void Report(const char* name, bool success) { AVReportHook::UpdateKYZFuncReportMap(name, success); }

// Both ends are included: 1 and 4 pass, 0 and 5 do not.
bool IsRouteType(int type) { return type >= kRouteTypeMin && type <= kRouteTypeMax; }

// Types 1 and 2 pass whatever the list holds. Types 3 and 4 need between one and kMaxRouteOpenIds
// entries, so type 3 with an empty list is refused while type 2 with the same list passes.
bool RouteListFits(int type, const std::list<std::string>& openIds) {
  return type < kRouteTypeFirstListed ||
         (!openIds.empty() && openIds.size() <= AVRoomProxy::kMaxRouteOpenIds);
}

// The limit counts bytes, not characters, so an id in a multi-byte encoding reaches it with fewer
// characters.
bool OpenIdFits(const std::string& openId) {
  return !openId.empty() && openId.size() <= AVRoomProxy::kMaxOpenIdBytes;
}

// An empty list passes, since whether a list may be empty depends on the route type and is decided
// by RouteListFits.
bool RouteIdsFit(const std::list<std::string>& openIds) {
  for (const std::string& openId : openIds)
    if (!OpenIdFits(openId)) return false;
  return true;
}

// The bounds entering applies: a room id of 1 to 127 bytes, a ticket of 1 to 511.
bool RoomIdFits(const char* roomId) {
  // The null and first-byte tests come before strlen, which needs a zero-terminated string. An id
  // of exactly kMaxRoomIdBytes bytes still passes.
  return roomId && *roomId && std::strlen(roomId) <= AVRoomProxy::kMaxRoomIdBytes;
}

bool TicketFits(const char* authBuffer, int length) {
  return authBuffer && length >= 1 && length <= AVRoomProxy::kMaxAuthBufferBytes;
}

// Keeps the order and any duplicates, so the result has one entry for each open id given.
std::list<std::string> TinyIdTexts(const std::list<std::string>& openIds) {
  std::list<std::string> out;
  for (const std::string& openId : openIds) out.push_back(TinyIdText(openId));
  return out;
}

// Adds to the end of `openIds` without clearing it, one entry for each text.
void AppendOpenIds(const std::list<std::string>& tinyIdTexts, std::list<std::string>& openIds) {
  for (const std::string& text : tinyIdTexts) {
    unsigned long long tinyId = 0;
    // A text that does not parse is looked up as id 0 rather than skipped, which keeps the entries
    // in step with the texts; the reset also discards whatever the failed parse may have stored.
    if (!xp_str2uint64(text.c_str(), &tinyId)) tinyId = 0;
    openIds.push_back(util::GetOpenIDManager()->GetOpenID(tinyId));
  }
}

}  // namespace

// Returns 0 when there is no room.
uint32_t AVRoomProxy::GetRoomId() {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetRoomId() : 0;
}

std::string AVRoomProxy::GetQualityTips() {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetQualityTips() : std::string();
}

// The return value says only whether the request was made on the right thread. With no room it is
// still AV_OK, and AV_ERR_ROOM_NOT_EXIST goes to the callback alone, so the host must read the
// outcome there. Off the main thread the callback is not used at all.
int AVRoomProxy::ChangeRoomType(int roomType, AVCallback* callback) {
  KYZ_API_LOG("[API]type=%d, callback=0x%p", roomType, static_cast<void*>(callback));
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  // Deferred as made: no completion reaches the host inside this call.
  auto* adapter = new AVCallbackSafeOnMainThread();
  adapter->SetSink(callback);
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    KYZ_API_ERROR("[API]AV_ERR_ROOM_NOT_EXIST");
    // Takes the same adapter as a real completion, so the host handles this failure in the same
    // place as the others.
    adapter->OnComplete(AV_ERR_ROOM_NOT_EXIST, AV_ERR_ROOM_NOT_EXIST_INFO);
  } else {
    // The flag is 1 only while the room's call runs, and goes back to 0 for completions that come
    // after it. Both stores use release order, so an acquiring load on another thread that sees
    // the value also sees the writes made before it.
    adapter->m_switchThread.store(1, std::memory_order_release);
    room->ChangeRoomType(static_cast<uint32_t>(roomType), adapter);
    adapter->m_switchThread.store(0, std::memory_order_release);
  }
  // Gives up the reference this function got from creating the adapter. A completion still to come
  // depends on a reference held elsewhere, so the adapter must not be touched below this line.
  adapter->Release();
  return AV_OK;
}

int AVRoomProxy::GetRoomType() {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetRoomType() : 0;
}

// With no room it returns 0 and leaves `param` untouched.
int AVRoomProxy::GetQualityParam(RoomStatParam* param) {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetQualityParam(param) : 0;
}

int AVRoomProxy::GetStatisticsParam(StatisticsParam& param) {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  // The && binds tighter than the ?:, so this gives 1 only when a room exists and its call
  // succeeds, and 0 in both other cases.
  return room && room->GetStatisticsParam(param) ? 1 : 0;
}

// Has no thread check, like the other black list calls. With no room it tells two cases apart:
// AV_ERR_CONTEXT_NOT_START when the context is stopped, and AV_ERR_ROOM_NOT_EXIST when it runs
// without a room.
int AVRoomProxy::AddAudioBlackList(const std::string& openId) {
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_LOG("[API]openID=%s, tinyID=%s", openId.c_str(), tinyId.c_str());
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    const int ret =
        util::GetAVContextState() == kContextStopped ? AV_ERR_CONTEXT_NOT_START : AV_ERR_ROOM_NOT_EXIST;
    KYZ_API_ERROR("[API]ret=%d", ret);
    return ret;
  }
  return room->AddAudioBlackList(tinyId);
}

int AVRoomProxy::RemoveAudioBlackList(const std::string& openId) {
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_LOG("[API]openID=%s, tinyID=%s", openId.c_str(), tinyId.c_str());
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->RemoveAudioBlackList(tinyId) : AV_ERR_ROOM_NOT_EXIST;
}

// The room answers with a result code, and AV_OK is the one that means the id is listed. False
// therefore covers an id not listed, a failed query and a missing room alike.
bool AVRoomProxy::IsOpenIdInAudioBlackList(const std::string& openId) {
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_LOG("[API]openID=%s, tinyID=%s", openId.c_str(), tinyId.c_str());
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    KYZ_API_ERROR("IsOpenIdInAudioBlackList room_logic is null");
    return false;
  }
  const int result = room->IsOpenIdInAudioBlackList(tinyId);
  KYZ_API_LOG("[API]IsOpenIdInAudioBlackList result=%d", result);
  return result == AV_OK;
}

// An empty id is refused before the room is looked up, so it gives AV_ERR_INVALID_ARGUMENT even
// outside a room. The id is translated only once a room is found. The three spatializer calls
// below that take an open id keep the same order.
int AVRoomProxy::AddSameTeamSpatializer(const std::string& openId) {
  if (openId.empty()) {
    KYZ_API_ERROR("AddSameTeamSpatializer, openID size is 0");
    return AV_ERR_INVALID_ARGUMENT;
  }
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    KYZ_API_ERROR("AddSameTeamSpatializer,AV_ERR_ROOM_NOT_EXIST");
    return AV_ERR_ROOM_NOT_EXIST;
  }
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_ERROR("AddSameTeamSpatializer,openID: %s, tinyID=%s", openId.c_str(), tinyId.c_str());
  return room->AddSameTeamSpatializer(tinyId);
}

int AVRoomProxy::RemoveSameTeamSpatializer(const std::string& openId) {
  if (openId.empty()) return AV_ERR_INVALID_ARGUMENT;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    KYZ_API_ERROR("RemoveSameTeamSpatializer,AV_ERR_ROOM_NOT_EXIST");
    return AV_ERR_ROOM_NOT_EXIST;
  }
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_ERROR("RemoveSameTeamSpatializer,openID: %s, tinyID=%s", openId.c_str(), tinyId.c_str());
  return room->RemoveSameTeamSpatializer(tinyId);
}

int AVRoomProxy::AddSpatializerBlacklist(const std::string& openId) {
  if (openId.empty()) {
    KYZ_API_ERROR("AddSpatializerBlacklist, openID size is 0");
    return AV_ERR_INVALID_ARGUMENT;
  }
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    KYZ_API_ERROR("AddSpatializerBlacklist, AV_ERR_ROOM_NOT_EXIST");
    return AV_ERR_ROOM_NOT_EXIST;
  }
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_ERROR("AddSpatializerBlacklist, openID: %s, tinyID=%s", openId.c_str(), tinyId.c_str());
  return room->AddSpatializerBlacklist(tinyId);
}

int AVRoomProxy::RemoveSpatializerBlacklist(const std::string& openId) {
  if (openId.empty()) return AV_ERR_INVALID_ARGUMENT;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    KYZ_API_ERROR("RemoveSpatializerBlacklist,AV_ERR_ROOM_NOT_EXIST");
    return AV_ERR_ROOM_NOT_EXIST;
  }
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_ERROR("RemoveSpatializerBlacklist, openID: %s, tinyID=%s", openId.c_str(), tinyId.c_str());
  return room->RemoveSpatializerBlacklist(tinyId);
}

int AVRoomProxy::ClearSpatializerBlacklist() {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    KYZ_API_ERROR("ClearSpatializerBlacklist, AV_ERR_ROOM_NOT_EXIST");
    return AV_ERR_ROOM_NOT_EXIST;
  }
  KYZ_API_ERROR("ClearSpatializerBlacklist");
  return room->ClearSpatializerBlacklist();
}

// A missing room gives 0, the same as a count of 0; the two list calls below return
// AV_ERR_ROOM_NOT_EXIST instead and leave the caller's list as it was.
int AVRoomProxy::GetEndpointCount() {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetEndpointCount() : 0;
}

int AVRoomProxy::GetEndpointList(std::list<std::string>& openIds) {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetEndpointList(openIds) : AV_ERR_ROOM_NOT_EXIST;
}

int AVRoomProxy::GetAudioEndpointList(std::list<std::string>& openIds) {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetAudioEndpointList(openIds) : AV_ERR_ROOM_NOT_EXIST;
}

// Hands the open id to the room as it is, without the translation to a tiny id that the
// list-editing calls make. Null is also the answer when there is no room.
AVEndpoint* AVRoomProxy::GetEndpointById(const std::string& openId) {
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->GetEndpointById(openId) : nullptr;
}

int AVRoomProxy::UpdateSpatializerRecvRange(int range) {
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->UpdateSpatializerRecvRange(range) : AV_ERR_ROOM_NOT_EXIST;
}

int AVRoomProxy::UpdateAudioRecvRange(int range) {
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->UpdateAudioRecvRange(range) : AV_ERR_ROOM_NOT_EXIST;
}

// Each of the four arrays may be left out on its own, and a default takes its place: the origin
// for the position, and the unit x, y and z vectors for forward, right and up. A caller that
// passes only a position is thus placed there with the default orientation. Arrays that are given
// need three elements to match the defaults.
int AVRoomProxy::UpdateSelfPosition(int* position, float* axisForward, float* axisRight, float* axisUp) {
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) return AV_ERR_ROOM_NOT_EXIST;
  // These defaults live on this stack frame, so the pointers passed below are valid only during
  // the room's call.
  int origin[3] = {0, 0, 0};
  float x[3] = {1.0f, 0.0f, 0.0f};
  float y[3] = {0.0f, 1.0f, 0.0f};
  float z[3] = {0.0f, 0.0f, 1.0f};
  return room->UpdateSelfPosition(position ? position : origin, axisForward ? axisForward : x,
                                  axisRight ? axisRight : y, axisUp ? axisUp : z);
}

int AVRoomProxy::UpdateOtherPosition(const char* openId, int* position) {
  if (!openId) {
    KYZ_API_ERROR("UpdateOtherPosition, openID is null");
    return AV_ERR_INVALID_ARGUMENT;
  }
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) return AV_ERR_ROOM_NOT_EXIST;
  // This room call takes the numeric tiny id, not its text.
  return room->UpdateOtherPosition(util::GetOpenIDManager()->GetTinyID(openId), position);
}

// Arguments are checked before the thread, so a bad id gives AV_ERR_INVALID_ARGUMENT on any
// thread. The ticket is optional only as a pair: null with length 0 passes, while null with length
// 5, or a buffer with length 0, is refused.
int AVRoomProxy::StartRoomSharing(const char* roomId, const char* openId, const char* authBuffer,
                                  int length) {
  if (!RoomIdFits(roomId) || !openId || !OpenIdFits(openId)) {
    KYZ_API_ERROR("StartRoomSharing, a room id or open id missing or too long refused");
    return AV_ERR_INVALID_ARGUMENT;
  }
  // The ticket may be left out; one that is given has the bounds of entering.
  if ((authBuffer || length != 0) && !TicketFits(authBuffer, length)) {
    KYZ_API_ERROR("StartRoomSharing, auth buffer of length %d refused", length);
    return AV_ERR_INVALID_ARGUMENT;
  }
  const std::string room_id = roomId;
  const std::string target = openId;
  const std::string tinyId = TinyIdText(target);
  KYZ_API_LOG("[API]roomID=%s, targetOpenID=%s,tinyID=%s, buffLen=%d", room_id.c_str(), target.c_str(),
              tinyId.c_str(), length);
  // Comes after the id translation and the entry record, so a call from the wrong thread is still
  // logged with its arguments.
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) return AV_ERR_ROOM_NOT_EXIST;
  return room->StartRoomSharing(room_id.c_str(), tinyId.c_str(), authBuffer, length);
}

int AVRoomProxy::StopRoomSharing() {
  KYZ_API_LOG("[API]");
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->StopRoomSharing() : AV_ERR_ROOM_NOT_EXIST;
}

// Takes receivers as numeric tiny ids already, so nothing is translated here.
int AVRoomProxy::SendC2CData(int eventType, KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& receivers,
                             const std::string& data) {
  KYZ_API_LOG("[API]");
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  KYZ_API_ERROR("send flag %d, recverList size:%zu, messageSize:%zu", static_cast<int>(flag),
                receivers.size(), data.size());
  // With flag 1 the receiver list must not be empty, and the data may be. Flag 2 passes as it
  // stands. Other flags need data: flag 0 with 10 bytes passes and flag 0 with none is refused,
  // whatever the receiver list holds.
  const bool fits = flag == kC2CFlagToReceivers ? !receivers.empty() : flag == kC2CFlagToAll || !data.empty();
  if (!fits) return AV_ERR_INVALID_ARGUMENT;
  for (uint64_t tinyId : receivers) KYZ_API_ERROR("recevierID :%" PRIu64, tinyId);
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->SendC2CData(eventType, flag, receivers, data) : AV_ERR_ROOM_NOT_EXIST;
}

// Applies a send and a receive rule together: both are checked in full before the room sees
// either, so a refused call changes no route. Refusals, a missing room and the room's own result
// are all reported under kReportSetServerAudioRoute; a call off the main thread returns earlier
// and is not counted.
int AVRoomProxy::SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType,
                                     std::list<std::string>& sendList,
                                     IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType,
                                     std::list<std::string>& recvList) {
  KYZ_API_LOG("[API]");
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();  // its absence counts after the argument checks
  // Keeps the failure report and the error code together, so an added check that returns through
  // it cannot leave the report out.
  const auto refuse = [] {
    Report(kReportSetServerAudioRoute, false);
    return AV_ERR_INVALID_ARGUMENT;
  };
  if (!IsRouteType(sendType)) {
    KYZ_API_ERROR("Sendtype is Out of range value :%d", static_cast<int>(sendType));
    return refuse();
  }
  if (!IsRouteType(recvType)) {
    KYZ_API_ERROR("Recvtype is Out of range value :%d", static_cast<int>(recvType));
    return refuse();
  }
  if (!RouteListFits(sendType, sendList)) {
    KYZ_API_ERROR("open ID for Send is Empty SendType :%d", static_cast<int>(sendType));
    return refuse();
  }
  if (!RouteListFits(recvType, recvList)) {
    KYZ_API_ERROR("open ID for Recv is Empty Recvtype :%d", static_cast<int>(recvType));
    return refuse();
  }
  // Applies to the lists of types 1 and 2 as well, because those lists are also translated and
  // handed to the room. A type 1 route with one empty id is refused here although RouteListFits
  // let it through.
  if (!RouteIdsFit(sendList) || !RouteIdsFit(recvList)) {
    KYZ_API_ERROR("an open ID of the route is empty or too long");
    return refuse();
  }
  // Tested only now, so wrong arguments outside a room give AV_ERR_INVALID_ARGUMENT, not
  // AV_ERR_ROOM_NOT_EXIST.
  if (!room) {
    Report(kReportSetServerAudioRoute, false);
    return AV_ERR_ROOM_NOT_EXIST;
  }
  // Copies are translated, so the caller's lists keep their open ids even though they are passed
  // by non-const reference.
  std::list<std::string> sendTinyIds = TinyIdTexts(sendList);
  std::list<std::string> recvTinyIds = TinyIdTexts(recvList);
  const int result =
      room->SetServerAudioRoute(sendType, sendTinyIds, recvType, recvTinyIds, kHostRouteSubEvent);
  Report(kReportSetServerAudioRoute, result == AV_OK);
  return result;
}

// The open ids are added to what the caller's lists already hold, so a caller that reuses its
// lists must clear them first. With no room, neither the types nor the lists are changed.
int AVRoomProxy::GetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE& sendType,
                                     std::list<std::string>& sendList,
                                     IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE& recvType,
                                     std::list<std::string>& recvList) {
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) return AV_ERR_ROOM_NOT_EXIST;
  std::list<std::string> sendTinyIds;
  std::list<std::string> recvTinyIds;
  const int result = room->GetServerAudioRoute(sendType, sendTinyIds, recvType, recvTinyIds);
  // Runs whatever the result is, so ids the room filled in reach the caller even along with an
  // error code.
  AppendOpenIds(sendTinyIds, sendList);
  AppendOpenIds(recvTinyIds, recvList);
  return result;
}

// Unlike StartRoomSharing, the ticket is required here: null with length 0 is refused.
int AVRoomProxy::SwitchRoom(const char* roomId, const char* authBuffer, int length) {
  if (!RoomIdFits(roomId) || !TicketFits(authBuffer, length)) {
    KYZ_API_ERROR("SwitchRoom, a room id or a ticket of length %d refused", length);
    return AV_ERR_INVALID_ARGUMENT;
  }
  KYZ_API_LOG("[API]roomid=%s, buffLen=%d", roomId, length);
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  AVScopePtr<AVCoreAudioCtrl> audio = LookupAudio();
  // A missing audio control is answered with the room error too, so that code alone does not tell
  // which of the two was absent.
  if (!room || !audio) return AV_ERR_ROOM_NOT_EXIST;
  // Read before the switch begins and passed along, so the room gets the send state as it was when
  // the host asked.
  const bool sendEnabled = audio->IsAudioSendEnabled();
  return room->SwitchRoom(roomId, authBuffer, length, sendEnabled);
}

// Failures up to the thread check are reported under kReportSendCustomData, as are a missing room
// and the room's own result; a call off the main thread is not.
int AVRoomProxy::SendCustomData(const char* data, int length, int repeatCount) {
  KYZ_API_LOG("[API]");
  AVScopePtr<AVRoomMultiInfo> info = LookupRoomInfo();
  // Refuses only when the room info exists and says type 1. Without room info the call goes on,
  // and a missing room is caught further down.
  if (info && info->GetRoomType() == kRoomTypeWithoutCustomData) {
    Report(kReportSendCustomData, false);
    return AV_ERR_INVALID_ARGUMENT;
  }
  // Null data is accepted only with length 0; an empty send passes this check and is left to the
  // room.
  if (length < 0 || (!data && length > 0)) {
    KYZ_API_ERROR("SendCustomData, data of length %d refused", length);
    Report(kReportSendCustomData, false);
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) {
    Report(kReportSendCustomData, false);
    return AV_ERR_ROOM_NOT_EXIST;
  }
  const int result = room->SendCustomData(data, length, repeatCount);
  Report(kReportSendCustomData, result == AV_OK);
  return result;
}

int AVRoomProxy::StopSendCustomData() {
  KYZ_API_LOG("[API]");
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->StopSendCustomData() : AV_ERR_ROOM_NOT_EXIST;
}

// Has the same data check as SendCustomData, but neither the room type test nor the reports.
int AVRoomProxy::SendCustomStreamData(const char* data, int length) {
  if (length < 0 || (!data && length > 0)) {
    KYZ_API_ERROR("SendCustomStreamData, data of length %d refused", length);
    return AV_ERR_INVALID_ARGUMENT;
  }
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->SendCustomStreamData(data, length) : AV_ERR_ROOM_NOT_EXIST;
}

int AVRoomProxy::StartChorus(const char* openId) {
  KYZ_API_LOG("[API]");
  // The null test comes first, so the pointer is safe to read, and later to turn into a
  // std::string, which must not be built from null.
  if (!openId || !*openId) return AV_ERR_INVALID_ARGUMENT;
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!room) return AV_ERR_ROOM_NOT_EXIST;
  return room->StartChorus(TinyIdText(openId));
}

int AVRoomProxy::StopChorus() {
  KYZ_API_LOG("[API]");
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  return room ? room->StopChorus() : AV_ERR_ROOM_NOT_EXIST;
}

// Three steps must succeed in turn: the room accepts the chorus with this id, the audio control
// starts the accompaniment, and the room starts its side. The first failure is returned and the
// later steps are not run, so a refusal by the room leaves the audio control untouched.
int AVRoomProxy::StartChorusVocalAccompaniment(const char* openId) {
  KYZ_API_LOG("[API]");
  if (!openId || !*openId) return AV_ERR_INVALID_ARGUMENT;
  const std::string tinyId = TinyIdText(openId);
  KYZ_API_ERROR("StartChorusVocalAccompaniment: %s", openId);
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreAudioCtrl> audio = LookupAudio();
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!audio || !room) return AV_ERR_ROOM_NOT_EXIST;
  int result = room->CheckAcceptChorus(tinyId);
  if (result != AV_OK) {
    KYZ_API_ERROR("AV_ASSERT_MESSAGE %s", "ERROR. CheckAcceptChorus Failed.");
    return result;
  }
  result = audio->StartChorusVocalAccompaniment(tinyId);
  if (result != AV_OK) {
    KYZ_API_ERROR("AV_ASSERT_MESSAGE %s", "ERROR. StartChorusVocalAccompaniment Failed.");
    return result;
  }
  return room->StartChorusVocalAccompaniment(tinyId);
}

// Both objects must be present before either is stopped. The audio control goes first, and the
// value returned is the room's alone.
int AVRoomProxy::StopChorusVocalAccompainement() {
  KYZ_API_ERROR("StopChorusVocalAccompainement");
  if (!CheckMainThread()) return AV_ERR_NOT_ON_MAIN_THREAD;
  AVScopePtr<AVCoreAudioCtrl> audio = LookupAudio();
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  if (!audio || !room) return AV_ERR_ROOM_NOT_EXIST;
  audio->StopChorusVocalAccompaniment();
  return room->StopChorusVocalAccompaniment();
}

// Callable from any thread as far as this function checks. The callback is given to the room found
// now and not remembered here, so a call made before there is a room returns AV_ERR_ROOM_NOT_EXIST
// and must be repeated once one exists.
int AVRoomProxy::SetCustomStreamDataCallback(AVCoreRoomMulti::CustomStreamDataCallback callback,
                                             void* userData) {
  KYZ_API_LOG("[API]callback=0x%p user_data=0x%p", reinterpret_cast<void*>(callback), userData);
  AVScopePtr<AVCoreRoomMulti> room = LookupRoom();
  const int result = room ? room->SetCustomStreamDataCallback(callback, userData) : AV_ERR_ROOM_NOT_EXIST;
  KYZ_API_LOG("[API]ret=%d", result);
  return result;
}

}  // namespace av
}  // namespace nskyz
