#include "config/av_cloud_tarn_engine_ctrl_impl.h"

#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

// An adapter that hands the completion to `sink` on the main thread, in a later Poll; one reference
// for the caller.
AVScopePtr<AVCallback> OnMainThread(AVCallback* sink) {
  AVScopePtr<AVCallbackSafeOnMainThread> adapter;
  adapter.Attach(new AVCallbackSafeOnMainThread());
  adapter->SetSink(sink);
  return AVScopePtr<AVCallback>(adapter.get());
}

}  // namespace

bool AVCoreCloudTarnEngineCtrl::CreateInstance(const AVContextStartParam& startParam,
                                               AVCoreCloudTarnEngineCtrl** out) {
  if (!out) return false;
  *out = new AVCloudTarnEngineCtrlImpl(startParam);
  return true;
}

AVCloudTarnEngineCtrlImpl::AVCloudTarnEngineCtrlImpl(const AVContextStartParam& startParam) {
  m_updateDelegate.Attach(new UpdateDelegate());
  m_readDelegate.Attach(new ReadDelegate());
  m_writeDelegate.Attach(new WriteDelegate());
  AVControlConfig* store = nullptr;
  AVControlConfig::CreateInstance(startParam, &store);
  m_store.Attach(store);
  m_updateDelegate->SetAdapterHost(this);
  m_readDelegate->SetAdapterHost(this);
  m_writeDelegate->SetAdapterHost(this);
}

AVCloudTarnEngineCtrlImpl::~AVCloudTarnEngineCtrlImpl() = default;

AVConfigValue AVCloudTarnEngineCtrlImpl::GetValue() {
  AVConfigValue value;
  m_store->GetValue(value);
  return value;
}

AVConfigValue AVCloudTarnEngineCtrlImpl::GetRoleValue(const std::string& roleName) {
  return AVControlConfig::GetRoleValue(GetValue(), roleName);
}

AVConfigValue AVCloudTarnEngineCtrlImpl::GetRoleVideoValue(const std::string& roleName) {
  return AVControlConfig::GetRoleVideoValue(GetValue(), roleName);
}

AVConfigValue AVCloudTarnEngineCtrlImpl::GetRoleAudioValue(const std::string& roleName) {
  return AVControlConfig::GetRoleAudioValue(GetValue(), roleName);
}

AVConfigValue AVCloudTarnEngineCtrlImpl::GetRoleNetValue(const std::string& roleName) {
  return AVControlConfig::GetRoleNetValue(GetValue(), roleName);
}

bool AVCloudTarnEngineCtrlImpl::IsAlreadyUpdateParam() { return m_store->IsUpdateComplete(); }

void AVCloudTarnEngineCtrlImpl::TryUpdateParamOnlyOnce(AVCallback* callback) {
  KYZ_LOGI("AVCloudTarnEngineCtrl::TryUpdateParamOnlyOnce()...");
  if (m_store->IsUpdateComplete()) {
    if (callback) {
      // At once on the main thread, queued to it from elsewhere.
      AVScopePtr<AVCallbackSafeOnMainThread> adapter;
      adapter.Attach(new AVCallbackSafeOnMainThread());
      adapter->m_switchThread.store(0);
      adapter->SetSink(callback);
      adapter->OnComplete(m_status.load(), "");
    }
    return;
  }
  if (callback) m_outerCallbacks.emplace_back(callback);
  if (m_running) return;  // the sequence in flight completes this caller too
  m_running = true;
  m_store->Read(OnMainThread(m_readDelegate.get()).get());
}

void AVCloudTarnEngineCtrlImpl::Read_OnComplete(int code) {
  if (m_store->IsUpdateComplete()) {
    CompleteOuter();
    return;
  }
  m_status |= code != 0 ? kTarnReadFailed : kTarnReadOk;
  m_store->Update(OnMainThread(m_updateDelegate.get()).get());
}

void AVCloudTarnEngineCtrlImpl::Update_OnComplete(int code) {
  if (code == 0) m_store->Write(nullptr);  // caches the downloaded document
  // The bits are kept even when nobody waits, so a later caller is told the whole outcome.
  m_status |= code != 0 ? kTarnUpdateFailed : kTarnUpdateOk;
  CompleteOuter();
}

void AVCloudTarnEngineCtrlImpl::Write_OnComplete(int) {}

void AVCloudTarnEngineCtrlImpl::CompleteOuter() {
  m_running = false;
  std::vector<AVScopePtr<AVCallback>> callbacks;
  callbacks.swap(m_outerCallbacks);
  const int status = m_status.load();
  for (const AVScopePtr<AVCallback>& callback : callbacks) callback->OnComplete(status, "");
}

}  // namespace av
}  // namespace nskyz
