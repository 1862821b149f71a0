// bi_cs_seq_mgr.h: CBICSSeqMgr numbers the commands of one room-server connection and remembers
// the last 100 (sequence, command) pairs answered, so that a reply handled once is dropped.
// Threads: belongs to one connection and is used only on its network task; no lock.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

class CBICSSeqMgr {
 public:
  static constexpr int kRingEntries = 100;

  CBICSSeqMgr();
  virtual ~CBICSSeqMgr();

  // The next sequence (wrapping from 65535 to 0); the command is not used.
  uint16_t GetNextSendSeq(uint16_t cmd);
  // True when the pair (low | high << 16) was already recorded; otherwise records it.
  bool IsCmdSeqRecved(uint16_t seq, uint16_t cmd);
  void Reset();

 private:
  uint16_t m_wSendSeq;
  uint32_t* m_pRecvRing;
  int32_t m_nRingPos;
};

}  // namespace av
}  // namespace nskyz
