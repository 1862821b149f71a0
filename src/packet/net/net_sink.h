// net_sink.h: the network send node "NetSink", the last node of the send path. It queues the
// finished packets of the FEC encoder node on the capture thread and hands them one by one from its
// own send thread to the room session's network sink, so that the capture thread never waits for
// the network. Retransmission requests and answers handed in by the topology, and receiver reports,
// are built here and jump the queue. An end of stream among the first six packets sent is dropped;
// while the engine is paused queued packets are dropped. The queue holds at most 2 s of packets
// (100): a stalled sink loses the oldest, counted and logged. Developer dumps (net_dump.h) record
// the packets that come in and those sent.
// Threads: ProcessInput runs on the capture thread, SysThreadProc and SendAudioPacket on the send
// thread; SendArqRequest, SendArqRequestAck and SendRRFeedback come from the receive side or the
// control thread. The queue is locked per call and the semaphore counts one signal per queued
// packet. Counters read by other threads (GetTips, GetStat, the error word) are atomic words.
// Start and stop run on the control thread; StopParser waits for the send thread to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/parser/network_sink.h"
#include "engine/parser/rnd_base.h"
#include "engine/stat/engine_stat_interface.h"
#include "engine/stream/buf_queue.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_thread.h"
#include "foundation/sys/xp_lock.h"
#include "packet/format/rreport.h"
#include "packet/fw_file.h"

namespace PX {

struct NetSinkStat_s {
  uint32_t nPeakQueueDepth;
};

class CNetSink : public CRndBase, public CSysThread, public IPYXOStatTips {
 public:
  static constexpr const char* kName = "NetSink";
  static constexpr uint32_t kErrNoBuffer = 0x2;
  static constexpr int kInputBufBytes = 1275;
  static constexpr int kReportBlockBytes = 256;
  static constexpr int kMaxQueuedPackets = 100;  // 2 s of 20 ms packets
  static constexpr uint32_t kLateMs = 161;
  static constexpr int kEosIgnoreCount = 6;
  static constexpr const char* kDumpSwitch = "pyxo_net_sink.config";

  CNetSink();
  ~CNetSink() override;

  // Pin 0, index 0: the packet stream (category 3, type 0x3001); 3 otherwise.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  // kFWErrInvalidArgument for a pin other than 0; 0 for null or the packet stream; -1 for another type.
  int SetInputType(int pin, CParStrmType* type) override;
  int GetInputStrmId(int pin, CParStrmId* id) override;
  int SetInputStrmId(int pin, CParStrmId* id) override;
  int GetInputBufReq(int pin, ParBufReq_t* req) override;  // pin 0: 1 x 1275 bytes
  // Queues the packet for the send thread; 6 (nothing to push), 0 for a null buffer.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // Starts the send thread; 0.
  int StartParser() override;
  // Ends the send thread and drops what is still queued; 0.
  int StopParser() override;
  int SysThreadProc() override;

  int RequestFEC(int, int, int, int) { return 0; }
  int CheckFECMode() { return 0; }
  // Returns once a packet being handed to the previous sink has been handed over, so the caller
  // may let that sink go.
  int SetSink(CNetworkSink* sink);
  // A retransmission request (type 13) or its answer (type 14, whose data starts with the 32-bit
  // sequence word of the packet it carries), built from data and queued in front; 0.
  int SendArqRequest(int length, const unsigned char* data, unsigned reserved);
  int SendArqRequestAck(int length, const unsigned char* data, unsigned reserved);
  // event points to {int kind; RReport_t* report}: a receiver report queued in front; 0.
  int SendRRFeedback(void* event);
  // Write those packets into buf: 0, or -1 without a buffer, a data block, room or data.
  int EncodeReport(CDatBuf* buf, const RReport_t* report);
  int EncodeArqRequest(CDatBuf* buf, int length, const unsigned char* data);
  int EncodeArqRequestAck(CDatBuf* buf, int length, const unsigned char* data);

  // IPYXOStatTips: packets sent, and sent since the previous call.
  const char* GetTips() override;
  int StatReset();
  int StatUpdateWaitCnt(uint32_t n);
  int GetStat(NetSinkStat_s* stat);
  int GetNetSinkError(int& error);
  int EnableRTTEstimate(bool on);
  // Packets dropped because the queue was full.
  uint64_t GetDroppedCount() const { return m_nDropped.load(std::memory_order_relaxed); }
  uint64_t GetSentCount() const { return m_nSent.load(std::memory_order_relaxed); }
  uint32_t GetQueueCount() { return m_oQueue.GetCount(); }

  // Send thread: hands one packet to the sink; -1 without a buffer or a sink, else the sink's
  // answer (0 for a dropped end of stream).
  int SendAudioPacket(CDatBuf* buf);
  void ToDumpForDebug();
  void DbgDumpPacket(CDatBuf* buf, bool eos);
  void DbgDumpPacket_Input(CDatBuf* buf, bool eos);

 private:
  // Queues at the back (dropping the oldest when full) or in front, and signals.
  void Queue(CDatBuf* buf, bool front);
  void UpdatePeak(CDatBuf* buf);
  // A buffer from the input pin's pool (one reference for the caller), or null.
  CDatBuf* InputBuffer();
  int EncodeArq(CDatBuf* buf, int type, int length, const unsigned char* data, uint16_t seq);

  std::atomic<CNetworkSink*> m_pSink{nullptr};
  // Held while a packet is handed to the sink (recursive: the sink may swap itself).
  nskyz::av::CXPRecursiveLock m_oSinkLock;
  CSafeBufDeque m_oQueue;
  CPYXOSysSemaphore m_oSem;
  std::atomic<bool> m_bStop{false};
  CParStrmId m_oInStrmId;
  std::atomic<uint32_t> m_nPeak{0};
  std::atomic<int64_t> m_nTotalFrames{0};
  std::atomic<bool> m_bRttEstimate{true};
  uint32_t m_nLastInputMs = 0;  // capture thread
  uint32_t m_nLastSendMs = 0;   // send thread
  uint32_t m_nSendTs = 0;
  uint32_t m_nPeriodStartMs = 0;
  std::atomic<int64_t> m_nSent{0};
  int64_t m_nSentAtPeriodStart = 0;
  int64_t m_nLastPeriodCount = 0;
  int64_t m_nSentAtTips = 0;  // GetTips' caller only
  uint32_t m_nTipsMs = 0;
  std::atomic<uint32_t> m_nError{0};
  std::atomic<uint64_t> m_nDropped{0};
  char m_szTips[512] = {0};
  bool m_bDump = false;
  CFWFile m_oSendDump;   // send thread
  CFWFile m_oInputDump;  // capture thread
};

}  // namespace PX
