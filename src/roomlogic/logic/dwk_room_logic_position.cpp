// The room logic's positions, range and 3D rules: the reports of position and range to the server
// until it has acknowledged them, the other members' positions relative to the player (from the
// stream or from the host), the team, same-team and black-list rules, and room sharing.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "roomlogic/logic/dwk_room_logic.h"
#include "signalling/base/assert_log.h"

namespace {

// Takes no lock itself; the methods that call it hold m_spatializerLock, which guards both id
// lists.
bool Contains(const std::vector<uint64_t>& list, uint64_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Adds (or removes) the id the text names; AV_ERR_INVALID_ARGUMENT with the refusal line when it is
// (not) there. The list is touched only under `lock`, which guards it.
int EditList(nskyz::av::CXPLock& lock, std::vector<uint64_t>* list, const char* text, bool add,
             const char* done, const char* refused) {
  const uint64_t id = text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
  {
    nskyz::av::CXPLockGuard g(lock);
    auto it = std::find(list->begin(), list->end(), id);
    // One comparison covers both refusals: adding an id that is present (true == true) and
    // removing one that is absent (false == false). Past this test a removal has a valid iterator
    // for erase, and an add cannot create a duplicate.
    if (add == (it != list->end())) {
      KYZ_LOGE("%s", refused);
      return nskyz::av::AV_ERR_INVALID_ARGUMENT;
    }
    if (add) {
      list->push_back(id);
    } else {
      list->erase(it);
    }
  }
  // `done` is itself the format string, so it must hold exactly one %s for the id text. The line
  // is written after the lock has been released.
  KYZ_LOGE(done, text);
  return 0;
}

}  // namespace

// Returns a copy made under the lock, so the three coordinates belong to the same update.
CDWKRoomLogic::Position CDWKRoomLogic::GetSelfPosition() {
  nskyz::av::CXPLockGuard g(m_positionLock);
  return m_selfPosition;
}

// Reads the player's position through GetSelfPosition, which takes m_positionLock. The callers
// here therefore call it after they have released that lock.
CDWKRoomLogic::Position CDWKRoomLogic::RelativeTo(const Position& member) {
  const Position self = GetSelfPosition();
  // Wrapping 32-bit differences, as the spatializer was given them.
  auto diff = [](int32_t a, int32_t b) {
    // Subtracting as unsigned avoids signed overflow, which is undefined behaviour. For example
    // 2147483647 minus -1 wraps to -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  };
  return Position{diff(member.x, self.x), diff(member.y, self.y), diff(member.z, self.z)};
}

// Without a room sink the position is dropped. A float holds whole numbers exactly up to 16777216,
// so larger offsets may be rounded.
void CDWKRoomLogic::GiveSpatializer(uint64_t tinyId, const Position& relative) {
  if (AVScopePtr<IDWKRoomSink> sink = GetRoomSink())
    sink->OnUinPositionChanged(tinyId, static_cast<float>(relative.x), static_cast<float>(relative.y),
                               static_cast<float>(relative.z));
}

// Turns a position from the stream into what the spatializer gets: the offset from the player, or
// a default Position when the sender is to be heard flat or has sent no position.
void CDWKRoomLogic::ApplyReceivedPosition(uint64_t sender, uint32_t senderTeam, const Position& position) {
  const int64_t team = m_nTeamId.load();
  bool flat = false;
  {
    nskyz::av::CXPLockGuard g(m_spatializerLock);
    // A sender counts as a flat teammate when team 3D voice is off, the player has a non-zero
    // team, both teams match and the sender is not in the same-team list. With team 7 on both
    // sides and the switch off, the sender is flat until AddSameTeamSpatializer names it. The
    // black list flattens a sender whatever the team.
    const bool teammate = !m_enableTeam3DVoice.load() && team != 0 &&
                          static_cast<int64_t>(senderTeam) == team &&
                          !Contains(m_sameTeamSpatializers, sender);
    flat = teammate || Contains(m_spatializerBlacklist, sender);
  }
  // All three coordinates must be kNoPosition; a position with the value in just one or two of
  // them is used as a real one.
  const bool none = position.x == kNoPosition && position.y == kNoPosition && position.z == kNoPosition;
  GiveSpatializer(sender, flat || none ? Position{} : RelativeTo(position));
}

// Stores the position, reports it to the server if needed, then tells the sink. The report comes
// before the sink test, so the server is informed even when no sink is set.
void CDWKRoomLogic::UpdateSelfPosition(const int32_t position[3], const float forward[3],
                                       const float right[3], const float up[3]) {
  if (!KYZ_CHECK(position != nullptr && forward != nullptr && right != nullptr && up != nullptr)) return;
  const Position now{position[0], position[1], position[2]};
  bool changed = false;
  bool report = false;
  int64_t range = 0;
  {
    nskyz::av::CXPLockGuard g(m_positionLock);
    // Must be compared before the next line overwrites the old position.
    changed = now != m_selfPosition;
    m_selfPosition = now;
    // A default m_ackPosition also asks for a report, even if the player stands at exactly that
    // position, because it is the same value as before any acknowledgement.
    report = m_ackPosition == Position{} || m_ackPosition != now;
    range = m_spatializerRange;
  }
  // Called outside the block above because it takes m_positionLock itself. It may still decline to
  // send if the interval has not passed.
  if (report) checkUpdateSelfPostion();
  AVScopePtr<IDWKRoomSink> sink = GetRoomSink();
  if (!sink) return;
  const float p[3] = {static_cast<float>(now.x), static_cast<float>(now.y), static_cast<float>(now.z)};
  // The range is narrowed to 32 bits and passed as unsigned, so a range of -1 would arrive as
  // 4294967295.
  sink->OnSelfPositionChanged(p, forward, right, up, static_cast<uint32_t>(static_cast<int32_t>(range)));
  // The members' offsets depend on the player's position, so they are sent again after a move,
  // provided the host supplies the positions through UpdateOtherPosition.
  if (!changed || !m_bLocalOtherPositions.load()) return;
  std::map<uint64_t, Position> others;
  {
    // The map is copied so that the lock is free during the sink calls and while RelativeTo takes
    // it again.
    nskyz::av::CXPLockGuard g(m_positionLock);
    others = m_otherPositions;
  }
  for (const auto& o : others) GiveSpatializer(o.first, RelativeTo(o.second));
}

void CDWKRoomLogic::UpdateOtherPosition(uint64_t tinyId, const int32_t position[3]) {
  if (!KYZ_CHECK(position != nullptr)) return;
  // Set before the sink test, so the switch to host positions holds even when this position is
  // then dropped for want of a sink.
  m_bLocalOtherPositions.store(true);
  if (!GetRoomSink()) return;
  const Position p{position[0], position[1], position[2]};
  {
    nskyz::av::CXPLockGuard g(m_positionLock);
    m_otherPositions[tinyId] = p;
  }
  GiveSpatializer(tinyId, RelativeTo(p));
}

// Sends the current position and range if the clocks allow. A call that comes too early just
// returns; the difference from the acknowledged values remains, so a later call can send it.
void CDWKRoomLogic::checkUpdateSelfPostion() {
  const uint64_t now = m_pRoomInfo->NowMs();
  // A tick of 0 means nothing has been sent yet, so the first report goes out at once.
  auto due = [now](uint64_t last) { return last == 0 || now - last >= kReportIntervalMs; };
  Position self;
  int32_t range = 0;
  bool carriesRange = false;
  {
    nskyz::av::CXPLockGuard g(m_positionLock);
    if (!due(m_lastPositionReportTick)) return;
    // A report that carries a range the server has not acknowledged is a range report too, and
    // keeps to the range's own clock.
    carriesRange = m_recvRange != m_ackRange;
    // A pending range whose clock is not due holds back the whole report, the position included.
    if (carriesRange && !due(m_lastRangeReportTick)) return;
    self = m_selfPosition;
    range = m_recvRange;
  }
  // GameReport runs without the lock. The clocks move only if it accepts the report, so a failed
  // send does not delay the next try.
  if (!GameReport(self.x, self.y, self.z, static_cast<uint32_t>(range), m_pGameReportCallback.get())) return;
  nskyz::av::CXPLockGuard g(m_positionLock);
  m_lastPositionReportTick = now;
  if (carriesRange) m_lastRangeReportTick = now;
}

int CDWKRoomLogic::GetAudioRecvRange() {
  nskyz::av::CXPLockGuard g(m_positionLock);
  return m_recvRange;
}

// Changes what the sink is told at the next UpdateSelfPosition, and sends nothing to the server. A
// later UpdateAudioRecvRange overwrites it.
void CDWKRoomLogic::UpdateSpatializerRecvRange(int range) {
  nskyz::av::CXPLockGuard g(m_positionLock);
  m_spatializerRange = range;
}

void CDWKRoomLogic::UpdateAudioRecvRange(int range) {
  const uint64_t now = m_pRoomInfo->NowMs();
  Position self;
  {
    nskyz::av::CXPLockGuard g(m_positionLock);
    m_recvRange = range;
    m_spatializerRange = range;
    // Both ranges are already stored here, so the spatializer gets the new value even when the
    // server needs no report.
    if (range == m_ackRange) return;
    KYZ_LOGE("UpdateAudioRecvRange range=%d", range);
    // Returning here loses nothing: m_recvRange still differs from m_ackRange, so the
    // acknowledgement callback or checkUpdateSelfPostion can send it later.
    if (m_lastRangeReportTick != 0 && now - m_lastRangeReportTick < kReportIntervalMs) return;
    self = m_selfPosition;
  }
  if (!GameReport(self.x, self.y, self.z, static_cast<uint32_t>(range), m_pGameReportCallback.get())) return;
  nskyz::av::CXPLockGuard g(m_positionLock);
  // Only the range clock is stamped, although the report held the position too, so position
  // reports keep their own pace.
  m_lastRangeReportTick = now;
}

void CDWKRoomLogic::GameReportCallback_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply*, int32_t x,
                                                  int32_t y, int32_t z, uint32_t range) {
  int32_t recvRange = 0;
  bool rangePending = false;
  bool positionPending = false;
  {
    nskyz::av::CXPLockGuard g(m_positionLock);
    // A failed report leaves the acknowledged values as they were, so whatever was pending stays
    // pending and is tried again below.
    if (result == EDWKCALLBACK_SUCCESS) {
      m_ackPosition = Position{x, y, z};
      m_ackRange = static_cast<int32_t>(range);
    }
    recvRange = m_recvRange;
    rangePending = m_recvRange != m_ackRange;
    // The player may have moved while the report was under way: if x=10 is acknowledged and x is
    // now 12, another position report is due.
    positionPending = m_ackPosition != m_selfPosition;
  }
  // Both calls take m_positionLock and check their clocks themselves, so they come after the block
  // and quick callbacks do not cause a burst of reports.
  if (rangePending) UpdateAudioRecvRange(recvRange);
  if (positionPending) checkUpdateSelfPostion();
}

// True for an id that ApplyReceivedPosition exempts from the flat teammate rule; the black list
// still applies to it.
bool CDWKRoomLogic::Need3DEffectForce(uint64_t tinyId) {
  nskyz::av::CXPLockGuard g(m_spatializerLock);
  return Contains(m_sameTeamSpatializers, tinyId);
}

bool CDWKRoomLogic::IsInSpatializerBlacklist(uint64_t tinyId) {
  nskyz::av::CXPLockGuard g(m_spatializerLock);
  return Contains(m_spatializerBlacklist, tinyId);
}

int CDWKRoomLogic::AddSameTeamSpatializer(const char* tinyId) {
  return EditList(m_spatializerLock, &m_sameTeamSpatializers, tinyId, true, "AddSameTeamSpatializer push %s",
                  "AddSameTeamSpatializer AV_ERR_INVALID_ARGUMENT");
}

int CDWKRoomLogic::RemoveSameTeamSpatializer(const char* tinyId) {
  return EditList(m_spatializerLock, &m_sameTeamSpatializers, tinyId, false,
                  "RemoveSameTeamSpatializer erase %s", "RemoveSameTeamSpatializer AV_ERR_INVALID_ARGUMENT");
}

int CDWKRoomLogic::AddSpatializerBlacklist(const char* tinyId) {
  return EditList(m_spatializerLock, &m_spatializerBlacklist, tinyId, true, "AddSpatializerBlackList push %s",
                  "AddSpatializerBlackList AV_ERR_INVALID_ARGUMENT");
}

int CDWKRoomLogic::RemoveSpatializerBlacklist(const char* tinyId) {
  return EditList(m_spatializerLock, &m_spatializerBlacklist, tinyId, false,
                  "RemoveSpatializerBlackList erase %s",
                  "RemoveSpatializerBlackList AV_ERR_INVALID_ARGUMENT");
}

// Succeeds on an empty list too, unlike removing a single id that is not there.
int CDWKRoomLogic::ClearSpatializerBlacklist() {
  nskyz::av::CXPLockGuard g(m_spatializerLock);
  m_spatializerBlacklist.clear();
  return 0;
}

// Returns 1 when the job accepts the request and 0 when there is no processor or the job refuses.
// This is the reverse of the list methods above, where 0 means success.
int CDWKRoomLogic::StartRoomSharing(const char* roomId, uint64_t tinyId, const uint8_t* buffer, int length,
                                    IDWKRoomSharingCallback* callback) {
  if (!GetCsProcessor()) return 0;
  AVScopePtr<Cs0x209_0x20A::CCsCmdJob> job = Linked(&CDWKRoomLogic::m_startRoomSharingJob);
  tagReqRoomConnAction action;
  // A null room id becomes 0, and atoi also gives 0 for text that does not start with a number.
  action.nRoomId = roomId != nullptr ? std::atoi(roomId) : 0;
  action.u64UserId = tinyId;
  // The buffer is optional. It is copied by length, so zero bytes inside it are kept.
  if (buffer != nullptr && length >= 1)
    action.strBuffer.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
  return job->StartRoomSharing(action, callback) ? 1 : 0;
}

int CDWKRoomLogic::StopRoomSharing(IDWKRoomSharingCallback* callback) {
  if (!GetCsProcessor()) return 0;
  return Linked(&CDWKRoomLogic::m_stopRoomSharingJob)->StopRoomSharing(callback) ? 1 : 0;
}
