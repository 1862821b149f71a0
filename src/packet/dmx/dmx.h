// dmx.h: the receive demultiplexer "dmx", between the network receive node and the decode channels:
// one output channel (dmx_ch.h) per remote user. A user's first packet takes a free or idle channel;
// a channel silent for 5 s (less after its user's end of stream: 200 ms plus the user's target
// jitter delay) goes idle; when every channel is busy, the least recently heard one is taken over
// once it has been silent for a second. Each enter and leave is told to the engine (event 3000), to
// the receiver-report listeners (3002, on a leave) and to the engine status.
// Audio is attributed only to the room transport's sender id (buffer flag 0x100 with the user id
// words): the source id in a packet header is the sender's own claim, so a packet without the
// transport's id is dropped with a log line.
// The node pushes its own outputs: after a packet (or the idle call) it hands on only the channels
// with an end of stream or a packet pending, in channel order, instead of taking a buffer for every
// channel to find the one or two with something to say.
// Threads: everything runs on the network receive thread, which pushes each packet through this
// node and the decode channels behind it. SetStrmCnt and SetRRStatNotify are called by the
// topology while the graph is stopped. GetStat and GetCurChannel may be called from the status
// thread: the counters, channel states and ids they read are atomic words.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/parser/parser_base.h"
#include "engine/parser/parser_event_notify.h"
#include "packet/dmx/dmx_ch.h"

namespace PX {

constexpr int kDmxStatChannels = 20;
constexpr int kDmxLevels = 20;

struct DmxChStat_t {
  uint64_t uid;
  int32_t state;
  int32_t reserved;
};

struct DmxStat_t {
  DmxChStat_t ch[kDmxStatChannels];
  int32_t nErrPkt;               // undecodable packets (and packets without the transport's sender id)
  int32_t nOutOfCh;              // packets of a new user while every channel was heard within a second
  int32_t nPreempt;              // channel takeovers
  int32_t nPurge;                // channels released for silence
  int32_t nIdleCh;               // channels not active
  int32_t nForceHeartbeat;       // never counted
  int32_t nLevelMs[kDmxLevels];  // ms spent at each occupancy level (19 - idle channels)
};

class CDmx : public CParserBase {
 public:
  static constexpr const char* kName = "dmx";
  static constexpr int kDefaultChannels = 6;
  static constexpr int kMaxChannels = 21;  // the pins a vertex has
  static constexpr int kBufBytes = 2560;
  static constexpr uint32_t kEventChannel = 3000;
  static constexpr uint32_t kEventLeave = 3002;
  static constexpr int64_t kSilence100n = 50000000;   // 5 s
  static constexpr int64_t kTakeover100n = 10000001;  // just over 1 s
  static constexpr int kEosReleaseMs = 4800;

  CDmx();
  ~CDmx() override;

  int GetInputCount(int* count) override;   // 1
  int GetOutputCount(int* count) override;  // N
  int GetInputType(int pin, int index, CParStrmType** out) override;
  int SetInputType(int pin, CParStrmType* type) override;
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  int SetOutputType(int pin, CParStrmType* type) override;
  int GetInputBufReq(int pin, ParBufReq_t* req) override;   // 1 x 2560 bytes
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;  // 1 x 2560 bytes
  // A packet to its user's channel: 5; 6 for an undecodable packet or an end of stream of a user
  // without a channel. A null buffer (the receive thread's idle call) only purges silent channels.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // The channel's pending end of stream or packet (see CDmxCh::GetOutput).
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int StartParser() override;
  int StopParser() override;
  // Self-driven (see above).
  int GetParserFlags() override;
  // Push only, as every node; the pins set to push are the ones the node pushes.
  int SetOutputStreamMode(int pin, int mode) override;

  // n new channels (0 to 21; -1 otherwise) when n differs from the count; 0.
  int SetStrmCnt(int n);
  // Installed for event 3002 at the next start; -1 for null.
  int SetRRStatNotify(CParserEventNotify* listener);
  int GetStat(DmxStat_t* stat);
  int GetCurChannel() const;
  int GetStrmCnt() const { return m_nChannels; }
  const CDmxCh* GetChannel(int i) const { return i >= 0 && i < m_nChannels ? &m_pChannels[i] : nullptr; }

  void IncErrPkt() { m_nErrPkt.fetch_add(1, std::memory_order_relaxed); }
  void IncOutOfCh() { m_nOutOfCh.fetch_add(1, std::memory_order_relaxed); }
  void IncPreempt() { m_nPreempt.fetch_add(1, std::memory_order_relaxed); }
  void IncPurge() { m_nPurge.fetch_add(1, std::memory_order_relaxed); }
  void IncForceHeartbeat() { m_nForceHeartbeat.fetch_add(1, std::memory_order_relaxed); }
  void IncIdleCh();
  void DecIdleCh();
  // Reads the packet: 0 with its user and whether it is an end of stream (flag 0x2 added); -1 for
  // a packet that does not parse or lacks the transport's sender id.
  int DecodePacket(CDatBuf* buf, uint64_t* uid, bool* isEos);
  // Releases every active channel silent for longer than its time-out.
  void PurgeChannels(int64_t now100n);
  // The channel for the user's packet, or -1 (result 5, or 6 for an end of stream of a user without
  // a channel).
  int AllocChannel(uint64_t uid, bool isEos, int64_t now100n, int* result);
  // Logs, raises event 3000 (and 3002 on a leave), tells the engine status; the event sink's answer.
  int NotifyChannelChanged(int channel, uint64_t uid, bool enter);

 private:
  void ResetChannels();
  void ResetStatistics();
  // Books the time spent at the current level and moves to the level of idle.
  void SetIdle(int idle);
  // Hands each pending output of a push pin to the node behind it.
  void PushPending();

  std::unique_ptr<CDmxCh[]> m_pChannels;
  int32_t m_nChannels = 0;
  int32_t m_nLastAlloc = 0;
  std::atomic<int32_t> m_nCurChannel{0};
  CParserEventNotify* m_pRRNotify = nullptr;
  std::atomic<int32_t> m_nErrPkt{0};
  std::atomic<int32_t> m_nOutOfCh{0};
  std::atomic<int32_t> m_nPreempt{0};
  std::atomic<int32_t> m_nPurge{0};
  std::atomic<int32_t> m_nIdleCh{0};
  std::atomic<int32_t> m_nForceHeartbeat{0};
  std::atomic<int32_t> m_aLevelMs[kDmxLevels];
  int64_t m_aLevelEnter[kDmxLevels] = {};  // 100 ns; receive thread
  std::atomic<uint64_t> m_nNoSender{0};
  bool m_aPushPin[kMaxChannels] = {};  // set by the topology while the graph is stopped
};

}  // namespace PX
