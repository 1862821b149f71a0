/*
 * Collects quality figures from many threads and hands them back as copies or single words.
 * Setters check their keys, then either feed a sample slot created on first use or update an
 * atomic scalar. Send and encoder samples count only while a gate slot of the same table is open,
 * so the gate has to be opened before the values arrive. ResetAll drops slots and interval sums,
 * ResetQualityInfo the scalars, and a complete reset takes both. Where locks nest, the value lock
 * is taken first.
 */
#include "report/av_quality_report.h"

#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

constexpr unsigned kDecodeStaleSeconds = 3;  // a status-3 channel without decodes this long becomes 4
constexpr int kSyncBuckets = 6;

bool InRange(int v, int count) { return v >= 0 && v < count; }

// Raises `word` to `v` unless it is final (4) or `v` is below it; true when stored.
bool RaiseStatus(std::atomic<uint32_t>& word, uint32_t v) {
  uint32_t current = word.load(std::memory_order_relaxed);
  // An equal value is stored again and also returns true. A failed exchange reloads `current`, so
  // both conditions are tested afresh against what another thread wrote: with the word at 2, a 3
  // is stored, but if the word becomes 4 meanwhile the loop ends and returns false.
  while (current != AVQualityReport::kRecvPkgStatusFinal && v >= current) {
    if (word.compare_exchange_weak(current, v, std::memory_order_relaxed)) return true;
  }
  return false;
}

}  // namespace

AVQualityReport* AVQualityReport::GetInstance() {
  // The static pointer is initialised once even with concurrent first calls, and since the object
  // is not owned by a static destructor, late writers at process exit still find it.
  static AVQualityReport* board = new AVQualityReport();  // lives until unload
  return board;
}

void AVQualityReport::Destroy() {
  // Writers may still hold the pointer: the board is emptied, never freed.
  AVQualityReport* board = GetInstance();
  board->ResetAll();
  board->ResetQualityInfo();
}

AVQualityReport::AVQualityReport() {
  // The array has no initialiser in the class, so it must be filled here. The unset value lets a
  // reader tell "no AGC values yet" from a real 0.
  for (auto& v : m_agc) v.store(kAgcUnset);
  KYZ_LOGE_ROUTINE("AVQualityReport Construction");
}

void AVQualityReport::SetClocks(TickSource tickMs, TickSource wallSeconds) {
  // Plain fields without a lock, hence the need to set them before other threads use the board.
  m_tickClock = tickMs;
  m_wallClock = wallSeconds;
}

uint64_t AVQualityReport::NowSeconds() const {
  return m_wallClock.fn ? m_wallClock.fn(m_wallClock.context) : static_cast<uint64_t>(xp_time());
}

uint64_t AVQualityReport::FoldIntervalKey(bool encoder, unsigned long long tinyId, int ch) {
  // Bits 60 and 61 hold the channel and bit 62 the side: decoder channel 2 adds 2 x 2^60, encoder
  // channel 3 adds 7 x 2^60. The channel must stay within 0 to 3, since 4 would land on the
  // encoder bit. Keys are distinct as long as tiny ids stay below 2^60; larger ones carry into the
  // upper bits.
  return uint64_t{tinyId} + (static_cast<uint64_t>(ch) << 60) + (uint64_t{encoder ? 1u : 0u} << 62);
}

AVSampleData* AVQualityReport::Ensure(SlotPtr& slot, AVSampleData::emSampleType type) {
  // The kind counts only at creation. A slot that already exists keeps its first kind, whatever
  // `type` a later caller passes.
  if (!slot) slot.reset(new AVSampleData(type));
  return slot.get();
}

void AVQualityReport::AddBool(SlotPtr& slot, unsigned char b, uint64_t nowMs) {
  // A false sample before the first true creates nothing.
  if (!slot && b) slot.reset(new AVSampleData(AVSampleData::SAMPLE_ON_TIME));
  if (slot) slot->AddSampleBool(b, nowMs);
}

void AVQualityReport::ResetAll() {
  CXPLockGuard values(m_valueLock);
  {
    // Nested inside the value lock to keep the lock order, and released before the slots are freed
    // because they need only the outer lock.
    CXPLockGuard intervals(m_intervalLock);
    m_intervals.clear();
  }
  for (SlotPtr& slot : m_send) slot.reset();
  for (SlotPtr& slot : m_enc) slot.reset();
  m_recv.clear();
  m_dec.clear();
  m_enter.clear();
}

// The atomic words are cleared one by one without a lock, so a concurrent writer can leave a new
// value in a word already cleared. The flags, times and sync values change together under the
// state lock. The clocks are kept.
void AVQualityReport::ResetQualityInfo() {
  m_cachedSendBitRate = 0;
  m_cachedRecvBitRate = 0;
  for (auto& v : m_agc) v = kAgcUnset;
  m_audioSendSum = 0;
  m_audioSendCount = 0;
  m_audioRecvSum = 0;
  m_audioRecvCount = 0;
  m_mainDecSuccessTime = 0;
  m_subDecSuccessTime = 0;
  for (auto& v : m_sendPkgStatus) v = 0;
  for (auto& v : m_nRecvPkgStatus) v = 0;
  m_hasAudioSend = 0;
  m_hasAudioRecv = 0;
  m_encodeDecodeStatus = 0;
  for (auto& v : m_arq) v = 0;
  CXPLockGuard state(m_stateLock);
  for (auto& v : m_userStates) v = 0;
  m_audioSendTime = 0;
  m_audioRecvTime = 0;
  m_avSync = AVSync();
}

// ---- send and encoder values ----

void AVQualityReport::SetSendValue(emUDTSendDataType type, unsigned v) {
  if (!InRange(type, kSendDataTypes)) return;
  CXPLockGuard values(m_valueLock);
  // The total speed is the gate itself and is therefore sampled without a gate test; otherwise it
  // could not open through this method.
  if (type == UDT_SEND_TOTAL_SPEED) {
    Ensure(m_send[type], AVSampleData::SAMPLE_NONZERO_AVERAGE)->AddSampleUint32(v);
    return;
  }
  // The slot is created even while the gate is closed. PeekSlot then finds a slot that has taken
  // no sample, so its presence does not prove a value was recorded.
  AVSampleData* slot = Ensure(m_send[type], AVSampleData::SAMPLE_AVERAGE);
  const SlotPtr& gate = m_send[UDT_SEND_TOTAL_SPEED];
  if (gate && gate->IsOpening()) slot->AddSampleUint32(v);
}

void AVQualityReport::SetSendValueBool(emUDTSendDataType type, unsigned char b) {
  if (!InRange(type, kSendDataTypes)) return;
  CXPLockGuard values(m_valueLock);
  AddBool(m_send[type], b, NowMs());
}

void AVQualityReport::SetEncValue(emVideoEncChnType ch, emVideoEncDataType type, unsigned v) {
  if (!InRange(ch, kEncChannels) || !InRange(type, kEncDataTypes)) return;
  CXPLockGuard values(m_valueLock);
  // Channels lie one after another in a flat array, five types each: ENC_FPS of channel 1 is at 1
  // x 5 + 2 = 7. Bytes add up over the room, the other types are averaged.
  AVSampleData* slot = Ensure(m_enc[ch * kEncDataTypes + type],
                              type == ENC_BYTES ? AVSampleData::SAMPLE_SUM : AVSampleData::SAMPLE_AVERAGE);
  // Each channel has its own gate, and a missing ENC_TIME slot counts as closed, so samples that
  // come before it are dropped.
  const SlotPtr& gate = m_enc[ch * kEncDataTypes + ENC_TIME];
  if (gate && gate->IsOpening()) slot->AddSampleUint32(v);
}

void AVQualityReport::SetEncValueBool(emVideoEncChnType ch, emVideoEncDataType type, unsigned char b) {
  if (!InRange(ch, kEncChannels) || !InRange(type, kEncDataTypes)) return;
  CXPLockGuard values(m_valueLock);
  AddBool(m_enc[ch * kEncDataTypes + type], b, NowMs());
}

void AVQualityReport::SetEncResolution(emVideoEncChnType ch, emVideoResolutionIndex r) {
  if (!InRange(ch, kEncChannels)) return;
  CXPLockGuard values(m_valueLock);
  // The index is a histogram sample here, because an average of resolution indexes would name no
  // resolution.
  AVSampleData* slot = Ensure(m_enc[ch * kEncDataTypes + ENC_RESOLUTION], AVSampleData::SAMPLE_HISTOGRAM);
  const SlotPtr& gate = m_enc[ch * kEncDataTypes + ENC_TIME];
  if (gate && gate->IsOpening()) slot->AddSampleUint32(static_cast<unsigned>(r));
}

// ---- per-member values ----

template <class Entry>
void AVQualityReport::AddMemberSample(std::map<unsigned long long, Entry> AVQualityReport::*table,
                                      unsigned long long tinyId, int ch, int type, int types, bool averaged,
                                      unsigned v) {
  // Tested before the table is touched, because the lookup below inserts: a refused key must not
  // add a member.
  if (!InRange(ch, kRecvChannels) || !InRange(type, types)) {
    KYZ_LOGE("ChnType %d or DataType %d error!", ch, type);
    return;
  }
  CXPLockGuard values(m_valueLock);
  // `table` picks the map to write. An unknown tiny id gets an entry whose slots are all empty,
  // and from then on Members lists it. For the receive table, channel 2 with type 9 is slot 2 x 12
  // + 9 = 33.
  SlotPtr& slot = (this->*table)[tinyId][ch * types + type];
  Ensure(slot, averaged ? AVSampleData::SAMPLE_AVERAGE : AVSampleData::SAMPLE_LATEST)->AddSampleUint32(v);
}

void AVQualityReport::SetRecvReportValue(unsigned long long tinyId, emRecvChnType ch, emRecvDataType type,
                                         unsigned v) {
  // Only the raw loss rate is averaged; for the other receive types the newest sample replaces the
  // previous one.
  AddMemberSample(&AVQualityReport::m_recv, tinyId, ch, type, kRecvDataTypes, type == RECV_LOSS_RATE_RAW, v);
}

void AVQualityReport::SetEnterReportValue(unsigned long long tinyId, emRecvChnType ch, emEnterDataType type,
                                          unsigned v) {
  AddMemberSample(&AVQualityReport::m_enter, tinyId, ch, type, kEnterDataTypes,
                  type == ENTER_IFRAME_FIRST_SEQUENCE, v);
}

void AVQualityReport::SetDecValue(unsigned long long tinyId, emRecvChnType ch, emDecDataType type,
                                  unsigned v) {
  if (!InRange(ch, kRecvChannels) || !InRange(type, kDecDataTypes)) return;
  CXPLockGuard values(m_valueLock);
  // Bytes and frames add up, stuck values use the counted sum and delay is averaged. Unlike the
  // encoder side, no gate is consulted here, so samples count whether or not DEC_TIME is open.
  AVSampleData::emSampleType kind = AVSampleData::SAMPLE_SUM;
  if (type == DEC_STUCK) kind = AVSampleData::SAMPLE_COUNTED_SUM;
  if (type == DEC_DELAY) kind = AVSampleData::SAMPLE_AVERAGE;
  Ensure(m_dec[tinyId][ch * kDecDataTypes + type], kind)->AddSampleUint32(v);
}

void AVQualityReport::SetDecValueBool(unsigned long long tinyId, emRecvChnType ch, emDecDataType type,
                                      unsigned char b) {
  if (!InRange(ch, kRecvChannels) || !InRange(type, kDecDataTypes)) return;
  CXPLockGuard values(m_valueLock);
  // The member entry is inserted even for a false `b` that creates no slot, so Members can list a
  // tiny id for which PeekSlot finds nothing.
  AddBool(m_dec[tinyId][ch * kDecDataTypes + type], b, NowMs());
}

void AVQualityReport::SetDecResolution(unsigned long long tinyId, emRecvChnType ch,
                                       emVideoResolutionIndex r) {
  if (!InRange(ch, kRecvChannels)) return;
  CXPLockGuard values(m_valueLock);
  Ensure(m_dec[tinyId][ch * kDecDataTypes + DEC_RESOLUTION], AVSampleData::SAMPLE_HISTOGRAM)
      ->AddSampleUint32(static_cast<unsigned>(r));
}

// ---- interval sums ----

void AVQualityReport::SetDecIntervalValue(unsigned long long tinyId, emRecvChnType ch, unsigned t) {
  if (!InRange(ch, kRecvChannels)) return;
  CXPLockGuard intervals(m_intervalLock);
  // A new key starts at 0, and the sum is 64 bits wide while `t` is 32, so long rooms do not wrap
  // it.
  m_intervals[FoldIntervalKey(false, tinyId, ch)] += t;
}

void AVQualityReport::SetEncIntervalValue(unsigned long long tinyId, emRecvChnType ch, unsigned t) {
  if (!InRange(ch, kRecvChannels)) return;
  // The sum is stored under the real own id. GetIntevalTime makes no such substitution, so a
  // reader must pass that id and not 0.
  if (tinyId == 0) tinyId = AVContextInfo::selfTinyId();
  KYZ_LOGI("AVQualityReport SetEncIntervalValue: emType = %d, intervalTime = %u", static_cast<int>(ch), t);
  CXPLockGuard intervals(m_intervalLock);
  m_intervals[FoldIntervalKey(true, tinyId, ch)] += t;
}

void AVQualityReport::SetEncIntervalValue(const std::map<int, unsigned>& intervals) { (void)intervals; }

uint64_t AVQualityReport::GetIntevalTime(unsigned long long tinyId, emRecvChnType ch, bool encoder) {
  CXPLockGuard intervals(m_intervalLock);
  // Uses find, so asking for an unknown key returns 0 without adding an entry.
  auto it = m_intervals.find(FoldIntervalKey(encoder, tinyId, ch));
  return it == m_intervals.end() ? 0 : it->second;
}

// ---- statuses ----

void AVQualityReport::SetRecvPkgStatus(emRecvChnType ch, emRecvPkgStatusType s) {
  if (!InRange(ch, kStatusChannels)) return;
  if (RaiseStatus(m_nRecvPkgStatus[ch], static_cast<uint32_t>(s))) {
    KYZ_LOGV("=XX= SetRecvPkgStatus, index = %d, m_nRecvPkgStatus[index] = %d", static_cast<int>(ch),
             static_cast<int>(s));
  }
}

// Applies the decode timeout lazily, at the moment of reading, so no timer is needed. Channels 0
// and 1 share the main decode-success time and channel 2 uses the sub one. With a last success at
// 100, a read at 102 changes nothing, while a read at 103 turns status 3 into 4.
uint32_t AVQualityReport::GetRecvPkgStatus(emRecvChnType ch) {
  if (!InRange(ch, kStatusChannels)) return kRecvPkgStatusNoChannel;
  const uint64_t decoded = ch == RECV_CHN_2 ? m_subDecSuccessTime.load() : m_mainDecSuccessTime.load();
  const uint64_t now = NowSeconds();
  // 0 means no decode has succeeded yet. The `decoded < now` test also keeps the unsigned
  // subtraction from wrapping to a huge age when the wall clock is behind the recorded time.
  if (decoded != 0 && decoded < now && now - decoded >= kDecodeStaleSeconds) {
    uint32_t expected = 3;
    // The exchange succeeds only from 3, so a lower status is not promoted by a timeout and a
    // concurrent change is not overwritten.
    m_nRecvPkgStatus[ch].compare_exchange_strong(expected, kRecvPkgStatusFinal);
  }
  return m_nRecvPkgStatus[ch].load();
}

void AVQualityReport::SetSendPkgStatus(emVideoEncChnType ch, emSendPkgStatusType s) {
  if (!InRange(ch, kEncChannels)) return;
  uint32_t current = m_sendPkgStatus[ch].load(std::memory_order_relaxed);
  // Unlike the receive status, this one may also go down; only 3 sticks. The body is empty because
  // a failed exchange reloads `current` for the next test.
  while (current != kSendPkgStatusKept &&
         !m_sendPkgStatus[ch].compare_exchange_weak(current, static_cast<uint32_t>(s))) {
  }
}

uint32_t AVQualityReport::GetSendPkgStatus(emVideoEncChnType ch) {
  return InRange(ch, kEncChannels) ? m_sendPkgStatus[ch].load() : 0;
}

void AVQualityReport::SetHasAudioSendPkg(emHasAudioSendPkg v) {
  // Once 1 is seen, later packets only read the word and no longer write it.
  if (m_hasAudioSend.load(std::memory_order_relaxed) != 1)
    m_hasAudioSend.store(static_cast<uint32_t>(v), std::memory_order_relaxed);
}

void AVQualityReport::SetHasAudioRecvPkg(emHasAudioRecvPkg v) {
  if (m_hasAudioRecv.load(std::memory_order_relaxed) != 1)
    m_hasAudioRecv.store(static_cast<uint32_t>(v), std::memory_order_relaxed);
}

uint32_t AVQualityReport::GetHasAudioSendPkg() const {
  return m_hasAudioSend.load(std::memory_order_relaxed);
}

uint32_t AVQualityReport::GetHasAudioRecvPkg() const {
  return m_hasAudioRecv.load(std::memory_order_relaxed);
}

// Merges two one-sided reports: 0 takes any value, 1 and 2 in either order become 3, and every
// other combination leaves the word as it is. For example 1, then 2, then 1 again gives 1, 3, 3.
void AVQualityReport::SetHasEncodeOrDecode(emEncodeDecodeStatus v) {
  const uint32_t next = static_cast<uint32_t>(v);
  uint32_t current = m_encodeDecodeStatus.load();
  for (;;) {
    uint32_t wanted = current;
    if (current == 0)
      wanted = next;
    else if ((current == 1 && next == 2) || (current == 2 && next == 1))
      wanted = 3;
    // Returns without a write when nothing changes. A failed exchange refreshes `current`, and the
    // wanted value is worked out again from it, so two threads reporting 1 and 2 at once still end
    // at 3.
    if (wanted == current || m_encodeDecodeStatus.compare_exchange_weak(current, wanted)) return;
  }
}

uint32_t AVQualityReport::GetEncodeOrDecode() const { return m_encodeDecodeStatus.load(); }

// ---- audio and state ----

void AVQualityReport::AddAudioSample(int send, int recv) {
  // Read without the state lock, which is why the flags are atomic. A flag switched at the same
  // moment may or may not cover this sample.
  if (m_userStates[OWN_MIC_ON].load() != 0) {
    m_audioSendSum += send;
    ++m_audioSendCount;
  }
  if (m_userStates[OTHER_MIC_ON].load() != 0) {
    m_audioRecvSum += recv;
    ++m_audioRecvCount;
  }
}

AVQualityReport::AudioSums AVQualityReport::GetAudioSums() const {
  AudioSums sums;
  // Four separate loads, so a sum and its count can differ by a sample being added just then. A
  // count is 0 when its flag was never on, which matters to a reader that divides.
  sums.sendSum = m_audioSendSum.load();
  sums.sendCount = m_audioSendCount.load();
  sums.recvSum = m_audioRecvSum.load();
  sums.recvCount = m_audioRecvCount.load();
  return sums;
}

void AVQualityReport::AddAudioTime(unsigned long long send, unsigned long long recv) {
  // With the lock held, a flag cannot change between its test and the addition.
  CXPLockGuard state(m_stateLock);
  if (m_userStates[OWN_MIC_ON].load() != 0) m_audioSendTime += send;
  if (m_userStates[OTHER_MIC_ON].load() != 0) m_audioRecvTime += recv;
}

void AVQualityReport::GetAudioTime(unsigned long long* send, unsigned long long* recv) {
  CXPLockGuard state(m_stateLock);
  if (send) *send = m_audioSendTime;
  if (recv) *recv = m_audioRecvTime;
}

void AVQualityReport::SetAVSyncInfo(unsigned less200, unsigned less400, unsigned less600, unsigned less800,
                                    unsigned less1000, unsigned big1000, unsigned run1, unsigned run2,
                                    unsigned run3, unsigned count) {
  CXPLockGuard state(m_stateLock);
  // Each call replaces the previous figures instead of adding to them. The duration is the longest
  // of the three runs, so 3, 9 and 5 give 9. The packed rate keeps its old value until
  // CalcAVSyncTimeRate runs.
  m_avSync.buckets = {less200, less400, less600, less800, less1000, big1000};
  unsigned longest = run1;
  if (run2 > longest) longest = run2;
  if (run3 > longest) longest = run3;
  m_avSync.duration = longest;
  m_avSync.count = count;
}

void AVQualityReport::CalcAVSyncTimeRate() {
  CXPLockGuard state(m_stateLock);
  uint64_t rate = 0;
  const std::array<uint32_t, 6>& b = m_avSync.buckets;
  if (m_avSync.count != 0) {
    // A share is in half percents, so a whole bucket is 200 and fits its byte. With a count of 50,
    // buckets of 10 and 5 give 40 and 20, packed as 40 + 20 x 256 = 5160. This relies on no bucket
    // exceeding the count by much, as a share above 255 would spill into the next byte. A count of
    // 0 skips the division and leaves the rate 0.
    for (int i = 0; i < kSyncBuckets; ++i) rate |= (uint64_t{b[i]} * 200 / m_avSync.count) << (8 * i);
  }
  m_avSync.timeRate = rate;
  KYZ_LOGD(
      "AVQualityReport OnTimer CalcAVSyncTimeRate m_less200 = %u, m_less400 = %u, m_less600 = %u, m_less800= "
      "%u, "
      "m_less1000 = %u, m_big1000= %u, m_not_sync_count= %u, m_not_sync_time_rate=%llu",
      b[0], b[1], b[2], b[3], b[4], b[5], m_avSync.count, static_cast<unsigned long long>(rate));
}

AVQualityReport::AVSync AVQualityReport::GetAVSync() {
  CXPLockGuard state(m_stateLock);
  return m_avSync;
}

void AVQualityReport::SetUserState(tagReportUserEvent e, bool on) {
  if (!InRange(e, kUserEvents)) return;
  CXPLockGuard state(m_stateLock);
  m_userStates[e] = on ? 1 : 0;
}

bool AVQualityReport::GetUserState(tagReportUserEvent e) {
  if (!InRange(e, kUserEvents)) return false;
  CXPLockGuard state(m_stateLock);
  return m_userStates[e].load() != 0;
}

void AVQualityReport::SetAudioAgc(unsigned enabled, unsigned before, unsigned after) {
  // Three independent stores: a reader running between them can get a mix of old and new values.
  m_agc[0] = enabled;
  m_agc[1] = before;
  m_agc[2] = after;
}

std::array<uint32_t, 3> AVQualityReport::GetAudioAgc() const { return {m_agc[0], m_agc[1], m_agc[2]}; }

std::array<uint64_t, AVQualityReport::kArqValues> AVQualityReport::GetAudioArq() const {
  std::array<uint64_t, kArqValues> out{};
  for (int i = 0; i < kArqValues; ++i) out[i] = m_arq[i].load();
  return out;
}

// ---- reading ----

bool AVQualityReport::PeekSlot(SlotTable table, unsigned long long tinyId, int ch, int type,
                               AVSampleData* out) {
  // The lock is held through the copy because ResetAll frees slots; handing out the pointer
  // instead would let it dangle.
  CXPLockGuard values(m_valueLock);
  const SlotPtr* slot = nullptr;
  switch (table) {
    case kSendTable:
      if (InRange(type, kSendDataTypes)) slot = &m_send[type];
      break;
    case kEncoderTable:
      if (InRange(ch, kEncChannels) && InRange(type, kEncDataTypes)) slot = &m_enc[ch * kEncDataTypes + type];
      break;
    case kRecvTable: {
      // Uses find so that peeking does not create a member entry.
      auto it = m_recv.find(tinyId);
      if (it != m_recv.end() && InRange(ch, kRecvChannels) && InRange(type, kRecvDataTypes))
        slot = &it->second[ch * kRecvDataTypes + type];
      break;
    }
    case kDecoderTable: {
      auto it = m_dec.find(tinyId);
      if (it != m_dec.end() && InRange(ch, kRecvChannels) && InRange(type, kDecDataTypes))
        slot = &it->second[ch * kDecDataTypes + type];
      break;
    }
    case kEnterTable: {
      auto it = m_enter.find(tinyId);
      if (it != m_enter.end() && InRange(ch, kRecvChannels) && InRange(type, kEnterDataTypes))
        slot = &it->second[ch * kEnterDataTypes + type];
      break;
    }
  }
  // The first test covers a key out of range or an unknown member, the second a slot never
  // created. A null `out` is allowed and makes the call a plain existence check.
  if (!slot || !*slot) return false;
  if (out) *out = **slot;
  return true;
}

std::vector<unsigned long long> AVQualityReport::Members(SlotTable table) {
  CXPLockGuard values(m_valueLock);
  std::vector<unsigned long long> out;
  // Generic because the three maps have different entry types. The send and encoder tables have no
  // members and give an empty list.
  auto collect = [&out](const auto& m) {
    for (const auto& entry : m) out.push_back(entry.first);
  };
  if (table == kRecvTable) collect(m_recv);
  if (table == kDecoderTable) collect(m_dec);
  if (table == kEnterTable) collect(m_enter);
  // A snapshot: a reset may remove a listed member before the caller peeks at it, in which case
  // PeekSlot returns false.
  return out;
}

}  // namespace av
}  // namespace nskyz
