/*
 * Reaches the concrete session behind the IDWKSession interface to create it, close it, and read
 * or change its room logic. Most helpers go through LogicOf, whose scoped pointer gives the room
 * logic back when the helper returns. A null session, one of another class and one without a room
 * logic all end as an empty pointer there, which the helpers turn into -1, false or no action.
 */
#include "context/av_context_session.h"

#include "session/session/dwk_session.h"

namespace nskyz {
namespace av {

bool GetSessionRoomLogic(IDWKSession* session, IDWKRoomLogic** out) {
  auto* concrete = dynamic_cast<CDWKSession*>(session);
  CDWKRoomLogic* logic = nullptr;
  // The out test comes first, so no reference to the room logic is taken when there is nowhere to
  // store it.
  if (!out || !concrete || !concrete->GetRoomLogic(&logic)) return false;
  *out = logic;
  return true;
}

int InitSessionSpatializer(IDWKSession* session, bool enable, const std::string& path, int noSession) {
  auto* concrete = dynamic_cast<CDWKSession*>(session);
  return concrete ? concrete->InitSpatializer(enable, path) : noSession;
}

}  // namespace av
}  // namespace nskyz

namespace nskyz {
namespace av {

namespace {

AVScopePtr<CDWKRoomLogic> LogicOf(IDWKSession* session) {
  AVScopePtr<CDWKRoomLogic> logic;
  auto* concrete = dynamic_cast<CDWKSession*>(session);
  CDWKRoomLogic* raw = nullptr;
  // Attach adopts the reference GetRoomLogic hands over, so the scoped pointer releases it once.
  if (concrete && concrete->GetRoomLogic(&raw)) logic.Attach(raw);
  return logic;
}

}  // namespace

bool CreateContextSession(IDWKSessionSink* sink, IDWKSession** out) {
  if (!out) return false;
  *out = nullptr;
  // The factory is registered before CreateSession, so the SDK has it when it builds the session.
  CDWKSession::RegisterFactory();
  DWKAPI_GetSDKInstance()->CreateSession(sink, out);
  // Success is judged by the pointer alone; it was nulled above, so a stale value from the caller
  // cannot pass for a new session.
  return *out != nullptr;
}

void CloseContextSession(IDWKSession* session) {
  auto* concrete = dynamic_cast<CDWKSession*>(session);
  if (!concrete) return;
  AVScopePtr<CDWKRoomLogic> logic = LogicOf(session);
  // Close is sent only from the in-room state; in any other state, or without a room logic, only
  // CloseAV below runs.
  if (logic && logic->GetRoomState() == EDWKROOM_IN_ROOM) concrete->Close(0, nullptr);
  concrete->CloseAV();
}

void SetSessionRangeAudio(IDWKSession* session, bool setMode, int mode, int teamId) {
  AVScopePtr<CDWKRoomLogic> logic = LogicOf(session);
  if (!logic) return;
  // With setMode false the current mode stays and only the team id changes.
  if (setMode) logic->SetGameAudioMode(mode);
  logic->SetTeamId(teamId);
}

int ChangeSessionTeamID(IDWKSession* session, int teamId, IDWKChangeTeamIDCallBack* callback) {
  AVScopePtr<CDWKRoomLogic> logic = LogicOf(session);
  if (!logic) return -1;
  return logic->ChangeTeamID(teamId, callback) ? 1 : 0;
}

int SessionRoomLogicState(IDWKSession* session) {
  AVScopePtr<CDWKRoomLogic> logic = LogicOf(session);
  return logic ? static_cast<int>(logic->GetRoomState()) : -1;
}

bool GetSessionRoomFigures(IDWKSession* session, SessionRoomFigures* out) {
  AVScopePtr<CDWKRoomLogic> logic = LogicOf(session);
  if (!out || !logic) return false;
  out->exSdkRoomId = logic->GetExSDKRoomId();
  out->accType = logic->GetAccType();
  out->udtEnabled = logic->IsEnableUDT();
  // Any state other than EDWKROOM_IN_ROOM reads as false, and the node report then skips the
  // endpoint count.
  out->inRoom = logic->GetRoomState() == EDWKROOM_IN_ROOM;
  return true;
}

}  // namespace av
}  // namespace nskyz
