// test_client.h: TestClient, one game host in a process of its own. It drives the library through
// the public interface only (include/kyz): the context from IZKWContextGetInstanceInner, started with
// the tiny id as its open id, enters the room through the loopback application and room servers and
// hands out the room, room-manager and audio objects the commands use. The process's machine stands
// in for what a host's machine gives it: the trusted root of the service's HTTPS certificates, the
// default region's host, and the virtual audio device (its speaker rendering into a WAV file); once
// the room is gone and the context stopped, the tool waits for the engine's task before it closes the
// speaker's file. Every host event is written as a JSON line (json_out.h).
// Threads: the main thread (the process's first) runs Start, Poll and the commands; the events come
// on it, inside Poll or inside the call that caused them.
#pragma once

#include <cstdint>
#include <string>

#include "kyz/izkw_context.h"

namespace testclient {

struct ClientOptions {
  uint64_t tinyId = 0;
  std::string room;       // the relation id asked of the application server
  uint16_t appPort = 0;   // the loopback application server on 127.0.0.1
  std::string caFile;     // its certificate authority's root (PEM)
  std::string inputWav;   // captured by the microphone on "talk"
  std::string outputWav;  // what the speaker renders, from the start
  // The loopback service's rooms are of type 2; a type 1 enter fails there.
  IZKW_ROOM_TYPE roomType = IZKW_ROOM_TYPE_STANDARD;
  bool allowRemote = false;  // other members' room-operator requests act on this host's audio
};

class TestClient : public IZKWDelegate {
 public:
  explicit TestClient(ClientOptions options);
  ~TestClient() override;
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // Points the library at the service, starts the context and asks to enter; false (with an
  // "error" line) when that was refused. The enter's outcome comes as event 1.
  bool Start();
  // One command line; false for an unknown or malformed command (an "error" line says why).
  bool Command(const std::string& line);
  // True once the room is gone (left, lost or never entered) and the library stopped.
  bool Done() const { return m_done; }
  // The result of a failed enter (event 1), or 0.
  int EnterFailure() const { return m_enterFailure; }
  // The context's poll, then what its events asked for.
  void Poll();

  // ---- IZKWDelegate ----
  void DeliverEvent(int eventId, const char* json) override;

 private:
  bool PointAtService();
  void StartAudio();
  void Talk();
  int Operate(int type, const char* receiver, bool value);
  void Shutdown();
  uint32_t Speaker() const;
  // Frames the speaker has rendered since the device was made.
  uint64_t Rendered() const;

  ClientOptions m_options;
  IZKWContext* m_context = nullptr;
  bool m_entered = false;   // event 1 with result 0 came; the audio starts after the poll
  bool m_roomGone = false;  // event 2 or 3 came, or event 1 failed; the library stops after the poll
  int m_enterFailure = 0;
  bool m_done = false;
};

}  // namespace testclient
