// The loopback test service as a process: the HTTPS application server answers every enter with the
// first room server's TCP and UDP addresses and a room key, and the relation id "switch-room" with
// the second's (for switches). Each room server keeps its member list, relays media and peer data
// between a room's members, accepts server audio routes and applies them to the relay, answers
// heartbeats and sends each member the quality push (reliable UDP on for members on UDP). The
// service prints one JSON line with its ports and the certificate authority's root file, then
// serves until its standard input closes or reads "quit".
// Threads: the main thread waits on standard input; each server runs its own thread.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <json/json.h>

#include "tools/testservice/app/app_server.h"
#include "tools/testservice/room/service_room.h"

namespace {

// The relation id of the second room, for switches; every other relation id is the first room.
constexpr const char* kSecondRelationId = "switch-room";
constexpr const char* kRoomKey = "loopback-room-key";
constexpr uint32_t kFirstRoomId = 1001;
constexpr uint32_t kSecondRoomId = 1002;

}  // namespace

int main() {
  nskyz::testservice::ServiceRoom first(kFirstRoomId);
  nskyz::testservice::ServiceRoom second(kSecondRoomId);
  if (!first.server.Start() || !second.server.Start()) {
    std::fprintf(stderr, "kyz_testservice: the room servers did not start\n");
    return 1;
  }
  nskyz::testservice::AppServer app;
  nskyz::testservice::EnterAnswer answer;
  answer.roomKey = kRoomKey;
  answer.servers = nskyz::testservice::LoopbackRoomEntries(first.server.TcpPort(), first.server.UdpPort());
  app.SetEnterAnswer(answer);
  nskyz::testservice::AppRoom switched;
  switched.roomKey = kRoomKey;
  switched.servers = nskyz::testservice::LoopbackRoomEntries(second.server.TcpPort(), second.server.UdpPort());
  app.SetRoom(kSecondRelationId, switched);
  if (!app.Start()) {
    std::fprintf(stderr, "kyz_testservice: the application server did not start\n");
    return 1;
  }
  Json::Value ready(Json::objectValue);
  ready["app_port"] = app.Port(0);
  ready["room_tcp_port"] = first.server.TcpPort();
  ready["room_udp_port"] = first.server.UdpPort();
  ready["switch_relation"] = kSecondRelationId;
  ready["ca_file"] = app.RootFile();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << Json::writeString(writer, ready) << std::endl;

  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  app.Stop();
  return 0;
}
