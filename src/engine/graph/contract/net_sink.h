// net_sink.h: the engine graph's view of the network send node "NetSink" until its library lands:
// the operations the graph calls. The graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread; the ARQ packets arrive on the receive
// threads; the node sends from its own thread.
#pragma once

#include <cstdint>

#include "engine/parser/network_sink.h"
#include "engine/parser/rnd_base.h"

namespace PX {
namespace contract {

class CNetSink : public CRndBase {
 public:
  static constexpr const char* kName = "NetSink";
  CNetSink() : CRndBase(kName) {}

  // Where the packets go; null stops sending.
  virtual int SetNetworkSink(CNetworkSink* sink) = 0;
  virtual int RequestFEC(int a, int b, int c, int d) = 0;
  // Queue a retransmission request (or its acknowledgement) in front of the audio.
  virtual int SendArqRequest(int type, unsigned char* data, unsigned len) = 0;
  virtual int SendArqRequestAck(int type, unsigned char* data, unsigned len) = 0;
  virtual int SetRRStatisticsEnabled(bool on) = 0;
  virtual uint32_t GetSentPacketCount() = 0;
  virtual uint32_t GetError() = 0;
};

}  // namespace contract
}  // namespace PX
