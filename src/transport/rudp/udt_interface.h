// udt_interface.h: the outer surface of the reliable-UDP layer: the abstract faces of the sender, the
// receiver and the parameters board, the callbacks the owner implements, the packet holder, the tick
// source and the send parameters record.
// Threads: the sender's faces are called on the owner's network task only (see dwk_udt_send.h); the
// board's getters may be called from any thread (see udt_inside_param.h).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "transport/rudp/udt_ref_count.h"

// Log levels of the layer's hook; the numbering of the log writer's levels.
enum UDT_LOG_LEVEL {
  UDT_LOG_ERROR = 1,
  UDT_LOG_INFO = 2,
  UDT_LOG_DEBUG = 3,
  UDT_LOG_VERBOSE = 4,
};

using UDTLogFunction = void (*)(UDT_LOG_LEVEL level, const char* module, const char* file, int line,
                                const char* function, const char* format, va_list args);

// Media sub-types; every value but audio counts as video for speeds, window and double sends.
constexpr uint8_t kUDTSubTypeAudio = 1;

class ITickCount {
 public:
  virtual uint64_t GetTickCount() = 0;

 protected:
  ~ITickCount() = default;
};

// A packet holder shared by the owner and the sender.
class IUDTRawData : public udtns::VRefCountSafe {
 public:
  virtual uint32_t GetSize() { return 0; }
  virtual uint8_t* GetNativeBuf() { return nullptr; }
};

struct tagUDTSendParams {
  uint16_t wQueuePeriod = 2000;
  uint16_t wResendMin = 200;
  uint16_t wResendMax = 2000;
  uint16_t wRTTDelta = 150;
  uint16_t wMaxResendCnt = 5;
  uint16_t wTimerResendCnt = 10;
  uint16_t wCalcSendLossTime = 2000;
  uint8_t bCongestion = 0;
  uint16_t CwndLossRate = 500;
  uint16_t CwndLossRateAfterUDT = 0;
  uint16_t CwndDownFactor = 80;
  uint8_t CwndUpTable[8] = {20, 10, 4, 1, 1, 0, 0, 0};
  uint16_t CwndMin = 5;
  uint16_t minCwndMax = 20;
  uint16_t RTOFactor = 4;
  uint16_t CongestinLen = 4000;
  uint16_t Mode = 0;

  // Byte i of the table is bits 8i to 8i+7 of the value.
  void SetCwndUpTable(uint64_t value) {
    for (int i = 0; i < 8; ++i) CwndUpTable[i] = static_cast<uint8_t>(value >> (8 * i));
  }
};

// Mode bits of the send parameters.
constexpr uint16_t kUDTModeSkipTable1AndDoubleSend = 1u << 0;
constexpr uint16_t kUDTModeKeepZeroParams = 1u << 2;

struct tagUDTSkipInfo {
  uint32_t DataLen;   // ms of unsent media from which the entry applies
  uint32_t LeftFrm;   // frames kept
  uint32_t TotalFrm;  // out of this many frames
};

enum emSpeedType {
  emSpeedTotalSend = 0,
  emSpeedSend = 1,
  emSpeedTotalAudioSend = 2,
  emSpeedAudioSend = 3,
  emSpeedTotalVideoSend = 4,
  emSpeedVideoSend = 5,
  emSpeedTotalRecv = 6,
  emSpeedRecv = 7,
  emSpeedTotalAudioRecv = 8,
  emSpeedAudioRecv = 9,
  emSpeedTotalVideoRecv = 10,
  emSpeedVideoRecv = 11,
  emSpeedTypeCount = 12,
};

class IUDTSend {
 public:
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // 1: the caller puts the packet on the wire itself; 0: the sender keeps it and sends it later.
  virtual uint32_t UDTSaveRawData(IUDTRawData* data, uint32_t size, uint32_t seq, uint8_t subType) = 0;
  virtual bool UDTRecvACK(uint32_t* seqs, uint16_t count) = 0;
  virtual void UDTSetSendParams(const tagUDTSendParams& params) = 0;
  virtual void UDTSetResendTimeByRTT(uint32_t rttMs) = 0;
  virtual void UDTCalcSendLoss(uint32_t& lossRate, uint32_t& total, uint32_t& acked, uint32_t& flag) = 0;
  virtual void UDTEnableResend(uint8_t enable) = 0;
  virtual void UDTEnableCongestion(uint8_t enable) = 0;
  virtual bool OnSenderAvailable(uint32_t count) = 0;
  virtual bool CheckOverBuffer() = 0;
  virtual void UDTOnTimer(uint32_t timerId) = 0;

 protected:
  ~IUDTSend() = default;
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

// The receiver's face (CreateUDTRecv). The parameters board calls the last two slots.
class IUDTRecv {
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
  virtual void SetSyncDiff(uint64_t tinyId, int32_t mainDiff, int32_t minDiff, int32_t subDiff) = 0;
  virtual void DisableSyncTemp(uint64_t tinyId) = 0;

 protected:
  ~IUDTRecv() = default;
};

class IUDTSendEventCallBack {
 public:
  // buf is a malloc block of exactly len bytes; the callee owns it and frees it once sent.
  virtual void UDTSendDataToNet(uint8_t* buf, uint32_t len) = 0;
  // Starts (or restarts) a repeating timer; each expiry comes back as UDTOnTimer(timerId).
  virtual void UDTSetTimer(uint32_t elapseMs, uint32_t timerId) = 0;
  virtual void UDTKillTimer(uint32_t timerId) = 0;

 protected:
  ~IUDTSendEventCallBack() = default;
};

class IUDTParamCallback {
 public:
  virtual void OnSetSkipInfo(uint8_t skip, uint32_t leftFrames, uint32_t totalFrames) = 0;
  virtual void OnSetUnsendDataInTick(uint32_t ms) = 0;
  virtual void OnSetLostRateBeforeArq(uint32_t lossRate, uint32_t total, uint32_t received,
                                      uint32_t resend) = 0;
  virtual void OnSetUDTSendCwnd(uint32_t cwnd) = 0;

 protected:
  ~IUDTParamCallback() = default;
};

class IUDTParam {
 public:
  virtual void SetSkipInfoTable(tagUDTSkipInfo* table, int32_t n, uint8_t bMic) = 0;
  virtual uint32_t GetTotalSendSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetSendSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetTotalAudioSendSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetAudioSendSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetTotalVideoSendSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetVideoSendSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetTotalRecvSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetRecvSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetTotalAudioRecvSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetAudioRecvSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetTotalVideoRecvSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetVideoRecvSpeed(uint32_t& speed, uint32_t& packets) = 0;
  virtual uint32_t GetSendRTT() = 0;
  virtual bool GetSendFastFlag() = 0;
  virtual void ResetParam() = 0;
  virtual void SetSyncDiff(uint64_t tinyId, int32_t mainDiff, int32_t minDiff, int32_t subDiff) = 0;
  virtual void DisableSyncTemp(uint64_t tinyId) = 0;

 protected:
  ~IUDTParam() = default;
};

// The sender's face to its congestion controller.
class IDWKCongestionCallBack {
 public:
  virtual bool OnSenderAvailable(uint32_t count) = 0;
  virtual bool OnCheckResend() = 0;
  virtual bool SetDoubleSendFlag(bool flag) = 0;

 protected:
  ~IDWKCongestionCallBack() = default;
};

extern "C" {
int32_t CreateUDTSend(IUDTSend** out, IUDTSendEventCallBack* cb);
int32_t DestroyUDTSend(IUDTSend* sender);
int32_t GetUDTParam(IUDTParam** out, IUDTParamCallback* cb);
int32_t SetLogFunction(UDTLogFunction fn);
int32_t SetUDTTickCount(ITickCount* src);
}
