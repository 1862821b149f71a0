// dwk_room_callbacks.h: CDWKRoomRequestCallback<Host> and CDWKRoomQuitCallback<Host>, the enter
// and quit completions the room logic proxy hands its room logics. Each passes itself along, so the
// host tells its several callbacks apart by identity; each holds the host weakly and drops a
// completion once the host has gone.
// Threads: completions come on the host's main thread (the room logic carries them there); the
// host is held by a strong reference for the call.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/base/dwk_weak_host_link.h"
#include "signalling/roomstate/i_dwk_room_quit_callback.h"
#include "signalling/roomstate/i_dwk_room_request_callback.h"

template <class Host>
class CDWKRoomRequestCallback : public IDWKRoomRequestCallback {
 public:
  explicit CDWKRoomRequestCallback(Host* host) : m_host(host) {}

  void OnCallback(IDWKRoomRequestCallback*, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                  uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) override {
    if (AVScopePtr<Host> host = m_host.Lock())
      host->RoomRequest_OnCallback(this, result, reply, roomId, newRoom, exSdkRoomId, roomType);
  }

 protected:
  ~CDWKRoomRequestCallback() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

template <class Host>
class CDWKRoomQuitCallback : public IDWKRoomQuitCallback {
 public:
  explicit CDWKRoomQuitCallback(Host* host) : m_host(host) {}

  void OnCallback(IDWKRoomQuitCallback*, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) override {
    if (AVScopePtr<Host> host = m_host.Lock()) host->RoomQuit_OnCallback(this, result, reply);
  }

 protected:
  ~CDWKRoomQuitCallback() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};
