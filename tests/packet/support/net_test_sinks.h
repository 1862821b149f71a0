// net_test_sinks.h: the room session's side of the network send node for the tests: a network
// sink that records every packet and can hold the send thread inside a call, and a wait for a
// condition another thread makes true.
// Threads: SendNetPacket runs on the send node's thread; the rest on the test's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/parser/network_sink.h"
#include "engine/parser/rnd_base.h"
#include "packet/support/packet_toy_nodes.h"

namespace packet_test {

struct SentPacket {
  Bytes bytes;
  int sequence = 0;
  unsigned timeMs = 0;
};

class RecordingNetworkSink : public PX::CNetworkSink {
 public:
  int SendNetPacket(const unsigned char* data, int length, int sequence, unsigned timeMs) override;
  std::vector<SentPacket> Sent();
  size_t Count();
  // While closed, SendNetPacket waits inside (after counting the call as entered).
  void CloseGate();
  void OpenGate();
  size_t Entered();

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::vector<SentPacket> m_vSent;
  bool m_bClosed = false;
  size_t m_nEntered = 0;
};

// A packet sink that records what the receive thread pushes (null calls counted apart) and can hold
// that thread inside ProcessInput.
class GatedRecordingSink : public PX::CRndBase {
 public:
  GatedRecordingSink();
  int GetInputType(int pin, int index, PX::CParStrmType** out) override;
  int SetInputType(int pin, PX::CParStrmType* type) override;
  int GetInputBufReq(int pin, PX::ParBufReq_t* req) override;
  int ProcessInput(int pin, PX::CDatBuf* buf) override;
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

  std::vector<Received> Got();
  size_t NullCalls();
  size_t Entered();
  void CloseGate();
  void OpenGate();

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::vector<Received> m_vGot;
  size_t m_nNull = 0;
  size_t m_nEntered = 0;
  bool m_bClosed = false;
};

// Polls pred until it holds; false after a generous bound (only a hang reaches it).
bool WaitFor(const std::function<bool()>& pred);

}  // namespace packet_test
