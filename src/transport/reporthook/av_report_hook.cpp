#include "transport/reporthook/av_report_hook.h"

#include <atomic>
#include <mutex>

namespace nskyz {
namespace av {

namespace {
std::atomic<IAVReportHook*> g_hook{nullptr};
std::atomic<bool> g_waitingFirstVideoUdtPkg{true};
std::mutex g_contentLock;

IAVReportHook* Hook() { return g_hook.load(std::memory_order_acquire); }

// Runs `use` on a record of the statistics' content under the content lock; false without one.
template <class T>
bool WithContent(T* (IAVReportHook::*record)(), const std::function<void(T&)>& use) {
  IAVReportHook* h = Hook();
  if (h == nullptr) return false;
  std::lock_guard<std::mutex> hold(g_contentLock);
  T* content = (h->*record)();
  if (content == nullptr) return false;
  use(*content);
  return true;
}
}  // namespace

void AVReportHook::Install(IAVReportHook* hook) { g_hook.store(hook, std::memory_order_release); }

void AVReportHook::SetNode(int path, int node, int64_t value) {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->SetNodeInternal(0, path, node, value);
}

void AVReportHook::Mark01Begin() {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->Mark01Begin();
}

void AVReportHook::Mark01End() {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->Mark01End();
}

void AVReportHook::SetPublicIp(const std::string& ip) {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->SetPublicIp(ip);
}

void AVReportHook::ResetNode(int path) {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->ResetNodeInternal(0, path);
}

void AVReportHook::Mark109Begin() {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->Mark109Begin();
}

void AVReportHook::Mark109End() {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->Mark109End();
}

void AVReportHook::SetConnectInfo(uint32_t field, uint64_t value) {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->SetConnectInfo(field, value);
}

void AVReportHook::SetRoomContent(uint32_t field, uint64_t value) {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->SetRoomContent(field, value);
}

bool AVReportHook::WritePBDate(const char* name, int kind, const char* data, int len) {
  IAVReportHook* h = g_hook.load(std::memory_order_acquire);
  return h != nullptr && h->WritePBDate(name, kind, data, len);
}

bool AVReportHook::AddServerValue(uint32_t value) {
  IAVReportHook* h = g_hook.load(std::memory_order_acquire);
  return h != nullptr && h->AddServerValue(value);
}

void AVReportHook::SetRecvFirstVideoUdtPkg(bool waiting) { g_waitingFirstVideoUdtPkg.store(waiting); }

bool AVReportHook::ClearRecvFirstVideoUdtPkg() { return g_waitingFirstVideoUdtPkg.exchange(false); }

void AVReportHook::UpdateKYZFuncReportMap(const std::string& name, bool success) {
  if (IAVReportHook* h = g_hook.load(std::memory_order_acquire)) h->UpdateFuncReport(name, success);
}

bool AVReportHook::WithQualityContent(
    const std::function<void(DWKReportContent::tagDWKSessionReportContent&)>& use) {
  return WithContent(&IAVReportHook::QualitySessionContent, use);
}

bool AVReportHook::WithQualityRoomContent(
    const std::function<void(DWKReportContent::tagDWKAllReportContent&)>& use) {
  return WithContent(&IAVReportHook::QualityRoomContent, use);
}

int AVReportHook::QualityReportLevel() {
  IAVReportHook* h = Hook();
  return h ? h->GetQualityReportLevel() : 0;
}

void AVReportHook::AddQualityCpuSample(uint64_t appCpu, uint64_t systemCpu) {
  if (IAVReportHook* h = Hook()) h->AddQualityCpuSample(appCpu, systemCpu);
}

void AVReportHook::AddQualityAudioSample(int send, int recv) {
  if (IAVReportHook* h = Hook()) h->AddQualityAudioSample(send, recv);
}

void AVReportHook::SetHasAudioSendPkg(int value) {
  if (IAVReportHook* h = Hook()) h->SetHasAudioSendPkg(value);
}

void AVReportHook::SetHasAudioRecvPkg(int value) {
  if (IAVReportHook* h = Hook()) h->SetHasAudioRecvPkg(value);
}

int AVReportHook::GetUserState(int index) {
  IAVReportHook* h = Hook();
  return h ? h->GetUserState(index) : 0;
}

void AVReportHook::AddAudioSample(int send, int recv) {
  if (IAVReportHook* h = Hook()) h->AddAudioSample(send, recv);
}

void AVReportHook::AddAudioTime(int send, int recv) {
  if (IAVReportHook* h = Hook()) h->AddAudioTime(send, recv);
}

void AVReportHook::SetAudioArqValue(uint32_t field, uint64_t value) {
  if (IAVReportHook* h = Hook()) h->SetAudioArqValue(field, value);
}

std::string AVReportHook::GetPublicIp() {
  IAVReportHook* h = g_hook.load(std::memory_order_acquire);
  return h ? h->GetPublicIp() : std::string();
}

}  // namespace av
}  // namespace nskyz
