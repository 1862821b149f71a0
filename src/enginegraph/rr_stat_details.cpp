/*
 * Keeps one flat vector of fixed-size word records, one per user, and serves every statistic as a
 * slice of them. Each update looks the user up by id, appends a zeroed record when there is none,
 * overwrites its own slice and stamps the record from a shared counter. The getters copy slices
 * out in table order, so parts that no update has reached read as zero. The public methods take
 * the lock themselves and the private helpers rely on it being held. Entry pointers therefore must
 * not outlive the call that obtained them.
 */
#include "enginegraph/rr_stat_details.h"

#include <algorithm>
#include <cstring>

namespace PX {

namespace {

// Word indexes of the record.
constexpr int kKind = 0;
constexpr int kUidLow = 1;
constexpr int kUidHigh = 2;
constexpr int kKeptWord = 4;     // kept from the entry's first report
constexpr int kLossRate = 7;     // smoothed
constexpr int kLossBurst = 8;    // smoothed, at least 100
constexpr int kJitterPart = 16;  // bytes 64-99
constexpr int kArqPart = 25;     // bytes 100-199
constexpr int kArqCommonA = 27;  // bytes 108-147
constexpr int kArqSpecial = 37;  // bytes 148-179
constexpr int kArqCommonB = 45;  // bytes 180-191
constexpr int kReportBytes = 64;
constexpr uint32_t kMinLossBurst = 100;

uint64_t UserKey(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

// Averages two words as signed 32-bit numbers. The sum is formed in 64 bits so that it cannot
// overflow, and the division drops the fraction: 101 and 100 give 100.
uint32_t HalfSum(uint32_t a, uint32_t b) {
  const int64_t sum = static_cast<int64_t>(static_cast<int32_t>(a)) + static_cast<int32_t>(b);
  return static_cast<uint32_t>(static_cast<int32_t>(sum / 2));
}

}  // namespace

// A capacity of 0 or less still gives a bound of 4, so the ring arithmetic never takes a remainder
// by zero and Append has room for an entry.
CRRStatDetails::CRRStatDetails(int capacity)
    : m_nCapacity(capacity < 0 ? 0 : capacity), m_nBound(kBoundPerChannel * std::max(capacity, 1)) {
  // Append keeps the size within m_nBound, so with this reserve emplace_back never reallocates.
  m_vEntries.reserve(m_nBound);
  m_vPurge.assign(m_nBound, 0);
}

CRRStatDetails::Entry* CRRStatDetails::Find(uint32_t uidLow, uint32_t uidHigh) {
  for (Entry& e : m_vEntries) {
    if (e.w[kUidLow] == uidLow && e.w[kUidHigh] == uidHigh) return &e;
  }
  return nullptr;
}

// The pointer must point into m_vEntries, because it is turned into an index. Later entries move
// down one place, which keeps the table order but makes pointers to them stale.
void CRRStatDetails::Erase(const Entry* e) { m_vEntries.erase(m_vEntries.begin() + (e - m_vEntries.data())); }

CRRStatDetails::Entry* CRRStatDetails::Append() {
  if (static_cast<int>(m_vEntries.size()) >= m_nBound) {
    // Stamps come from a counter raised under the lock at each update, so no two updated entries
    // tie for the minimum.
    auto oldest = std::min_element(m_vEntries.begin(), m_vEntries.end(),
                                   [](const Entry& a, const Entry& b) { return a.nStamp < b.nStamp; });
    m_vEntries.erase(oldest);
  }
  m_vEntries.emplace_back();
  Entry& e = m_vEntries.back();
  // This also zeroes the stamp. The caller has to set it, or the new entry would be the first to
  // go at the bound.
  memset(&e, 0, sizeof(e));
  return &e;
}

CRRStatDetails::Entry* CRRStatDetails::AppendForUser(uint32_t uidLow, uint32_t uidHigh) {
  Entry* e = Append();
  e->w[kKind] = 1;
  e->w[kUidLow] = uidLow;
  e->w[kUidHigh] = uidHigh;
  return e;
}

int CRRStatDetails::UpdateRRDetails(const RReport_t* report) {
  if (!report) return -1;
  uint32_t in[kReportBytes / 4];
  memcpy(in, report, sizeof(in));
  CSysAutoLock hold(&m_oLock);
  Entry* e = Find(in[kUidLow], in[kUidHigh]);
  if (e) {
    // These three words are saved because the copy below overwrites the whole report part of the
    // record.
    const uint32_t loss = e->w[kLossRate];
    // The floor matters for an entry created by a jitter or retransmission update, whose burst is
    // still 0: a first report of 300 then averages with 100 and stores 200.
    const uint32_t burst = std::max(e->w[kLossBurst], kMinLossBurst);
    const uint32_t kept = e->w[kKeptWord];
    memcpy(e->w, in, sizeof(in));
    e->w[kKeptWord] = kept;
    // An outlier leaves the smoothed pair as it was, while the other words still come from the new
    // report. With a stored loss of 200, a report of 400 stores 300 and a report of 8000 keeps
    // 200.
    if (in[kLossRate] < kLossOutlier) {
      e->w[kLossRate] = HalfSum(in[kLossRate], loss);
      e->w[kLossBurst] = HalfSum(in[kLossBurst], burst);
    } else {
      e->w[kLossRate] = loss;
      e->w[kLossBurst] = burst;
    }
  } else {
    // The report is 64 bytes: the rest of a new record stays zero.
    e = Append();
    memcpy(e->w, in, sizeof(in));
  }
  e->nStamp = ++m_nClock;
  return 0;
}

int CRRStatDetails::UpdateJitterStatisticInfo(const tagJitterInfo* info) {
  if (!info) return -1;
  CSysAutoLock hold(&m_oLock);
  const uint32_t uidLow = static_cast<uint32_t>(info->uid);
  const uint32_t uidHigh = static_cast<uint32_t>(info->uid >> 32);
  Entry* e = Find(uidLow, uidHigh);
  if (!e) e = AppendForUser(uidLow, uidHigh);
  memcpy(&e->w[kJitterPart], info, sizeof(*info));
  e->nStamp = ++m_nClock;
  return 0;
}

int CRRStatDetails::UpdateArq(const tagArqInfo* info, bool common) {
  if (!info) return -1;
  CSysAutoLock hold(&m_oLock);
  Entry* e = Find(info->w[0], info->w[1]);
  if (e) {
    // Word k of the incoming record belongs at kArqPart + k, so words 2, 12 and 20 land at 27, 37
    // and 45. Merging only one part keeps the other from its own last update. Words 23 and 24 are
    // written only when the record creates the entry.
    e->w[kArqPart] = info->w[0];
    e->w[kArqPart + 1] = info->w[1];
    if (common) {
      memcpy(&e->w[kArqCommonA], &info->w[2], 10 * 4);
      memcpy(&e->w[kArqCommonB], &info->w[20], 3 * 4);
    } else {
      memcpy(&e->w[kArqSpecial], &info->w[12], 8 * 4);
    }
  } else {
    e = AppendForUser(info->w[0], info->w[1]);
    memcpy(&e->w[kArqPart], info, sizeof(*info));
  }
  e->nStamp = ++m_nClock;
  return 0;
}

int CRRStatDetails::GetRRDetailsSize(int* size) {
  if (!size) return -1;
  CSysAutoLock hold(&m_oLock);
  *size = static_cast<int>(m_vEntries.size());
  return 0;
}

// fromByte must be a multiple of 4, since it is divided down to a word index.
void CRRStatDetails::Copy(void* dst, const Entry& e, int fromByte, int bytes) {
  memcpy(dst, &e.w[fromByte / 4], bytes);
}

void CRRStatDetails::ToFEC(const Entry& e, RSFECReport_t* out) {
  out->uidLow = e.w[kUidLow];
  out->uidHigh = e.w[kUidHigh];
  out->lRecoverRatio = e.w[9];
  out->lRedunUseRatio = e.w[10];
  out->lRSLossRate = e.w[11];
  out->dwLossBurst = e.w[kLossBurst];
  out->dwJitterMs = e.w[3];
  out->lBrokenGroupSum = e.w[14];
  out->lGroupSum = e.w[15];
}

int CRRStatDetails::GetRRDetails(SERReport_t* out, int* n) {
  if (!out || !n || *n < 1) return -1;
  CSysAutoLock hold(&m_oLock);
  const int count = std::min(*n, static_cast<int>(m_vEntries.size()));
  // Starting at byte 4 skips the kind word, so each copy begins with the user id.
  for (int i = 0; i < count; ++i) Copy(&out[i], m_vEntries[i], 4, sizeof(SERReport_t));
  *n = count;
  return 0;
}

int CRRStatDetails::GetFECStatistics(RSFECReport_t* out, int* n, unsigned* rate) {
  if (!out || !n || !rate || *n < 1) return -1;
  CSysAutoLock hold(&m_oLock);
  const int count = std::min(*n, static_cast<int>(m_vEntries.size()));
  // The sums are 64-bit so that neither adding up the 32-bit counts nor the factor 100 wraps. The
  // result is a whole percentage, rounded down: 3 broken of 40 groups give 7.
  uint64_t broken = 0;
  uint64_t groups = 0;
  for (int i = 0; i < count; ++i) {
    ToFEC(m_vEntries[i], &out[i]);
    broken += out[i].lBrokenGroupSum;
    groups += out[i].lGroupSum;
  }
  *n = count;
  if (groups != 0) *rate = static_cast<unsigned>(broken * 100 / groups);
  return 0;
}

int CRRStatDetails::GetFECStatisticsUID(unsigned uidLow, unsigned uidHigh, RSFECReport_t* out, int* n) {
  if (!out || !n || *n < 1) return -1;
  CSysAutoLock hold(&m_oLock);
  // The caller's *n limits the search and must be read before it is reset. A user in sixth place
  // is not found with *n = 3; the call still returns 0 and leaves out unwritten.
  const int count = std::min(*n, static_cast<int>(m_vEntries.size()));
  *n = 0;
  for (int i = 0; i < count; ++i) {
    const Entry& e = m_vEntries[i];
    if (e.w[kUidLow] == uidLow && e.w[kUidHigh] == uidHigh) {
      ToFEC(e, out);
      *n = 1;
      break;
    }
  }
  return 0;
}

int CRRStatDetails::GetPyxoArqStat(ArqReport_t* out, int* n) {
  if (!out || !n || *n < 1) return -1;
  CSysAutoLock hold(&m_oLock);
  const int count = std::min(*n, static_cast<int>(m_vEntries.size()));
  // The user id comes from the retransmission part itself, so an entry without such an update
  // yields 25 zero words, id included.
  for (int i = 0; i < count; ++i) Copy(&out[i], m_vEntries[i], kArqPart * 4, sizeof(ArqReport_t));
  *n = count;
  return 0;
}

int CRRStatDetails::GetJitterStatisticInfo(JITTERInfo_t* out, int* n) {
  if (!out || !n) return -1;
  CSysAutoLock hold(&m_oLock);
  // Unlike the other getters, this one accepts *n below 1: it copies nothing, sets *n to 0 and
  // returns 0.
  const int count = std::max(0, std::min(*n, static_cast<int>(m_vEntries.size())));
  for (int i = 0; i < count; ++i) Copy(&out[i], m_vEntries[i], kJitterPart * 4, sizeof(JITTERInfo_t));
  *n = count;
  return 0;
}

int CRRStatDetails::EraseRRDetails(unsigned uidLow, unsigned uidHigh) {
  CSysAutoLock hold(&m_oLock);
  if (const Entry* e = Find(uidLow, uidHigh)) Erase(e);
  return 0;
}

int CRRStatDetails::ClearRRDetails() {
  CSysAutoLock hold(&m_oLock);
  m_vEntries.clear();
  return 0;
}

int CRRStatDetails::PurgeRRDetails(unsigned uidLow, unsigned uidHigh) {
  CSysAutoLock hold(&m_oLock);
  if (static_cast<int>(m_vEntries.size()) < m_nCapacity) {
    // Queue the user; when the queue is full the oldest queued user is forgotten.
    if (m_nPurgeCount == m_nBound) {
      m_nPurgeHead = (m_nPurgeHead + 1) % m_nBound;
      --m_nPurgeCount;
    }
    // Ids are queued rather than entry pointers because entries move when others are erased. The
    // slot wraps around: with a bound of 8, head 6 and count 3, the id goes to slot 1.
    m_vPurge[(m_nPurgeHead + m_nPurgeCount) % m_nBound] = UserKey(uidLow, uidHigh);
    ++m_nPurgeCount;
    return 0;
  }
  if (m_nPurgeCount == 0) return 0;
  const uint64_t oldest = m_vPurge[m_nPurgeHead];
  m_nPurgeHead = (m_nPurgeHead + 1) % m_nBound;
  --m_nPurgeCount;
  // The queued user's entry may already be gone, through EraseRRDetails for example. The queue
  // slot is then used up and the table stays as it is.
  if (const Entry* e = Find(static_cast<uint32_t>(oldest), static_cast<uint32_t>(oldest >> 32))) Erase(e);
  return 0;
}

}  // namespace PX
