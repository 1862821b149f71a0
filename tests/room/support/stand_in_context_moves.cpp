// The stand-in context's part in room moves: entering through the application server.
#include <string>

#include "room/support/room_test_env.h"
#include "room/support/stand_in_context.h"

namespace roomtest {

// Returns false at the first step that fails. appLogic may then stay attached while info still
// lacks the server list and the room key, so only a true result means that both were stored.
bool StandInContext::MakeAppLogic() {
  nskyz::av::AVMultiAppLogic* raw = nullptr;
  if (!nskyz::av::AVMultiAppLogic::CreateInstance(info.get(), &raw)) return false;
  appLogic.Attach(raw);
  AVScopePtr<RecordingEnterCallback> entered;
  entered.Attach(new RecordingEnterCallback());
  if (!appLogic->EnterRoom(entered.get())) return false;
  // The list stays empty until the callback has recorded an outcome, so element 0 may be read only
  // after this wait.
  if (!PollUntil([&] { return !entered->outcomes.empty(); })) return false;
  EnterOutcome answer = entered->outcomes[0];
  if (!answer.success || answer.servers.empty()) return false;
  info->SetServerInfoList(answer.servers.data(), static_cast<uint32_t>(answer.servers.size()));
  nskyz::av::tag_bi_buf key(reinterpret_cast<const unsigned char*>(answer.key.data()),
                            static_cast<int>(answer.key.size()));
  info->SetRoomKey(&key);
  return true;
}

}  // namespace roomtest
