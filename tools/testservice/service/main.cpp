// The loopback test service as a process: the HTTPS application server answers every enter with the
// room server's TCP and UDP addresses and a room key; the room server keeps the member lists, relays
// media between a room's members, answers heartbeats and sends each member the quality push (reliable
// UDP on for members on UDP). It prints one JSON line with its ports and the certificate authority's
// root file, then serves until its standard input closes or reads "quit".
// Threads: the main thread waits on standard input; each server runs its own thread.
#include <cstdio>
#include <iostream>
#include <string>

#include <json/json.h>

#include "tools/testservice/app/app_server.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_members.h"
#include "tools/testservice/room/room_quality_push.h"
#include "tools/testservice/room/room_server.h"

namespace {

using nskyz::testservice::RoomServer;

constexpr uint32_t kRoomType = 1;
constexpr const char* kRoomKey = "loopback-room-key";

nskyz::testservice::RoomServerEntry Entry(uint16_t port, bool tcp) {
  nskyz::testservice::RoomServerEntry entry;
  entry.port = port;
  entry.flags = tcp ? 0x01 : 0x00;
  return entry;
}

}  // namespace

int main() {
  RoomServer room;
  nskyz::testservice::RoomMembers members{room};
  room.SetDefaultScript(RoomServer::AnswerGeneric());
  members.Install(nskyz::testservice::MinimalEnterAnswer());
  nskyz::testservice::ServeRoomMedia(room, kRoomType);
  room.SetScript(nskyz::testservice::kRoomHelloSubCmd,
                 nskyz::testservice::PushQualityOnFirstHello(nskyz::testservice::AnswerHello(kRoomType), true));
  if (!room.Start()) {
    std::fprintf(stderr, "kyz_testservice: the room server did not start\n");
    return 1;
  }
  nskyz::testservice::AppServer app;
  nskyz::testservice::EnterAnswer answer;
  answer.roomKey = kRoomKey;
  answer.servers = {Entry(room.TcpPort(), true), Entry(room.UdpPort(), false)};
  app.SetEnterAnswer(answer);
  if (!app.Start()) {
    std::fprintf(stderr, "kyz_testservice: the application server did not start\n");
    room.Stop();
    return 1;
  }
  Json::Value ready(Json::objectValue);
  ready["app_port"] = app.Port(0);
  ready["room_tcp_port"] = room.TcpPort();
  ready["room_udp_port"] = room.UdpPort();
  ready["ca_file"] = app.RootFile();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << Json::writeString(writer, ready) << std::endl;

  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  app.Stop();
  room.Stop();
  return 0;
}
