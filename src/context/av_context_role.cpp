// The context's side of the enter parameters: which session, audio logic, room type and
// configuration the role records are made from, and the role lookups of its interface.
#include "context/av_context_impl.h"
#include "context/av_context_role_params.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char* kDefaultRoleName = "esports";

}  // namespace

// Either missing interface ends the call before anything is applied, so the session and the audio
// logic keep the records they had.
void AVContextImpl::PrepareEncParam() {
  IDWKSession* rawSession = nullptr;
  if (!GetSession(&rawSession)) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. session is NULL.");
    return;
  }
  AVScopePtr<IDWKSession> session;
  session.Attach(rawSession);
  IDWKAudioLogic* rawLogic = nullptr;
  if (!GetAudioLogic(&rawLogic)) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. audio_logic is NULL.");
    return;
  }
  // The scope pointer holds the reference from GetAudioLogic until the function ends.
  // GetTarnRoleTypeFromRoomType makes the same call and has to release it by hand.
  AVScopePtr<IDWKAudioLogic> logic;
  logic.Attach(rawLogic);
  int roomType = 0;
  {
    // The lock covers only the read of the room type and is dropped before the configuration and
    // the session are called. Without room information the type stays 0, which leads to role type
    // 1.
    nskyz::av::CXPLockGuard guard(m_lock);
    if (m_roomInfo) roomType = m_roomInfo->GetRoomType();
  }
  AVEnterParams params;
  FillEnterParams(m_cloudEngine.get(), roomType, logic->IsRecDeviceEnabled(), StoredParameter("ConnectH5"),
                  params);
  ApplyEnterParams(session.get(), logic.get(), params);
}

int AVContextImpl::GetTarnRoleTypeFromRoomType(int roomType) {
  IDWKAudioLogic* logic = nullptr;
  // Without an audio logic the microphone counts as unused, so room type 1 then gives role type 4
  // instead of 1.
  bool micInUse = false;
  if (GetAudioLogic(&logic) && logic) {
    micInUse = logic->IsRecDeviceEnabled();
    logic->Release();
  }
  return RoleTypeFromRoomType(roomType, micInUse);
}

std::map<std::string, int> AVContextImpl::GetRoleInfoByAVControlRole(std::string roleName) {
  return RoleInfoOf(m_cloudEngine.get(), roleName);
}

std::string AVContextImpl::GetRoleNameByRoomType(int roomType) {
  if (!m_cloudEngine) return std::string();
  return m_cloudEngine->MatchRoleName(GetTarnRoleTypeFromRoomType(roomType));
}

std::map<std::string, int> AVContextImpl::GetRoleInfoByRoomType(int roomType) {
  std::string roleName = kDefaultRoleName;
  if (m_cloudEngine) roleName = m_cloudEngine->MatchRoleName(GetTarnRoleTypeFromRoomType(roomType));
  return GetRoleInfoByAVControlRole(roleName);
}

// The lookup goes from room type to role type to role name to codec. For room type 2 with the
// microphone in use, the name matched is that of role type 2.
int AVContextImpl::GetCodecTypeFromRoomType(int roomType) {
  if (!m_cloudEngine) return 0;
  return CodecTypeOf(m_cloudEngine.get(),
                     m_cloudEngine->MatchRoleName(GetTarnRoleTypeFromRoomType(roomType)));
}

}  // namespace av
}  // namespace nskyz
