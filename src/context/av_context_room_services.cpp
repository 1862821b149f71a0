#include "context/av_context_room_services.h"

#include "context/av_context_impl.h"
#include "transport/adapter/av_report_hook.h"

namespace nskyz {
namespace av {

void AVContextRoomServices::AddSessionSink(IDWKSessionSink* sink) { m_context->AddSessionSink(sink); }

void AVContextRoomServices::RemoveSessionSink(IDWKSessionSink* sink) { m_context->RemoveSessionSink(sink); }

int AVContextRoomServices::GetRoomState() { return m_context->GetRoomState(); }

void AVContextRoomServices::SetRoomState(int state) { m_context->SetRoomState(state); }

int AVContextRoomServices::GetCodecTypeFromRoomType(int) { return 0; }

std::map<std::string, int> AVContextRoomServices::GetRoleInfoByRoomType(int) { return {}; }

std::string AVContextRoomServices::GetRoleNameByRoomType(int) { return std::string(); }

void AVContextRoomServices::FillAVAbility(int roomType) { m_context->FillAVAbility(roomType); }

bool AVContextRoomServices::RequestOpenID(const std::vector<uint64_t>& tinyIds, IOpenIDCallback* callback,
                                          void* userData, uint32_t& sequence) {
  if (tinyIds.empty()) return false;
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
    content = StatisticsParam();
    for (int i = 0; i < DWKReportContent::tagDWKAudioQualityRate::kValues; ++i)
      content.values[i] = session.audioQualityRate.values[i];
  });
}

}  // namespace av
}  // namespace nskyz
