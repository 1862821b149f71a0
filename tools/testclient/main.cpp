// kyz_testclient: one host of the room object per process (the engine is process-wide), with its own
// virtual device. It enters the room through the loopback application and room servers, then reads
// commands from standard input, one per line:
//   talk                 the microphone starts capturing the input WAV
//   mute, unmute         audio sending off and on again
//   custom <text>        custom data sent with the next audio packets; custom-stop ends it
//   exit                 leaves the room; the process ends once the room and the engine are gone
// Every delegate call and room event is a JSON line on standard output (with "t_ms", the monotonic
// clock's milliseconds); so are "render_start" (the speaker's WAV begins), "talk_start", each
// command's result, "error" and "closed".
// Threads: the main thread polls the main-thread queue and runs the commands; a reader thread hands
// it the lines of standard input.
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
    "usage: kyz_testclient --tiny ID --room RELATION --app-port PORT --ca FILE --transport tcp|udp\n"
    "                      --in CAPTURE.wav --out RENDER.wav\n";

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
    } else if (key == "--transport") {
      if (value != "tcp" && value != "udp") return false;
      o.tcp = value == "tcp";
    } else if (key == "--in") {
      o.inputWav = value;
    } else if (key == "--out") {
      o.outputWav = value;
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
  return 0;
}
