#include "api/bridge/av_room_multi_delegate_csharp.h"

#include <cstdint>
#include <cstring>

#include "api/av_internal_room_events.h"
#include "api/bridge/dirude_room_delegate_table.h"
#include "api/zkw_host_events.h"
#include "foundation/log/log_writer.h"

DirudeRoomDelegateTable g_RoomDelegate = {};

namespace nskyz {
namespace av {

using namespace room_events;

namespace {

// The public ids the C host receives through onEventCallback.
enum : int {
  kUserCountId = 7,
  kAudioStreamsId = 8,
  kRedirectStartId = 11,
  kReconnectedId = 12,
  kSwitchRoomId = 13,
  kAudioRouteId = 1091,
  kCustomDataId = 1092,
  kASRId = 1093,
  kTeamIdId = 1095,
  kAgeId = 1096,
  kRoomOperatorId = 6000,
  kSystemAudioOnId = 6001,
  kSystemAudioOffId = 6002,
};

// The n-th 32-bit field of a record handed with an event; 0 without a record.
uint32_t FieldOf(const void* data, int n) {
  uint32_t field = 0;
  if (data) std::memcpy(&field, static_cast<const uint8_t*>(data) + 4 * n, sizeof field);
  return field;
}

const Json::Value& JsonOf(const void* data) {
  static const Json::Value s_null;
  return data ? *static_cast<const Json::Value*>(data) : s_null;
}

// A member of the event's JSON object; "" or 0 when it is missing or of another kind.
std::string TextMember(const Json::Value& data, const char* key) {
  if (!data.isObject() || !data.isMember(key)) return "";
  const Json::Value& v = data[key];
  return v.isString() ? v.asString() : "";
}

int IntMember(const Json::Value& data, const char* key) {
  if (!data.isObject() || !data.isMember(key)) return 0;
  const Json::Value& v = data[key];
  return v.isInt() ? v.asInt() : (v.isUInt() ? static_cast<int>(v.asUInt()) : 0);
}

// onEventCallback when it is registered; `missing` is logged when it is not (null: nothing).
void Event(int eventId, int result, const char* text, const char* missing = nullptr) {
  if (DIRUDE_OnEventCallback callback = g_RoomDelegate.onEventCallback) {
    callback(eventId, result, text);
  } else if (missing) {
    KYZ_LOGE("%s", missing);
  }
}

void Event(int eventId, int result, const std::string& text, const char* missing = nullptr) {
  Event(eventId, result, text.c_str(), missing);
}

struct RoomQualityRecord {
  int32_t weight;
  float loss;
  int32_t delay;
};

}  // namespace

void AVRoomMultiDelegateCSharp::OnEnterRoomComplete(int result, const std::string& message) {
  if (!g_RoomDelegate.enterRoomCompleteCallback) {
    KYZ_LOGE("enterRoomCompleteCallback == NULL.");
    return;
  }
  g_RoomDelegate.enterRoomCompleteCallback(result, message.c_str());
}

void AVRoomMultiDelegateCSharp::OnExitRoomComplete() {
  if (!g_RoomDelegate.exitRoomCompleteCallback) {
    KYZ_LOGE("exitRoomCompleteCallback == NULL.");
    return;
  }
  g_RoomDelegate.exitRoomCompleteCallback();
}

void AVRoomMultiDelegateCSharp::OnRoomDisconnect(int result, const std::string& message) {
  if (!g_RoomDelegate.roomDisconnectCallback) {
    KYZ_LOGE("roomDisconnectCallback == NULL.");
    return;
  }
  g_RoomDelegate.roomDisconnectCallback(result, message.c_str());
}

void AVRoomMultiDelegateCSharp::OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) {
  if (!g_RoomDelegate.endpointsUpdateInfoCallback) {
    KYZ_LOGE("endpointsUpdateInfoCallback == NULL.");
    return;
  }
  // The pointers point into this call's own copy of the list and die with it.
  const std::vector<std::string> copy(ids);
  std::vector<const char*> texts;
  texts.reserve(copy.size());
  for (const std::string& id : copy) texts.push_back(id.c_str());
  g_RoomDelegate.endpointsUpdateInfoCallback(eventId, static_cast<int>(texts.size()),
                                             texts.empty() ? nullptr : texts.data());
}

void AVRoomMultiDelegateCSharp::OnDeviceStateChangedEvent(int type, const std::string& id, bool on) {
  if (!g_RoomDelegate.onDeviceStateChangedEvent) {
    KYZ_LOGE("onDeviceStateChangedEvent == NULL.");
    return;
  }
  g_RoomDelegate.onDeviceStateChangedEvent(type, id.c_str(), on);
}

void AVRoomMultiDelegateCSharp::OnDisableAudioIssue() {
  if (g_RoomDelegate.disableAudioIssueCallback) {
    g_RoomDelegate.disableAudioIssueCallback(kDisableAudioEvent, kDisableAudioReason, 0);
  }
}

void AVRoomMultiDelegateCSharp::OnRoomEvent(int type, int subType, void* data) {
  // The room-type function gates every room event.
  if (!g_RoomDelegate.onRoomEvent) {
    KYZ_LOGE("onRoomEvent == NULL.");
    return;
  }
  Json::Value payload(::Json::objectValue);
  switch (type) {
    case kQualityEvent: {
      if (!g_RoomDelegate.roomQualityCallback || !data) return;
      RoomQualityRecord quality{};
      std::memcpy(&quality, data, sizeof quality);
      g_RoomDelegate.roomQualityCallback(quality.weight, quality.loss, quality.delay);
      return;
    }
    case kRoomTypeEvent: {
      if (subType != kRoomTypeChangedSubType) return;
      const int roomType = static_cast<int>(FieldOf(data, 0));
      g_RoomDelegate.onRoomEvent(roomType);
      KYZ_LOGI("AVRoomMultiDelegateCSharp::OnEvent 3 -----  %d ------", roomType);
      return;
    }
    case kAudioRouteEvent:
      Event(kAudioRouteId, subType, WriteHostJsonStyled(JsonOf(data)),
            "setServerAudioRouteSendOperateCallback == NULL.");
      return;
    case kCustomDataEvent:
      Event(kCustomDataId, subType, static_cast<const char*>(data));
      return;
    case kASREvent:
      Event(kASRId, subType, static_cast<const char*>(data));
      return;
    case kAgeEvent:
      Event(kAgeId, subType, WriteHostJsonStyled(JsonOf(data)));
      return;
    case kUserCountEvent:
      payload["AllUser"] = static_cast<int>(FieldOf(data, 0));
      payload["AccUser"] = static_cast<int>(FieldOf(data, 1));
      payload["ProxyUser"] = static_cast<int>(FieldOf(data, 2));
      Event(kUserCountId, 0, WriteHostJsonCompact(payload));
      return;
    case kAudioStreamsEvent:
      payload["AudioStreams"] = FieldOf(data, 0);
      Event(kAudioStreamsId, 0, WriteHostJsonCompact(payload));
      return;
    case kTeamIdEvent: {
      const Json::Value& team = JsonOf(data);
      payload["error_info"] = TextMember(team, "error_info");
      payload["result"] = IntMember(team, "ErrorCode");
      payload["teamid"] = IntMember(team, "teamid");
      Event(kTeamIdId, 0, WriteHostJsonCompact(payload));
      return;
    }
    case kRedirectStartEvent:
      Event(kRedirectStartId, 0, static_cast<const char*>(nullptr));
      return;
    case kReconnectedEvent:
      Event(kReconnectedId, 0, static_cast<const char*>(nullptr));
      return;
    case kSwitchRoomEvent:
      Event(kSwitchRoomId, subType, static_cast<const char*>(data));
      return;
    case kEngineReadyEvent:
      if (g_RoomDelegate.audioEngineReadyCallback) g_RoomDelegate.audioEngineReadyCallback();
      return;
    case kSystemAudioOnEvent:
    case kSystemAudioOffEvent:
      payload["result"] = subType;
      Event(type == kSystemAudioOnEvent ? kSystemAudioOnId : kSystemAudioOffId, 0,
            WriteHostJsonStyled(payload));
      return;
    case kRoomOperatorEvent:
      Event(kRoomOperatorId, subType, WriteHostJsonStyled(JsonOf(data)));
      return;
    default:
      // 401, 402, 405, 406 and the sub types of 400 other than 3 have no C route.
      return;
  }
}

}  // namespace av
}  // namespace nskyz
