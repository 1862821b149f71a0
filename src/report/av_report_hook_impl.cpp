/*
 * Passes calls from the lower layers on to the report objects, which are looked up again on each
 * call. Objects found through InstanceOf may be absent: the call is then dropped or answers with
 * false, 0 or null. Those reached through GetInstance are used without such a test. Connection,
 * room and server values go to the statistics first and are stored under m_lock afterwards, so the
 * lock is not held during the call into the other object.
 */
#include "report/av_report_hook_impl.h"

#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "report/av_func_report_proxy.h"
#include "report/av_node_wrapper.h"
#include "report/av_quality_report.h"
#include "report/dwk_quality_statistics.h"
#include "report/kyz_net_diagnose_helper.h"
#include "report/report_instance.h"
#include "report/report_margin_manager.h"
#include "report/two_second_report.h"

namespace nskyz {
namespace av {

namespace {

// The record kinds of the hook's node calls.
constexpr int kRecordNodes = 0;
// Only ResetNodeInternal acts on this kind and the next; SetNodeInternal ignores them.
constexpr int kRecordBasicInfo = 1;
constexpr int kRecordRoomInfo = 2;

}  // namespace

AVReportHookImpl* AVReportHookImpl::InstallOnce() {
  // Initialisation of a local static runs once even when several threads arrive together, so
  // Install is called a single time and later calls just return the pointer.
  static AVReportHookImpl* hook = [] {
    auto* h = new AVReportHookImpl();  // lives until unload, as the hook must
    AVReportHook::Install(h);
    return h;
  }();
  return hook;
}

// Only node records are written and other types are dropped without a log line. The value is
// narrowed to int on the way, so it has to fit one.
void AVReportHookImpl::SetNodeInternal(int type, int path, int node, int64_t value) {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) {
    if (type == kRecordNodes) wrapper->SetNodeInternal(path, node, static_cast<int>(value));
  }
}

void AVReportHookImpl::Mark01Begin() { ReportMarginManager::GetInstance()->Mark01Begin(); }

void AVReportHookImpl::Mark01End() { ReportMarginManager::GetInstance()->Mark01End(); }

void AVReportHookImpl::SetPublicIp(const std::string& ip) {
  KYZNetDiagnoseHelper::getInstance()->setPublicIp(ip);
}

std::string AVReportHookImpl::GetPublicIp() { return KYZNetDiagnoseHelper::getInstance()->getPublicIp(); }

// path matters only for node records; the other two kinds are reset whole. With no wrapper the
// method returns before looking at the type, so an unknown type is not logged then.
void AVReportHookImpl::ResetNodeInternal(int type, int path) {
  AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>();
  if (!wrapper) return;
  switch (type) {
    case kRecordNodes:
      wrapper->ResetNodeInternal(path);
      break;
    case kRecordBasicInfo:
      wrapper->ResetBasicInfo();
      break;
    case kRecordRoomInfo:
      wrapper->ResetRoomInfo();
      break;
    default:
      KYZ_LOGE("ResetNodeInternal unknown type!");
      break;
  }
}

void AVReportHookImpl::Mark109Begin() { ReportMarginManager::GetInstance()->Mark109Begin(); }

void AVReportHookImpl::Mark109End() { ReportMarginManager::GetInstance()->Mark109End(); }

// The value is kept here even when the statistics are absent, so ConnectInfo can still return it.
// A later write to the same field replaces the earlier one.
void AVReportHookImpl::SetConnectInfo(uint32_t field, uint64_t value) {
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>())
    stats->SetConnectInfo(field, value);
  CXPLockGuard guard(m_lock);
  m_connect[field] = value;
}

// Works like SetConnectInfo but with its own map, so equal field numbers in the two do not
// collide.
void AVReportHookImpl::SetRoomContent(uint32_t field, uint64_t value) {
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>())
    stats->SetRoomContent(field, value);
  CXPLockGuard guard(m_lock);
  m_roomContent[field] = value;
}

bool AVReportHookImpl::WritePBDate(const char* name, int kind, const char* data, int len) {
  AVScopePtr<TwoSecondReport> report = InstanceOf<TwoSecondReport>();
  return report && report->WritePBDate(name, kind, data, len);
}

// Unlike the setters above, nothing is kept when the statistics are absent, and the caller gets
// false. A repeated value is forwarded again but stored once, and still returns true.
bool AVReportHookImpl::AddServerValue(uint32_t value) {
  AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>();
  if (!stats) return false;
  stats->AddClientIp(value);
  CXPLockGuard guard(m_lock);
  m_serverValues.insert(value);
  return true;
}

void AVReportHookImpl::UpdateFuncReport(const std::string& name, bool success) {
  AVFuncReportProxy::GetInstance()->updateKYZFuncReportMap(name, success);
}

DWKReportContent::tagDWKSessionReportContent* AVReportHookImpl::QualitySessionContent() {
  AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>();
  return stats ? stats->SessionContent() : nullptr;  // the statistics live until unload
}

// Callers must check for null. The pointer is used after the scoped reference here has ended, so
// it rests on the same lifetime as the session content.
DWKReportContent::tagDWKAllReportContent* AVReportHookImpl::QualityRoomContent() {
  AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>();
  return stats ? stats->RoomContent() : nullptr;
}

// 0 can mean a level of 0 or absent statistics; callers cannot tell which.
int AVReportHookImpl::GetQualityReportLevel() {
  AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>();
  return stats ? stats->ReportLevel() : 0;
}

void AVReportHookImpl::AddQualityCpuSample(uint64_t appCpu, uint64_t systemCpu) {
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>()) {
    stats->AddCpuSample(appCpu, systemCpu);
  }
}

void AVReportHookImpl::AddQualityAudioSample(int send, int recv) {
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>())
    stats->AddAudioSample(send, recv);
}

// The int is cast straight to the enum, so callers must pass one of its values; the same holds for
// the receive side.
void AVReportHookImpl::SetHasAudioSendPkg(int value) {
  AVQualityReport::GetInstance()->SetHasAudioSendPkg(static_cast<AVQualityReport::emHasAudioSendPkg>(value));
}

void AVReportHookImpl::SetHasAudioRecvPkg(int value) {
  AVQualityReport::GetInstance()->SetHasAudioRecvPkg(static_cast<AVQualityReport::emHasAudioRecvPkg>(value));
}

int AVReportHookImpl::GetUserState(int index) {
  const auto event = static_cast<AVQualityReport::tagReportUserEvent>(index);
  return AVQualityReport::GetInstance()->GetUserState(event) ? 1 : 0;
}

// Feeds the quality report board, while AddQualityAudioSample feeds the statistics; one does not
// update the other.
void AVReportHookImpl::AddAudioSample(int send, int recv) {
  AVQualityReport::GetInstance()->AddAudioSample(send, recv);
}

// Negative times count as 0. Cast directly, -1 would become 18446744073709551615 and ruin the
// total.
void AVReportHookImpl::AddAudioTime(int send, int recv) {
  AVQualityReport::GetInstance()->AddAudioTime(send > 0 ? static_cast<unsigned long long>(send) : 0,
                                               recv > 0 ? static_cast<unsigned long long>(recv) : 0);
}

void AVReportHookImpl::SetAudioArqValue(uint32_t field, uint64_t value) {
  // By field, kAudioArqLossBefore to kAudioArqAvgCostTime.
  using Setter = void (AVQualityReport::*)(unsigned long long);
  // The field number is the index, so field 4 calls SetAudioArqMaxReqCnt. Keep the entries in the
  // order of the constants.
  static constexpr Setter kSetters[] = {
      &AVQualityReport::SetAudioArqLossBefore,    &AVQualityReport::SetAudioArqLossAfter,
      &AVQualityReport::SetAudioArqBitrateBefore, &AVQualityReport::SetAudioArqBitrateAfter,
      &AVQualityReport::SetAudioArqMaxReqCnt,     &AVQualityReport::SetAudioArqAvgReqCnt,
      &AVQualityReport::SetAudioArqMaxCostTime,   &AVQualityReport::SetAudioArqAvgCostTime,
  };
  // Stops the build when a field is added without a setter. It checks the start and the count, not
  // the order of the entries.
  static_assert(
      kAudioArqLossBefore == 0 && sizeof(kSetters) / sizeof(kSetters[0]) == kAudioArqAvgCostTime + 1,
      "one setter per field, in field order");
  AVQualityReport* board = AVQualityReport::GetInstance();
  // field is unsigned, so the upper bound is enough; 8 and above are ignored silently.
  if (field >= sizeof(kSetters) / sizeof(kSetters[0])) return;
  const Setter set = kSetters[field];
  (board->*set)(value);
}

// Uses find because operator[] would insert an entry for each field merely asked about. A stored 0
// and a missing field look the same to the caller.
uint64_t AVReportHookImpl::ConnectInfo(uint32_t field) {
  CXPLockGuard guard(m_lock);
  auto it = m_connect.find(field);
  return it == m_connect.end() ? 0 : it->second;
}

uint64_t AVReportHookImpl::RoomContent(uint32_t field) {
  CXPLockGuard guard(m_lock);
  auto it = m_roomContent.find(field);
  return it == m_roomContent.end() ? 0 : it->second;
}

}  // namespace av
}  // namespace nskyz
