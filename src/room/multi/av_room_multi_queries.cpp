// The room object's range voice, positions, spatializer lists, room sharing, custom data and
// statistics, which it passes to the session or its room logic; and the peer data it sends and
// takes out of the room events.
#include <json/json.h>

#include <cstdlib>
#include <memory>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "json/json_reader.h"
#include "room/multi/av_room_multi_impl.h"
#include "signalling/records/kyz_c2c_data.h"

namespace nskyz {
namespace av {

namespace {
constexpr int kEventPeerData = 405;
constexpr int kPeerDataReceived = 1;
constexpr int kEventSharingStart = 401;
constexpr int kEventSharingStop = 402;
constexpr int kSharingCodeBase = 700000;
constexpr int kPeerChorus = 0;
constexpr int kPeerRoomManager = 1;
constexpr uint32_t kEvaluationMax = 50;
constexpr uint32_t kCounterMax = 100000;

// Logs and returns in one expression, so it can serve as the failure argument of
// KYZ_ROOM_LOGIC_OR; the macro evaluates it only when there is no room logic, so nothing is logged
// otherwise.
int NoRoom(const char* name) {
  KYZ_LOGE("%s: room not exist", name);
  return AV_ERR_ROOM_NOT_EXIST;
}

// A room-sharing reply as a code: -1 and no reply AV_ERR_SERVER_FAIL, -2 AV_ERR_TIMEOUT, else the reply's
// code (a negative one c as 700000 - c).
int SharingCode(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  // A missing reply is let through only for a timeout, which returns on the next line, so reply
  // can be dereferenced after these two tests.
  if (result == EDWKCALLBACK_FAIL || (result != EDWKCALLBACK_TIMEOUT && reply == nullptr))
    return AV_ERR_SERVER_FAIL;
  if (result == EDWKCALLBACK_TIMEOUT) return AV_ERR_TIMEOUT;
  // dwResult is read as signed: 0xFFFFFFFB is -5 and becomes 700000 + 5 = 700005, while 0 and
  // positive codes pass unchanged.
  const int32_t code = static_cast<int32_t>(reply->dwResult);
  return code < 0 ? kSharingCodeBase - code : code;
}
}  // namespace

// ---- range voice, positions and spatializer lists

#define KYZ_ROOM_LOGIC_OR(name, failure)         \
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic(); \
  if (!logic) return failure;

void AVRoomMultiImpl::EnableTeam3DVoice(bool enable) {
  if (AVScopePtr<CDWKRoomLogic> logic = RoomLogic()) logic->EnableTeam3DVoice(enable);
}
// 0 says only that a room logic was there to take the range.
int AVRoomMultiImpl::UpdateAudioRecvRange(int range) {
  // The macro declares logic for the rest of the method and returns here when there is none, so
  // the call after it needs no null check.
  KYZ_ROOM_LOGIC_OR("UpdateAudioRecvRange", AV_ERR_ROOM_NOT_EXIST)
  logic->UpdateAudioRecvRange(range);
  return 0;
}
int AVRoomMultiImpl::UpdateSpatializerRecvRange(int range) {
  KYZ_ROOM_LOGIC_OR("UpdateSpatializerRecvRange", AV_ERR_ROOM_NOT_EXIST)
  logic->UpdateSpatializerRecvRange(range);
  return 0;
}
int AVRoomMultiImpl::UpdateSelfPosition(int* position, float* axisForward, float* axisRight, float* axisUp) {
  KYZ_ROOM_LOGIC_OR("UpdateSelfPosition", AV_ERR_ROOM_NOT_EXIST)
  logic->UpdateSelfPosition(position, axisForward, axisRight, axisUp);
  return 0;
}
int AVRoomMultiImpl::UpdateOtherPosition(uint64_t tinyId, int* position) {
  KYZ_ROOM_LOGIC_OR("UpdateOtherPosition", AV_ERR_ROOM_NOT_EXIST)
  logic->UpdateOtherPosition(tinyId, position);
  return 0;
}
// The id stays text and is not parsed here, and the caller gets the room logic's own code, where
// the range and position updates return 0.
int AVRoomMultiImpl::AddSameTeamSpatializer(const std::string& tinyIdText) {
  KYZ_ROOM_LOGIC_OR("AddSameTeamSpatializer", NoRoom("AddSameTeamSpatializer"))
  return logic->AddSameTeamSpatializer(tinyIdText.c_str());
}
int AVRoomMultiImpl::RemoveSameTeamSpatializer(const std::string& tinyIdText) {
  KYZ_ROOM_LOGIC_OR("RemoveSameTeamSpatializer", NoRoom("RemoveSameTeamSpatializer"))
  return logic->RemoveSameTeamSpatializer(tinyIdText.c_str());
}
int AVRoomMultiImpl::AddSpatializerBlacklist(const std::string& tinyIdText) {
  KYZ_ROOM_LOGIC_OR("AddSpatializerBlacklist", NoRoom("AddSpatializerBlacklist"))
  return logic->AddSpatializerBlacklist(tinyIdText.c_str());
}
int AVRoomMultiImpl::RemoveSpatializerBlacklist(const std::string& tinyIdText) {
  KYZ_ROOM_LOGIC_OR("RemoveSpatializerBlacklist", NoRoom("RemoveSpatializerBlacklist"))
  return logic->RemoveSpatializerBlacklist(tinyIdText.c_str());
}
int AVRoomMultiImpl::ClearSpatializerBlacklist() {
  KYZ_ROOM_LOGIC_OR("ClearSpatializerBlacklist", NoRoom("ClearSpatializerBlacklist"))
  return logic->ClearSpatializerBlacklist();
}

// ---- room sharing

int AVRoomMultiImpl::StartRoomSharing(const char* roomId, const char* tinyIdText, const char* authBuffer,
                                      int authLength) {
  KYZ_ROOM_LOGIC_OR("StartRoomSharing", AV_ERR_ROOM_NOT_EXIST)
  // A member named by anything but a decimal number is refused rather than sent as member 0.
  const char* text = tinyIdText != nullptr ? tinyIdText : "";
  char* end = nullptr;
  const unsigned long long tinyId = std::strtoull(text, &end, 10);
  // strtoull leaves end at the first character it cannot use, so "123a" fails on the a. Empty text
  // would give 0 with end on the terminator, and a minus sign is accepted and wraps, so "-1" would
  // become the largest 64-bit id; both need their own test.
  if (*text == '\0' || *text == '-' || end == nullptr || *end != '\0') {
    KYZ_LOGE("StartRoomSharing: the member id is not a number");
    return AV_ERR_INVALID_ARGUMENT;
  }
  // A 0 from the room logic covers only the handing over of the request. The outcome reaches the
  // host separately, as event 401 from CGDWKRoomSharingStartCallback_OnCallback.
  const int rc = logic->StartRoomSharing(roomId != nullptr ? roomId : "", tinyId,
                                         reinterpret_cast<const uint8_t*>(authBuffer), authLength,
                                         m_sharingStartAdapter.get());
  return rc == 0 ? 0 : AV_ERR_SERVER_FAIL;
}

int AVRoomMultiImpl::StopRoomSharing() {
  KYZ_ROOM_LOGIC_OR("StopRoomSharing", AV_ERR_ROOM_NOT_EXIST)
  return logic->StopRoomSharing(m_sharingStopAdapter.get()) == 0 ? 0 : AV_ERR_SERVER_FAIL;
}

#undef KYZ_ROOM_LOGIC_OR

void AVRoomMultiImpl::CGDWKRoomSharingStartCallback_OnCallback(EDWKCALLBACK_RESULT result,
                                                               tagCsCmdDataReply* reply) {
  KYZ_LOGI("CGDWKRoomSharingStartCallback_OnCallback eResult=%d", static_cast<int>(result));
  if (reply != nullptr)
    KYZ_LOGI("CGDWKRoomSharingStartCallback_OnCallback eResult=%d, nCode=%d, msg=%s",
             static_cast<int>(result), static_cast<int32_t>(reply->dwResult),
             reply->strErrMsg.data != nullptr ? reply->strErrMsg.data : "");
  // The delegate gets a pointer to the code, so it is kept in a member that outlives this call.
  // Start and stop have one each, so a stop reply cannot change a start code the host still points
  // at.
  m_sharingStartCode = SharingCode(result, reply);
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventSharingStart, 0, &m_sharingStartCode);
}

void AVRoomMultiImpl::CGDWKRoomSharingStopCallback_OnCallback(EDWKCALLBACK_RESULT result,
                                                              tagCsCmdDataReply* reply) {
  m_sharingStopCode = SharingCode(result, reply);
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventSharingStop, 0, &m_sharingStopCode);
}

// ---- custom data

int AVRoomMultiImpl::SendCustomData(const char* data, int length, int repeatCount) {
  AVScopePtr<CDWKSession> s;
  return Session(s) ? s->SendCustomData(data, length, repeatCount) : AV_ERR_ROOM_NOT_EXIST;
}
int AVRoomMultiImpl::StopSendCustomData() {
  AVScopePtr<CDWKSession> s;
  return Session(s) ? s->StopSendCustomData() : AV_ERR_ROOM_NOT_EXIST;
}
int AVRoomMultiImpl::SendCustomStreamData(const char* data, int length) {
  AVScopePtr<CDWKSession> s;
  return Session(s) ? s->SendCustomStreamData(data, length) : AV_ERR_ROOM_NOT_EXIST;
}
// Nothing is remembered without a session: the call fails and must be made again once there is
// one.
int AVRoomMultiImpl::SetCustomStreamDataCallback(CustomStreamDataCallback callback, void* userData) {
  AVScopePtr<CDWKSession> s;
  return Session(s) ? s->SetCustomStreamDataCallback(callback, userData) : AV_ERR_ROOM_NOT_EXIST;
}

// ---- statistics

bool AVRoomMultiImpl::GetStatisticsParam(StatisticsParam& out) {
  AVScopePtr<CDWKSession> session;
  // The session publishes its audio figures into the statistics before they are read.
  if (Session(session)) session->DWKQuality_SetAudioStat();
  // The figures are read into a local, so a failed read leaves m_statistics at the last ones read,
  // which are then judged and returned again.
  StatisticsParam raw;
  IAVRoomContextServices* context = GetAVRoomContextServices();
  if (context != nullptr && context->ReadQualityStatistics(raw)) {
    // The first seven figures come scaled by 256 and lose their fraction here: 12930 becomes 50,
    // which at index 6 still passes as an evaluation.
    for (int i = 0; i <= 6; ++i) m_statistics.values[i] = raw.values[i] >> 8;
    for (int i = 7; i < StatisticsParam::kCount; ++i) m_statistics.values[i] = raw.values[i];
  }
  const uint32_t audioEva = m_statistics.values[6];
  const uint32_t videoEva = m_statistics.values[13];
  // Only when both evaluations are above 50 is the whole snapshot refused, with out left
  // untouched. One bad side alone blanks just its own figures below.
  if (audioEva > kEvaluationMax && videoEva > kEvaluationMax) {
    KYZ_LOGE("illegal qualityeva audio:%u,video:%u", audioEva, videoEva);
    return false;
  }
  out = m_statistics;
  // An evaluation of 0 blanks its side too. With audio 60 and video 40, figures 0 to 5 become 0 in
  // the caller's copy, the 60 at index 6 stays and the video figures pass.
  if (audioEva < 1 || audioEva > kEvaluationMax)
    for (int i = 0; i <= 5; ++i) out.values[i] = 0;
  if (videoEva < 1 || videoEva > kEvaluationMax)
    for (int i = 7; i <= 12; ++i) out.values[i] = 0;
  // A counter of 100000 passes, 100001 is given out as 0.
  for (int i = 14; i <= 15; ++i)
    if (out.values[i] > kCounterMax) out.values[i] = 0;
  return true;
}

// ---- peer data

int AVRoomMultiImpl::SendC2CData(int id, KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& receivers,
                                 const std::string& content) {
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  if (!logic) return AV_ERR_ROOM_NOT_EXIST;
  // Each id gets one adapter, made on its first send and reused; the map keeps it alive while the
  // room logic may still call it back.
  AVScopePtr<PeerDataAdapter>& adapter = m_peerDataAdapters[id];
  if (!adapter) adapter.Attach(new PeerDataAdapter(this));
  // The room logic answers with a bool, so every refusal is reported as a repeated operation.
  return logic->SendC2Cdata(id, flag, receivers, content, adapter.get()) ? 0 : AV_ERR_REPETITIVE_OPERATION;
}

// The outcome of a peer send is only logged; the host learns no more than the return value of
// SendC2CData.
void AVRoomMultiImpl::CDWKC2CDATACallback_OnCallback(int id, EDWKCALLBACK_RESULT result, int replyCode,
                                                     const std::string&) {
  KYZ_LOGI("CDWKC2CDATACallback_OnCallback id = %d, eResult = %d, code = %d", id, static_cast<int>(result),
           replyCode);
}

// Peer messages end here, malformed ones included; this method does not pass them to the delegate.
void AVRoomMultiImpl::RoomLogic_OnRoomEvent(int eventId, int subType, void* data) {
  if (eventId != kEventPeerData || subType != kPeerDataReceived) {
    if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(eventId, subType, data);
    return;
  }
  KYZ_LOGI("sub Type %d", subType);
  if (data == nullptr) return;
  KYZ_C2CDATA& received = *static_cast<KYZ_C2CDATA*>(data);
  Json::Value message;
  // The order matters: indexing a non-const Json::Value adds a missing member, and asInt fails on
  // text, so isMember and isInt run first. {"eventID":"1"} is dropped here, {"eventID":7} further
  // down as an unknown kind.
  if (!ReadJsonObject(received.data, &message) || !message.isMember("eventID") ||
      !message["eventID"].isInt()) {
    KYZ_LOGE("peer data dropped: not a message of a known kind");
    return;
  }
  const int kind = message["eventID"].asInt();
  if (kind == kPeerChorus)
    HandleChorusC2CData(received, message);
  else if (kind == kPeerRoomManager)
    HandleRoomManagerData(received, message);
  else
    KYZ_LOGE("peer data dropped: eventID %d", kind);
}

}  // namespace av
}  // namespace nskyz
