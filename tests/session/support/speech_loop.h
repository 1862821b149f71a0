// speech_loop.h: what the session's end-to-end tests share to send speech round a room and compare
// what was played with it: the spoken input (2 s of silence for the engine's start, then 5 s of
// espeak-ng speech), mono WAV files written and read back, and a member's echo that sends every
// audio packet it hears back into the room from a thread of its own (as its engine's send thread
// would), header and body as they came.
// Threads: Take is called on the room's network task, the rest on the test's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "roomlogic/proxy/dwk_room_logic_proxy.h"
#include "signalling/framing/stream_packet.h"

namespace kyz_test {

std::vector<int16_t> LoopSpeech(int rate);
bool WriteMonoWav(const std::string& path, const std::vector<int16_t>& mono, int rate);
// The first channel of a WAV file; empty when it cannot be read.
std::vector<int16_t> ReadFirstChannel(const std::string& path);

class RoomEcho {
 public:
  // Keeps an audio packet (media header type 1) for the thread.
  void Take(tagStreamPacket* packet);
  void Start(CDWKRoomLogicProxy* proxy);
  // Joins the thread; packets still kept are dropped.
  void Stop();
  int Returned() const { return m_nReturned.load(); }

 private:
  void Run();

  std::mutex m_oLock;  // guards the queue and the stop flag
  std::condition_variable m_oCv;
  std::deque<std::vector<uint8_t>> m_qPackets;
  bool m_bStop = false;
  std::thread m_oThread;
  AVScopePtr<CDWKRoomLogicProxy> m_pProxy;  // set before the thread starts, cleared after it ended
  std::atomic<int> m_nReturned{0};
};

}  // namespace kyz_test
