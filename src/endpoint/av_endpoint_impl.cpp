#include "endpoint/av_endpoint_impl.h"

#include <cinttypes>

#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

AVEndpointImpl::AVEndpointImpl(uint64_t tinyId, const AVEndpoint::Info& info)
    : m_tinyId(tinyId), m_info(info) {
  if (!m_info.identifier.empty()) {
    m_tinyId = util::GetOpenIDManager()->GetTinyID(m_info.identifier);
  } else if (m_tinyId != 0) {
    m_info.identifier = util::GetOpenIDManager()->GetOpenID(static_cast<unsigned long long>(m_tinyId));
  }
}

void AVEndpointImpl::SetInfo(const AVEndpoint::Info& info) {
  if (info.identifier.empty())
    KYZ_LOGI("AVEndpointImpl::SetInfo identifier is empty, tinyid=%" PRIu64, m_tinyId);
  m_info.identifier = info.identifier;
  m_info.firstWord = info.firstWord;
  m_info.secondWord = info.secondWord;
  m_info.hasMic = info.hasMic;
  m_info.hasAudio = info.hasAudio;
  m_info.isLinkedRoomUser = info.isLinkedRoomUser;
  m_info.hasCameraVideo = info.hasCameraVideo;
  m_info.hasScreenVideo = info.hasScreenVideo;
  m_info.hasMediaVideo = info.hasMediaVideo;
}

}  // namespace av
}  // namespace nskyz
