// room_move_adapters.h: the receivers the room object hands the application-server logic for the
// command 0x01 series of a redirect and of a room switch: each holds the room object weakly and
// passes the outcome to the room object's handler pair.
// Threads: called on the host's main thread; the host is held by a strong reference for the call.
#pragma once

#include <string>

#include "room/app/enter_room_callback.h"
#include "signalling/base/dwk_weak_host_link.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

template <class Host, void (Host::*Success)(int, tag_bi_buf*, RoomServerInfo*, unsigned int),
          void (Host::*Error)(int, const std::string&)>
class CRoomMoveCallback : public EnterRoomCallback {
 public:
  explicit CRoomMoveCallback(Host* host) : m_host(host) {}
  void OnSuccess(int result, tag_bi_buf* roomKey, RoomServerInfo* servers, unsigned int count) override {
    if (AVScopePtr<Host> host = m_host.Lock()) (host.get()->*Success)(result, roomKey, servers, count);
  }
  void OnError(int code, const std::string& errorInfo) override {
    if (AVScopePtr<Host> host = m_host.Lock()) (host.get()->*Error)(code, errorInfo);
  }

 protected:
  ~CRoomMoveCallback() override = default;

 private:
  CDWKWeakHostLink<Host> m_host;
};

// The servers and key of a redirect to the current room.
template <class Host>
using CRedirectRoomCallback =
    CRoomMoveCallback<Host, &Host::RedirectRoom_OnSuccess, &Host::RedirectRoom_OnError>;
// The servers and key of the room being switched to.
template <class Host>
using CSwitchRoomRedirectCallback =
    CRoomMoveCallback<Host, &Host::SwitchRoomRedirect_OnSuccess, &Host::SwitchRoomRedirect_OnError>;

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
