// enter_room_callback_adapter.h: the context's receivers of outside requests: the application-server
// enter command (CEnterRoomCallback), the room logic's team-id change (AVContextChangeTeamID) and the
// voice-age detector (AVAgeDectionDelegate). Each forwards to the host method of its row while the
// host lives.
// Threads: called on the producers' threads; the host methods move to the main thread themselves.
#pragma once

#include <cstdint>
#include <string>

#include "age/av_audio_age_detected.h"
#include "context/av_context_adapter.h"
#include "room/app/enter_room_callback.h"
#include "signalling/commands/cs0x387_0x388.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

template <class Host>
class CEnterRoomCallback : public EnterRoomCallback, public AVContextAdapterBase<Host> {
 public:
  CEnterRoomCallback() = default;

  void OnSuccess(int result, tag_bi_buf* roomKey, RoomServerInfo* servers, unsigned int count) override {
    this->Forward([&](Host* host) { host->EnterRoom_OnSuccess(result, roomKey, servers, count); });
  }
  void OnError(int code, const std::string& message) override {
    this->Forward([&](Host* host) { host->EnterRoom_OnError(code, message); });
  }

 protected:
  ~CEnterRoomCallback() override = default;
};

}  // namespace app
}  // namespace multi

template <class Host>
class AVContextChangeTeamID : public IDWKChangeTeamIDCallBack, public AVContextAdapterBase<Host> {
 public:
  AVContextChangeTeamID() = default;

  void OnCallback(EDWKCALLBACK_RESULT result, int32_t code, const std::string& message,
                  int64_t value) override {
    this->Forward([&](Host* host) { host->AVContextChangeTeamID_OnCallback(result, code, message, value); });
  }

 protected:
  ~AVContextChangeTeamID() override = default;
};

template <class Host>
class AVAgeDectionDelegate : public IAVAgeDectionDelegate, public AVContextAdapterBase<Host> {
 public:
  AVAgeDectionDelegate() = default;

  void OnUserAgeDectionDelegate(int result, int age) override {
    this->Forward([&](Host* host) { host->AVAgeDectionDelegate_OnCallback(result, age); });
  }

 protected:
  ~AVAgeDectionDelegate() override = default;
};

}  // namespace av
}  // namespace nskyz
