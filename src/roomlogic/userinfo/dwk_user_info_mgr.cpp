/*
 * Turns two sources, numbered pushes and full-list answers, into one member map and reports the
 * differences. A push goes through HandleRecvData into m_pendingPushes; IncMerge takes waiting
 * pushes in sequence and applies each to a copy of the members, while Fetch_OnCallback builds a
 * fresh map through ResetAll. Both paths end in InternalResetAll, which compares the new map with
 * the current one, swaps it in and then calls the sink. A gap in the numbers starts a timer whose
 * expiry drops the waiting pushes and fetches the list. Where both locks are needed, m_stateLock
 * is taken before m_lock.
 */
#include "roomlogic/userinfo/dwk_user_info_mgr.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"

using nskyz::av::bi_array;
using nskyz::av::CScopePtr;

namespace {

// The members' tiny ids in join order.
std::vector<const tagDWKUserInfo*> ByJoinOrder(const std::map<uint64_t, CScopePtr<tagDWKUserInfo>>& members) {
  // The pointers are borrowed from the map's records, so the map must outlive the result. The
  // stable sort leaves records that compare equal in the map's tiny-id order.
  std::vector<const tagDWKUserInfo*> sorted;
  sorted.reserve(members.size());
  for (const auto& m : members) sorted.push_back(m.second.Get());
  std::stable_sort(sorted.begin(), sorted.end(), tagDWKUserInfoLesser());
  return sorted;
}

CScopePtr<tagDWKUserInfo> CopyOf(const tagDWKUserInfo* from) {
  CScopePtr<tagDWKUserInfo> copy;
  copy.Attach(new tagDWKUserInfo());
  copy->CopyFrom(from);
  return copy;
}

// Owns one array for a scope and releases it at the end. It must not be copied, since both copies
// would release the same array, and Empty needs a successful Make first.
struct ArrayRef {
  bool Make() { return nskyz::av::bi_create_array(&array) != 0 && array != nullptr; }
  ~ArrayRef() {
    if (array != nullptr) array->Release();
  }
  bool Empty() const { return array->get_size() == 0; }
  bi_array* array = nullptr;
};

}  // namespace

CDWKUserInfoMgr::CDWKUserInfoMgr(tagRoomInfo* room) : CXPTimer(1), m_pRoomInfo(room) {
  SetTimerTask(m_task.GetTask());
  m_pFetchCallback.Attach(new Cs0x0B_0x0C::CFetchCallback<CDWKUserInfoMgr>(this));
}

CDWKUserInfoMgr::~CDWKUserInfoMgr() { KillTimer(kAllTimers); }

// A missing task counts as being on it, so callers then run their work inline instead of queueing
// it.
bool CDWKUserInfoMgr::OnTask() {
  nskyz::av::CXPTaskBase* task = m_task.GetTask();
  return task == nullptr || task->IsCurrentThread();
}

void CDWKUserInfoMgr::DeleteObject() {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(),
                                     MakeAsynCall<tag_ac_CDWKUserInfoMgrDeleteObject>(this, "DeleteObject"));
    return;
  }
  // Timers are killed on the task where they fire, before the object goes, so no OnTimer call can
  // start on a deleted list.
  KillTimer(kAllTimers);
  AVObject::DeleteObject();
}

bool CDWKUserInfoMgr::HandleRecvData(Sc0x19_0x1A::tagDataRecv* push, Sc0x19_0x1A::tagDataReply* reply) {
  if (!KYZ_CHECK(push != nullptr && reply != nullptr)) return false;
  // The whole push is searched for the local user before its sequence number is looked at, so a
  // removal is reported even from an old or early push, and nothing of that push is kept or
  // merged.
  const uint64_t self = m_pRoomInfo->GetSelfTinyId();
  for (const tagUserInfo& entry : push->users) {
    if (entry.u64Uin != self) continue;
    if (entry.wUpdateKind == EDWKUSER_UPDATE_DEL_ROOM) {
      KYZ_LOGE("EDWKUSER_UPDATE_DEL_ROOM");
      if (AVScopePtr<IDWKUserInfoSink> sink = GetSink()) sink->OnServerRefused(5, EDWKCSRET_ROOM_DELETED);
      return false;
    }
    if (entry.wUpdateKind == EDWKUSER_UPDATE_DEL_USER) {
      KYZ_LOGE("EDWKUSER_UPDATE_DEL_USER");
      if (AVScopePtr<IDWKUserInfoSink> sink = GetSink()) sink->OnServerRefused(4, EDWKCSRET_USER_DELETED);
      return false;
    }
  }
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  if (m_bStopped) return false;
  KYZ_LOGI("CDWKUserInfoMgr::HandleRecvData() - dwOldSeq = %u, dwNewSeq = %u", m_dwLastSeq, push->dwNewSeq);
  // The answer under way may already contain this push. Fetch_OnCallback decides later: it drops
  // the pushes the answer covers and merges those that follow.
  if (IsFetching()) {
    KeepPush(push);
    return true;
  }
  // With m_dwLastSeq 7, push 8 is merged at once, together with a waiting 9. If 11 also waits and
  // 10 is missing, the timer starts afresh and gives the new gap its full time.
  if (push->dwNewSeq == m_dwLastSeq + 1) {
    StopGapTimer();
    KeepPush(push);
    IncMerge();
    if (!m_pendingPushes.empty()) StartGapTimer();
    return true;
  }
  if (push->dwNewSeq > m_dwLastSeq) {
    KeepPush(push);
    StartGapTimer();
  }
  // An old push is acknowledged and dropped.
  return true;
}

void CDWKUserInfoMgr::KeepPush(Sc0x19_0x1A::tagDataRecv* push) {
  auto it = m_pendingPushes.find(push->dwNewSeq);
  // A push with a number already waiting replaces the earlier one. This comes before the limit
  // check because it does not make the map grow.
  if (it != m_pendingPushes.end()) {
    it->second = push;
    return;
  }
  if (m_pendingPushes.size() >= kMaxPendingPushes) {
    // The full fetch after the gap brings what this push said.
    KYZ_LOGE("CDWKUserInfoMgr: push %u not kept, %zu pushes wait already", push->dwNewSeq,
             m_pendingPushes.size());
    return;
  }
  m_pendingPushes.emplace(push->dwNewSeq, push);
}

bool CDWKUserInfoMgr::IsFetching() { return m_pFetchJob && m_pFetchJob->IsSending(); }

void CDWKUserInfoMgr::StartGapTimer() {
  // A gap already being timed keeps its deadline; restarting here would let a steady flow of early
  // pushes put off the full fetch for ever.
  if (m_bGapTimerOn) return;
  m_bGapTimerOn = true;
  SetTimer(kGapTimerMs, kGapTimerId, 1);
}

void CDWKUserInfoMgr::StopGapTimer() {
  if (!m_bGapTimerOn) return;
  m_bGapTimerOn = false;
  KillTimer(kGapTimerId);
}

CDWKUserInfoMgr::Record CDWKUserInfoMgr::NewRecord(const tagUserInfo& entry) {
  Record r;
  r.Attach(new tagDWKUserInfo());
  r->u64Uin = entry.u64Uin;
  r->cFlag = entry.cFlag;
  r->cFlag2 = entry.cFlag2;
  // Incremented before use, so the first record after a counter reset gets join order 1.
  r->dwJoinOrder = ++m_dwJoinCounter;
  return r;
}

void CDWKUserInfoMgr::IncMerge() {
  for (;;) {
    if (m_pendingPushes.empty()) return;
    KYZ_LOGI("CDWKUserInfoMgr::IncMerge() - dwCount = %zu", m_pendingPushes.size());
    // Drops what is already merged. With m_dwLastSeq 7 and pushes 6, 7, 8 and 10 waiting, 8 and 10
    // remain; 8 is merged below, then the loop ends because 9 is absent and 10 goes on waiting.
    m_pendingPushes.erase(m_pendingPushes.begin(), m_pendingPushes.upper_bound(m_dwLastSeq));
    KYZ_LOGI("Valid Push Data - dwCount = %zu", m_pendingPushes.size());
    if (m_pendingPushes.empty()) return;
    auto next = m_pendingPushes.find(m_dwLastSeq + 1);
    // The expected push can be missing when KeepPush had no room for it. The pushes left in the
    // map make HandleRecvData start the gap timer.
    if (!KYZ_CHECK(next != m_pendingPushes.end())) return;
    PushPtr push = std::move(next->second);
    m_pendingPushes.erase(next);
    // The copy has its own records. MergeUserInfo changes flags in place, and with shared records
    // the old and new lists would look equal in InternalResetAll, so no update would be reported.
    Members working = CopyMembers(false);
    // Advanced before the sink is called, so a fetch requested from within an event already sends
    // the new sequence.
    m_dwLastSeq = push->dwNewSeq;
    const uint64_t self = m_pRoomInfo->GetSelfTinyId();
    for (const tagUserInfo& entry : push->users) {
      MergeUserInfo(working, entry);
      if (entry.u64Uin == self && entry.wUpdateKind == EDWKUSER_UPDATE_DEL_ROOM) m_wSelfUpdate = 5;
    }
    InternalResetAll(std::move(working));
    if (m_pendingPushes.count(m_dwLastSeq + 1) == 0) return;
  }
}

void CDWKUserInfoMgr::MergeUserInfo(Members& members, const tagUserInfo& entry) {
  const bool self = entry.u64Uin == m_pRoomInfo->GetSelfTinyId();
  switch (entry.wUpdateKind) {
    case EDWKUSER_UPDATE_JOIN:
      members[entry.u64Uin] = NewRecord(entry);
      break;
    case EDWKUSER_UPDATE_INFO: {
      auto it = members.find(entry.u64Uin);
      // Information about an unknown member is treated as a join, so the member is not lost.
      if (it == members.end()) {
        KYZ_ASSERT_FAILED();
        members[entry.u64Uin] = NewRecord(entry);
        break;
      }
      it->second->cFlag = entry.cFlag;
      it->second->cFlag2 = entry.cFlag2;
      // An update also moves the member to the end of the join order: with A, B, C at 1, 2, 3, an
      // update of A gives it 4 and the order becomes B, C, A.
      it->second->dwJoinOrder = ++m_dwJoinCounter;
      break;
    }
    case EDWKUSER_UPDATE_LEAVE:
    case EDWKUSER_UPDATE_DEL_USER:
    case EDWKUSER_UPDATE_DEL_ROOM:
      if (!self) members.erase(entry.u64Uin);
      break;
    default:
      break;
  }
}

// Compares by tiny id in two passes: over the old map for members that left or changed, over the
// new one for those that joined. The event arrays are filled before the swap and delivered after
// it, so a sink that queries the list from an event sees the new state.
void CDWKUserInfoMgr::InternalResetAll(Members newMembers) {
  KYZ_LOGI("CDWKUserInfoMgr::InternalResetAll()");
  if (newMembers.count(m_pRoomInfo->GetSelfTinyId()) == 0) {
    KYZ_ASSERT_FAILED();
    KYZ_LOGE("SelfUin is not found in CDWKUserInfoMgr::InternalResetAll()");
    return;
  }
  ArrayRef left, updated, joined;
  if (!KYZ_CHECK(left.Make() && updated.Make() && joined.Make())) return;
  Members old;
  {
    // Only the record pointers are copied under the lock. The comparison can then run without
    // blocking queries, and no other merge can intervene because m_stateLock is held.
    nskyz::av::CXPLockGuard g(m_lock);
    old = m_members;
  }
  for (const auto& [tinyId, record] : old) {
    auto it = newMembers.find(tinyId);
    if (it == newMembers.end()) {
      KYZ_LOGI("*******************User Delete - u64Uin=%" PRIu64, tinyId);
      // A departed record is leaving the map and can be handed out itself. Updated and joined
      // members are handed out as copies, because their records stay in the list and are read
      // there under m_lock.
      left.array->insert_object1(-1, record.Get());
    } else if (!record->IsEqual(it->second.Get())) {
      KYZ_LOGI("*******************User Update - u64Uin=%" PRIu64 ", cFlag=%u", tinyId, it->second->cFlag);
      updated.array->insert_object1(-1, CopyOf(it->second.Get()).Get());
    }
  }
  uint32_t active = 0;
  for (const auto& [tinyId, record] : newMembers) {
    if (record->IsActive()) ++active;
    if (old.count(tinyId) == 0) {
      KYZ_LOGI("*******************User Join - u64Uin=%s, cFlag=%u", LogWriter::LogTrimUin(tinyId).c_str(),
               record->cFlag);
      joined.array->insert_object1(-1, CopyOf(record.Get()).Get());
    }
  }
  const std::vector<const tagDWKUserInfo*> oldOrder = ByJoinOrder(old);
  const std::vector<const tagDWKUserInfo*> newOrder = ByJoinOrder(newMembers);
  bool orderChanged = oldOrder.size() != newOrder.size();
  // Compares ids by position and stops at the first difference. The whole list counts, so a change
  // behind the tenth place also sends the first ten again.
  for (size_t i = 0; !orderChanged && i < newOrder.size(); ++i) {
    orderChanged = oldOrder[i]->u64Uin != newOrder[i]->u64Uin;
  }
  ArrayRef positions;
  if (orderChanged && KYZ_CHECK(positions.Make())) {
    for (size_t i = 0; i < newOrder.size() && i < kMaxPositions; ++i) {
      KYZ_LOGE_ROUTINE("[user list[%zu][%" PRIu64 "], cFlag = %x", i, newOrder[i]->u64Uin,
                       newOrder[i]->cFlag);
      positions.array->insert_object1(-1, CopyOf(newOrder[i]).Get());
    }
  }
  {
    // The map and its active count change under one lock, so a reader of either sees values from
    // the same list or the next, never a half-replaced map.
    nskyz::av::CXPLockGuard g(m_lock);
    m_members = std::move(newMembers);
    m_dwActiveCount = active;
  }
  AVScopePtr<IDWKUserInfoSink> sink = GetSink();
  if (!sink) return;
  if (!left.Empty()) sink->OnUserDelete(left.array);
  if (!updated.Empty()) sink->OnUserInfoUpdate(updated.array);
  if (!joined.Empty()) sink->OnUserJoin(joined.array);
  KYZ_LOGI("*******************Local User Count=%zu", old.size());
  // The array exists only if the order changed; a null pointer must not be passed here, since the
  // sink takes null to mean a cleared list.
  if (positions.array != nullptr) sink->OnUserPosChanged(positions.array);
}

void CDWKUserInfoMgr::ResetAll(const std::vector<tagUserInfo>& list) {
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  m_dwJoinCounter = 0;
  KYZ_LOGI("*******************Server User Count=%zu", list.size());
  Members members;
  for (const tagUserInfo& entry : list) {
    Record r = NewRecord(entry);
    KYZ_LOGI("[%u]%s cFlag=%u", r->dwJoinOrder, LogWriter::LogTrimUin(entry.u64Uin).c_str(), entry.cFlag);
    // A tiny id listed twice keeps its last entry and the later join order: A, B, A gives B order
    // 2 and A order 3.
    members[entry.u64Uin] = std::move(r);
  }
  InternalResetAll(std::move(members));
}

void CDWKUserInfoMgr::ClearAll() {
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  InternalClearAll();
}

void CDWKUserInfoMgr::InternalClearAll() {
  KYZ_LOGI("CDWKUserInfoMgr::ClearAll()");
  ArrayRef left;
  // The array is made first, so if that fails the members, the counter and the sequence all stay
  // as they were.
  if (!KYZ_CHECK(left.Make())) return;
  m_dwJoinCounter = 0;
  m_dwLastSeq = 0;
  Members old;
  {
    nskyz::av::CXPLockGuard g(m_lock);
    // The swap empties the list in one short step, and the old records live on in the local map
    // for the event.
    old.swap(m_members);
    m_dwActiveCount = 0;
  }
  for (const auto& [tinyId, record] : old) {
    KYZ_LOGI("*******************User Quit - u64Uin=%" PRIu64, tinyId);
    left.array->insert_object1(-1, record.Get());
  }
  AVScopePtr<IDWKUserInfoSink> sink = GetSink();
  if (!sink) return;
  if (!left.Empty()) sink->OnUserDelete(left.array);
  if (!old.empty()) sink->OnUserPosChanged(nullptr);
}

void CDWKUserInfoMgr::StartFetchAllTimer(uint32_t ms) {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(m_task.GetTask(), MakeAsynCall<tag_ac_CDWKUserInfoMgrStartFetchAllTimer>(
                                                           this, "StartFetchAllTimer", ms));
    return;
  }
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  // Must be cleared before the fetch, which InternalFetchAll refuses while the flag is set.
  m_bStopped = false;
  InternalFetchAll();
  SetTimer(ms, kFetchTimerId, 0);
}

void CDWKUserInfoMgr::KillFetchAllTimer() {
  if (!OnTask()) {
    nskyz::av::CXPTaskBase::PushTask(
        m_task.GetTask(), MakeAsynCall<tag_ac_CDWKUserInfoMgrKillFetchAllTimer>(this, "KillFetchAllTimer"));
    return;
  }
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  m_bStopped = true;
  KillTimer(kFetchTimerId);
}

void CDWKUserInfoMgr::SetMaxTimeOut(uint32_t count) {
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  m_dwMaxFailures = count;
}

bool CDWKUserInfoMgr::FetchAll() {
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  return InternalFetchAll();
}

bool CDWKUserInfoMgr::InternalFetchAll() {
  if (m_bStopped) return KYZ_ASSERT_FAILED();
  if (IsFetching()) return false;
  AVScopePtr<IDWKUserInfoSink> sink = GetSink();
  if (!sink) return false;
  Cs0x0B_0x0C::CCsCmdJob* raw = nullptr;
  sink->OnNeedFetchAll(&raw);
  if (raw == nullptr) return false;
  AVScopePtr<Cs0x0B_0x0C::CCsCmdJob> job;
  // Takes over the one reference the sink returned, so the job is released on every way out.
  job.Attach(raw);
  // Kept before the send: the completion may come on the network task before FetchAll returns.
  AVScopePtr<Cs0x0B_0x0C::CCsCmdJob> previous = std::move(m_pFetchJob);
  m_pFetchJob = job;
  if (job->FetchAll(m_dwLastSeq, m_pFetchCallback.get())) return true;
  // The send failed, so the earlier job goes back in place and IsFetching again reflects that one.
  m_pFetchJob = std::move(previous);
  return KYZ_ASSERT_FAILED();
}

void CDWKUserInfoMgr::Fetch_OnCallback(EDWKCALLBACK_RESULT result, Cs0x0B_0x0C::tagDataReply* reply) {
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  // Only a failure or timeout counts towards the limit. Any other result resets the count, even a
  // refusal, because the server was reached.
  if (result == EDWKCALLBACK_FAIL || result == EDWKCALLBACK_TIMEOUT) {
    ++m_dwFailures;
  } else {
    m_dwFailures = 0;
    const int32_t code = reply != nullptr ? static_cast<int32_t>(reply->dwResult) : 1;
    if (code == 0 && reply != nullptr) {
      if (!reply->users.empty()) {
        KYZ_LOGI("FetchAll OK, UpdateSeq is changed - dwOldSeq = %u, dwNewSeq = %u", m_dwLastSeq,
                 reply->dwNewSeq);
        m_dwLastSeq = reply->dwNewSeq;
        ResetAll(reply->users);
      } else {
        KYZ_LOGI("FetchAll OK, UpdateSeq is not changed - dwSeq = %u", m_dwLastSeq);
      }
      // The answer covers everything up to its own number: with 20 in the reply and 19, 20 and 21
      // waiting, only 21 stays and is merged next if it directly follows m_dwLastSeq.
      m_pendingPushes.erase(m_pendingPushes.begin(), m_pendingPushes.upper_bound(reply->dwNewSeq));
      if (m_pendingPushes.count(m_dwLastSeq + 1) != 0) {
        StopGapTimer();
        IncMerge();
      }
      if (!m_pendingPushes.empty()) StartGapTimer();
    } else if (code == EDWKCSRET_NO_CHANGE) {
      KYZ_LOGI("FetchAll OK, No UserInfo Changed - nRetCode = %d", code);
    } else if (code == EDWKCSRET_REFUSED_8 || code == EDWKCSRET_ROOM_DELETED ||
               code == EDWKCSRET_USER_DELETED || code == EDWKCSRET_REFUSED_12) {
      KYZ_LOGE("FetchAll Failed, Clear All UserInfo - nRetCode = %d", code);
      InternalClearAll();
      if (AVScopePtr<IDWKUserInfoSink> sink = GetSink()) {
        sink->OnServerRefused(reply->wSubCmd, m_wSelfUpdate != 0 ? EDWKCSRET_SELF_ROOM_DELETED
                                                                 : static_cast<EDWKCSRET_CODE>(code));
      }
      return;
    } else {
      KYZ_LOGE("FetchAll Failed, Unknown nRetCode = %d", code);
    }
  }
  // With a limit of 3, the third failure in a row clears the list. The count is not reset by that,
  // so a fourth clears again, which sends no events if the list is still empty.
  if (m_dwMaxFailures != 0 && m_dwFailures >= m_dwMaxFailures) InternalClearAll();
}

void CDWKUserInfoMgr::OnTimer(unsigned int id) {
  // Keeps the object alive if a sink drops the last other reference. It is declared before the
  // lock guard, so the lock is released before this reference is.
  AVScopePtr<CDWKUserInfoMgr> self(this);
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  if (id == kFetchTimerId) {
    if (!m_bStopped) InternalFetchAll();
    return;
  }
  if (id != kGapTimerId) return;
  // The gap timer fires once, so the flag is cleared first; otherwise StartGapTimer below would
  // take it as still running and do nothing.
  m_bGapTimerOn = false;
  if (m_pendingPushes.empty() || IsFetching()) return;
  if (m_pendingPushes.count(m_dwLastSeq + 1) != 0) {
    IncMerge();
    if (!m_pendingPushes.empty()) StartGapTimer();
    return;
  }
  // The missing push did not come in time. The waiting ones cannot be merged without it, and the
  // full list replaces them.
  m_pendingPushes.clear();
  if (!m_bStopped) InternalFetchAll();
}

CDWKUserInfoMgr::Members CDWKUserInfoMgr::CopyMembers(bool activeOnly) {
  Members copy;
  nskyz::av::CXPLockGuard g(m_lock);
  for (const auto& [tinyId, record] : m_members) {
    // Each record is duplicated under the lock, so the caller can read or change the result
    // without holding it.
    if (!activeOnly || record->IsActive()) copy.emplace(tinyId, CopyOf(record.Get()));
  }
  return copy;
}

bool CDWKUserInfoMgr::MakeArray(const Members& members, bi_array** out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  ArrayRef array;
  if (!KYZ_CHECK(array.Make())) return false;
  for (const auto& m : members) array.array->insert_object1(-1, m.second.Get());
  *out = array.array;
  // The reference now belongs to the caller; without this the destructor of ArrayRef would release
  // the array just handed out.
  array.array = nullptr;
  return true;
}

bool CDWKUserInfoMgr::GetAllInfo(bi_array** out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  return MakeArray(CopyMembers(false), out);
}

bool CDWKUserInfoMgr::GetAllActiveUserInfo(bi_array** out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  return MakeArray(CopyMembers(true), out);
}

bool CDWKUserInfoMgr::Query(uint64_t tinyId, tagDWKUserInfo** out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  nskyz::av::CXPLockGuard g(m_lock);
  auto it = m_members.find(tinyId);
  if (it == m_members.end()) return false;
  *out = CopyOf(it->second.Get()).Detach();
  return true;
}

uint32_t CDWKUserInfoMgr::GetCount() {
  nskyz::av::CXPLockGuard g(m_lock);
  return static_cast<uint32_t>(m_members.size());
}

uint32_t CDWKUserInfoMgr::GetActiveUserCount() {
  nskyz::av::CXPLockGuard g(m_lock);
  return m_dwActiveCount;
}

uint32_t CDWKUserInfoMgr::GetLastSeq() {
  // Takes m_stateLock, not m_lock, so unlike the counts this call waits while a merge and its sink
  // events are running on another thread.
  nskyz::av::CXPRecursiveLockGuard g(m_stateLock);
  return m_dwLastSeq;
}
