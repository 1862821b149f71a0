// fec_enc.h: the grouping and encoding of the send side's packet FEC. Every audio packet is passed
// on unchanged; while FEC is on, N consecutive packets form a group (each copied, zero-padded, into
// a slot of the coding engine), and after the group's last packet its M parity blocks are computed
// over the group's longest length L and handed out as FEC blocks (rs_data_group_send.h), block k
// carrying the sequence number of data packet k. An end of stream drops a partial group.
// The FEC encoder node (fec_enc_parser.h) implements the sink: it wraps each block in a FEC packet.
// Threads: Receive runs on the thread that pushes the send graph. The configured N, M and the
// enabled flag are atomic words that the control thread writes (SetRSPacketRedundance) and the
// node reads and rewrites at the next packet.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/stream/dat_buf.h"
#include "packet/fec/fec_header.h"
#include "packet/fec/rs_encoder.h"

namespace PX {

class CFECEncSink {
 public:
  // Passes an audio (or end-of-stream) packet on.
  virtual int SendPacket(CDatBuf* packet) = 0;
  // Sends one FEC block of len bytes as a FEC packet; packetSize is the group's in-band packet size.
  virtual int EncodeSendRedundant(unsigned char* block, int len, int packetSize) = 0;
  // Sends a repeated FEC block as a FEC packet.
  virtual int EncodeSendMultiRsPacket(unsigned char* block, int len, int packetSize) = 0;

 protected:
  virtual ~CFECEncSink() = default;
};

class CFECEnc {
 public:
  static constexpr int kErrUnreadable = 0x2;
  static constexpr int kErrEncode = 0x4;
  static constexpr int kMaxPacketBytes = 1012;  // the longest packet a group takes

  CFECEnc();

  int SetSink(CFECEncSink* sink);
  // The entry for every packet; 0.
  int Receive(CDatBuf* packet);
  // Grouping and, after a group's last packet, encoding: 0, or -1 for an unreadable or too long
  // packet (not passed on) or a failed encoding.
  int FECEncProcess(CDatBuf* packet);
  // Configured N = min(n, 10), M = min(m, 10); on when n > 0, m > 0 and m <= n. Logged. 0.
  int SetRSPacketRedundance(int n, int m, bool flag);
  // Hands out the configured N and M and recomputes the enabled flag from them; 0.
  int ucGetSysRR(unsigned char* n, unsigned char* m);
  void vRSSetParameters(unsigned char n, unsigned char m);
  void vRSGetParameters(unsigned char* n, unsigned char* m);
  void vAllocatePktNum() { ++m_cPos; }
  void vCheckPacketType(unsigned char, unsigned char n);
  int CheckRSParameters(FECHeader* header);
  // The group reset: position 0, N 10, M 1, FEC off until recomputed, no length, no blocks.
  int Reset();
  // The error word (accumulated bits); 1 for a null pointer.
  int GetReturnError(int* error);

  // What the node writes before each packet.
  void SetEnabled(bool on) { m_bEnabled.store(on, std::memory_order_relaxed); }
  bool IsEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
  int GetConfiguredN() const { return m_nCfgN.load(std::memory_order_relaxed); }
  int GetConfiguredM() const { return m_nCfgM.load(std::memory_order_relaxed); }

 private:
  CFECEncSink* m_pSink = nullptr;  // the node; not owned
  CRSEncoder m_oEncoder;           // its data blocks are the slots of the group
  int8_t m_cPos = 0;
  uint8_t m_ucN = 10;
  uint8_t m_ucM = 1;
  uint8_t m_ucGroupN = 0;
  uint8_t m_ucGroupM = 0;
  int32_t m_nMaxLen = 0;
  int32_t m_nGroupComplete = 0;
  uint8_t m_aParity[kRSMaxM][kRSBlockBytes];
  uint8_t m_aFecBlocks[kRSMaxM][kRSBlockBytes];
  bool m_bBlocksUsed = false;  // the stored blocks or numbers hold something to clear
  uint16_t m_aSeq[kRSMaxN];
  std::atomic<int32_t> m_nCfgN{0};
  std::atomic<int32_t> m_nCfgM{0};
  std::atomic<bool> m_bEnabled{false};
  std::atomic<int32_t> m_nError{0};
};

}  // namespace PX
