// loop_sink.h: the network loop of the engine tests and the demo. As the engine's network sink it
// keeps the last 2 s of sent packets and hands each back to the engine (ReceiveNetPacket) as a
// packet of one remote user, after a delay drawn from a seeded table: lost packets never come, and
// a delay of base +- jitter reorders them. As the engine's retransmission request function it
// answers each requested number still kept with a type-14 packet (the 36-byte block, then the
// packet), delivered after the base delay, as the sending member's side would.
// Threads: SendNetPacket runs on the engine's send thread, the request function on the receive
// side's threads; a delivery thread of its own hands packets to the engine when they are due. One
// lock guards the kept packets, the schedule and the random table; Stop joins the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

#include "engine/parser/network_sink.h"
#include "enginegraph/speech_engine.h"

namespace kyz_loop {

struct Impairment {
  double lossRate = 0;  // share of packets lost, 0 to 1
  int delayMs = 0;      // base one-way delay
  int jitterMs = 0;     // uniform spread around the base
  uint32_t seed = 1;
};

struct LoopCounts {
  int sent = 0;
  int lost = 0;
  int delivered = 0;
  int requested = 0;  // numbers asked for
  int retransmitted = 0;
};

class CLoopSink : public PX::CNetworkSink {
 public:
  static constexpr int kKeptPackets = 100;  // 2 s of 20 ms packets

  CLoopSink(PX::CSpeechEngine* engine, unsigned uidLow, unsigned uidHigh, const Impairment& impairment);
  ~CLoopSink() override;
  CLoopSink(const CLoopSink&) = delete;
  CLoopSink& operator=(const CLoopSink&) = delete;

  void Start();
  // Stops the delivery thread; what was still scheduled is dropped.
  void Stop();
  // Packets are looped only while armed (the first packets of a run may go before the engine is
  // ready to receive).
  void Arm(bool on) { m_bArmed.store(on); }

  int SendNetPacket(const unsigned char* data, int length, int sequence, unsigned timeMs) override;
  // The engine's retransmission request function; context is the loop sink.
  static int OnArqRequest(unsigned* uidLow, unsigned* uidHigh, unsigned* count, unsigned* seqs,
                          void* reserved, void* context);
  LoopCounts Counts();

 private:
  struct Kept {
    int sequence = -1;
    unsigned timeMs = 0;
    unsigned requests = 0;
    std::vector<unsigned char> bytes;
  };
  struct Due {
    std::chrono::steady_clock::time_point at;
    uint64_t order;
    std::vector<unsigned char> bytes;
    unsigned timeMs;
    unsigned sequence;
    bool operator>(const Due& o) const { return at != o.at ? at > o.at : order > o.order; }
  };

  void Schedule(std::vector<unsigned char> bytes, int delayMs, unsigned timeMs, unsigned sequence);
  void Run();

  PX::CSpeechEngine* m_pEngine;
  unsigned m_nUidLow;
  unsigned m_nUidHigh;
  Impairment m_oImpairment;
  std::atomic<bool> m_bArmed{false};
  std::mutex m_mutex;  // guards everything below
  std::condition_variable m_cv;
  std::mt19937 m_oRng;
  Kept m_aKept[kKeptPackets];
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> m_qDue;
  uint64_t m_nOrder = 0;
  bool m_bRunning = false;
  LoopCounts m_oCounts;
  std::thread m_oThread;
};

}  // namespace kyz_loop
