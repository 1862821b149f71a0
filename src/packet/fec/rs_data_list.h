// rs_data_list.h: the receive-side bookkeeping of the packet FEC for one stream: the keys of the
// last 40 packets of each kind (the received-sequence windows, kept in step with the queues of
// rs_data_queue.h), the membership test that decides whether the group of a newly arrived FEC block
// can be recovered (with the ok list of the group's present packets), and the FEC statistics the
// receiver report publishes.
// Sequence numbers are 16-bit; a group may span their wrap (the edge status notes it).
// Threads: belongs to its group receiver (one thread at a time).
#pragma once

#include <cstdint>

#include "packet/fec/fec_header.h"
#include "packet/fec/rs_data_queue.h"

namespace PX {

// The five published statistics, in 1/10000 where they are shares.
struct RSFecStatistics {
  int32_t lRSLossRate;      // data packets lost, seen through the recoverable groups
  int32_t lRecoverRatio;    // recoverable groups among the groups counted
  int32_t lRedunUseRatio;   // FEC blocks that came for groups with losses, of all sent for them
  int32_t lBrokenGroupSum;  // running totals
  int32_t lGroupSum;
};

class RSDataList {
 public:
  static constexpr int kWindow = 40;
  static constexpr int32_t kEmpty = 0x7FFFFFFF;

  RSDataList();

  // Statistics and counters 0, both windows empty, expected and ok lists 0, edge status 0.
  void vInitList();
  void vReset() { vInitList(); }

  // Header check, list check, membership test: 0 when enough packets of the group are present,
  // 0x8007 when not yet, 0x8008 for missing arguments, an invalid header or inconsistent lists.
  int enMonitorGroup(FECHeader* h, qnode* audio, qnode* fec);
  // 0 when both windows hold distinct keys, as many as their queues hold nodes; 0x8008 otherwise.
  int CheckQueueList(FECHeader* h, qnode* audio, qnode* fec);
  // Fills the expected list and the ok list for the group of h: 0, or 0x8007 with fewer than N
  // of its packets present.
  int CalcRecoveryMapList(FECHeader* h);
  // The first n expected numbers absent from the audio window, at most 10.
  int CalcLossPktNum(unsigned char n);
  // Window entries (audio for isSpeech != 0) equal to first + j, j below min(N, 10); full = 1 when
  // all are there. -1 for a missing or invalid header.
  int CalcListStatus(FECHeader* h, uint16_t first, signed char& full, signed char isSpeech);
  // The statistics update for a newly kept FEC block; 0, or -1 for a missing or invalid header.
  int lCalRSRecoveryRate(bool groupOk, FECHeader* h, unsigned int reserved1, unsigned int reserved2);
  void FECStatisFullNCase(FECHeader* h, uint16_t first, int s, int r);
  void FECStatisFullMCase(FECHeader* h, uint16_t first, int s, int r);
  void FECStatisPartNMCase(bool groupOk, FECHeader* h, uint16_t first, int s, int r);
  void FECStatisBrokenCase(bool groupOk, FECHeader* h, uint16_t first, int s, int r);
  void DoFECStatisProcess(bool groupOk, FECHeader* h);
  // Logs both windows and the last group recorded.
  void vShowListInfo(FECHeader* h);

  // Ok-list entry i, 0 when i is above 39.
  int GetSnFromOkList(unsigned short i) const;
  int lGetSnListVal(signed char i) const;
  void vGetRecPktNum(int* speech, int* rs) const;
  // Removes the key from a window: later entries move up; the last place becomes empty.
  void vRSPickSnList(unsigned short key, signed char isSpeech);
  // Drops the oldest entry of a window.
  void vUpdateSnList(signed char isSpeech);
  // 0, or 0x800F for a place above 39 (nothing changes).
  int vAddPktSequence(unsigned int key, unsigned char place, signed char isSpeech);
  void vRSClearSnList();
  void vGetRSReceiveSnList(int* out, signed char isSpeech) const;
  // Used entries of a window.
  unsigned char ucGetPacketListNum(signed char isSpeech) const;
  unsigned char ucGetQueueNoteNum(signed char isSpeech, qnode* audio, qnode* fec) const;
  bool bIsSamePacketExist(unsigned char isSpeech, int key) const;
  // 1 when the first audio-window entry equals usSn, or is used and lies less than N after the
  // group's first sequence number.
  int ucCheckGroup(FECHeader* h) const;
  // 0 when some audio-window entry lies within distance of key (modulo 65536, the shorter way
  // round), else 0x8007.
  int CheckUselessRs(unsigned short key, signed char distance) const;
  static void vSortList(int* list, int n);
  int GetSnEdgeStatus();
  void ResetEdgeStatus();
  int lLogPacketInfo(void* /*packet*/, signed char /*isSpeech*/) { return 0; }
  int Start() { return 0; }
  int Stop() { return 0; }

  const RSFecStatistics& GetStatistics() const { return m_oStat; }
  // The window of a kind, 40 entries.
  const int32_t* GetWindow(signed char isSpeech) const { return isSpeech == 1 ? m_aSpeechList : m_aRsList; }
  int32_t GetGroupFirstSn() const { return m_lGroupFirstSn; }

 private:
  int32_t* Window(signed char isSpeech) { return isSpeech == 1 ? m_aSpeechList : m_aRsList; }
  void Record(uint16_t first, int s, int r);
  void LogRange(FECHeader* h, uint16_t first, int mClamped);

  RSFecStatistics m_oStat;
  int32_t m_aSpeechList[kWindow];
  int32_t m_aRsList[kWindow];
  int32_t m_aExpected[kWindow];
  int32_t m_aOkList[kWindow];
  int32_t m_lRecSpeech = 0;
  int32_t m_lRecRS = 0;
  int32_t m_nEdgeStatus = 0;
  int32_t m_lCadence = 0;
  int32_t m_lGroupCnt = 0;    // groups counted since the last publication
  int32_t m_lBrokenCnt = 0;   // broken groups since the last publication
  int32_t m_lRecoverCnt = 0;  // recoverable groups since the last publication
  int32_t m_lFecUsedSum = 0;  // FEC blocks present in recoverable groups with missing data
  int32_t m_lMSum = 0;        // M over recoverable groups
  int32_t m_lLossSum = 0;     // per-group loss percentages
  int32_t m_lLossCnt = 0;
  bool m_bBrokenSeen = false;
  int32_t m_lGroupFirstSn = 0;
  int32_t m_lGroupSpeechNum = 0;
  int32_t m_lGroupRsNum = 0;
};

}  // namespace PX
