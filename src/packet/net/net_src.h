// net_src.h: the network receive node "NetSrc", the first node of the receive path. The room
// session hands it every engine packet on the room's delivery thread; the node copies the packet
// into a pooled buffer stamped with the arrival time, the sender's user id and a process-wide
// receive number, and queues it. Its receive thread takes the packets off one at a time and pushes
// them into the receive graph (the demultiplexer first). An end of stream can be injected for a
// user. After 8 s without packets the thread pushes an empty call so that idle channels time out.
// Buffers made for a user (and injected ends of stream) carry flag 0x100 with the user id words:
// the room transport's sender id, the only one the demultiplexer trusts. The queue holds at most
// 2 s of arrivals (and never more than 2000 packets); older packets are dropped, counted and logged.
// Threads: Receive and ReceiveEOS run on the delivery thread (or the control thread for injected
// ends of stream) under the node lock, which also guards start and stop (the stop waits for the
// receive thread with it held). The receive thread takes no node lock: it uses the locked queue and
// runs the whole receive graph. Counters read across threads are atomic words.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/push_src_parser_base.h"
#include "engine/stat/engine_stat_interface.h"
#include "engine/stream/buf_queue.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"
#include "packet/fw_file.h"

namespace PX {

class CNetSrc : public CPushSrcParserBase, public CSysThread, public IPYXOStatTips {
 public:
  static constexpr const char* kName = "NetSrc";
  static constexpr uint32_t kErrNoBuffer = 0x2;
  static constexpr int kOutputBufBytes = 6250;
  static constexpr int kIdleTimeoutMs = 8000;
  static constexpr int64_t kMaxQueued100n = 20000000;  // 2 s of arrivals
  static constexpr uint32_t kMaxQueuedPackets = 2000;  // 2 s of 20 channels at 50 packets a second
  static constexpr uint32_t kFlagsNoUid = 0x8;
  static constexpr uint32_t kFlagsUid = 0x2308;
  static constexpr uint32_t kFlagsEosUid = 0x308;
  static constexpr uint32_t kFlagsEosSource = 0x108;
  static constexpr const char* kDumpSwitch = "pyxo_net_src.config";

  // The process-wide receive number: every buffer the node makes takes it as its Key.
  static std::atomic<uint32_t> g_nNetSrcRecvNo;

  CNetSrc();
  ~CNetSrc() override;

  // Pin 0 only (kFWErrInvalidArgument otherwise), index 0: the packet stream; 3 past it.
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputType(int /*pin*/, CParStrmType* /*type*/) override { return 0; }
  int GetOutputStrmId(int /*pin*/, CParStrmId* /*id*/) override { return -1; }
  int SetOutputStrmId(int /*pin*/, CParStrmId* /*id*/) override { return -1; }
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;  // pin 0: 1 x 6250 bytes
  // Starts the receive thread (its answer); packets are taken from then on.
  int AfterStartParser() override;
  // Ends the receive thread and drops what is queued; 0.
  int BeforeStopParser() override;
  int SysThreadProc() override;

  // A packet without user id: 0, or -1 without a graph vertex or buffer.
  int Receive(const unsigned char* packet, int length);
  // A packet of the user high x 2^32 + low; delay (may be null) receives that user's playout delay.
  // 0 (also when dropped while not started, paused or not wanted), or -1 without a vertex or buffer.
  int Receive(const unsigned char* packet, int length, unsigned low, unsigned high, int* delay,
              unsigned captureTs, unsigned udtSeq);
  int Receive(const unsigned char* packet, int length, unsigned low, unsigned high, int* delay,
              unsigned captureTs);
  int Receive(const unsigned char* packet, int length, unsigned low, unsigned high);
  // Injects an end of stream for a source id (taken as the user id high 0, low sourceId) or a user.
  int ReceiveEOS(unsigned sourceId);
  int ReceiveEOS(unsigned low, unsigned high);
  // Pushes a buffer into the graph at once; -1 without a graph vertex.
  int SendBuffer(CDatBuf* buf);
  int UpdatePlayDelayRTS(int) { return 0; }
  int GetNetSrcError(int& error);

  const char* GetTips() override;
  void LogRecvDelta();
  void ToDumpForDebug();
  void DbgDumpPacket(CDatBuf* buf, bool eos);

  uint64_t GetReceivedCount() const { return m_nReceived.load(std::memory_order_relaxed); }
  uint64_t GetDroppedCount() const { return m_nDropped.load(std::memory_order_relaxed); }
  uint32_t GetQueueCount() { return m_oQueue.GetCount(); }
  // The receive thread's idle wait (8000 ms); tests shorten it.
  void SetIdleTimeoutMs(int ms) { m_nIdleMs.store(ms, std::memory_order_relaxed); }

 private:
  enum EForm { kFormUdt, kFormPlain };
  // With the node lock held: whether packets are taken now; the drop is logged when not.
  bool TakesPackets();
  int ReceiveUser(const unsigned char* packet, int length, unsigned low, unsigned high, int* delay,
                  unsigned captureTs, unsigned udtSeq, EForm form);
  // A buffer from the output pool holding min(length, room) bytes of the packet; null without one.
  CDatBuf* CopyIn(const unsigned char* packet, int length);
  int InjectEos(bool withSource, unsigned sourceId, unsigned low, unsigned high);
  // Stamps arrival, receive number and period, dumps and queues (node lock held).
  void Accept(CDatBuf* buf, int64_t arrival, const char* firstLine);
  void DropStale(int64_t arrival);

  CSafeBufDeque m_oQueue;
  CPYXOSysSemaphore m_oSem;
  std::atomic<bool> m_bStop{false};
  CSysLock m_oLock;  // guards start and stop and the delivery side below
  bool m_bStarted = false;
  std::atomic<uint32_t> m_nError{0};
  int64_t m_nLastArrival = 0;  // 100 ns; under m_oLock
  int64_t m_nPeriodStart = 0;
  std::atomic<int64_t> m_nReceived{0};  // receive thread
  std::atomic<int64_t> m_nBaseline{0};
  int64_t m_nLastPeriodCount = 0;
  std::atomic<uint64_t> m_nDropped{0};
  char m_szTips[512] = {0};
  uint32_t m_nTipsMs = 0;
  bool m_bDump = false;
  CFWFile m_oDump;  // under m_oLock
  std::atomic<int> m_nIdleMs{kIdleTimeoutMs};
};

}  // namespace PX
