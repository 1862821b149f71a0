/*
 * Registers the scripts that make a room server act as one room; the server is not started here,
 * so its owner calls Start afterwards.
 */
#include "tools/testservice/room/service_room.h"

#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_peer_relay.h"
#include "tools/testservice/room/room_quality_push.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr uint32_t kPeerDataSubCmd = 0x199;

}  // namespace

ServiceRoom::ServiceRoom(uint32_t roomId, uint32_t roomType) {
  RoomEnterAnswer enter = MinimalEnterAnswer();
  enter.roomId = roomId;
  enter.roomType = roomType;
  // Requests whose sub-command has no script of its own get result 0 and an empty body.
  server.SetDefaultScript(RoomServer::AnswerGeneric());
  members.Install(enter);
  ServeRoomMedia(server, roomType);
  server.SetScript(kRoomHelloSubCmd, PushQualityOnFirstHello(AnswerHello(roomType), true));
  server.SetScript(kPeerDataSubCmd, RelayPeerData());
}

}  // namespace testservice
}  // namespace nskyz
