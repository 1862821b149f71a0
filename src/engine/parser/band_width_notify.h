// band_width_notify.h: how the receive channels' retransmission requests reach the send path. The
// engine graph implements it and hands the packets to its network send node.
// Threads: called on the receive threads of the channels.
#pragma once

namespace PX {

class IBandWidthNotify {
 public:
  // A retransmission request (or its acknowledgement) of length bytes; 0.
  virtual int SendArqRequestPacket(int length, unsigned char* data, unsigned reserved) = 0;
  virtual int SendArqRequestPacketAck(int length, unsigned char* data, unsigned reserved) = 0;

 protected:
  virtual ~IBandWidthNotify() = default;
};

}  // namespace PX
