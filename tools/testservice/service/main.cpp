// The loopback test service as a process: the HTTPS application server serves the role document,
// holds the configuration-extension request unanswered, and answers every enter with the first room
// server's TCP and UDP addresses and a room key, the relation ids "tcp-room" and "udp-room" with only
// its TCP or only its UDP address (a host's transport is the caller's choice), and the relation id
// "switch-room" with the second's (for switches). Each room server keeps its member list, relays
// media and peer data between a room's members, accepts server audio routes and applies them to the
// relay, answers heartbeats and sends each member the quality push (reliable UDP on for members on
// UDP). The voice-message service answers on the application server's port, its speech commands
// included, and the streamed posts of recognition while recording. Two WebSocket peers recognise
// what the library streams: recognition while a voice message records, and real-time recognition of
// the room's microphone. The service writes the host settings that lead a host in another process
// to these roads to a file (the development variable KYZ_DEV_SETTINGS_FILE names it to the
// library) and prints one JSON line with its ports, relation ids, room type, the voice host, the
// certificate authority's root file and that settings file, then serves until its standard input
// closes or reads "quit".
// Threads: the main thread waits on standard input; each server runs its own thread.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <json/json.h>

#include "tools/testservice/app/app_server.h"
#include "tools/testservice/app/tarn_service.h"
#include "tools/testservice/room/service_room.h"
#include "tools/testservice/voice/speech/speech_commands.h"
#include "tools/testservice/voice/stream/stream_peer.h"
#include "tools/testservice/voice/stream/stream_post_service.h"
#include "tools/testservice/voice/stream/stream_recognition.h"
#include "tools/testservice/voice/voice_service.h"

namespace {

// The rooms' type, told to the hosts in the enter answers and hellos: 2 ("standard"), a type whose
// hosts may send custom data.
constexpr uint32_t kRoomType = 2;
constexpr uint32_t kFirstRoomId = 1001;
constexpr uint32_t kSecondRoomId = 1002;
// The relation id of the second room, for switches; every other relation id is the first room.
constexpr const char* kSecondRelationId = "switch-room";
// A role of the role document the hosts download at their start, on the default document's Opus
// profile of rooms of type 1.
std::string Role(const char* name, int type, bool isDefault) {
  return std::string("{\"role\": \"") + name + "\", \"type\": " + std::to_string(type) +
         ", \"is_default\": " + (isDefault ? "1" : "0") +
         R"(, "audio": {"aec": 1, "agc": 1, "ans": 1, "anti_dropout": 1, "au_scheme": 8, "channel": 1,
         "codec_prof": 4129, "frame": 40, "kbps": 18, "max_antishake_max": 1000, "max_antishake_min": 400,
         "min_antishake": 200, "sample_rate": 16000, "silence_detect": 1},
         "net": {"rc_anti_dropout": 0, "rc_init_delay": 0, "rc_max_delay": 0}})";
}

// The rooms of type 2 speak that profile as well (their roles 2 and 3): this build carries no AAC
// plug-in, which the default document's roles of those rooms need.
std::string RoleDocument() {
  return R"({"data": {"biz_id": 1, "anycastIP": "127.0.0.1", "im_switch": "1", "flags": "0x0", "scheme": 3,
         "sequence": 1, "conf": [)" +
         Role("esports", 1, true) + ", " + Role("Werewolf", 2, false) + ", " + Role("Rhost", 3, false) +
         "]}}";
}

// The configuration extension a host asks for beside the role document: held unanswered, so a host's
// start completes with the role document's download, before its first enter.
constexpr const char* kExtensionService = "VideoCCSvc.opensdkhttp_emp";
// Relation ids of the first room whose answers name one transport only.
constexpr const char* kTcpRelationId = "tcp-room";
constexpr const char* kUdpRelationId = "udp-room";
constexpr const char* kRoomKey = "loopback-room-key";

nskyz::testservice::RoomServerEntry Entry(uint16_t port, bool tcp) {
  nskyz::testservice::RoomServerEntry entry;
  entry.port = port;
  entry.flags = tcp ? 0x01 : 0x00;
  return entry;
}

// The settings that make the default deployment this service: its application and voice hosts, the
// real-time recogniser's host and port, and the voice messages' stream port. A host that sets
// "127.0.0.1:<app port>" as both its hosts stays in that deployment.
bool WriteHostSettings(const std::string& path, uint16_t appPort, uint16_t asrPort, uint16_t streamPort) {
  std::ofstream out(path);
  const std::string app = "127.0.0.1:" + std::to_string(appPort);
  out << "# Host settings of the loopback service; KYZ_DEV_SETTINGS_FILE names this file to a host.\n"
      << "Host.Default.App=" << app << "\n"
      << "Host.Default.Voice=" << app << "\n"
      << "Host.Default.Asr=127.0.0.1\n"
      << "Asr.Port.DefaultRegion=" << asrPort << "\n"
      << "PttStream.Port=" << streamPort << "\n";
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main() {
  nskyz::testservice::ServiceRoom first(kFirstRoomId, kRoomType);
  nskyz::testservice::ServiceRoom second(kSecondRoomId, kRoomType);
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
  switched.servers =
      nskyz::testservice::LoopbackRoomEntries(second.server.TcpPort(), second.server.UdpPort());
  app.SetRoom(kSecondRelationId, switched);
  for (const bool tcp : {true, false}) {
    nskyz::testservice::AppRoom one;
    one.roomKey = kRoomKey;
    one.servers = {Entry(tcp ? first.server.TcpPort() : first.server.UdpPort(), tcp)};
    app.SetRoom(tcp ? kTcpRelationId : kUdpRelationId, one);
  }
  nskyz::testservice::ServeTarn(app, 200, RoleDocument());
  app.SetServiceSilent(kExtensionService);
  // The voice-message commands and the object storage, on the application server's port.
  nskyz::testservice::VoiceService voice(&app);
  // Speech-to-text recognised for real, translation (no word table: texts come back as sent) and
  // text-to-speech with festival.
  nskyz::testservice::SpeechCommands speech(voice);
  // Recognition while recording, on its HTTP road (the streamed posts).
  nskyz::testservice::StreamPostService posts(app);
  if (!app.Start()) {
    std::fprintf(stderr, "kyz_testservice: the application server did not start\n");
    return 1;
  }
  // Recognition while recording on its WebSocket road, and real-time recognition of the room.
  nskyz::testservice::StreamRecognition streamed(
      nskyz::testservice::StreamRecognition::Road::kVoiceMessageStream);
  nskyz::testservice::StreamPeer streamPeer;
  streamPeer.SetHook(streamed.Hook());
  nskyz::testservice::StreamRecognition realTime(nskyz::testservice::StreamRecognition::Road::kRoomChannel);
  nskyz::testservice::StreamPeer asrPeer;
  asrPeer.SetGreeting({{2, "{\"code\":0}"}});
  asrPeer.SetHook(realTime.Hook());
  if (!streamPeer.Start() || !asrPeer.Start()) {
    std::fprintf(stderr, "kyz_testservice: the recognition peers did not start\n");
    return 1;
  }
  char dir[] = "/tmp/kyz-testservice.XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::fprintf(stderr, "kyz_testservice: no directory for the host settings\n");
    return 1;
  }
  const std::string settingsFile = std::string(dir) + "/host-settings.txt";
  if (!WriteHostSettings(settingsFile, app.Port(0), asrPeer.port(), streamPeer.port())) {
    std::fprintf(stderr, "kyz_testservice: cannot write %s\n", settingsFile.c_str());
    rmdir(dir);
    return 1;
  }
  Json::Value ready(Json::objectValue);
  ready["app_port"] = app.Port(0);
  ready["room_tcp_port"] = first.server.TcpPort();
  ready["room_udp_port"] = first.server.UdpPort();
  ready["switch_relation"] = kSecondRelationId;
  ready["room_type"] = kRoomType;
  ready["tcp_relation"] = kTcpRelationId;
  ready["udp_relation"] = kUdpRelationId;
  ready["ca_file"] = app.RootFile();
  ready["voice_host"] = voice.HostPort();
  ready["settings_file"] = settingsFile;
  ready["asr_port"] = asrPeer.port();
  ready["stream_port"] = streamPeer.port();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << Json::writeString(writer, ready) << std::endl;

  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  asrPeer.Stop();
  streamPeer.Stop();
  app.Stop();
  unlink(settingsFile.c_str());
  rmdir(dir);
  return 0;
}
