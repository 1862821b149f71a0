/*
 * Counts calls per function name in memory and turns the counts into a framed report. Calls add to
 * m_funcs; a timer tick or the stop goes through checkUpload to Frame, which refreshes the basic
 * information, appends the counts to m_report and has them packed, and the frame then goes to the
 * IMChannel. Records that found no channel stay in m_report and go out with a later report.
 */
#include "report/av_func_report_proxy.h"

#include "config/im_channel.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_time.h"
#include "foundation/version/version_help.h"
#include "platform/sysinfo/client_info.h"
#include "protocol/quality_report/usage_report_frame.h"
#include "report/report_instance.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

namespace {
uint32_t NowSeconds() { return static_cast<uint32_t>(xp_time()); }
}  // namespace

AVFuncReportProxy* AVFuncReportProxy::GetInstance() {
  static AVFuncReportProxy* instance = new AVFuncReportProxy();  // lives until unload
  return instance;
}

// Timers may be set and killed from any thread: the stop kills it on the main thread.
AVFuncReportProxy::AVFuncReportProxy() : CXPTimer(1) {
  updateBasicFunc();
  initKYZFuncReportMap();
  SetTimerTask(m_task.GetTask());
}

void AVFuncReportProxy::AsyInit() {
  // A caller on another thread has the work posted and may return before the map is emptied; on
  // the task itself, or when there is no task, it runs at once.
  CXPTaskBase* task = m_task.GetTask();
  if (task && !task->IsCurrentThread()) {
    CXPTaskBase::PushTask(task, MakeAsynCall<tag_ac_AVFuncReportProxyDoAsyInit>(this, "AsyInit"));
    return;
  }
  DoAsyInit();
}

void AVFuncReportProxy::DoAsyInit() {
  CXPLockGuard guard(m_lock);
  initKYZFuncReportMap();
  SetTimer(kPeriodMs, kTimerId, 0);
}

void AVFuncReportProxy::AsyUnInit() {
  // Runs on the calling thread. Taking the lock first waits for a tick in progress, so the two
  // uploads cannot interleave.
  CXPLockGuard guard(m_lock);
  KillTimer(kTimerId);
  checkUpload();
}

void AVFuncReportProxy::OnTimer(unsigned int id) {
  KYZ_LOG(LOG_LEVEL_ERROR, "kyzFuncReport OnTimer %d", static_cast<int>(id));
  CXPLockGuard guard(m_lock);
  checkUpload();
  // checkUpload leaves the map alone when the basic information is incomplete, so such counts are
  // dropped here and the next period starts from zero.
  initKYZFuncReportMap();  // also when nothing could be sent
}

void AVFuncReportProxy::updateKYZFuncReportMap(std::string name, bool success) {
  CXPLockGuard guard(m_lock);
  auto it = m_funcs.find(name);
  if (it == m_funcs.end()) {
    kyzFuncStruct entry;
    // The first call after a clear opens the entry and is itself counted. Three calls with one
    // failure end as callCount 3 and successCount 2.
    entry.startTime = NowSeconds();
    entry.successCount = success ? 1 : 0;
    entry.callCount = 1;
    m_funcs.emplace(std::move(name), entry);
    KYZ_LOG(LOG_LEVEL_ERROR, "logReportError: do not find the function in KYZFuncReportMap");
    return;
  }
  if (success) it->second.successCount++;
  it->second.callCount++;
}

void AVFuncReportProxy::updateBasicFunc() { FillBasicInfo(&m_report); }

void AVFuncReportProxy::FillBasicInfo(quality::report::kyz::KYZFuncReport* report) {
  // The setters replace the old values, so filling the same message again before a frame picks up
  // a changed user or network.
  ClientInfo* client = ClientInfo::GetInstance();
  report->set_app_id(AVContextInfo::appIdAt3rd());
  report->set_os_version(client->getDeviceName() + "_" + client->getOSVersion());
  report->set_platform(client->getOSTypeString());
  report->set_user_id(AVContextInfo::selfIdentifier());
  report->set_sdk_version(VersionHelp::GetVersionText()->c_str());
  report->set_network_type(static_cast<uint32_t>(client->getNetworkInfo().type));
  report->set_field_7("");
  report->set_field_8(0);
  KYZ_LOGE_ROUTINE(
      "api report basic imformation: appid = %s, os_version = %s, platform = %s, userid = %s, "
      "sdkversion = %s, networktype = %d",
      report->app_id().c_str(), report->os_version().c_str(), report->platform().c_str(),
      report->user_id().c_str(), report->sdk_version().c_str(), static_cast<int>(report->network_type()));
}

bool AVFuncReportProxy::checkBasicInfo(const quality::report::kyz::KYZFuncReport& report) {
  // Just these two texts are required; an empty device name or version does not hold a report
  // back.
  if (!report.app_id().empty() && !report.user_id().empty()) return true;
  KYZ_LOG(LOG_LEVEL_ERROR, "Api report basic infomation not complete,please init first!");
  return false;
}

bool AVFuncReportProxy::setKyzFuncTask(quality::report::kyz::KYZFuncReport* report) {
  if (m_funcs.empty()) return false;
  for (const auto& entry : m_funcs) {
    // Appends to what the message already holds, so a function can appear twice with separate
    // counts when an earlier report was not handed over.
    quality::report::kyz::KYZFunc* func = report->add_funcs();
    func->set_func_name(entry.first);
    func->set_call_count(static_cast<uint32_t>(entry.second.callCount));
    func->set_success_count(static_cast<uint32_t>(entry.second.successCount));
    func->set_start_time(entry.second.startTime);
    // The counted interval ends when the report is built, not at the function's last call.
    func->set_end_time(NowSeconds());
    KYZ_LOG(LOG_LEVEL_ERROR,
            "api report:function name = %s call_cnt = %d, success_cnt = %d, start_time = %d, end_time = %d",
            entry.first.c_str(), entry.second.callCount, entry.second.successCount,
            static_cast<int>(func->start_time()), static_cast<int>(func->end_time()));
  }
  return true;
}

AVFuncReportProxy::FrameResult AVFuncReportProxy::Frame(quality::report::kyz::KYZFuncReport* report,
                                                        std::string* frame) {
  KYZ_LOGE_ROUTINE("api report upload start");
  FillBasicInfo(report);
  if (!checkBasicInfo(*report)) {
    KYZ_LOG(LOG_LEVEL_ERROR, "api report upload quited due to incomplete basic information");
    return kIncomplete;
  }
  if (!setKyzFuncTask(report)) {
    KYZ_LOGE_ROUTINE("no api data need to be reported!");
    return kNothing;
  }
  quality::report::Head head;
  head.set_service_type(quality::report::kUsageReportServiceType);
  return quality::report::BuildUsageReportFrame(head, *report, frame) ? kFramed : kNotFramed;
}

void AVFuncReportProxy::checkUpload() {
  std::string frame;
  const FrameResult result = Frame(&m_report, &frame);
  // In both cases no record was added to m_report and the map keeps its counts; OnTimer then
  // empties it, AsyUnInit does not.
  if (result == kIncomplete || result == kNothing) return;
  if (result == kFramed) {
    CBIBuffer buffer;
    buffer.CopyFrom(reinterpret_cast<const unsigned char*>(frame.data()),
                    static_cast<uint32_t>(frame.size()));
    if (AVScopePtr<IMChannel> channel = InstanceOf<IMChannel>()) {
      channel->KYZFuncReportRequest(buffer, nullptr);
      m_report.clear_funcs();
    }
  }
  // By now the counts have been handed over or sit as records in m_report, so leaving them in the
  // map would report them twice.
  initKYZFuncReportMap();
}

bool AVFuncReportProxy::BuildFrame(std::string* frame) {
  CXPLockGuard guard(m_lock);
  quality::report::kyz::KYZFuncReport report;
  // Records still waiting in m_report are copied first, so the frame holds what an upload would
  // send, while Frame adds the current counts to the local message and leaves m_report as it is.
  for (int i = 0; i < m_report.funcs_size(); ++i)
    report.add_funcs()->CheckTypeAndMergeFrom(m_report.funcs(i));
  return Frame(&report, frame) == kFramed;
}

std::map<std::string, kyzFuncStruct> AVFuncReportProxy::Entries() {
  CXPLockGuard guard(m_lock);
  return m_funcs;
}

AVFuncReportProxy::Counts AVFuncReportProxy::CountsOf(const std::string& name) {
  CXPLockGuard guard(m_lock);
  auto it = m_funcs.find(name);
  Counts counts;
  if (it != m_funcs.end()) {
    counts.succeeded = it->second.successCount;
    // 5 calls with 3 successes give 2 failures; an unknown name gives 0 and 0.
    counts.failed = it->second.callCount - it->second.successCount;
  }
  return counts;
}

}  // namespace av
}  // namespace nskyz
