// demo_service.h: the loopback service the demo runs in its own process: the HTTPS application
// server with its test authority (the room enter, the role configuration, the client
// configuration, the open-id look-up, the voice messages with their storage and speech services) and
// one room server, all on 127.0.0.1 with ephemeral ports.
// The service side makes each member's ticket with the app's key and checks it at the enter: the
// key never leaves this process.
// Threads: construct, start, ask and destroy on one thread; the servers run their own.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testservice/app/app_server.h"
#include "tools/testservice/room/service_room.h"
#include "tools/testservice/voice/speech/speech_commands.h"
#include "tools/testservice/voice/voice_service.h"

namespace kyzdemo {

constexpr uint32_t kDemoAppId = 1400;

class DemoService {
 public:
  DemoService();
  ~DemoService();
  bool Start();
  // "127.0.0.1:port" of the application server, and the file of its root certificate.
  std::string AppHost() const;
  std::string RootFile();
  // A ticket for the member to enter the room; empty when none could be made.
  std::string MakeTicket(const std::string& roomId, const std::string& openId);
  // Tickets the application server accepted and refused so far.
  int Accepted();
  int Refused();

 private:
  bool Check(const std::string& ticket, const std::string& relationId, const std::string& openId,
             std::string* why);

  std::string m_key;  // the app's 16-byte key
  nskyz::testservice::ServiceRoom m_room;
  nskyz::testservice::AppServer m_app;
  // The voice messages' commands, storage and speech services, on the application server's port.
  nskyz::testservice::VoiceService m_voice{&m_app};
  nskyz::testservice::SpeechCommands m_speech{m_voice};
  std::mutex m_mu;  // guards the counts
  int m_accepted = 0;
  int m_refused = 0;
};

}  // namespace kyzdemo
