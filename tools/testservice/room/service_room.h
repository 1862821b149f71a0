// service_room.h: one room of the loopback service as the service process and the demo run it: a
// room server with the member list, the media and peer-data relay, the heartbeat answers with the
// quality push (reliable UDP on for members on UDP), and the server audio routes.
// Threads: construct, start and destroy on one thread; the server runs its own.
#pragma once

#include <cstdint>

#include "tools/testservice/room/room_audio_routes.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_server.h"

namespace nskyz {
namespace testservice {

struct ServiceRoom {
  // roomType goes into the enter answers, hellos and media the server sends.
  explicit ServiceRoom(uint32_t roomId, uint32_t roomType = 1);
  // The server's thread ends before the scripts' state goes.
  ~ServiceRoom() { server.Stop(); }
  ServiceRoom(const ServiceRoom&) = delete;
  ServiceRoom& operator=(const ServiceRoom&) = delete;
  RoomServer server;
  RoomMembers members{server};
  RoomAudioRoutes routes{server};
};

}  // namespace testservice
}  // namespace nskyz
