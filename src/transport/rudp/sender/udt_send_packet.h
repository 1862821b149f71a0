// udt_send_packet.h: one packet kept by the reliable-UDP sender until it is acknowledged or given up.
// Threads: owned by the sender on the owner's network task; the congestion controller stamps the send
// ticks under the sender lock.
#pragma once

#include <cstdint>
#include <vector>

#include "transport/rudp/udt_interface.h"
#include "transport/rudp/udt_ref_count.h"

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
};

using UDTSendPacketPtr = udtns::VUDTPtr<tagUDTSendPacket>;
using UDTSendPacketList = std::vector<UDTSendPacketPtr>;
