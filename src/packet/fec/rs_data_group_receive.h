// rs_data_group_receive.h: the receive side of the packet FEC for one audio stream, between the
// FEC decoder and the coding engine. It keeps copies of the received audio packets and FEC blocks
// (rs_data_queue.h) with their windows (rs_data_list.h), decides when the group of a FEC block can
// be recovered, stages the group's present packets into the decode list the engine takes, and hands
// back the rebuilt packets.
// The FEC decoder's round for a newly kept FEC block h: enMonitorGroup(h) and lCalRSRecoveryRate;
// when enMonitorGroup answered 0, SnListReset and AssembleRecoveryMatrix for each ok-list packet
// (vRSGetPacket), RSValidationCheck(h), the engine's decode over GetDecodeHeaders/GetDecodeBlocks,
// RSGetRecoveryPkt for each missing packet, and vUpdateGroup.
// Every packet and block is read only within the bytes received: a FEC block shorter than its
// L + 12 bytes, and a packet longer than the 1024 bytes a copy holds, are refused.
// Threads: belongs to its FEC decoder (one thread at a time).
#pragma once

#include <cstdint>

#include "engine/stream/dat_buf.h"
#include "packet/fec/fec_header.h"
#include "packet/fec/rs_data_list.h"
#include "packet/fec/rs_data_queue.h"
#include "packet/format/pyxo_fmt.h"
#include "packet/format/pyxo_fmt_dec.h"

namespace PX {

// A packet's header: the one its caller already read (read, when given) or read here from data;
// false when it cannot be read.
inline bool TakeOrReadHeader(const uint8_t* data, int len, const pyxo_fmt_info_t* read,
                             pyxo_fmt_info_t* info) {
  if (read) {
    *info = *read;
    return true;
  }
  return pyxo_fmt_decode(data, len, info) == 0;
}

class CRSDataGroupReceive {
 public:
  static constexpr int32_t kNoSn = 0x7FFFFFFF;

  CRSDataGroupReceive();
  ~CRSDataGroupReceive();
  CRSDataGroupReceive(const CRSDataGroupReceive&) = delete;
  CRSDataGroupReceive& operator=(const CRSDataGroupReceive&) = delete;

  // Keeps a copy of a received audio packet (isSpeech 1) or of the FEC block in a received FEC
  // packet (isSpeech 0); 0, or -1 for a duplicate, an unreadable packet or block, or one too long.
  // read: the packet's header already read by the caller (null: read here).
  int lRecv(CDatBuf* packet, signed char isSpeech, const pyxo_fmt_info_t* read = nullptr);
  // Appends a copy keyed by the audio packet's sequence number (0 when it cannot be read) or the
  // block's usSn (0 when its header is invalid); the queue's answer.
  int vRSAddPacket(const uint8_t* data, unsigned int len, signed char isSpeech);
  // Reads the FEC block of length bytes into header: 1 when it is usable, 0 otherwise (logged).
  // A block passes with "R" or "S" in front and "C" or "D" behind its L parity bytes, and only
  // when it holds all L + 12 bytes.
  static int vFmtDecodeHeader(const uint8_t* block, int length, FECHeader* header);
  static int CheckRSParameters(FECHeader* header);
  // The list check and the membership test for h's group: 0 when enough packets are present,
  // 0x8007 when not yet, 0x8008 for a missing or invalid header or inconsistent lists.
  int enMonitorGroup(FECHeader* h);
  int lCalRSRecoveryRate(bool groupOk, FECHeader* h, unsigned int a, unsigned int b);
  void vUpdateRSStatistic();
  // Copies the packet keyed by ok-list entry i: len bytes of audio, len + 12 of a FEC block (at
  // most 1024); nothing when no copy has that key.
  void vRSGetPacket(unsigned short i, uint8_t* out, unsigned int len, signed char isSpeech);
  // Copies len bytes (at most 1024) of the oldest copy of a queue.
  void vRSGetPacket(uint8_t* out, unsigned int len, signed char isSpeech);
  void vRSPickPacket(unsigned short sn, signed char isSpeech);
  // Removes the oldest copy of a queue; 0x800C when it is empty.
  int vRSShiftPacket(signed char isSpeech);
  // Stages one packet of the group (len = the group length L; a FEC block holds L + 12 bytes):
  // 0, 0x8008 for a missing packet, 0x8001 for one that cannot be read, 0x8006 for a block
  // without its markers.
  int AssembleRecoveryMatrix(const uint8_t* packet, unsigned int len, signed char isSpeech);
  int vFillSpeechPayload(const uint8_t* packet, unsigned int len);
  int vFillRsPayload(const uint8_t* block, unsigned int len);
  int vCheckRsIntegrity(const uint8_t* block, unsigned int len);
  int vReconstRsPayload(const uint8_t* block, FECHeader* header);
  // 0 when the staged packets allow and need a recovery; 0x8009 when nothing is missing, 0x800B
  // when the count of present packets lies outside N to N + M.
  int RSValidationCheck(FECHeader* h);
  // Copies the k-th missing data packet (L bytes) from the engine's rebuilt blocks: 0, or 0x8009
  // when there is no such packet, 0x8008 for a missing argument. After the last one the present
  // flags and numbers of the group are cleared.
  int RSGetRecoveryPkt(unsigned char n, uint8_t* out, FECHeader* h, uint8_t (*recovered)[kRSBlockBytes],
                       int k);
  // keep 1: forgets the packets of the ok list; keep 0: forgets everything.
  void vUpdateGroup(signed char keep);
  int lReset();
  void vRSLossDetInit();
  void SnListReset();
  void resetPayloadBuff();
  int GetSnEdgeStatus() { return m_oList.GetSnEdgeStatus(); }
  void ResetEdgeStatus() { m_oList.ResetEdgeStatus(); }
  void vGetRecPktNum(int* speech, int* rs);
  unsigned char ucGetRSRedunNum() const { return m_ucRedunNum; }
  unsigned char ucCalculateRedundantNum(unsigned char n, unsigned char reserved, signed char isSpeech);
  int lLogPacketInfo(CDatBuf* /*packet*/, signed char /*isSpeech*/) { return 0; }
  int Start() { return 0; }
  int Stop() { return 0; }
  int vRSSetParameters(FECHeader* /*header*/) { return 0; }

  // The decode list the engine takes after a staging.
  FECHeader* GetDecodeHeaders() { return m_aDecHeaders; }
  uint8_t (*GetDecodeBlocks())[kRSBlockBytes] { return m_aDecBlocks; }
  const RSFecStatistics& GetStatistics() const { return m_oStat; }
  RSDataList& GetList() { return m_oList; }
  const qnode* GetQueue(signed char isSpeech) const { return isSpeech == 1 ? &m_oAudio : &m_oFec; }
  bool IsPresent(int index) const { return index >= 0 && index < kRSListSlots && m_aPresent[index] != 0; }
  int32_t GetStagedSn(int index) const { return index >= 0 && index < kRSListSlots ? m_aSn[index] : kNoSn; }

 private:
  qnode* Queue(signed char isSpeech) { return isSpeech == 1 ? &m_oAudio : &m_oFec; }
  // Keeps the copy under key in the window and queue of its kind; -1 for a duplicate or no memory.
  int Keep(const uint8_t* data, int len, uint16_t key, signed char isSpeech);

  RSFecStatistics m_oStat;
  uint8_t m_aDecBlocks[kRSListSlots][kRSBlockBytes];
  FECHeader m_aDecHeaders[kRSListSlots];
  uint8_t m_ucRedunNum = 0;
  qnode m_oAudio;
  qnode m_oFec;
  RSDataQueue m_oQueue;
  RSDataList m_oList;
  int32_t m_nStagedAudio = 0;
  uint8_t m_aStaging[kRSListSlots][kRSBlockBytes];
  int32_t m_aPresent[kRSListSlots];
  int32_t m_aSn[kRSListSlots];
  uint16_t m_usFirstSn = 0;
  bool m_bInit = false;
};

}  // namespace PX
