#include "voicemsg/av_ptt_data_report_proxy.h"

#include <cstdio>

#include "config/im_channel.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_time.h"
#include "foundation/version/version_help.h"
#include "platform/sysinfo/client_info.h"
#include "protocol/quality_report/usage_report_frame.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

namespace {

void FillBasicInfo(quality::report::kyzptt::KYZPTTReport* report) {
  ClientInfo* client = ClientInfo::GetInstance();
  report->set_app_id(AVContextInfo::appIdAt3rd());
  report->set_os_version(client->getDeviceName() + "_" + client->getOSVersion());
  report->set_platform(client->getOSTypeString());
  report->set_user_id(AVContextInfo::selfIdentifier());
  report->set_sdk_version(VersionHelp::GetVersionText()->c_str());
  report->set_field_6("");
  report->set_field_7(0);
}

}  // namespace

AVPTTDataProxy* AVPTTDataProxy::GetInstance() {
  static AVPTTDataProxy* instance = new AVPTTDataProxy();  // lives until unload
  return instance;
}

// Timers may be set and killed from any thread: the stop kills it on the stopping thread.
AVPTTDataProxy::AVPTTDataProxy() : CXPTimer(1) {
  {
    CXPLockGuard guard(m_lock);
    FillBasicInfo(&m_report);
  }
  SetTimerTask(m_task.GetTask());
}

void AVPTTDataProxy::AsyInit() {
  CXPTaskBase* task = m_task.GetTask();
  if (task && !task->IsCurrentThread()) {
    CXPTaskBase::PushTask(task, MakeAsynCall<tag_ac_AVPTTDataProxyDoAsyInit>(this, "AsyInit"));
    return;
  }
  DoAsyInit();
}

void AVPTTDataProxy::DoAsyInit() {
  CXPLockGuard guard(m_lock);
  char appId[16];
  std::snprintf(appId, sizeof(appId), "%d", static_cast<int>(AVContextInfo::sdkAppId()));
  m_report.set_app_id(appId);
  m_report.set_user_id(AVContextInfo::selfIdentifier());
  KYZ_LOGE_ROUTINE("AVPTTDataProxy Init");
  SetTimer(kPeriodMs, kTimerId, 0);
}

void AVPTTDataProxy::AsyUnInit() {
  CXPLockGuard guard(m_lock);
  KYZ_LOGE_ROUTINE("AVPTTDataProxy Uninit");
  KillTimer(kTimerId);
  checkUpload(true);
}

void AVPTTDataProxy::OnTimer(unsigned int) {
  CXPLockGuard guard(m_lock);
  checkUpload(true);
}

void AVPTTDataProxy::setPtttask(const PttTaskInfo& info) {
  CXPLockGuard guard(m_lock);
  StoredTask task;
  task.info = info;
  task.reportTime = static_cast<uint32_t>(xp_time());
  task.networkType = static_cast<int32_t>(ClientInfo::GetInstance()->getNetworkInfo().type);
  m_tasks.push_back(std::move(task));
  if (m_tasks.size() > kMaxStoredTasks) {
    // No channel has taken them for a long time: the oldest record goes.
    m_tasks.pop_front();
    if (!m_dropLogged)
      KYZ_LOG(LOG_LEVEL_ERROR, "ptt report: %zu records stored, the oldest are dropped", m_tasks.size());
    m_dropLogged = true;
  }
  checkUpload(false);
}

size_t AVPTTDataProxy::StoredTasks() {
  CXPLockGuard guard(m_lock);
  return m_tasks.size();
}

void AVPTTDataProxy::checkUpload(bool force) {
  if (m_tasks.empty()) return;
  if (!force && m_tasks.size() < static_cast<size_t>(kUploadThreshold)) return;
  KYZ_LOG(LOG_LEVEL_INFO, "ptt report upload prepare");
  m_report.clear_tasks();
  for (const StoredTask& stored : m_tasks) {
    quality::report::kyzptt::PttTask* task = m_report.add_tasks();
    task->set_task_type(stored.info.taskType);
    task->set_result_code(stored.info.resultCode);
    task->set_time_cost(stored.info.costMs);
    task->set_report_time(stored.reportTime);
    task->set_file_id(stored.info.fileId);
    task->set_file_size(stored.info.fileSize);
    task->set_voice_duration(stored.info.voiceDurationMs);
    task->set_network_type(stored.networkType);
    task->set_extra_cost(std::to_string(stored.info.storageCostMs));
    task->set_field_10("");
    task->set_field_11("");
  }
  quality::report::Head head;
  head.set_service_type(quality::report::kUsageReportServiceType);
  std::string frame;
  const bool framed = quality::report::BuildUsageReportFrame(head, m_report, &frame);
  m_report.clear_tasks();
  KYZ_LOG(LOG_LEVEL_INFO, "ptt report upload start ");
  if (!framed) return;  // the records wait for the next check
  KYZ_LOG(LOG_LEVEL_INFO, "ptt report upload check");
  IMChannel* raw = nullptr;
  if (!IMChannel::GetInstance(&raw)) return;
  AVScopePtr<IMChannel> channel;
  channel.Attach(raw);
  KYZ_LOG(LOG_LEVEL_INFO, "ptt report upload loading");
  CBIBuffer buffer;
  buffer.CopyFrom(reinterpret_cast<const unsigned char*>(frame.data()), static_cast<uint32_t>(frame.size()));
  channel->QualityPTTReportRequest(buffer, nullptr);
  m_tasks.clear();
  m_dropLogged = false;
}

}  // namespace av
}  // namespace nskyz
