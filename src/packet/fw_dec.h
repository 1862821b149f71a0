// fw_dec.h: the packet decoder node "FW Dec" of each receive channel, between the FEC decoder node
// and the jitter node. It reads each audio packet and pushes its coded frames one per buffer, with
// a coded-audio type that follows the packet's codec, channels and mode, the frame's time stamp and
// the sender's user id; an end of stream leaves as an end-of-stream buffer. Every 20 frame
// durations it tells the engine which users are sending (events 3000 and 3001). The packets of a
// muted user, or all of them while the output is off, are dropped.
// Threads: ProcessInput and ProcessOutput run on the thread that pushes the receive graph (the
// network receive thread). EnableOutputByUid runs on the engine's control thread; the muted list is
// guarded by its lock. EnableOutput writes a single word read at the next packet. Start, stop and
// typing run on the control thread while the graph is stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/parser/xform_parser_base.h"
#include "engineos/sys_lock.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt.h"

namespace PX {

class CFWDec : public CXFormParserBase {
 public:
  static constexpr const char* kName = "FW Dec";
  static constexpr uint32_t kErrBadArgument = 0x1;
  static constexpr uint32_t kErrMemory = 0x2;
  static constexpr uint32_t kFrameFlags = 0x238C;
  static constexpr int kInputBufBytes = 2560;
  static constexpr int kOutputBufBytes = 512;
  static constexpr int kHeartBeatFrames = 20;
  static constexpr uint32_t kEventUserEntered = 3000;
  static constexpr uint32_t kEventUserSending = 3001;

  CFWDec();
  ~CFWDec() override;

  using CXFormParserBase::GetInputType;
  using CXFormParserBase::GetOutputType;
  // Index 0: the packet stream (category 3, type 0x3001); 3 past it.
  int GetInputType(int index, CParStrmType** out) override;
  int CheckInputType(CParStrmType* type) override;
  // Always 3: the output type comes with the frames.
  int GetOutputType(int index, CParStrmType** out) override;
  int CheckOutputType(CParStrmType* type) override;
  int GetInputBufReq(int pin, ParBufReq_t* req) override;   // pin 0: 1 x 2560 bytes
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;  // pin 0: 1 x 512 bytes

  // 5 when frames (or the end of stream) are to be pushed; 6 when the packet was dropped;
  // 0x80000000 when no output type could be made.
  int ProcessInput(int pin, CDatBuf* buf) override;
  // The next frame: 2 while more follow, 3 for the last; the end-of-stream buffer; 4 without one.
  int ProcessOutput(int pin, CDatBuf* buf) override;
  int StartParser() override;
  int StopParser() override;

  uint32_t GetError() const { return m_nError.load(std::memory_order_relaxed); }
  int EnableOutput(bool on);
  // Mutes (off) or unmutes (on) the user high x 2^32 + low; 0.
  int EnableOutputByUid(bool on, unsigned low, unsigned high);
  // Events 3000 and 3001 for the sender, or 3001 for each contributing user of the last list.
  void NotifyHeartBeat();

  static void LogDecodeError();
  static void LogPacketTypeWarning();
  static void LogCodecIDError();
  static void LogOutofMemoryError();
  static void LogInternalError(const char* file, int line);

 private:
  // Drops the packet and its block (and the frame cursor).
  void ReleasePacket();
  // The output type for the packet's codec, channels and mode; false when it cannot be made.
  bool UpdateOutputType();
  bool IsMuted(uint64_t uid);

  CRefPtr<CDatBuf> m_pPacket;
  pyxo_fmt_info_t m_oInfo;
  CRefPtr<CDatBlk> m_pBlk;
  int32_t m_nFrameOffset = 0;  // of the current frame inside the block
  int32_t m_nFrameLen = 0;

  CRefPtr<CParStrmType> m_pOutType;
  int32_t m_nTypeCodec = 0;
  int32_t m_nTypeChannels = 0;
  int32_t m_nTypeMode = 0;

  bool m_bEosPending = false;
  int64_t m_nTS0 = 0;  // 100 ns
  int64_t m_nTS1 = 0;
  uint32_t m_nTS2 = 0;
  int32_t m_nHeartBeat = 1;
  uint64_t m_nUid = 0;
  uint32_t m_nUidLow = 0;
  uint32_t m_nUidHigh = 0;
  uint16_t m_nLastSeq = 0;

  // Copied from each packet to its frames.
  int32_t m_nRSFirst = 0;
  int32_t m_nRSSecond = 0;
  uint32_t m_nBitRate = 0;
  int32_t m_nArqDelay = 0;
  uint32_t m_nUdtSeq = 0;

  uint8_t m_nUserCnt = 0;
  uint64_t m_aUsers[PYXO_FMT_MAX_USERS] = {};

  std::atomic<bool> m_bOutputEnabled{true};
  CSysLock m_oMutedLock;           // guards m_vMuted
  std::vector<uint64_t> m_vMuted;  // user ids whose packets are dropped
  std::atomic<uint32_t> m_nError{0};
};

}  // namespace PX
