// dwk_session_sink_ops.h: the room session's sink operations other than the audio devices' start and
// stop, as one list, for the classes that pass every one on (the fan-out) or drop them (the
// context's adapter). X(name, parameters, arguments). The list is there once the session declares
// its sink's operations (KYZ_SESSION_SINK_OPS is defined then).
// Threads: no code; the users say theirs.
#pragma once

#if __has_include("roomlogic/sdk/i_dwk_session_sink.h")
#include <cstdint>
#include <string>
#include <vector>

#include "roomlogic/sdk/i_dwk_session_sink.h"

// The classes built on the list test this name with #ifdef, so they must include this header
// before the test. With it undefined, CDWKSessionSinkAdapter keeps its two device methods but
// without override, and the fan-out declares no event method at all. Defining it elsewhere without
// the list would leave KYZ_SESSION_SINK_OTHER_OPS unexpanded in both class bodies and break the
// build.
#define KYZ_SESSION_SINK_OPS 1

// Parameters and arguments sit in their own parentheses, so their commas stay inside one macro
// argument. In the fan-out the RoomLogic_OnServerRefused row becomes a method taking (uint16_t
// subCmd, EDWKCSRET_CODE code), whose body calls s->RoomLogic_OnServerRefused (subCmd, code).
// Argument names must repeat the parameter names, and a row must match the sink's virtual exactly,
// since both users add override. Device start and stop stay out because both users write them by
// hand; a row would define them twice. Pointer arguments, as in RoomLogic_OnHelloBegin, reach both
// fan-out sinks as the same pointers.
#define KYZ_SESSION_SINK_OTHER_OPS(X)                                                                      \
  X(RoomLogic_OnStateChanged, (EDWKROOM_STATE oldState, EDWKROOM_STATE newState), (oldState, newState))    \
  X(RoomLogic_OnUserDelete, (nskyz::av::bi_array * users), (users))                                        \
  X(RoomLogic_OnUserInfoUpdate, (nskyz::av::bi_array * users), (users))                                    \
  X(RoomLogic_OnUserJoin, (nskyz::av::bi_array * users), (users))                                          \
  X(RoomLogic_OnUserPosChanged, (nskyz::av::bi_array * users), (users))                                    \
  X(RoomLogic_OnHelloBegin, (uint32_t * clientTimeMs, uint16_t * appCpu, uint16_t * systemCpu),            \
    (clientTimeMs, appCpu, systemCpu))                                                                     \
  X(RoomLogic_OnServerRefused, (uint16_t subCmd, EDWKCSRET_CODE code), (subCmd, code))                     \
  X(RoomLogic_OnConnectBreakup, (), ())                                                                    \
  X(RoomLogic_OnConnectResume, (), ())                                                                     \
  X(RoomLogic_OnServerKickOut, (uint8_t clientType), (clientType))                                         \
  X(RoomLogic_OnSelfAudioBeSelected, (bool selected), (selected))                                          \
  X(RoomLogic_OnRoomEvent, (int eventId, int result, void* data), (eventId, result, data))                 \
  X(RoomLogic_OnRoomTypeChanged, (int oldType, int newType), (oldType, newType))                           \
  X(RoomLogic_OnRoomUserUpdate, (uint32_t allUsers, uint32_t accUsers, uint32_t proxyUsers),               \
    (allUsers, accUsers, proxyUsers))                                                                      \
  X(RoomLogic_OnAudioStreamsNumUpdate, (), ())                                                             \
  X(RoomLogic_OnIpRedirect, (nskyz::av::xp::strutf8 address, uint32_t value, uint32_t reserved),           \
    (address, value, reserved))                                                                            \
  X(RoomLogic_OnIpRedirectStatus, (int error, int status), (error, status))                                \
  X(RoomLogic_OnRoomSwitchStart, (), ())                                                                   \
  X(RoomLogic_OnRoomSwitchStatus, (int result, uint32_t roomId, int roomType), (result, roomId, roomType)) \
  X(RoomLogic_OnNeedSyncAudioBanRequest, (), ())                                                           \
  X(AudioLogic_OnUserSwitch,                                                                               \
    (std::vector<uint64_t> started, std::vector<uint64_t> stopped, std::vector<uint64_t> third,            \
     std::vector<uint64_t> fourth),                                                                        \
    (started, stopped, third, fourth))                                                                     \
  X(AudioLogic_OnDetectAudioDataIssue, (uint32_t kind), (kind))

namespace nskyz {
namespace av {
// Marks parameters an operation passes nowhere.
template <class... T>
inline void SinkArgsUnused(const T&...) {}
}  // namespace av
}  // namespace nskyz
#endif
