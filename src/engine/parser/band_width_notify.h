// band_width_notify.h: how the receive channels' retransmission requests reach the send path. The
// engine graph implements it and hands the packets to its network send node.
// Threads: called on the receive threads of the channels.
#pragma once

namespace PX {

class IBandWidthNotify {
 public:
  // A retransmission request (or its acknowledgement) of type with len bytes; 0.
  virtual int SendArqRequestPacket(int type, unsigned char* data, unsigned len) = 0;
  virtual int SendArqRequestPacketAck(int type, unsigned char* data, unsigned len) = 0;

 protected:
  virtual ~IBandWidthNotify() = default;
};

}  // namespace PX
