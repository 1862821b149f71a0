// network_sink.h: where the engine's finished packets leave it. The host's media layer implements
// it and hands it to the engine; the network send node calls it once per packet.
// Threads: called on the network send node's thread.
#pragma once

namespace PX {

class CNetworkSink {
 public:
  // One engine packet of length bytes with its sequence number and send time in ms. The answer
  // carries no meaning.
  virtual int SendNetPacket(const unsigned char* data, int length, int sequence, unsigned timeMs) = 0;

 protected:
  virtual ~CNetworkSink() = default;
};

}  // namespace PX
