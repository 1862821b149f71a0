// udt_send_packet.h: one packet kept by the reliable-UDP sender until it is acknowledged or given up,
// and the pool the sender takes its packet records from, so that a packet in flight costs no heap
// allocation once the pool holds as many as are ever in flight.
// Threads: owned by the sender on the owner's network task; the congestion controller stamps the send
// ticks under the sender lock. The pool has a lock of its own, held only to take or give back.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "transport/rudp/udt_interface.h"
#include "transport/rudp/udt_ref_count.h"

class UDTSendPacketPool;

struct tagUDTSendPacket : public udtns::VRefCountSafe {
  uint32_t seq = 0;
  uint32_t firstSendTick = 0;   // 0 while the packet waits for a window slot
  uint32_t lastSendTick = 0;    // last send, resend or double send
  IUDTRawData* data = nullptr;  // one reference held; only kept with congestion control on
  uint32_t resendCount = 0;
  uint32_t createTick = 0;
  uint8_t subType = 0;
  uint8_t doubleSendCount = 0;
  uint8_t resent = 0;

  ~tagUDTSendPacket() override {
    if (data) data->Release();
  }

 protected:
  void OnLastRelease() override;

 private:
  friend class UDTSendPacketPool;
  UDTSendPacketPool* pool_ = nullptr;  // null: deleted at the last release
};

using UDTSendPacketPtr = udtns::VUDTPtr<tagUDTSendPacket>;
using UDTSendPacketList = std::vector<UDTSendPacketPtr>;

// Fresh packet records: a released one is emptied and kept for the next Take (up to kMaxFree). The
// pool outlives every record taken from it (the sender drops its packets before its pool).
class UDTSendPacketPool {
 public:
  static constexpr size_t kMaxFree = 4096;
  UDTSendPacketPool() = default;
  UDTSendPacketPool(const UDTSendPacketPool&) = delete;
  UDTSendPacketPool& operator=(const UDTSendPacketPool&) = delete;
  ~UDTSendPacketPool();

  // A record in its initial state with one reference, the caller's.
  UDTSendPacketPtr Take();
  // Makes records for `count` packets up front (and room to keep kMaxFree), so that packets still
  // unacknowledged when the network is slow take no record from the heap of the sending thread.
  void Reserve(size_t count);

 private:
  friend struct tagUDTSendPacket;
  void GiveBack(tagUDTSendPacket* p);

  nskyz::av::CXPLock lock_;
  std::vector<tagUDTSendPacket*> free_ KYZ_GUARDED_BY(lock_);
};
