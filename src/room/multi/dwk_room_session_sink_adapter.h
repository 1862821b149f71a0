// dwk_room_session_sink_adapter.h: CDWKSessionSinkAdapter<Host>, the session sink the room object
// registers with the core context. It holds the room object weakly and hands each notification to
// the room object's handler of the same name, on the calling thread; notifications the room object
// does not handle are dropped here.
// Threads: any; the host is held by a strong reference for the call.
#pragma once

#include <utility>

#include "roomlogic/sdk/i_dwk_session_sink.h"
#include "signalling/base/dwk_weak_host_link.h"

template <class Host>
class CDWKSessionSinkAdapter : public IDWKSessionSink {
 public:
  void SetAdapterHost(Host* host) { m_host = CDWKWeakHostLink<Host>(host); }

#define KYZ_SINK_FORWARD(Slot, Params, Args)                    \
  void Slot Params override {                                   \
    if (AVScopePtr<Host> host = m_host.Lock()) host->Slot Args; \
  }
  KYZ_SINK_FORWARD(RoomLogic_OnStateChanged, (EDWKROOM_STATE o, EDWKROOM_STATE n), (o, n))
  KYZ_SINK_FORWARD(RoomLogic_OnUserDelete, (nskyz::av::bi_array * u), (u))
  KYZ_SINK_FORWARD(RoomLogic_OnUserInfoUpdate, (nskyz::av::bi_array * u), (u))
  KYZ_SINK_FORWARD(RoomLogic_OnUserJoin, (nskyz::av::bi_array * u), (u))
  KYZ_SINK_FORWARD(RoomLogic_OnHelloBegin, (uint32_t * t, uint16_t* a, uint16_t* s), (t, a, s))
  KYZ_SINK_FORWARD(RoomLogic_OnServerRefused, (uint16_t cmd, EDWKCSRET_CODE code), (cmd, code))
  KYZ_SINK_FORWARD(RoomLogic_OnConnectBreakup, (), ())
  KYZ_SINK_FORWARD(RoomLogic_OnConnectResume, (), ())
  KYZ_SINK_FORWARD(RoomLogic_OnServerKickOut, (uint8_t type), (type))
  KYZ_SINK_FORWARD(RoomLogic_OnSelfAudioBeSelected, (bool selected), (selected))
  KYZ_SINK_FORWARD(RoomLogic_OnRoomEvent, (int id, int result, void* data), (id, result, data))
  KYZ_SINK_FORWARD(RoomLogic_OnRoomTypeChanged, (int o, int n), (o, n))
  KYZ_SINK_FORWARD(RoomLogic_OnRoomUserUpdate, (uint32_t all, uint32_t acc, uint32_t proxy),
                   (all, acc, proxy))
  KYZ_SINK_FORWARD(RoomLogic_OnAudioStreamsNumUpdate, (), ())
  KYZ_SINK_FORWARD(AudioLogic_OnUserSwitch,
                   (std::vector<uint64_t> a, std::vector<uint64_t> b, std::vector<uint64_t> c,
                    std::vector<uint64_t> d),
                   (std::move(a), std::move(b), std::move(c), std::move(d)))
  KYZ_SINK_FORWARD(AudioLogic_OnDetectAudioDataIssue, (uint32_t kind), (kind))
  KYZ_SINK_FORWARD(RoomLogic_OnNeedSyncAudioBanRequest, (), ())
  KYZ_SINK_FORWARD(RoomLogic_OnIpRedirect, (nskyz::av::xp::strutf8 s, uint32_t type, uint32_t reserved),
                   (std::move(s), type, reserved))
  KYZ_SINK_FORWARD(RoomLogic_OnIpRedirectStatus, (int error, int status), (error, status))
  KYZ_SINK_FORWARD(RoomLogic_OnRoomSwitchStart, (), ())
  KYZ_SINK_FORWARD(RoomLogic_OnRoomSwitchStatus, (int result, uint32_t roomId, int roomType),
                   (result, roomId, roomType))
#undef KYZ_SINK_FORWARD

  // Dropped: the room object has no handler for these.
  void RoomLogic_OnUserPosChanged(nskyz::av::bi_array*) override {}
  void AudioLogic_OnDeviceStart(std::string, int) override {}
  void AudioLogic_OnDeviceStop(std::string, int) override {}

 protected:
  ~CDWKSessionSinkAdapter() override = default;

 private:
  CDWKWeakHostLink<Host> m_host{nullptr};
};
