// The room logic's in-room commands: each is carried by a job made at its first use and kept for
// the room logic's life; what the room logic adds before a job sends is here.
#include <json/json.h>

#include <memory>
#include <string>

#include "foundation/log/log_writer.h"
#include "json/json_reader.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "roomlogic/logic/room_json.h"
#include "signalling/base/assert_log.h"

namespace {

// The peer data's JSON text: an object with "eventID" added, or, for anything that is no JSON
// object, an object carrying the text as "message". Written compactly with a line end.
std::string C2CJson(int eventId, const std::string& data) {
  Json::Value root;
  // Text that does not parse as an object is wrapped whole: "hi" with event 7 becomes an object
  // with "message" set to "hi" and "eventID" set to 7. Whatever the failed read left in root is
  // thrown away first.
  if (!nskyz::av::ReadJsonObject(data, &root)) {
    root = Json::Value(Json::objectValue);
    root["message"] = data;
  }
  // Assigned last and in both cases, so an "eventID" already present in the caller's object is
  // replaced.
  root["eventID"] = eventId;
  return CompactJson(root);
}

}  // namespace

// A roomType of -1 means the session's current type; any other value is taken as given. Without a
// session the -1 stays, the role in the option is left alone, and the request is still handed to
// the job.
bool CDWKRoomLogic::ChangeAVAbility(tagDWKAbilityOption* option, int roomType,
                                    IDWKChangeAVAbilityCallback* callback) {
  AVScopePtr<ICoreSession> session;
  ICoreSession* raw = nullptr;
  if (GetSession(&raw)) session.Attach(raw);
  if (roomType == -1 && session) roomType = session->GetRoomType();
  // The sink sees the option before the role is filled in, so with a session present a
  // dwGeneralRoleType it sets is overwritten below. The option can be null here.
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink()) sink->OnChangeAbilityOption(this, option);
  if (session && option != nullptr) {
    option->generalLimit.dwGeneralRoleType = session->GetTarnRoleTypeFromRoomType(roomType, 1);
  }
  KYZ_LOGE("Trigger ChangeAVAbility roomType=%d roleType=%d", roomType,
           option != nullptr ? static_cast<int>(option->generalLimit.dwGeneralRoleType) : -1);
  return Linked(&CDWKRoomLogic::m_changeAbilityJob)->ChangeAVAbility(option, callback);
}

bool CDWKRoomLogic::ReportMicStatus(bool micOn, IDWKReportMicStatusCallback* callback) {
  return Linked(&CDWKRoomLogic::m_reportMicStatusJob)->ReportMicStatus(micOn, callback);
}

// A null action is refused before the job is touched, since the job takes the action by reference.
bool CDWKRoomLogic::ChangeBlackList(tagBlackListAction* action, IDWKChangeAudioBlackListCallback* callback) {
  if (!KYZ_CHECK(action != nullptr)) return false;
  return Linked(&CDWKRoomLogic::m_changeBlackListJob)->ChangeBlackList(*action, callback);
}

// Keeps one job per event id in m_c2cJobs, so different events use different jobs and repeated
// sends of one event share theirs. The receivers go to the job as they are; only the data is
// rewritten, by C2CJson.
bool CDWKRoomLogic::SendC2Cdata(int eventId, nskyz::av::KYZ_AV_C2C_DATA_FLAG flag,
                                std::list<uint64_t>& receivers, const std::string& data,
                                IDWKC2CDATACallback* callback) {
  // Stamped before the send, so the id is already in place if the completion comes quickly.
  if (callback != nullptr) callback->m_nEventId = eventId;
  AVScopePtr<Cs0x199_0x200::CCsCmdJob> job;
  {
    // Fetched before m_jobLock is taken, which keeps the GetCsProcessor call out of the locked
    // section.
    AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
    nskyz::av::CXPLockGuard g(m_jobLock);
    // The lookup inserts an empty slot for a new event id, which the block below fills under the
    // same lock, so two threads cannot both make the job.
    AVScopePtr<Cs0x199_0x200::CCsCmdJob>& slot = m_c2cJobs[eventId];
    if (!slot) {
      slot.Attach(new Cs0x199_0x200::CCsCmdJob());
      slot->SetCsProcessor(processor.get());
    }
    // A second strong reference lets the send run after the lock is released.
    job = slot;
  }
  return job->SendC2Cdata(static_cast<int>(flag), receivers, C2CJson(eventId, data), callback);
}

bool CDWKRoomLogic::ChangeRoomType(int roomType, int value, IDWKChangeRoomTypeCallback* callback) {
  return Linked(&CDWKRoomLogic::m_changeRoomTypeJob)->ChangeRoomType(roomType, value, callback);
}

// The mode is stored before the send and stays stored even if the send fails. No callback is
// passed, so the return value is all the caller learns.
bool CDWKRoomLogic::SetGameAudioMode(int mode) {
  m_nGameAudioMode.store(mode);
  AVScopePtr<Cs0x129_0x12A::CCsCmdJob> job = Linked(&CDWKRoomLogic::m_gameAudioModeJob);
  // A mode set before the room was entered goes out with the next call.
  job->SetCsProcessor(GetCsProcessor().get());
  return job->ChangeGameAudioMode(static_cast<unsigned>(mode), nullptr);
}

// The id is stored before any check, so GameReport goes by the new team even when this call
// returns false.
bool CDWKRoomLogic::ChangeTeamID(long teamId, IDWKChangeTeamIDCallBack* callback) {
  KYZ_LOGE("ChangeTeamID :%ld", teamId);
  m_nTeamId.store(teamId);
  if (!GetCsProcessor()) return false;
  AVScopePtr<Cs0x387_0x388::CCsCmdJob> job = Linked(&CDWKRoomLogic::m_changeTeamIdJob);
  if (!job) {
    KYZ_LOGE("ChangeTeamID failed");
    return false;
  }
  return job->ChangeTeamID(teamId, callback);
}

// There are two early exits, both returning false. With team 0 the callback still gets a success
// with a null reply and the caller's own coordinates; without a processor the callback is not
// called here at all.
bool CDWKRoomLogic::GameReport(int x, int y, int z, uint32_t range, IDWKGameReportCallback* callback) {
  if (m_nTeamId.load() == 0) {
    // No team, no report: answered at once.
    if (callback != nullptr) callback->OnCallback(EDWKCALLBACK_SUCCESS, nullptr, x, y, z, range);
    return false;
  }
  if (!GetCsProcessor()) return false;
  return Linked(&CDWKRoomLogic::m_gameReportJob)->GameReport(x, y, z, range, callback);
}

bool CDWKRoomLogic::FetchAllUserInfo() {
  AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr();
  if (!KYZ_CHECK(members)) return false;
  return members->FetchAll();
}

// An interval of 0 stops the timer. The maximum timeout is applied in both cases, before the timer
// is started or stopped.
bool CDWKRoomLogic::SetFetchAllUserInfoTimer(uint32_t intervalMs, uint32_t maxTimeOut) {
  AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr();
  if (!KYZ_CHECK(members)) return false;
  members->SetMaxTimeOut(maxTimeOut);
  if (intervalMs != 0) {
    members->StartFetchAllTimer(intervalMs);
  } else {
    members->KillFetchAllTimer();
  }
  return true;
}

// A result of 0 can also mean that there is no member manager, not just an empty room.
uint32_t CDWKRoomLogic::GetUserCount() {
  AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr();
  if (!KYZ_CHECK(members)) return 0;
  return members->GetCount();
}

uint32_t CDWKRoomLogic::GetActiveUserCount() {
  AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr();
  if (!KYZ_CHECK(members)) return 0;
  return members->GetActiveUserCount();
}

bool CDWKRoomLogic::GetAllUserInfo(nskyz::av::bi_array** out) {
  AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr();
  if (!KYZ_CHECK(members)) return false;
  return members->GetAllInfo(out);
}

bool CDWKRoomLogic::GetAllActiveUserInfo(nskyz::av::bi_array** out) {
  AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr();
  if (!KYZ_CHECK(members)) return false;
  return members->GetAllActiveUserInfo(out);
}

bool CDWKRoomLogic::QueryUserInfo(uint64_t tinyId, tagDWKUserInfo** out) {
  AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr();
  if (!KYZ_CHECK(members)) return false;
  return members->Query(tinyId, out);
}

// Without a member manager the list is dropped silently; unlike in the queries above, that is not
// reported through KYZ_CHECK.
void CDWKRoomLogic::ResetAllUserInfo(const std::vector<tagUserInfo>& list) {
  if (AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr()) members->ResetAll(list);
}

void CDWKRoomLogic::ClearAllUserInfo() {
  if (AVScopePtr<CDWKUserInfoMgr> members = GetUserInfoMgr()) members->ClearAll();
}
