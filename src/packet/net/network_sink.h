// network_sink.h: where the network send node hands each finished engine packet: the room
// session's media path implements it (packets of 2049 bytes or more are dropped there).
// Threads: called on the network send node's send thread.
#pragma once

namespace PX {

class CNetworkSink {
 public:
  // One packet with its sequence number and capture time in ms; the result carries no meaning.
  virtual int SendNetPacket(const unsigned char* data, int length, int sequence, unsigned timeMs) = 0;

 protected:
  virtual ~CNetworkSink() = default;
};

}  // namespace PX
