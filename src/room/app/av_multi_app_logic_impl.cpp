#include "room/app/av_multi_app_logic_impl.h"

#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

using multi::app::CsCmd0x01_0x02::Job;

bool AVMultiAppLogic::CreateInstance(AVRoomMultiInfo* roomInfo, AVMultiAppLogic** out) {
  if (!out) return false;
  *out = new AVMultiAppLogicImpl(roomInfo);
  return true;
}

AVMultiAppLogicImpl::AVMultiAppLogicImpl(AVRoomMultiInfo* roomInfo) : m_roomInfo(roomInfo) {
  multi::app::Network* network = nullptr;
  multi::app::Network::CreateInstance(m_roomInfo.get(), &network);
  m_network.Attach(network);
}

bool AVMultiAppLogicImpl::EnterRoom(multi::app::EnterRoomCallback* cb) {
  if (m_job && m_job->IsRequesting()) return false;
  AVReportHook::SetNode(kNodePathApp, kNodeAppEnterRoom, 0);
  AVScopePtr<Job> job;
  job.Attach(new Job());
  if (!job->Init(m_roomInfo.get(), m_network.get()) || !job->EnterRoom(cb)) return false;
  if (m_job) m_job->ResetCallback();
  m_job = std::move(job);
  return true;
}

bool AVMultiAppLogicImpl::SwitchRoom(tag_bi_buf& authBuffer, const std::string& roomId, bool micFlag,
                                     multi::app::EnterRoomCallback* cb) {
  return m_job && m_job->SwitchRoom(authBuffer, roomId, micFlag, cb);
}

bool AVMultiAppLogicImpl::Redirect(tag_bi_buf& authBuffer, multi::app::EnterRoomCallback* cb) {
  return m_job && m_job->Redirect(authBuffer, cb);
}

bool AVMultiAppLogicImpl::ChangeAuthority(uint64_t, const tag_bi_buf&, ChangeAuthorityCallback*) {
  return false;
}

}  // namespace av
}  // namespace nskyz
