// dwk_udt_recv.h: the reliable-UDP receiver: per-(user, subtype) receive buffers, loss detection and
// resend requests, a playout clock per user and audio/video synchronisation.
// Threads: UDTReceiveNetData runs on the owner's network thread; the control calls (Start, Stop,
// parameters, RTT, room state, ClearRecvChn, SetSyncDiff, DisableSyncTemp and the statistics getters)
// may come from any thread; everything else runs on the receiver's own thread, which owns the buffers
// and the per-user timelines. Other threads read those only through the snapshot kept under
// m_lockSnap. The owner's callbacks other than the head parser are called on the receiver's thread
// with no receiver lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "foundation/log/log_every.h"
#include "transport/rudp/receiver/dwk_udt_down_rst.h"
#include "transport/rudp/receiver/pkt_flow_stat.h"
#include "transport/rudp/receiver/seq_ring_map.h"
#include "transport/rudp/runtime/dwk_speed.h"
#include "transport/rudp/runtime/v_lock.h"
#include "transport/rudp/runtime/v_thread.h"
#include "transport/rudp/udt_recv_interface.h"

// The fields of one received packet, widest first so that the record packs into 56 bytes.
struct tagDataPacketFields {
  uint64_t llAccount = 0;
  IUDTRawData* pData = nullptr;
  uint32_t dwSenerSeq = 0;
  uint32_t dwTimeStamp = 0;
  uint32_t dwSeq = 0;
  uint32_t dwRecvTick = 0;
  uint32_t dwOutTS = 0;
  uint32_t dwLastReqTick = 0;
  uint16_t wPkgIdxLeft = 0;
  uint16_t wReqCnt = 0;
  uint8_t bySubType = 0;
  uint8_t byPreLost = 0;
  uint8_t byFrmEnd = 0;
  uint8_t byGopIdx = 0, byFrmIdx = 0, byPkgIdx = 0, byFT = 0, byTotalPkgCnt = 0, byFecN = 0;
  uint8_t byFrmLost = 0;
  uint8_t byPreLostDone = 0;
};
static_assert(sizeof(tagDataPacketFields) == 56, "a packet record and its key fill 64 bytes");

// One received packet; a copy holds its own reference on the datagram, a move takes it over.
struct tagDataPacket : tagDataPacketFields {
  tagDataPacket() = default;
  tagDataPacket(const tagDataPacket& o) : tagDataPacketFields(o) {
    if (pData) pData->AddRef();
  }
  tagDataPacket(tagDataPacket&& o) noexcept : tagDataPacketFields(o) { o.pData = nullptr; }
  tagDataPacket& operator=(const tagDataPacket& o) {
    if (this != &o) {
      if (o.pData) o.pData->AddRef();
      ReleaseData();
      tagDataPacketFields::operator=(o);
    }
    return *this;
  }
  tagDataPacket& operator=(tagDataPacket&& o) noexcept {
    if (this != &o) {
      ReleaseData();
      tagDataPacketFields::operator=(o);
      o.pData = nullptr;
    }
    return *this;
  }
  ~tagDataPacket() { ReleaseData(); }
  void ReleaseData() {
    if (pData) pData->Release();
    pData = nullptr;
  }
};

struct tagInPktKey {
  uint64_t llAccount;
  uint8_t bySubType;
  bool operator<(const tagInPktKey& o) const {
    return llAccount != o.llAccount ? llAccount < o.llAccount : bySubType < o.bySubType;
  }
};

struct tagPkgRingParam {
  uint32_t dwBase = 0;
  uint16_t wLastStamp = 0;
  uint8_t bWrapPending = 0;
};

struct tagUinDataBuf {
  uint32_t dwLastRecvTick = 0;
  uint32_t dwRecvFirstPkgTime = 0;
  CSeqRingMap<tagDataPacket> mapPkg;     // waiting for output
  CSeqRingMap<tagDataPacket> mapOutPkg;  // given out audio headers, kept for loss detection
  tagCPktFlowStat stFlowStat;
  uint32_t dwLastOutSeq = 0xFFFFFFFF;
  uint32_t dwOutLostNum = 0;
  uint32_t dwFirstOutTS = 0;
  uint8_t bOutReady = 0;
  CSeqRingMap<uint32_t> mapRecvSeq;  // sequence -> arrival tick
  CDWKUDTDownRst stDownRst;
  uint32_t dwIFrameState = 0;
  uint32_t dwPrevSeq = 0xFFFFFFFF, dwPrevGopIdx = 0xFFFFFFFF;
  uint32_t dwGopCnt = 0;
  uint32_t dwFtRunState = 0;
  uint32_t dwRecvPlayDelay = 0, dwCurPlayDelay = 0, dwLastAudioRecvTick = 0, dwLastPlayDelayTick = 0;
  uint32_t dwRecvTimeElp = 0, dwFrmElp = 0, dwFirstCanDec = 0xFFFFFFFF, dwCanDecodedTimeElp = 0;
  uint32_t dwConfMin = 0, dwConfMax = 0;
  uint32_t dwRealMin = 0xFFFFFFFF, dwRealMax = 0, dwRealAccNum = 0, dwRealAccCnt = 0, dwRealDelay = 0;
  uint32_t dwSkipNum = 0;
  uint32_t dwStampErrCnt = 0, dwTotalRecv = 0, dwTotalLoss = 0, dwTotalReqFail = 0;
  uint32_t dwPrevFT = 0xFFFFFFFF, dwIFrmOutCnt = 0;
  uint8_t bIFrmDecodable = 0;
  uint32_t dwLogFlag = 0;
  uint8_t bPairReady = 0;
  uint8_t bStateForced = 0;
  int32_t iTargetDiff = 0, iCurSyncDiff = 0;
  uint32_t dwLastSyncTick = 0;
  // mapPkg gained a packet / mapOutPkg gained or lost one since the last audio gap walk. The walk
  // gives the same result on unchanged maps, and removing the front packet of mapPkg (every output
  // does) changes nothing either, as every walked packet is final; so the walk is skipped then.
  uint8_t bPkgChanged = 1, bOutChanged = 1;
  // A packet of mapPkg may have a gap before it (byPreLost set) since the last resend scan found
  // none; the scan skips the buffer's packets while it is clear.
  uint8_t bMayHaveGap = 0;
  uint32_t dwPkgChangedFrom = 0;  // lowest sequence that entered mapPkg since the last walk
};

struct tagUinDataInfo {
  uint32_t dwTimelineOut = 0;
  uint32_t dwMaxTimeStamp = 0;
  uint32_t dwTimelineMin = 0xFFFFFFFF, dwTimelineMax = 0;
  uint32_t dwVidResetTimelineMin = 0;
  uint32_t dwLastCalcTick = 0;
  uint32_t dwHasVideo = 0;
  uint32_t dwFFactor = 12;
  uint32_t dwExWaitTick = 0;
  uint32_t dwLogFlag = 0;
  uint32_t dwNoDataCnt = 0;
  uint32_t dwDisableSyncTick = 0;
  uint32_t dwMaxDownSeq = 0;
  uint32_t dwDownMin = 0xFFFFFFFF, dwDownMax = 0, dwDownJitter = 0;
  uint8_t bJumpCheck = 0;
  uint32_t dwMaxCand = 0, dwSubMax = 0, dwLastMaxUpdTick = 0, dwLastMaxResetTick = 0;
  uint32_t dwTarget = 0, dwDataLen = 0;
  uint32_t dwLinkMicQuickOut = 0;
  uint32_t dwCurGopIdx = 0;
};

struct tagSyncInfo {
  uint64_t llAccount;
  int32_t d[4];
};

using UAtom = std::atomic<uint32_t>;

class CDWKUdtRecv : public VThread, public IUDTRecv {
 public:
  explicit CDWKUdtRecv(IUDTRecvEventCallBack* cb);
  ~CDWKUdtRecv() override;

  void Run() override;

  uint32_t UDTReceiveNetData(uint32_t senderSeq, uint64_t uin, uint32_t downSeq, uint16_t stamp16,
                             uint8_t subType, IUDTRawData* data, uint32_t len) override;
  void Stop() override;
  bool Start() override;
  void UDTSetRecvParams(const tagUDTRecvParams& params) override;
  void UDTSetRecvRTT(uint32_t rtt) override;
  void UDTCalcRecvLoss(uint32_t& rate, uint32_t& total, uint32_t& real, uint32_t& mode) override;
  void UDTEnableReGetPkg(uint8_t enable) override;
  void ClearRecvChn(uint64_t uin, uint32_t type) override;
  void SetRoomState(uint32_t state) override;
  void GetDownPacketRecvInfo(uint32_t& total, uint32_t& real, uint32_t& bytes, uint32_t& firstIFrm) override;
  void GetRecvInfo(tagRecvInfo& info) override;
  uint32_t GetRecvChnInfo(tagRecvChnStatInfo* out, uint32_t max) override;
  void SetSyncDiff(uint64_t tinyId, int32_t mainDiff, int32_t minDiff, int32_t subDiff) override;
  void DisableSyncTemp(uint64_t tinyId) override;

  // Starts like Start but runs no thread: the caller drives the passes with RunOnePass (tests and
  // benchmarks on a stepped clock). Stop ends it the same way.
  bool StartManual();
  // One pass of the thread loop: delivery, sync targets, output, resend scan, statistics.
  void RunOnePass();

  // Read-only views for tests and the snapshot (receiver's thread, or a stopped receiver).
  const std::map<tagInPktKey, tagUinDataBuf>& Buffers() const { return m_mapUinInPkt; }
  const std::map<uint64_t, tagUinDataInfo>& Users() const { return m_mapUinDataInfo; }
  size_t PendingSyncCount();
  uint32_t RequestInterval() const { return m_dwUdtlossDataRequestInterval; }
  uint32_t TimelineDelta() const { return m_dwTimelineDelta; }
  uint32_t TimelineDeltaMax() const { return m_dwTimelineDeltaMax; }
  uint32_t FirstReGetTime() const { return m_dwFirstReGetTime; }
  uint32_t OutDelay() const { return m_dwOutDelay; }
  uint32_t DownLoss() const { return m_dwDownLoss; }
  uint32_t UinNum() const { return m_dwUinNum; }
  size_t RingCount();
  size_t PendingCount();
  uint64_t PendingBytes();
  // What the buffers hold together as counted on the way in and out; tests recount it from Buffers().
  size_t HeldPackets() const { return m_heldPkts; }
  uint64_t HeldBytes() const { return m_heldBytes; }
  size_t SeqRecords() const { return m_seqRecords; }

 private:
  // Intake and filing.
  void CalcDownPacketLoss(uint32_t downSeq, uint8_t subType, uint32_t len);
  void Deliver();
  // Files one packet into its (user, subtype) buffer, in these steps:
  void OnDataHandle(tagDataPacket& p);
  // Direct audio mode: hands the packet straight out and drops the user's audio buffer.
  void SendAudioDirectly(tagDataPacket& p, uint32_t mode);
  // The key's buffer, opened when new; null when the table or the user's share is full.
  tagUinDataBuf* FindOrOpenBuf(const tagInPktKey& key, uint32_t now);
  // Arrival bookkeeping before the duplicate check: video groups, start state, ticks, counts.
  void NoteArrival(tagDataPacket& p, const tagInPktKey& key, tagUinDataBuf& buf, tagUinDataInfo& info,
                   uint32_t now);
  // The buffer waited too long for the room state: forces it on, once per start.
  void ForceStartState(const tagDataPacket& p, const tagInPktKey& key, tagUinDataBuf& buf,
                       tagUinDataInfo& info);
  // Stores a new packet (moved from p) unless a ceiling refuses it, then ages the sequence records.
  void FilePacket(tagDataPacket& p, const tagInPktKey& key, tagUinDataBuf& buf, tagUinDataInfo& info,
                  uint32_t now);
  // A run of packets behind the output timeline pulls the timeline back.
  void CountLatePacket(const tagInPktKey& key, tagUinDataBuf& buf, tagUinDataInfo& info, uint32_t seq,
                       uint32_t outTS, uint32_t now);
  // A packet leaves mapPkg, or a whole buffer goes: the receiver-wide counts follow.
  void Unhold(const tagDataPacket& p);
  void UnholdBuffer(const tagUinDataBuf& buf);
  // For remove_if on m_listRecvPkt (m_lockRecv held): drop, counting its bytes out of the queue's.
  bool DropPending(const tagDataPacket& p, bool drop);
  bool CheckDuplicate(tagUinDataBuf& buf, uint32_t seq);
  uint32_t UpdateUinNum(uint64_t uin);
  void UdtModeProcessNew();
  void CalcVidGopInfo(tagUinDataBuf& buf, tagDataPacket& p);
  void SetLinkMicQuickOut(tagUinDataBuf& buf, tagUinDataInfo& info);
  void ClearChnParam(uint32_t type, std::list<uint64_t>& uins);
  void RemoveBuffer(std::map<tagInPktKey, tagUinDataBuf>::iterator it, bool idle);
  tagUinDataInfo* FindInfo(uint64_t uin);
  void Clear();

  // Loss detection and requests.
  int32_t CalcVidLostInfo(const tagInPktKey& key, tagUinDataBuf& buf);
  // Walks the whole map, or from the packet before `from` on (packets before it are unchanged).
  // True when it gave some packet a gap before it.
  bool CalcAudPreLost(CSeqRingMap<tagDataPacket>& pkts, uint32_t from = 0);
  void CheckTimeOutNew();
  bool IsNotNeedResend(tagDataPacket& p, uint32_t& notNeed);
  void CheckLostGap(tagDataPacket& p, uint32_t now, tagUinDataInfo& info, uint32_t reqDelta,
                    std::vector<uint32_t>& list, tagUinDataBuf& buf, uint32_t notNeed);
  void RequestLossPacket(const std::map<tagInPktKey, std::vector<uint32_t>>& req);
  void CheckPkgRequestFail(uint32_t now);
  void CheckLossRateAndChnClear(uint32_t now);
  void InternalUDTCalcRecvLoss();
  bool ResendGateOpen() const;

  // Output timeline.
  void CalcTimelineMaxMin(tagDataPacket& p, uint8_t resent);
  void OutPacket();
  void CalcTimelineOut(uint64_t uin, tagUinDataInfo& info);
  uint32_t OutPacketAudio(const tagInPktKey& key, tagUinDataBuf& buf);
  uint32_t OutPacketVideo(const tagInPktKey& key, tagUinDataBuf& buf);
  uint32_t OutPutDelay(const tagInPktKey& key, tagUinDataBuf& buf);
  tagUinDataBuf* GetAVMapUinPair(uint64_t uin, uint32_t subtype);
  tagUinDataBuf* FindBuf(uint64_t uin, uint8_t subtype);
  uint32_t FindTimeStampJump(uint64_t uin, uint32_t timelineOut, uint32_t threshold);
  void ResetLinkMicQuickOut(const tagInPktKey& key, tagUinDataBuf& buf, tagUinDataInfo& info);

  // Synchronisation and statistics.
  void HandleSyncDiff();
  void CalcSyncDiff(tagUinDataBuf& buf, tagUinDataInfo& info);
  void CalcAudioPlayDelay(tagUinDataBuf& buf);
  int32_t GetCurSyncDiff(uint64_t uin, uint8_t subtype);
  uint32_t SetTargetDiff(uint64_t uin, uint8_t subtype, int32_t diff);
  void CalcStatInfo();
  void PrintStatInfo();
  void OutVideoStatInfo(tagUinDataBuf& buf, tagDataPacket& p);
  void UpdateSnapshot();

  bool StartCommon(bool withThread);

  IUDTRecvEventCallBack* m_pCallBack;
  VLock m_lockRecv;  // guards m_listRecvPkt, m_pendingBytes and m_mapPkgRing
  std::vector<tagDataPacket> m_listRecvPkt KYZ_GUARDED_BY(m_lockRecv);  // arrival order
  std::vector<tagDataPacket> m_deliverBuf;    // receiver's thread: the packets a pass took
  nskyz::av::LogEvery m_intakeDropLog{1000};  // packets refused because the queue was full
  nskyz::av::LogEvery m_fileDropLog{1000};    // packets refused by a full buffer table or buffer
  // Bytes of m_listRecvPkt, under m_lockRecv; not marked, as DropPending updates it from inside the
  // remove_if predicates, which the analysis sees as functions of their own.
  uint64_t m_pendingBytes = 0;
  // What all buffers hold together, against the receiver-wide ceilings (receiver's thread).
  size_t m_heldPkts = 0;
  uint64_t m_heldBytes = 0;
  size_t m_seqRecords = 0;
  std::map<tagInPktKey, tagUinDataBuf> m_mapUinInPkt;  // receiver's thread
  std::map<tagInPktKey, tagPkgRingParam> m_mapPkgRing KYZ_GUARDED_BY(m_lockRecv);
  // Tunables and flags written by control threads and read by the receiver's thread are atomic words.
  std::atomic<uint8_t> m_bStop{1};
  bool m_bManual = false;  // started without a thread
  uint32_t m_dwStartTick = 0;
  uint32_t m_dwLastScanTick = 0;
  UAtom m_dwUdtlossDataRequestInterval{200};
  UAtom m_dwFirstReGetTime{300};
  uint32_t m_dwLastReqFailCheck = 0;
  UAtom m_dwTimelineDeltaMax{6000};
  UAtom m_dwRTT{0};
  UAtom m_dwAddDelay{0};
  uint32_t m_dwLastLossCheckTick = 0;
  uint32_t m_dwTotalPkg = 0;
  uint32_t m_dwRealPkg = 0;
  uint32_t m_dwLossTimes = 0;
  uint32_t m_dwLossRounds = 0;
  UAtom m_bEnableReGetPkg{1};
  uint32_t m_dwLastCalcLossTick = 0;
  // Written by the receiver's thread, read by UDTCalcRecvLoss on any thread.
  std::atomic<uint32_t> m_dwRecvLossRate{0}, m_dwRecvTotal{0}, m_dwRecvReal{0}, m_dwRecvLossMode{0};
  UAtom m_dwDownLoss{0};
  UAtom m_dwCalcTimer{2000};
  UAtom m_dwTimelineDelta{1000};
  UAtom m_dwMode{0};
  UAtom m_dwOutDelay{500};
  uint32_t m_dwParamChange = 0;
  VLock m_lockParam;  // guards m_dwParamChange, the TimelineDelta and Mode updates and the clear request
  uint32_t m_dwClearChnType = 0;
  std::list<uint64_t> m_listClearUin;
  UAtom m_dwRoomLogicState{0};
  std::map<uint64_t, tagUinDataInfo> m_mapUinDataInfo;  // receiver's thread
  uint32_t m_dwScanStartTick = 0;
  uint8_t m_bScanWarm = 0;
  uint32_t m_dwDownPkgCnt = 0;
  uint32_t m_dwDownPkgBytes = 0;
  // Set by Start and Stop and read by the intake, all under m_lockDown.
  CDWKSpeed* m_pSpeedAll = nullptr;
  CDWKSpeed* m_pSpeedAudio = nullptr;
  CDWKSpeed* m_pSpeedVideo = nullptr;
  uint32_t m_dwDownSeqBase = 0;
  uint32_t m_dwDownSeqMax = 0;
  uint32_t m_dwDownLossMax = 0, m_dwDownLossMin = 0xFFFFFFFF, m_dwDownLossCur = 0, m_dwDownLossAcc = 0;
  uint32_t m_dwDownLossAccCnt = 0;
  VLock m_lockDown;  // guards the down-link counters, m_dwDownLoss*, m_dwFirstIFrmInfo and the samplers
  UAtom m_dwPushGopN{2};
  UAtom m_dwMinDelay{500};
  UAtom m_dwFirstIFrmInfo{0};
  uint8_t m_LogPrintFlag = 1;
  uint32_t m_dwChnClearCnt = 0;
  uint32_t m_dwUinNum = 0;
  uint32_t m_dwLastFlagResetTick = 0;
  std::list<tagSyncInfo> m_listSyncInfo KYZ_GUARDED_BY(m_lockSync);
  VLock m_lockSync;  // guards m_listSyncInfo
  std::atomic<uint32_t> m_dwDisableSyncTick{0};
  std::atomic<uint64_t> m_ullDisableSyncUin{0};
  UAtom m_dwNormalDelay{0};
  UAtom m_dwMaxResendCnt{65535};
  UAtom m_dwResendScanTime{0};
  UAtom m_dwResendTimeDelta{0};
  UAtom m_dwMinLossOfResend{0};
  UAtom m_dwFirstReqLimit{0};
  UAtom m_dwCntOfCtrlReqTimeDelta{2};
  UAtom m_dwCalcTimelineChangeRange{500};
  UAtom m_dwCalcTimelineChangValue{1};
  UAtom m_dwDownChangeRange{25};
  UAtom m_dwBufExtBigDelta{3000};
  UAtom m_dwBufExtSmallDelta{500};
  UAtom m_dwBufJitterFactor{12};
  UAtom m_dwBufExWaitLossFactor{2000};
  UAtom m_dwBufExWaitScaleFactor{1000};
  UAtom m_dwBufFastFactor{12};
  UAtom m_dwBufSlowFactor{8};
  UAtom m_dwResetTimelineValue{1000};

  // What other threads read of the buffers, refreshed by the receiver's thread every pass.
  VLock m_lockSnap;  // guards m_snapChn and m_snapChnClearCnt
  std::vector<tagRecvChnStatInfo> m_snapChn KYZ_GUARDED_BY(m_lockSnap);
  std::vector<uint8_t> m_snapHasInfo;  // the user had an info record (target and data length valid)
  uint32_t m_snapChnClearCnt KYZ_GUARDED_BY(m_lockSnap) = 0;
};

// Receiver constants.
constexpr uint32_t kUDTRecvPassSleepUs = 10000;
constexpr uint32_t kUDTRecvStopWaitMs = 200;
constexpr uint32_t kUDTRecvVersion = 1985;
constexpr uint32_t kUDTRecvPlatform = 111;
constexpr uint32_t kUDTRecvRoomStateIn = 3;
constexpr size_t kUDTRecvSyncListMax = 20;
// What a peer can make the receiver hold. Users, subtypes and sequence numbers come from the
// network, so each table has a ceiling well above a real room's needs.
constexpr size_t kUDTRecvBufMax = 1024;         // (user, subtype) buffers, and stamp-widening entries
constexpr size_t kUDTRecvPkgMax = 8192;         // packets waiting in one buffer
constexpr size_t kUDTRecvSeqRecordMax = 16384;  // duplicate records of one buffer
constexpr size_t kUDTRecvPendingMax = 16384;    // packets handed in and not yet taken by the thread
// Receiver-wide ceilings, since the ones above multiply (every buffer of every user at its ceiling).
constexpr uint64_t kUDTRecvPendingBytesMax = 16u << 20;  // bytes handed in and not yet taken
constexpr size_t kUDTRecvHeldPktsMax = 32768;            // packets waiting in all buffers together
constexpr uint64_t kUDTRecvHeldBytesMax = 64u << 20;     // their bytes
constexpr size_t kUDTRecvSeqRecordTotalMax = 131072;     // duplicate records of all buffers together
constexpr size_t kUDTRecvBufPerUserMax = 8;              // buffers of one user (one per subtype)
