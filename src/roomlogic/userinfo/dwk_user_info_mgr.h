// dwk_user_info_mgr.h: CDWKUserInfoMgr, the member list of one room: who is in it, with each
// member's media state and join order. It follows the member push 0x19 (it is the push's handler),
// whose pushes the server numbers with an update sequence and which are merged strictly in that
// order, and the fetch of the whole list 0x0B/0x0C: periodically while the room logic wants it,
// after a sequence gap that stays open for 5 s, and on demand. Every change is reported to its
// sink as arrays of member records: the members that left, changed and joined, and the first ten
// in join order whenever that order changes.
//
// The local user (the room record's own tiny id) never leaves the list through a push; a push that
// says the local user's room was deleted or the local user was removed is refused (not
// acknowledged) and reported as a server refusal. Pushes that arrive ahead of the expected sequence
// wait (at most kMaxPendingPushes of them); a full list without the local user changes nothing.
//
// Threads: pushes and fetch completions arrive on the processor's network task, the timers fire on
// the shared worker task "sdk_task_default" (the member list's task, where StartFetchAllTimer,
// KillFetchAllTimer and DeleteObject are moved), the room logic calls from its worker task and
// queries come from anywhere. m_stateLock (recursive: a sink may ask for a fetch from within an
// event) serialises all handling and guards the kept pushes, the sequence, the counters, the flags
// and the fetch job; it is held while the sink is called. m_lock guards only the member map and the
// active count, held to copy, replace or read them, never while the sink is called.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/xp_timer.h"
#include "roomlogic/userinfo/i_dwk_user_info_sink.h"
#include "signalling/fetch/cs0x0b_0x0c.h"
#include "signalling/push/dwk_sc_push_handler_t.h"
#include "signalling/push/sc0x19_0x1a.h"
#include "signalling/records/dwk_user_info.h"
#include "signalling/records/room_info.h"
#include "transport/command/scope_ptr.h"

// Kinds of change of a member push entry.
enum EDWKUSER_UPDATE_TYPE : uint16_t {
  EDWKUSER_UPDATE_JOIN = 1,
  EDWKUSER_UPDATE_LEAVE = 2,
  EDWKUSER_UPDATE_INFO = 3,
  EDWKUSER_UPDATE_DEL_USER = 4,
  EDWKUSER_UPDATE_DEL_ROOM = 5,
};

class CDWKUserInfoMgr : public CDWKScPushHandlerT<Sc0x19_0x1A::tagDataRecv, Sc0x19_0x1A::tagDataReply,
                                                  Sc0x19_0x1A::CCmdCodec, IDWKUserInfoSink>,
                        public nskyz::av::CAsynCall,
                        public nskyz::av::CXPTimer {
 public:
  static constexpr uint32_t kFetchTimerId = 1;
  static constexpr uint32_t kGapTimerId = 2;
  static constexpr uint32_t kGapTimerMs = 5000;
  static constexpr uint32_t kMaxPositions = 10;
  // Pushes kept ahead of the expected sequence; a gap that wide is healed by the full fetch.
  static constexpr size_t kMaxPendingPushes = 128;

  // The local user is the room record's own tiny id.
  explicit CDWKUserInfoMgr(tagRoomInfo* room);

  // A decoded 0x19 push; true when it is to be acknowledged.
  bool HandleRecvData(Sc0x19_0x1A::tagDataRecv* push, Sc0x19_0x1A::tagDataReply* reply) override;

  // Fetches at once and then every `ms`; pushes are merged again.
  void StartFetchAllTimer(uint32_t ms);
  // Stops the periodic fetch; pushes are refused and no fetch starts until the next start.
  void KillFetchAllTimer();
  // Consecutive fetch failures after which the list is cleared; 0 never clears.
  void SetMaxTimeOut(uint32_t count);
  // Starts a fetch of the whole list; false when stopped, already fetching or no job can be had.
  bool FetchAll();
  // Replaces the members by a full list (join orders 1, 2, ... in list order).
  void ResetAll(const std::vector<tagUserInfo>& list);
  void ClearAll();

  uint32_t GetCount();
  uint32_t GetActiveUserCount();
  // A new array with copies of all (active) members in tiny-id order; false for a null `out`.
  bool GetAllInfo(nskyz::av::bi_array** out);
  bool GetAllActiveUserInfo(nskyz::av::bi_array** out);
  // A copy of the member with one reference; false when absent or for a null `out`.
  bool Query(uint64_t tinyId, tagDWKUserInfo** out);
  uint32_t GetLastSeq();

  // The fetch completion (the job's callback adapter), on the network task.
  void Fetch_OnCallback(EDWKCALLBACK_RESULT result, Cs0x0B_0x0C::tagDataReply* reply);

  void OnTimer(unsigned int id) override;
  // Deletes the member list on its task, queued there from any other thread.
  void DeleteObject() override;

 protected:
  ~CDWKUserInfoMgr() override;

 private:
  using Record = nskyz::av::CScopePtr<tagDWKUserInfo>;
  using Members = std::map<uint64_t, Record>;
  using PushPtr = nskyz::av::CScopePtr<Sc0x19_0x1A::tagDataRecv>;

  // Under m_stateLock.
  void IncMerge() KYZ_REQUIRES(m_stateLock);
  void MergeUserInfo(Members& members, const tagUserInfo& entry) KYZ_REQUIRES(m_stateLock);
  void InternalResetAll(Members newMembers) KYZ_REQUIRES(m_stateLock);
  bool InternalFetchAll() KYZ_REQUIRES(m_stateLock);
  void InternalClearAll() KYZ_REQUIRES(m_stateLock);
  void KeepPush(Sc0x19_0x1A::tagDataRecv* push) KYZ_REQUIRES(m_stateLock);
  bool IsFetching() KYZ_REQUIRES(m_stateLock);
  void StartGapTimer() KYZ_REQUIRES(m_stateLock);
  void StopGapTimer() KYZ_REQUIRES(m_stateLock);
  Record NewRecord(const tagUserInfo& entry) KYZ_REQUIRES(m_stateLock);

  Members CopyMembers(bool activeOnly);
  bool MakeArray(const Members& members, nskyz::av::bi_array** out);
  bool OnTask();

  const nskyz::av::CScopePtr<tagRoomInfo> m_pRoomInfo;
  nskyz::av::CXPTaskShared m_task{nskyz::av::XPTaskManager::kDefault};

  nskyz::av::CXPRecursiveLock m_stateLock;  // guards the fields up to m_wSelfUpdate
  AVScopePtr<Cs0x0B_0x0C::CFetchCallback<CDWKUserInfoMgr>> m_pFetchCallback KYZ_GUARDED_BY(m_stateLock);
  AVScopePtr<Cs0x0B_0x0C::CCsCmdJob> m_pFetchJob KYZ_GUARDED_BY(m_stateLock);
  std::map<uint32_t, PushPtr> m_pendingPushes KYZ_GUARDED_BY(m_stateLock);
  bool m_bGapTimerOn KYZ_GUARDED_BY(m_stateLock) = false;
  uint32_t m_dwLastSeq KYZ_GUARDED_BY(m_stateLock) = 0;
  uint32_t m_dwJoinCounter KYZ_GUARDED_BY(m_stateLock) = 0;
  bool m_bStopped KYZ_GUARDED_BY(m_stateLock) = false;
  uint32_t m_dwMaxFailures KYZ_GUARDED_BY(m_stateLock) = 0;
  uint32_t m_dwFailures KYZ_GUARDED_BY(m_stateLock) = 0;
  uint16_t m_wSelfUpdate KYZ_GUARDED_BY(m_stateLock) = 0;

  nskyz::av::CXPLock m_lock;  // guards m_members and m_dwActiveCount
  Members m_members KYZ_GUARDED_BY(m_lock);
  uint32_t m_dwActiveCount KYZ_GUARDED_BY(m_lock) = 0;
};

KYZ_AC_CLASS(CDWKUserInfoMgr);
KYZ_AC_RECORD(CDWKUserInfoMgr, StartFetchAllTimer);
KYZ_AC_RECORD(CDWKUserInfoMgr, KillFetchAllTimer);
KYZ_AC_RECORD(CDWKUserInfoMgr, DeleteObject);
