// av_internal_room_events.h: the types of the room object's room events that the host interfaces
// (the C++ context object and the C bridge) turn into host events.
// Threads: constants only.
#pragma once

namespace nskyz {
namespace av {
namespace room_events {

enum AVInternalRoomEvent : int {
  kRoomTypeEvent = 400,
  kSharingStartEvent = 401,
  kSharingStopEvent = 402,
  kAudioRouteEvent = 403,
  kCustomDataEvent = 404,
  kChorusEvent = 406,
  kASREvent = 407,
  kAgeEvent = 408,
  kUserCountEvent = 450,
  kAudioStreamsEvent = 451,
  kTeamIdEvent = 452,
  kQualityEvent = 500,
  kRedirectStartEvent = 1000,
  kReconnectedEvent = 1001,
  kSwitchRoomEvent = 1002,
  kEngineReadyEvent = 2000,
  kSystemAudioOnEvent = 2001,
  kSystemAudioOffEvent = 2002,
  kRoomOperatorEvent = 6000,
};

}  // namespace room_events
}  // namespace av
}  // namespace nskyz
