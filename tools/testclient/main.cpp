// kyz_testclient: one game host per process (the engine is process-wide), on the library's public
// interface, with its own virtual device. It enters the room through the loopback application and
// room servers (the relation id chooses the room and, with the service's one-transport rooms, the
// transport), then reads commands from standard input, one per line:
//   talk                 the microphone starts capturing the input WAV
//   mark                 a line with the frames the speaker has rendered so far
//   mute, unmute         audio sending off and on again
//   custom <text>        custom data sent with the next audio packets; custom-stop ends it
//   chorus-start <id>    invites the member to a chorus; chorus-stop ends it
//   chorus-accept <id>   accepts the member's invitation; chorus-leave leaves or declines
//   operate <type> <id|ALL> <0|1>   a room-manager request (0-8 as the room-manager objects'
//                        functions in order; 6 asks the microphone state)
//   blacklist-add <id>, blacklist-remove <id>   the member's audio is not played, then again
//   switch <relation>    moves to another room of the application server
//   exit                 leaves the room; the process ends once the room and the engine are gone
// Every host event is a JSON line on standard output: {"event": id, "data": its JSON} (or "text" for
// a text that is no JSON object), with "t_ms", the monotonic clock's milliseconds; so are
// "render_start" (the speaker's WAV begins), "talk_start" (both with "rendered", the speaker's frame
// count then, which maps the render WAV onto the clock), the start's calls, "audio_started" once the
// microphone and speaker are on after the enter, each command's result, "error" and "closed".
// A failed enter ends the process: its exit status is the enter's result when that fits (1-255),
// else 1 (the result itself is on event 1's line). Otherwise the status is 0 once the room is left.
// Threads: the main thread polls the context and runs the commands; a reader thread hands it the
// lines of standard input.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "test_client.h"

namespace {

const char kUsage[] =
    "usage: kyz_testclient --tiny ID --room RELATION --app-port PORT --ca FILE\n"
    "                      --in CAPTURE.wav --out RENDER.wav [--room-type 1|2|3 (default 2)]\n"
    "                      [--allow-remote 0|1]\n";

bool ParseArgs(int argc, char** argv, testclient::ClientOptions& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    char* end = nullptr;
    if (key == "--tiny") {
      o.tinyId = std::strtoull(value.c_str(), &end, 10);
      if (*end != '\0' || o.tinyId == 0) return false;
    } else if (key == "--app-port") {
      const unsigned long port = std::strtoul(value.c_str(), &end, 10);
      if (*end != '\0' || port == 0 || port > 65535) return false;
      o.appPort = static_cast<uint16_t>(port);
    } else if (key == "--room") {
      o.room = value;
    } else if (key == "--ca") {
      o.caFile = value;
    } else if (key == "--in") {
      o.inputWav = value;
    } else if (key == "--out") {
      o.outputWav = value;
    } else if (key == "--room-type") {
      if (value != "1" && value != "2" && value != "3") return false;
      o.roomType = static_cast<IZKW_ROOM_TYPE>(value[0] - '0');
    } else if (key == "--allow-remote") {
      if (value != "0" && value != "1") return false;
      o.allowRemote = value == "1";
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && o.tinyId != 0 && o.appPort != 0 && !o.room.empty() && !o.caFile.empty() &&
         !o.inputWav.empty();
}

// Lines of standard input, handed to the main thread.
class InputLines {
 public:
  InputLines()
      : m_thread([this] {
          std::string line;
          while (std::getline(std::cin, line)) Put(line);
          Put("exit");  // a closed input leaves the room as well
        }) {
    m_thread.detach();  // blocked in a read at exit; the process ends it
  }
  bool Take(std::string& line) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_lines.empty()) return false;
    line = m_lines.front();
    m_lines.pop_front();
    return true;
  }

 private:
  void Put(const std::string& line) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_lines.push_back(line);
  }
  std::mutex m_lock;  // guards m_lines
  std::deque<std::string> m_lines;
  std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
  testclient::ClientOptions options;
  if (!ParseArgs(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  testclient::TestClient client(options);
  if (!client.Start()) return 1;
  InputLines input;
  bool exitAsked = false;
  while (!client.Done()) {
    client.Poll();
    std::string line;
    while (input.Take(line)) {
      if (line == "exit") {
        if (exitAsked) continue;
        exitAsked = true;
      }
      client.Command(line);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const int failure = client.EnterFailure();
  if (failure == 0) return 0;
  std::fprintf(stderr, "kyz_testclient: the enter failed with %d\n", failure);
  return failure > 0 && failure < 256 ? failure : 1;
}
