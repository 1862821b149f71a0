// udt_recv_interface.h: the receiver's records, its owner's callback interface, its full face and its
// C entry points.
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

// The receiver's parameters record; a default record leaves the receiver's defaults in force.
struct tagUDTRecvParams {
  uint16_t TimelineDeltaMax = 6000;
  uint16_t FirstReGetTime = 0;
  uint16_t RequestInterval = 0;
  uint16_t wUnused = 0;  // not read by the receiver
  uint16_t CalcTimer = 0;
  uint16_t TimelineDelta = 1000;
  uint16_t OutDelay = 0;
  uint16_t MinDelay = 0;
  uint16_t Mode = 0;
  uint16_t PushGopN = 2;
  uint16_t MaxResendCnt = 65535;
  uint16_t ResendScanTime = 0;
  uint16_t ResendTimeDelta = 0;
  uint16_t m_dwMinLossOfResend = 0;
  uint16_t FirstReqLimitCnt = 0xFFFF;  // high byte FirstReqLimit, low byte CntOfCtrlReqTimeDelta
  uint16_t CalcTimelineChangeRange = 0;
  uint16_t CalcTimelineChangValue = 0;
  uint16_t BufExtBigDelta = 0;
  uint16_t BufExtSmallDelta = 0;
  uint16_t BufJitterFactor = 0;
  uint32_t BufExWaitFactor = 0xFFFFFFFF;  // high half loss factor, low half scale
  uint16_t BufFastSlowFactor = 0xFFFF;    // high byte fast divisor, low byte slow divisor
  uint16_t ResetTimelineValue = 0;
  uint16_t NormalDelay = 0;
};

// One resend request handed to the owner (event 0).
struct tagLossReqInfo {
  uint64_t llAccount;
  uint8_t bySubType;
  uint32_t dwSenerSeq;
  uint8_t byReserved;  // 0
};

struct tagRecvInfo {
  uint32_t dwChnNum;
  uint32_t dwDownLossMax;
  uint32_t dwDownLossMin;
  uint32_t dwDownLossCur;
  uint32_t dwChnClearCnt;
};

struct tagRecvChnStatInfo {
  uint64_t llAccount;
  uint32_t dwSubType;
  uint32_t dwRecvTimeElp, dwFrmElp, dwFirstCanDec, dwCanDecodedTimeElp;
  uint32_t dwConfMin, dwConfMax, dwRealMin, dwRealMax;
  uint32_t dwRealAvg;
  uint32_t dwTarget;
  uint32_t dwSkipNum, dwStampErrCnt, dwTotalRecv, dwTotalLoss;
  uint32_t dwTotalReqFail;
  uint32_t dwDataLen;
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

// The receiver's operations beside the two the board relays (IUDTRecv). A receiver made by
// CreateUDTRecv is an IUDTRecvEx: static_cast the IUDTRecv* it hands out.
class IUDTRecvEx : public IUDTRecv {
 public:
  virtual void Stop() = 0;
  virtual bool Start() = 0;
  virtual void UDTSetRecvRTT(uint32_t rtt) = 0;
  virtual void UDTSetRecvParams(const tagUDTRecvParams& params) = 0;
  virtual void UDTCalcRecvLoss(uint32_t& rate, uint32_t& total, uint32_t& real, uint32_t& mode) = 0;
  virtual void GetDownPacketRecvInfo(uint32_t& total, uint32_t& real, uint32_t& bytes,
                                     uint32_t& firstIFrm) = 0;
  virtual void UDTEnableReGetPkg(uint8_t enable) = 0;
  virtual void SetRoomState(uint32_t state) = 0;
  virtual uint32_t UDTReceiveNetData(uint32_t senderSeq, uint64_t uin, uint32_t downSeq, uint16_t stamp16,
                                     uint8_t subType, IUDTRawData* data, uint32_t len) = 0;
  virtual void ClearRecvChn(uint64_t uin, uint32_t type) = 0;
  virtual void GetRecvInfo(tagRecvInfo& info) = 0;
  virtual uint32_t GetRecvChnInfo(tagRecvChnStatInfo* out, uint32_t max) = 0;

 protected:
  ~IUDTRecvEx() = default;
};

extern "C" {
int32_t CreateUDTRecv(IUDTRecv** out, IUDTRecvEventCallBack* cb);
int32_t DestroyUDTRecv(IUDTRecv* recv);
}
