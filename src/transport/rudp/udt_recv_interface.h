// udt_recv_interface.h: the receiver's own records, its owner's callback interface and its C entry
// points (its face, IUDTRecv, is in udt_interface.h).
// Threads: the owner hands packets in on its network thread; the control calls (parameters, RTT, room
// state, clears, statistics, sync targets) may come from any thread; the callbacks other than the head
// parser arrive on the receiver's own thread (see dwk_udt_recv.h).
#pragma once

#include <cstdint>

#include "transport/rudp/udt_interface.h"

// Media sub-types of the receiver.
constexpr uint8_t kUDTSubTypeMainVideo = 2;
constexpr uint8_t kUDTSubTypeSmallVideo = 3;
constexpr uint8_t kUDTSubTypeSubVideo = 7;

// The packet head the owner's parser fills (zeroed before the call). The five index fields are filled
// for video only.
struct tagUdtPacketHeadInfo {
  uint8_t byLen;  // the owner sets 12; not read
  uint8_t bySubType;
  uint8_t FT;  // frame type, 0 = I frame
  uint8_t PkgIdx;
  uint8_t TotalPkgCnt;
  uint8_t fecN;
  uint8_t FrmIdx;
  uint8_t GopIdx;
  uint32_t METS;  // media time stamp, ms
};

// One resend request handed to the owner (event 0).
struct tagLossReqInfo {
  uint64_t llAccount;
  uint8_t bySubType;
  uint32_t dwSenerSeq;
  uint8_t byReserved;  // 0
};

// Resend-request event of UdtRecvHandleEvent.
constexpr uint16_t kUDTRecvEventLossRequest = 0;

class IUDTRecvEventCallBack {
 public:
  virtual int32_t OnUDTRecvOutData(IUDTRawData* data, int32_t* playDelay) = 0;
  virtual int32_t UdtRecvHandleEvent(uint16_t event, uint8_t* data, uint32_t count, uint32_t extra,
                                     uint32_t mode) = 0;
  virtual int32_t UdtParsePacketHeadInfo(IUDTRawData* data, tagUdtPacketHeadInfo& head) = 0;
  virtual void OnUDTRecvNoPacket(uint64_t tinyId, uint8_t subType) = 0;

 protected:
  ~IUDTRecvEventCallBack() = default;
};

extern "C" {
int32_t CreateUDTRecv(IUDTRecv** out, IUDTRecvEventCallBack* cb);
int32_t DestroyUDTRecv(IUDTRecv* recv);
}
