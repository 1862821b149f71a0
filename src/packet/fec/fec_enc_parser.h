// fec_enc_parser.h: the FEC encoder node "FEC Enc" of the send path, between the packet encoder
// node and the network send node. Every packet passes through unchanged; while Reed-Solomon FEC is
// on, each group's parity blocks (fec_enc.h) leave as FEC packets (type 2) right after the group's
// last data packet. In merge mode each audio packet leaves as a merged audio packet (type 5) with
// at most one waiting FEC packet appended, the oldest first; a FEC packet that would not fit behind
// the audio packet in its buffer (and in the 2560-byte output) goes out alone. While retransmission
// requests are on, every end of stream is preceded by five repetitions of its own (ArqEosProcess).
// Threads: ProcessInput and ProcessOutput run on the thread that pushes the send graph; the output
// queue is locked per call, the merge list by the merge lock. The setters (FEC configuration, merge
// mode, ARQ switch) come from the engine's control thread and write atomic words read at the next
// packet. Start, stop, typing and buffer requirements run on the control thread while the graph is
// stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/parser/xform_parser_base.h"
#include "engine/stream/buf_queue.h"
#include "engineos/sys_lock.h"
#include "packet/fec/fec_enc.h"

namespace PX {

class CFECEncParser : public CXFormParserBase, public CFECEncSink {
 public:
  static constexpr const char* kName = "FEC Enc";
  static constexpr int kBufBytes = 2560;  // an audio packet of at most 1012 bytes with a FEC packet behind it
  static constexpr int kNothingQueued = static_cast<int>(0x80001001u);
  static constexpr int kEosRepeats = 5;
  static constexpr size_t kMergeListCap = 32;  // far above the M blocks a group leaves waiting

  struct FecDataItem {
    uint32_t nSeq;
    CDatBuf* pBuf;  // a reference held by the list
  };

  CFECEncParser();
  ~CFECEncParser() override;

  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // Index 0: the packet stream (category 3, type 0x3001); 3 past it.
  int GetInputType(int index, CParStrmType** out) override;
  int GetOutputType(int index, CParStrmType** out) override;
  int CheckInputType(CParStrmType* type) override;          // any
  int CheckOutputType(CParStrmType* type) override;         // any
  int GetInputBufReq(int pin, ParBufReq_t* req) override;   // pin 0: 1 x 2560 bytes
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;  // pin 0: 1 x 2560 bytes

  // 5 when the output queue holds packets afterwards, 6 when it is empty.
  int ProcessInput(int pin, CDatBuf* packet) override;
  // The oldest queued packet copied (bytes and properties) into buf: 3 when the queue is now empty,
  // 2 while more wait, 0x80001001 when nothing was queued.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  // The group reset, an empty output queue and merge list; 0.
  int StartParser() override;
  int StopParser() override;

  // Control thread.
  int SetRSPacketRedundance(int n, int m, bool flag);
  int SetMergePacketMode(bool on);
  int EnablePyxoArq(bool on);
  bool IsMergePacketMode() const { return m_bMerge.load(std::memory_order_relaxed); }
  bool IsPyxoArqEnabled() const { return m_bArq.load(std::memory_order_relaxed); }
  int GetReturnError(int* error) { return m_oEnc.GetReturnError(error); }

  // CFECEncSink.
  int SendPacket(CDatBuf* packet) override;
  int EncodeSendRedundant(unsigned char* block, int len, int packetSize) override;
  int EncodeSendMultiRsPacket(unsigned char* block, int len, int packetSize) override;

  // Before an end-of-stream command packet: five repeated ends of stream with one sequence number.
  // 0 (also for a packet that is not an end of stream); -1 for a packet that cannot be read or
  // when no output buffer could be had.
  int ArqEosProcess(CDatBuf* packet);

  // Waiting FEC packets of merge mode, for inspection.
  size_t GetMergeListSize();
  uint16_t GetFecPacketCounter() const { return m_usFecCounter; }
  void SetFecPacketCounter(uint16_t value) { m_usFecCounter = value; }

 private:
  // A FEC packet around the block in a new output buffer (one reference for the caller), or null.
  CDatBuf* BuildFecPacket(unsigned char* block, int len, int packetSize);
  void ClearMergeList();
  // Takes the oldest waiting FEC packet off the list (the caller's reference), or null.
  CDatBuf* TakeMergeHead();

  CSafeBufDeque m_oQueue;  // packets for the next node, oldest first
  CFECEnc m_oEnc;
  CSysLock m_oMergeLock;              // guards m_vMerge
  std::vector<FecDataItem> m_vMerge;  // ascending sequence numbers
  uint16_t m_usFecCounter = 0;        // pushing thread only
  uint16_t m_usEosCounter = 0;        // pushing thread only
  std::atomic<bool> m_bMerge{false};
  std::atomic<bool> m_bArq{false};
};

}  // namespace PX
