// dwk_room_sink_delegate.h: DWKRoomSinkDelegate<Host>, an IDWKRoomSink that hands every event to
// its host's method of the same name with the prefix "RoomLogic_" (OnStateChanged reaches
// RoomLogic_OnStateChanged). The room logic proxy gives one to each room logic it creates. It
// holds the host weakly: a room logic never keeps its proxy alive, and an event after the host has
// gone is dropped.
// Threads: events come on the room logic's threads and are passed on synchronously; the host is
// held by a strong reference for the call.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "roomlogic/base/i_dwk_room_sink.h"
#include "signalling/base/dwk_weak_host_link.h"

template <class Host>
class DWKRoomSinkDelegate : public IDWKRoomSink {
 public:
  explicit DWKRoomSinkDelegate(Host* host) : m_host(host) {}

#define KYZ_ROOM_SINK_FORWARD(Name, Params, Args)                           \
  void Name Params override {                                               \
    if (AVScopePtr<Host> host = m_host.Lock()) host->RoomLogic_##Name Args; \
  }
  KYZ_ROOM_SINK_FORWARD(OnStateChanged, (AVObject * s, EDWKROOM_STATE o, EDWKROOM_STATE n), (s, o, n))
  KYZ_ROOM_SINK_FORWARD(OnUserDelete, (AVObject * s, nskyz::av::bi_array* u), (s, u))
  KYZ_ROOM_SINK_FORWARD(OnUserInfoUpdate, (AVObject * s, nskyz::av::bi_array* u), (s, u))
  KYZ_ROOM_SINK_FORWARD(OnUserJoin, (AVObject * s, nskyz::av::bi_array* u), (s, u))
  KYZ_ROOM_SINK_FORWARD(OnUserPosChanged, (AVObject * s, nskyz::av::bi_array* u), (s, u))
  KYZ_ROOM_SINK_FORWARD(OnChangeAbilityOption, (AVObject * s, tagDWKAbilityOption* o), (s, o))
  KYZ_ROOM_SINK_FORWARD(OnHelloBegin, (AVObject * s, tagHelloSend* h), (s, h))
  KYZ_ROOM_SINK_FORWARD(OnHelloEnd, (AVObject * s, uint32_t rtt, uint32_t loss), (s, rtt, loss))
  KYZ_ROOM_SINK_FORWARD(OnRecvQosPush,
                        (AVObject * s, tagAudioControl* a, tagVideoControl* v, tagNetControl* n),
                        (s, a, v, n))
  KYZ_ROOM_SINK_FORWARD(OnUserNetStateNotify, (AVObject * s, nskyz::av::bi_array* u), (s, u))
  KYZ_ROOM_SINK_FORWARD(OnSelfAudioBeSelected, (AVObject * s, uint8_t selected), (s, selected))
  KYZ_ROOM_SINK_FORWARD(OnRecvOtherScPush, (AVObject * s, tagScPushPacketRecv* p), (s, p))
  KYZ_ROOM_SINK_FORWARD(OnRecvStream, (AVObject * s, tagStreamPacket* p, int* delay), (s, p, delay))
  KYZ_ROOM_SINK_FORWARD(OnServerRefused, (AVObject * s, uint16_t cmd, EDWKCSRET_CODE code), (s, cmd, code))
  KYZ_ROOM_SINK_FORWARD(OnConnectBreakup, (AVObject * s), (s))
  KYZ_ROOM_SINK_FORWARD(OnConnectResume, (AVObject * s), (s))
  KYZ_ROOM_SINK_FORWARD(OnServerKickOut, (AVObject * s, uint8_t type), (s, type))
  KYZ_ROOM_SINK_FORWARD(OnRecvIpRedirectScPush,
                        (AVObject * s, const nskyz::av::xp::strutf8& address, uint32_t value,
                         uint32_t reserved),
                        (s, address, value, reserved))
  KYZ_ROOM_SINK_FORWARD(OnIpRedirectStatus, (int error, int status), (error, status))
  KYZ_ROOM_SINK_FORWARD(OnRoomSwitchStart, (), ())
  KYZ_ROOM_SINK_FORWARD(OnRoomSwitchStatus, (int result, uint32_t roomId, int roomType),
                        (result, roomId, roomType))
  KYZ_ROOM_SINK_FORWARD(OnNeedSyncAudioBanRequest, (), ())
  KYZ_ROOM_SINK_FORWARD(OnRoomEvent, (AVObject * s, int id, int result, void* data), (s, id, result, data))
  KYZ_ROOM_SINK_FORWARD(OnRoomTypeChanged, (AVObject * s, int o, int n), (s, o, n))
  KYZ_ROOM_SINK_FORWARD(OnRoomUserUpdate, (AVObject * s, uint32_t all, uint32_t acc, uint32_t proxy),
                        (s, all, acc, proxy))
  KYZ_ROOM_SINK_FORWARD(OnAudioStreamsNumUpdate, (AVObject * s), (s))
  KYZ_ROOM_SINK_FORWARD(OnUinPositionChanged, (uint64_t id, float dx, float dy, float dz), (id, dx, dy, dz))
  KYZ_ROOM_SINK_FORWARD(OnSelfPositionChanged,
                        (const float p[3], const float f[3], const float r[3], const float u[3],
                         uint32_t range),
                        (p, f, r, u, range))
#undef KYZ_ROOM_SINK_FORWARD

 protected:
  ~DWKRoomSinkDelegate() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};
