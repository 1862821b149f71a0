/*
 * Carries the room object's requests to three places: the context behind m_context, the
 * process-wide open-id manager, and the speech-recognition channel of the host's facade. Session
 * sinks, room state, role lookups and room events go straight to the context and return its
 * answers unchanged. Open-id calls bypass the context and convert their id lists on the way. The
 * adapter keeps no state but the context pointer, so the context must stay alive while the room
 * object can still call in.
 */
#include "context/av_context_room_services.h"

#include "context/av_context_impl.h"
#include "context/av_context_proxy.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

namespace {

// The host's facade, which owns the speech-recognition channel; null while there is none (never
// made from here).
AVContextProxy* ExistingFacade() {
  // GetContext is asked first, so CreateInstance is reached only when a context is present and an
  // ASR call without a host does not make a facade.
  return AVContextProxy::GetContext() ? AVContextProxy::CreateInstance() : nullptr;
}

}  // namespace

void AVContextRoomServices::AddSessionSink(IDWKSessionSink* sink) { m_context->AddSessionSink(sink); }

void AVContextRoomServices::RemoveSessionSink(IDWKSessionSink* sink) { m_context->RemoveSessionSink(sink); }

int AVContextRoomServices::GetRoomState() { return m_context->GetRoomState(); }

void AVContextRoomServices::SetRoomState(int state) { m_context->SetRoomState(state); }

int AVContextRoomServices::GetCodecTypeFromRoomType(int roomType) {
  return m_context->GetCodecTypeFromRoomType(roomType);
}

std::map<std::string, int> AVContextRoomServices::GetRoleInfoByRoomType(int roomType) {
  return m_context->GetRoleInfoByRoomType(roomType);
}

std::string AVContextRoomServices::GetRoleNameByRoomType(int roomType) {
  return m_context->GetRoleNameByRoomType(roomType);
}

void AVContextRoomServices::FillAVAbility(int roomType) { m_context->FillAVAbility(roomType); }

bool AVContextRoomServices::RequestOpenID(const std::vector<uint64_t>& tinyIds, IOpenIDCallback* callback,
                                          void* userData, uint32_t& sequence) {
  // An empty list is refused before the manager is asked, and sequence keeps the caller's old
  // value on this path.
  if (tinyIds.empty()) return false;
  // uint64_t may be unsigned long on 64-bit platforms, a different type from unsigned long long,
  // so the vector has to be copied element by element; seq is a separate local for the same kind
  // of reason.
  const std::vector<unsigned long long> ids(tinyIds.begin(), tinyIds.end());
  unsigned int seq = 0;
  const int sent = OpenIDManager::GetInstance()->RequestOpenID(ids, callback, userData, seq);
  sequence = seq;
  return sent != 0;
}

void AVContextRoomServices::RemoveOpenIDUsers(const std::vector<uint64_t>& tinyIds) {
  OpenIDManager::GetInstance()->RemoveUser(std::vector<unsigned long long>(tinyIds.begin(), tinyIds.end()));
}

void AVContextRoomServices::ClearOpenIDs() { OpenIDManager::GetInstance()->Clear(); }

bool AVContextRoomServices::ReadQualityStatistics(StatisticsParam& content) {
  return AVReportHook::WithQualityContent([&](DWKReportContent::tagDWKSessionReportContent& session) {
    // The reset comes first, so slots the loop does not fill lose whatever the caller had in them.
    content = StatisticsParam();
    for (int i = 0; i < DWKReportContent::tagDWKAudioQualityRate::kValues; ++i)
      content.values[i] = session.audioQualityRate.values[i];
  });
}

void AVContextRoomServices::OnRoomEvent(int eventId, int subType, void* data) {
  // The cast is unchecked: data must be null or point to a Json::Value.
  m_context->OnRoomEventInCall(eventId, subType, static_cast<::Json::Value*>(data));
}

void AVContextRoomServices::StopRealTimeASR() {
  if (AVContextProxy* facade = ExistingFacade()) facade->StopRealTimeASR();
}

void AVContextRoomServices::SetASRAuthBuff(const char* buffer, int length) {
  if (AVContextProxy* facade = ExistingFacade()) facade->SetASRAuthBuff(buffer, length);
}

void AVContextRoomServices::SetASRRoomID(const char* roomId) {
  if (AVContextProxy* facade = ExistingFacade()) facade->SetASRRoomID(roomId);
}

}  // namespace av
}  // namespace nskyz
