// bi_i_channel.h: the request channel interface, its event sink and the pending-packet record.
// Threads: a channel lives on the network task of its connection: Connect, ForceAllTimeOut,
// NativeSocket, the socket callbacks and every sink call run there. SendData and CancelSend may be
// called from any thread (they touch only the pending table, under the channel's lock). Sink calls
// are made without that lock, each holding a reference on the channel, so a sink may release the
// channel from inside a callback.
#pragma once

#include <cstdint>

#include "foundation/obj/ref_count.h"

namespace nskyz {
namespace av {

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;

// Time-out reason that drops packets without reporting them.
constexpr int kChannelReasonSilent = 255;

class CBIIChannelSink : public CRefCountSafe {
 public:
  virtual void OnConnect(bool ok) = 0;
  // The bytes are valid during the call only.
  virtual void OnRecv(const u8* data, int length) = 0;
  virtual void OnTimeOut(u32 id, int reason) = 0;
  virtual void OnClose() = 0;
};

class CBIIChannel : public CRefCountSafe {
 public:
  // Takes a reference on the new sink and releases the old one; null detaches.
  virtual void SetSink(CBIIChannelSink* sink) = 0;
  // Address in network order; the outcome arrives as OnConnect.
  virtual void Connect(u32 address, u16 port) = 0;
  // Takes over `data` (a block from the C allocator) and queues it: sent up to `tries` times,
  // `interval` ms apart, until cancelled; then reported as timed out when bCallTimeOut is 1.
  // 1, or 0 for a null or empty packet (the block then stays the caller's).
  virtual int SendData(u8* data, u32 length, u32& id, u32 tries, u32 interval, u8 bCallTimeOut,
                       void* list = nullptr) = 0;
  // 1 when a pending packet with that id was removed.
  virtual int CancelSend(u32 id) = 0;
  // Drops every pending packet (reporting each with `reason` unless it is 255) and closes the
  // connection.
  virtual void ForceAllTimeOut(int reason) = 0;
  virtual long long NativeSocket() = 0;
};

// Reads the whole packet's length, head included, from the head.
typedef unsigned char (*BIGetPacketLenFn)(const unsigned char* data, unsigned int len,
                                          unsigned int& totalLen);

class CBIITCPChannel : public CBIIChannel {
 public:
  virtual void SetGetPacketLength(BIGetPacketLenFn fn) = 0;
  virtual void SetMaxPacketLength(u32 length) = 0;
  virtual void SetHeadLength(u32 length) = 0;
};

// One pending packet.
struct tagsenddata {
  u8* data = nullptr;  // owned; freed with free()
  u32 length = 0;
  u32 tries = 0;     // sends still allowed
  u32 interval = 0;  // ms between sends
  u32 nextTime = 0;  // whole seconds on the channel's clock at which it is due; 0 when queued
  u8 bCallTimeOut = 0;
};

// The room-server framing: the first two bytes, big-endian, hold the packet's total length.
unsigned char xpgetpklenfun(const unsigned char* data, unsigned int len, unsigned int& totalLen);

}  // namespace av
}  // namespace nskyz
