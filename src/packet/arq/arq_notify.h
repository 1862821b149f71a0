// arq_notify.h: the retransmission requests (ARQ) of one remote user's receive channel. The FEC
// decoder hands it every packet from the network; from the audio packets it keeps the NACK tracker
// up to date, and after every audio packet (and from the playout side while audio stops coming) it
// collects the missing numbers that can still be played in time and hands them to the request
// function the room session registered. It takes retransmitted packets (type 14: a 36-byte block,
// then the audio packet) and turns them back into the audio packet, estimates the network jitter
// to set the NACK threshold and to hold requests back in big-jitter scenes, gives a number up after
// the maximum number of requests, and reports its statistics every 100 packets (event 3008) and
// every 30 recoveries (event 3009) through the sink.
// Threads: OnRecvData on the network receive thread; UpdateLastDecodedPacket on the thread that
// pulls the jitter node; the switch, the parameters, the round trip and the registration from the
// control thread. A request round holds the request lock; the record lock guards the report
// record; the scalars read across threads are atomic words; the NACK tracker, the request
// manager's lists and the statistic rings have their own locks. The statistics manager is used on
// the receive thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/parser/arq_param.h"
#include "engineos/sys_lock.h"
#include "packet/arq/arq_adapt_filter.h"
#include "packet/arq/arq_info.h"
#include "packet/arq/arq_req_manager.h"
#include "packet/arq/arq_stat_manager.h"
#include "packet/arq/arq_stat_util.h"
#include "packet/arq/nack_tracker.h"
#include "packet/fec/fec_dec_sink.h"

namespace PX {

// The room session's retransmission request function: user id words, count and sequence numbers,
// a reserved pointer (null), and the context it registered with.
typedef int (*FECARQ_CBFunction)(unsigned* uidLow, unsigned* uidHigh, unsigned* count,
                                 unsigned* sequenceNumbers, void* reserved, void* context);

// The block in front of a retransmitted packet (type 14), little-endian.
struct ArqBlock_t {
  uint32_t ulSeq;
  uint32_t ulReqTick;
  uint16_t usKind;  // 7 in a request, 6 in an answer
  uint32_t ulAnswerTick;
  uint32_t ulReqCnt;
  uint32_t ulCovered;
};
constexpr int kArqBlockBytes = 36;
constexpr uint16_t kArqBlockRequest = 7;
constexpr uint16_t kArqBlockAnswer = 6;
// Writes the 36 bytes (reserved bytes 0); out must hold them.
void MakeArqBlock(const ArqBlock_t& block, uint8_t* out);
// Reads the fields the receiver uses (sequence number, request time, request count); -1 for fewer
// than 36 bytes.
int ReadArqBlock(const uint8_t* in, int length, ArqBlock_t* block);

class ARQNotify : public CFECDecSink {
 public:
  static constexpr int kMaxRequestCount = 200;
  static constexpr int kNackListSize = 200;
  static constexpr uint32_t kEveryPackets = 100;
  static constexpr uint32_t kEveryRecoveries = 30;
  // Called with the user id when the jitter node of the channel runs empty.
  typedef void (*BufferEmptyListener)(void* context, unsigned uidLow, unsigned uidHigh);

  ARQNotify();
  ~ARQNotify() override;
  ARQNotify(const ARQNotify&) = delete;
  ARQNotify& operator=(const ARQNotify&) = delete;

  // CFECDecSink: nothing, 0.
  int SendPacket(CDatBuf*) override { return 0; }
  int AllocOutputBuffer(CDatBuf**) override { return 0; }
  int SendRR(RRData_s*) override { return 0; }
  int NotifyRRStat(unsigned int, void*) override { return 0; }
  int SyncDecoderRRState(StatSyncData_t*) override { return 0; }
  int NotifyBwEstimatorState(unsigned int, void*, void*) override { return 0; }
  // -1 when either is null; otherwise both are stored, 0.
  virtual int RegisterARQFunc(FECARQ_CBFunction function, void* context);

  int SetSink(CFECDecSink* sink);
  int EnableArq(bool on);
  bool IsArqEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
  // Null: -1. Fields 0-2 are taken (clamped) when field 0 is non-zero, fields 3-8 when field 3 is.
  int SetPyxoArqParam(const stArqParam* param);
  stArqParam GetPyxoArqParam() const;
  int SetPyxoArqMode(int /*mode*/) { return 0; }
  // Stores the round trip, damped when it jumps far above the jitter and round-trip averages. 0.
  int SetRttValue(unsigned rtt);
  unsigned GetRttValue() const { return m_uRtt.load(std::memory_order_relaxed); }
  void SetUserUinValue(unsigned high, unsigned low);
  // Every packet from the network; 0, or -1 for an audio or retransmitted packet that could not be
  // read. A retransmitted packet is turned into its audio packet in place.
  int OnRecvData(CDatBuf* packet, int reserved);
  // The playout side: sequence and time stamp of the packet played (0, 0 while audio is missing).
  int UpdateLastDecodedPacket(unsigned sequence, unsigned timestamp);
  int JitterBufferEmptyReset();
  int Reset();
  // While disabled and once the user is known: a cleared report with the user id and the round-trip
  // figures goes out as 3008.
  int ResetArqStatInfo();
  // The jitter node ran empty: the listener hears of it. 0.
  int NotifyBufferEmpty(unsigned uidLow, unsigned uidHigh);
  void SetBufferEmptyListener(BufferEmptyListener listener, void* context);
  std::vector<uint32_t> GetNackList(long long rtt) { return m_pNack->GetNackList(rtt); }
  void AbandonRequest(uint32_t sequence) { m_pNack->UpdateLastReceivedPacket(sequence, 1); }

  unsigned GetArqDelayValue() const { return m_uArqDelay.load(std::memory_order_relaxed); }
  unsigned GetArqCountsValue() const { return m_uArqCount.load(std::memory_order_relaxed); }
  unsigned GetArqStatOkRate() const { return m_uOkRate.load(std::memory_order_relaxed); }
  unsigned GetArqJitterDisRate() const { return m_uJitterDisRate.load(std::memory_order_relaxed); }
  unsigned GetArqNackListPopRate() const { return m_uGiveUpRate.load(std::memory_order_relaxed); }
  std::vector<PyxoARQ::MultiArqItem> GetArqMultiList() { return m_oReq.GetArqMultiList(); }
  std::vector<PyxoARQ::MultiArqItem> GetArqCacheList() { return m_oReq.GetArqCacheList(); }
  std::vector<PyxoARQ::MultiArqItem> GetArqLossList() { return m_oReq.GetArqLossList(); }

  // The adaptive NACK threshold step with jitter j (also records the round trip); public so that
  // its table can be checked.
  void SetArqThresholdValue(unsigned j);
  int GetNackThreshold() { return m_pNack->GetNackThreshold(); }
  int GetFramesPerPacket() const { return m_nFramesPerPacket.load(std::memory_order_relaxed); }
  unsigned GetReqCnt() const { return m_uReqCnt.load(std::memory_order_relaxed); }
  unsigned GetRecvCnt() const { return m_uRecvCnt.load(std::memory_order_relaxed); }
  unsigned GetGiveUps() const { return m_uGiveUps.load(std::memory_order_relaxed); }
  unsigned GetJitterDiscards() const { return m_uJitterDiscards.load(std::memory_order_relaxed); }

 private:
  int AudioPacket(CDatBuf* packet, uint32_t udtSeq);
  int RetransmitPacket(CDatBuf* packet);
  void CallPacketRequest();
  int CalcArqRequestInterval(const uint32_t* list, int count);
  void UpdateRetransmitPaketInfo(uint32_t sequence);
  bool HoldTest(uint32_t sequence, bool log);
  bool GiveUpAndHoldCheck(uint32_t sequence);
  bool IsJitterRealBig() const;
  void DetectJitterScenes(uint32_t ts, uint32_t length);
  void ArqStatisticProcess(uint32_t sequence);
  void ReportCommon();
  void ReportSpecial();
  int AutoRepeatRequestPacket(unsigned high, unsigned low, const uint32_t* list, int count);
  uint32_t ParamWord(int i) const { return m_aParam[i].load(std::memory_order_relaxed); }

  std::atomic<bool> m_bEnabled{false};
  std::atomic<CFECDecSink*> m_pSink{nullptr};
  std::atomic<FECARQ_CBFunction> m_pFunc{nullptr};
  std::atomic<void*> m_pFuncCtx{nullptr};
  std::atomic<BufferEmptyListener> m_pEmptyListener{nullptr};
  std::atomic<void*> m_pEmptyCtx{nullptr};
  std::atomic<unsigned> m_uUidHigh{0};
  std::atomic<unsigned> m_uUidLow{0};
  std::atomic<unsigned> m_uRtt{0};
  std::atomic<uint32_t> m_aParam[9];

  // Jitter state: written on the receive thread, read by request rounds on either thread.
  std::atomic<unsigned> m_uSmoothedJitter{0};
  std::atomic<unsigned> m_uLatestJitter{0};
  std::atomic<unsigned> m_uNoiseVar{0};
  std::atomic<unsigned> m_uSmoothedVar{0};
  uint32_t m_uPrevTs2 = 0;            // receive thread
  PyxoARQ::ARQAdaptFilter m_oFilter;  // receive thread

  std::atomic<unsigned> m_uArqDelay{0};
  std::atomic<unsigned> m_uArqCount{0};
  std::atomic<int> m_nFramesPerPacket{1};
  std::atomic<uint64_t> m_ullLastFullReqTick{0};
  std::atomic<uint32_t> m_uLastReqSeq{0};
  std::atomic<bool> m_bTriggerA{false};
  std::atomic<bool> m_bTriggerB{false};
  std::atomic<uint32_t> m_uLastArrivalTick;
  std::atomic<uint32_t> m_uLastPlayoutReqTick;

  std::atomic<unsigned> m_uReqCnt{0};
  std::atomic<unsigned> m_uRecvCnt{0};
  std::atomic<unsigned> m_uWatched{0};
  std::atomic<unsigned> m_uJitterDiscards{0};
  std::atomic<unsigned> m_uGiveUps{0};
  std::atomic<unsigned> m_uProcessed{0};
  std::atomic<unsigned> m_uRecoveryEvents{0};
  unsigned m_uLastReportedEvents = 0;  // receive thread
  std::atomic<unsigned> m_uOkRate{0};
  std::atomic<unsigned> m_uJitterDisRate{0};
  std::atomic<unsigned> m_uGiveUpRate{0};
  std::atomic<unsigned> m_uRttMax{0};
  std::atomic<unsigned> m_uRttAvg{0};
  uint32_t m_uLastCommonLogTick;   // receive thread
  uint32_t m_uLastSpecialLogTick;  // receive thread

  CSysLock m_oRequestLock;  // held for a request round; guards the request record below
  unsigned m_aRequestSeqs[kMaxRequestCount];
  unsigned m_uRequestCount = 0;
  unsigned m_uRequestLow = 0;
  unsigned m_uRequestHigh = 0;
  uint32_t m_aNackList[kNackListSize + 1];
  std::atomic<int> m_nLastNackLen{0};

  std::unique_ptr<PyxoARQ::NackTracker> m_pNack;
  PyxoARQ::ArqReqManager m_oReq;
  PyxoARQ::ArqStatUtil m_oRttRing;
  PyxoARQ::ArqStatUtil m_oJitterRing;
  PyxoARQ::ArqStatManager m_oStat;                                      // receive thread
  PyxoARQ::MultiArqItem m_aCacheCopy[PyxoARQ::ArqItemList::kCapacity];  // receive thread
  PyxoARQ::MultiArqItem m_aLossCopy[PyxoARQ::ArqItemList::kCapacity];   // receive thread

  CSysLock m_oRecordLock;  // guards m_oRecord
  tagArqInfo m_oRecord;
  std::atomic<uint32_t> m_uLastAudioUdtSeq{0};  // log only
};

}  // namespace PX
