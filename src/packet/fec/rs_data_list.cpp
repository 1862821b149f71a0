/*
 * Tracks which packets of one stream have arrived, decides whether a Reed-Solomon group can be
 * rebuilt, and derives the loss statistics. Keys enter the two windows through vAddPktSequence and
 * leave through vRSPickSnList, vUpdateSnList or a clear; the matching queue has to change with
 * them. enMonitorGroup checks windows against queues, then fills the expected and ok lists and the
 * counts of present packets. lCalRSRecoveryRate uses those counts, so it has to follow
 * enMonitorGroup for the same header. Ratios are published at every tenth recoverable group.
 */
#include "packet/fec/rs_data_list.h"

#include <cstring>

#include "engineos/pyxo_log.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;
constexpr int kPublishEvery = 10;  // recoverable groups between two publications
constexpr int32_t kSeqSpan = 65536;

int Min10(int v) { return v > kRSMaxN ? kRSMaxN : v; }

// The first data packet of h's group with N clamped to n.
uint16_t FirstSn(const FECHeader* h, int n) {
  // The number runs with the index: N 4, index 6 and usSn 102 give 102 - 2 = 100. The cast brings
  // a result below 0 back into 16 bits.
  return h->ucId != n ? static_cast<uint16_t>(h->usSn - (h->ucId - n)) : h->usSn;
}

bool InWindow(const int32_t* w, int32_t key) {
  for (int i = 0; i < RSDataList::kWindow; ++i) {
    if (w[i] == key) return true;
  }
  return false;
}

void FillEmpty(int32_t* w) {
  for (int i = 0; i < RSDataList::kWindow; ++i) w[i] = RSDataList::kEmpty;
}

// Checks one side of CheckQueueList; true when it passes.
bool CheckSide(const int32_t* w, const qnode* q, bool speech) {
  int n = 0;
  for (int i = 0; i < RSDataList::kWindow; ++i) n += w[i] != RSDataList::kEmpty ? 1 : 0;
  // Counted by walking the links, so the window is held against the real chain and not against
  // q->count.
  const int nodes = RSDataQueue::CountNodes(q);
  bool bad = false;
  for (int i = 0; i < RSDataList::kWindow; ++i) {
    if (w[i] == RSDataList::kEmpty) continue;
    for (int j = i + 1; j < RSDataList::kWindow; ++j) {
      if (w[j] != w[i]) continue;
      PYXO_LOG(kLogInfo,
               speech
                   ? "[ERROR][FECCDec]: There is error in speech list, list num: %d, queue num: %d, Sn: %d.\n"
                   : "[ERROR][FECCDec]: There is error in rs list, list num: %d, queue num: %d, Sn: %d.\n",
               n, nodes, w[i]);
      bad = true;
    }
  }
  if (n != nodes || bad) {
    PYXO_LOG(kLogInfo,
             speech ? "[ERROR][FECCDec]: There is error in Speech list/queue, list num: %d, queue num: %d.\n"
                    : "[ERROR][FECCDec]: There is error in Rs list/queue, list num: %d, queue num: %d.\n",
             n, nodes);
    return false;
  }
  return true;
}

// A missing or invalid header: logged; true when it is usable.
bool UsableHeader(const FECHeader* h) {
  if (!h) {
    PYXO_LOG(kLogInfo, "[ERROR][FECCDec]: The input header null.\n");
    return false;
  }
  return CheckFECHeader(h, kLogInfo, __FILE__, __LINE__) == RS_OK;
}

}  // namespace

RSDataList::RSDataList() { vInitList(); }

void RSDataList::vInitList() {
  memset(&m_oStat, 0, sizeof m_oStat);
  FillEmpty(m_aSpeechList);
  FillEmpty(m_aRsList);
  memset(m_aExpected, 0, sizeof m_aExpected);
  memset(m_aOkList, 0, sizeof m_aOkList);
  m_lRecSpeech = 0;
  m_lRecRS = 0;
  m_nEdgeStatus = 0;
  m_lCadence = 0;
  m_lGroupCnt = 0;
  m_lBrokenCnt = 0;
  m_lRecoverCnt = 0;
  m_lFecUsedSum = 0;
  m_lMSum = 0;
  m_lLossSum = 0;
  m_lLossCnt = 0;
  m_bBrokenSeen = false;
  m_lGroupFirstSn = 0;
  m_lGroupSpeechNum = 0;
  m_lGroupRsNum = 0;
}

int RSDataList::enMonitorGroup(FECHeader* h, qnode* audio, qnode* fec) {
  if (!h || !audio || !fec) {
    PYXO_LOG(kLogInfo, "[ERROR][CFECDec]: enMonitorGroup input param error. \n");
    return RS_ERR_BAD_HEADER;
  }
  if (CheckFECHeader(h, kLogInfo, __FILE__, __LINE__) != RS_OK) return RS_ERR_BAD_HEADER;
  // Duplicates are ruled out first, because CalcRecoveryMapList counts each matching window entry:
  // a number held twice would make N - 1 packets look like N.
  const int r = CheckQueueList(h, audio, fec);
  if (r != RS_OK) return r;
  return CalcRecoveryMapList(h);
}

int RSDataList::CheckQueueList(FECHeader* /*h*/, qnode* audio, qnode* fec) {
  const bool speechOk = CheckSide(m_aSpeechList, audio, true);
  const bool rsOk = CheckSide(m_aRsList, fec, false);
  return speechOk && rsOk ? RS_OK : RS_ERR_BAD_HEADER;
}

int RSDataList::CalcRecoveryMapList(FECHeader* h) {
  if (!UsableHeader(h)) return RS_ERR_BAD_HEADER;
  const int n = h->ucN;
  // Parity blocks carry the numbers of the group's first M data packets; with M above N only the
  // N expected numbers can match (the rest of the expected list is 0, not a number of this group).
  const int m = h->ucM < n ? h->ucM : n;
  const int32_t first = FECGroupFirstSn(*h);
  memset(m_aExpected, 0, sizeof m_aExpected);
  memset(m_aOkList, 0, sizeof m_aOkList);
  // True when first + n - 1 passes 65535. With first 65534 and N 4, 65532 < 65534 holds and the
  // expected numbers are 65534, 65535, 0 and 1.
  const bool wrap = kSeqSpan - n < first;
  if (wrap) m_nEdgeStatus = 1;
  for (int j = 0; j < n; ++j) m_aExpected[j] = (first + j) & 0xFFFF;
  int appended = 0;
  for (int i = 0; i < kWindow; ++i) {
    const int32_t e = m_aSpeechList[i];
    // Stops at n, since the zeros behind the expected numbers would match a real packet 0. A free
    // window place never matches: kEmpty lies above 65535.
    for (int j = 0; j < n; ++j) {
      if (m_aExpected[j] != e) continue;
      // Numbers past the wrap are lifted by 65536 to sort behind those before it: 0 and 1 become
      // 65536 and 65537 and follow 65535. The modulo keeps the write inside the list.
      m_aOkList[appended % kWindow] = wrap && e >= 0 && e < n ? e + kSeqSpan : e;
      ++appended;
    }
  }
  m_lRecSpeech = appended;
  for (int i = 0; i < kWindow; ++i) {
    const int32_t e = m_aRsList[i];
    for (int j = 0; j < m; ++j) {
      if (m_aExpected[j] != e) continue;
      m_aOkList[appended % kWindow] = e;
      ++appended;
    }
  }
  // Both counts are stored before the test below, so they describe this group even when the answer
  // is 0x8007. In the ok list the audio entries come first, with the parity entries behind them in
  // window order.
  m_lRecRS = appended - m_lRecSpeech;
  // N packets of the N + M are enough, whichever they are: with N 4 and M 2, three audio packets
  // and one parity block pass.
  if (appended < n) return RS_ERR_NOT_YET;
  const int speech = m_lRecSpeech < kWindow ? m_lRecSpeech : kWindow;
  vSortList(m_aOkList, speech);
  if (wrap) {
    for (int i = 0; i < speech; ++i) {
      if (m_aOkList[i] >= kSeqSpan) m_aOkList[i] -= kSeqSpan;
    }
  }
  return RS_OK;
}

// Compares with the expected list left by the last CalcRecoveryMapList, so n has to be the N of
// that group.
int RSDataList::CalcLossPktNum(unsigned char n) {
  const int count = n > kWindow ? kWindow : n;
  int pairs = 0;
  for (int i = 0; i < kWindow; ++i) {
    for (int j = 0; j < count; ++j) pairs += m_aSpeechList[i] == m_aExpected[j] ? 1 : 0;
  }
  const int lost = n - pairs;
  return lost < 0 ? 0 : (lost > kRSMaxN ? kRSMaxN : lost);
}

// Counts afresh from the window, not from the ok list, and wraps first + j at 16 bits. The parity
// window is measured against N as well, so full needs N matching keys there, whatever M is.
int RSDataList::CalcListStatus(FECHeader* h, uint16_t first, signed char& full, signed char isSpeech) {
  full = 0;
  if (!UsableHeader(h)) return -1;
  const int n = Min10(h->ucN);
  const int32_t* w = isSpeech != 0 ? m_aSpeechList : m_aRsList;
  int count = 0;
  for (int i = 0; i < kWindow; ++i) {
    for (int j = 0; j < n; ++j) count += w[i] == ((first + j) & 0xFFFF) ? 1 : 0;
  }
  if (count == n) full = 1;
  return count;
}

void RSDataList::Record(uint16_t first, int s, int r) {
  m_lGroupFirstSn = first;
  m_lGroupSpeechNum = s;
  m_lGroupRsNum = r;
}

void RSDataList::LogRange(FECHeader* h, uint16_t first, int mClamped) {
  PYXO_LOG(kLogInfo,
           "[INFO][RS FEC]\xEF\xBC\x9AThe N:%d, M:%d, lSNVal: %d, FECRange:[FirstSn: %d, LatestSn: %d]. \n",
           h->ucN, h->ucM, h->usSn, first, (first + mClamped - 1) & 0xFFFF);
}

void RSDataList::FECStatisFullNCase(FECHeader* /*h*/, uint16_t first, int s, int r) {
  ++m_lGroupCnt;
  Record(first, s, r);
}

void RSDataList::FECStatisFullMCase(FECHeader* h, uint16_t first, int s, int r) {
  ++m_lGroupCnt;
  if (s == 0) return;
  Record(first, s, r);
  PYXO_LOG(
      kLogInfo,
      "[INFO][RS FEC]: All the redundant packet come, lSNVal: %d, lFirstSnRSTmp: %d, m_lGroupFirstSn: %d, "
      "m_lGroupSpeechNum: %d, m_lGroupRsNum: %d. \n",
      h->usSn, first, m_lGroupFirstSn, s, r);
}

void RSDataList::FECStatisPartNMCase(bool groupOk, FECHeader* h, uint16_t first, int s, int r) {
  const int n = Min10(h->ucN);
  const int m = Min10(h->ucM);
  // The number of the group's last parity block: first 100 and M 2 give 101. seen holds only when
  // h itself is that block, the point after which blocks arriving in order bring no more parity
  // for the group.
  const int32_t latest = (first + m - 1) & 0xFFFF;
  const bool seen = h->usSn == latest && InWindow(m_aRsList, latest);
  if (seen && s != 0 && s + r < n) {
    Record(first, s, r);
    LogRange(h, first, m);
    PYXO_LOG(kLogInfo,
             "[INFO][RS FEC]: The latest rs packet come, lSNVal: %d, GroupRange:[FirstSn: %d, LatestSn: %d], "
             "Recv:[Audio: %d, FEC: %d], bGroupOk: %d. \n",
             h->usSn, first, latest, s, r, groupOk ? 1 : 0);
  }
  if ((groupOk && s != n) || (seen && s != 0)) {
    ++m_lGroupCnt;
    Record(first, s, r);
  }
}

// Judges the group recorded earlier when a block of another group arrives: it is broken if it had
// audio but fewer than N packets in all, such as 3 audio and 0 parity with N 4. It has to run
// after FECStatisPartNMCase, which may just have recorded h's own group; the first numbers are
// then equal and nothing is counted.
void RSDataList::FECStatisBrokenCase(bool groupOk, FECHeader* h, uint16_t first, int s, int r) {
  const int n = Min10(h->ucN);
  if (!groupOk && m_lGroupFirstSn != first && m_lGroupSpeechNum >= 1 && s != 0 &&
      m_lGroupSpeechNum + m_lGroupRsNum < n) {
    LogRange(h, first, Min10(h->ucM));
    PYXO_LOG(
        kLogInfo,
        "[INFO][RS FEC]: Many packet loss, Now RSsn: %d,  Now lFirstSn: %d, LatestGroupRange:[FirstSn: %d, "
        "EndSn: %d], LatestRecv[Audio: %d, FEC: %d], NowRecv[Audio: %d, FEC: %d]. \n",
        h->usSn, first, m_lGroupFirstSn, (m_lGroupFirstSn + n - 1) & 0xFFFF, m_lGroupSpeechNum, m_lGroupRsNum,
        s, r);
    m_bBrokenSeen = true;
    // Moves the mark to the new group, so its next block does not count the same loss again. The
    // recorded packet counts stay those of the older group.
    m_lGroupFirstSn = first;
  }
  if (m_bBrokenSeen) {
    ++m_lGroupCnt;
    ++m_lBrokenCnt;
    m_bBrokenSeen = false;
  }
}

void RSDataList::DoFECStatisProcess(bool groupOk, FECHeader* h) {
  if (!groupOk || !h) return;
  const int n = Min10(h->ucN);
  const int m = Min10(h->ucM);
  ++m_lCadence;
  ++m_lRecoverCnt;
  const bool publish = m_lCadence % kPublishEvery == 0;
  // With no group counted, the counters are kept for a later publication. Ten recoverable groups
  // among 12 counted give 10 * 10000 / 12 = 8333.
  if (publish && m_lGroupCnt != 0) {
    m_oStat.lRecoverRatio = m_lRecoverCnt * 10000 / m_lGroupCnt;
    m_oStat.lBrokenGroupSum += m_lBrokenCnt;
    m_oStat.lGroupSum += m_lGroupCnt;
    m_lRecoverCnt = 0;
    m_lBrokenCnt = 0;
    m_lGroupCnt = 0;
  }
  // Parity for a group with complete audio adds nothing here while its M is still summed below,
  // which lowers the use ratio.
  if (m_lRecSpeech != n) m_lFecUsedSum += m_lRecRS;
  m_lMSum += m;
  if (publish && m_lMSum != 0) {
    m_oStat.lRedunUseRatio = m_lFecUsedSum * 10000 / m_lMSum;
    m_lFecUsedSum = 0;
    m_lMSum = 0;
  }
  // Whole percent of N + M, rounded down: N 4, M 2 and 3 audio packets give 100 / 6 = 16.
  const int loss = m_lRecSpeech == n || n + m == 0 ? 0 : (n - m_lRecSpeech) * 100 / (n + m);
  m_lLossSum += loss;
  ++m_lLossCnt;
  if (publish && n != 0) {
    const int mean = m_lLossSum * 100 / m_lLossCnt;
    // The factor turns a share of all packets into a share of data packets, with N and M of the
    // current group standing for the whole period. Ten groups at 16 give a mean of 1600, and 6 / 4
    // of that is 2400, or 24 percent.
    m_oStat.lRSLossRate = static_cast<int32_t>(static_cast<double>(n + m) / n * mean);
    m_lLossSum = 0;
    m_lLossCnt = 0;
  }
}

// h's key must already be in the parity window, where FECStatisPartNMCase looks it up. The
// counting cases run before DoFECStatisProcess, so that the current group is in the divisor when a
// publication falls on it.
int RSDataList::lCalRSRecoveryRate(bool groupOk, FECHeader* h, unsigned int /*reserved1*/,
                                   unsigned int /*reserved2*/) {
  if (!UsableHeader(h)) return -1;
  const uint16_t first = FirstSn(h, Min10(h->ucN));
  signed char fullAudio = 0;
  signed char fullRs = 0;
  const int s = CalcListStatus(h, first, fullAudio, 1);
  const int r = CalcListStatus(h, first, fullRs, 0);
  if (fullAudio) {
    FECStatisFullNCase(h, first, s, r);
  } else if (fullRs) {
    FECStatisFullMCase(h, first, s, r);
  } else {
    FECStatisPartNMCase(groupOk, h, first, s, r);
    FECStatisBrokenCase(groupOk, h, first, s, r);
  }
  DoFECStatisProcess(groupOk, h);
  return 0;
}

void RSDataList::vShowListInfo(FECHeader* h) {
  if (!h) return;
  const int n = Min10(h->ucN);
  const int m = Min10(h->ucM);
  const int end = (m_lGroupFirstSn + n - 1) & 0xFFFF;
  for (int i = 0; i < kWindow; ++i) {
    PYXO_LOG(
        kLogInfo,
        "[INFO][RS FEC]:Broken group, The speech list: %d, FirstSn: %d, EndSn: %d, cNValue: %d, cMValue: %d, "
        "RsSn: %d. \n",
        m_aSpeechList[i], m_lGroupFirstSn, end, n, m, h->usSn);
  }
  for (int i = 0; i < kWindow; ++i) {
    PYXO_LOG(
        kLogInfo,
        "[INFO][RS FEC]:Broken group, The rs list: %d, FirstSn: %d, EndSn: %d, cNValue: %d, cMValue: %d, "
        "RsSn: %d. \n",
        m_aRsList[i], m_lGroupFirstSn, end, n, m, h->usSn);
  }
  LogRange(h, static_cast<uint16_t>(m_lGroupFirstSn), m);
  PYXO_LOG(kLogInfo,
           "[INFO][RS FEC]: Many packet loss, Now RSsn: %d,  LatestGroupRange:[FirstSn: %d, EndSn: %d], "
           "LatestRecv[Audio: %d, FEC: %d]. \n",
           h->usSn, m_lGroupFirstSn, end, m_lGroupSpeechNum, m_lGroupRsNum);
}

int RSDataList::GetSnFromOkList(unsigned short i) const { return i < kWindow ? m_aOkList[i] : 0; }

int RSDataList::lGetSnListVal(signed char i) const { return i >= 0 && i < kWindow ? m_aOkList[i] : 0; }

void RSDataList::vGetRecPktNum(int* speech, int* rs) const {
  if (speech) *speech = m_lRecSpeech;
  if (rs) *rs = m_lRecRS;
}

void RSDataList::vRSPickSnList(unsigned short key, signed char isSpeech) {
  int32_t* w = Window(isSpeech);
  for (int i = 0; i < kWindow; ++i) {
    if (w[i] != key) continue;
    // Closing the gap keeps the used entries packed at the front and in order, with the oldest at
    // place 0.
    memmove(w + i, w + i + 1, static_cast<size_t>(kWindow - 1 - i) * sizeof(int32_t));
    w[kWindow - 1] = kEmpty;
    return;
  }
}

void RSDataList::vUpdateSnList(signed char isSpeech) {
  int32_t* w = Window(isSpeech);
  memmove(w, w + 1, static_cast<size_t>(kWindow - 1) * sizeof(int32_t));
  w[kWindow - 1] = kEmpty;
}

int RSDataList::vAddPktSequence(unsigned int key, unsigned char place, signed char isSpeech) {
  if (place >= kWindow) return RS_ERR_RANGE;
  // The place is overwritten whatever it held. While the entries are packed, ucGetPacketListNum
  // gives the next free place; for a full window that is 40, which is refused above.
  Window(isSpeech)[place] = static_cast<int32_t>(key);
  return RS_OK;
}

// The statistics, the edge status and the expected and ok lists stay. The queues have to be
// emptied as well, or the next CheckQueueList fails.
void RSDataList::vRSClearSnList() {
  FillEmpty(m_aSpeechList);
  FillEmpty(m_aRsList);
  m_lRecSpeech = 0;
  m_lRecRS = 0;
}

void RSDataList::vGetRSReceiveSnList(int* out, signed char isSpeech) const {
  if (out) memcpy(out, GetWindow(isSpeech), sizeof m_aSpeechList);
}

unsigned char RSDataList::ucGetPacketListNum(signed char isSpeech) const {
  const int32_t* w = GetWindow(isSpeech);
  int n = 0;
  for (int i = 0; i < kWindow; ++i) n += w[i] != kEmpty ? 1 : 0;
  return static_cast<unsigned char>(n);
}

unsigned char RSDataList::ucGetQueueNoteNum(signed char isSpeech, qnode* audio, qnode* fec) const {
  return static_cast<unsigned char>(RSDataQueue::CountNodes(isSpeech == 1 ? audio : fec));
}

bool RSDataList::bIsSamePacketExist(unsigned char isSpeech, int key) const {
  return InWindow(GetWindow(static_cast<signed char>(isSpeech)), key);
}

int RSDataList::ucCheckGroup(FECHeader* h) const {
  if (!h) return 0;
  const int32_t e = m_aSpeechList[0];
  if (e == h->usSn) return 1;
  if (e == kEmpty) return 0;
  // The 16-bit difference holds across the wrap: first 65534 and entry 1 give 3, which is below an
  // N of 4.
  return static_cast<uint16_t>(e - FECGroupFirstSn(*h)) < h->ucN ? 1 : 0;
}

int RSDataList::CheckUselessRs(unsigned short key, signed char distance) const {
  for (int i = 0; i < kWindow; ++i) {
    if (m_aSpeechList[i] == kEmpty) continue;
    const int d = static_cast<uint16_t>(m_aSpeechList[i] - key);
    // d is the way up from key, 65536 - d the way down: entry 65530 and key 4 give 65526 and 10,
    // so 10 is compared. A negative distance never matches.
    const int shorter = d < kSeqSpan - d ? d : kSeqSpan - d;
    if (shorter <= distance) return RS_OK;
  }
  return RS_ERR_NOT_YET;
}

void RSDataList::vSortList(int* list, int n) {
  if (!list || n < 2) return;
  for (int i = 1; i < n; ++i) {
    const int v = list[i];
    int j = i - 1;
    while (j >= 0 && list[j] > v) {
      list[j + 1] = list[j];
      --j;
    }
    list[j + 1] = v;
  }
}

int RSDataList::GetSnEdgeStatus() {
  if (m_nEdgeStatus) PYXO_LOG(kLogInfo, "[INFO][FECCDec]: Get Edge Status: %d. \n", m_nEdgeStatus);
  return m_nEdgeStatus;
}

// The status is sticky: a later group without a wrap does not clear it, so it stays 1 until this
// call or vInitList.
void RSDataList::ResetEdgeStatus() {
  if (m_nEdgeStatus) PYXO_LOG(kLogInfo, "[INFO][FECCDec]: Reset Edge Status: %d. \n", m_nEdgeStatus);
  m_nEdgeStatus = 0;
}

}  // namespace PX
