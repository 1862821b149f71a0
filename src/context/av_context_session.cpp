#include "context/av_context_session.h"

#include "session/session/dwk_session.h"

namespace nskyz {
namespace av {

bool GetSessionRoomLogic(IDWKSession* session, IDWKRoomLogic** out) {
  auto* concrete = dynamic_cast<CDWKSession*>(session);
  CDWKRoomLogic* logic = nullptr;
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
