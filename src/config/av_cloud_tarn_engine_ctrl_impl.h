// av_cloud_tarn_engine_ctrl_impl.h: the cloud configuration control. It owns one role configuration
// store and turns the store's three worker-task steps (read, update, write) into one completion with
// status bits: 0x0100 or 0x0200 for the read, then 0x0001 or 0x0002 for the download; a downloaded
// configuration is written to the cache. Each step's completion comes back to the main thread through
// a main-thread adapter around a delegate that holds the control weakly, so a completion arriving
// after the control is gone is dropped. Every caller of TryUpdateParamOnlyOnce hears of the outcome
// once: a caller that comes while the sequence runs is completed with the others when it ends.
// Threads: the main thread; TryUpdateParamOnlyOnce may also come from another thread once the update
// has run (its completion is then queued to the main thread). The role getters read the store's
// document under its lock and may run on any thread, also while a download is in flight.
#pragma once

#include <atomic>
#include <vector>

#include "config/av_control_config.h"
#include "config/av_core_cloud_tarn_engine_ctrl.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"

namespace nskyz {
namespace av {

// Forwards one store completion to a handler of the control while the control lives.
template <class T, void (T::*Handler)(int)>
class AVTarnDelegate : public AVCallback {
 public:
  void SetAdapterHost(T* host) { m_host = host->template GetWeakPtr<T>(); }
  void OnComplete(int code, const std::string&) override {
    AVScopePtr<T> host;
    if (m_host.GetScopePtr(host)) (host.get()->*Handler)(code);
  }

 protected:
  ~AVTarnDelegate() override = default;

 private:
  AVWeakPtr<T> m_host;  // set once, before any completion can arrive
};

class AVCloudTarnEngineCtrlImpl : public AVCoreCloudTarnEngineCtrl {
 public:
  explicit AVCloudTarnEngineCtrlImpl(const AVContextStartParam& startParam);

  AVConfigValue GetValue() override;
  std::string MatchRoleName(int roleType) override { return AVControlConfig::MatchRoleName(roleType); }
  AVConfigValue GetRoleValue(const std::string& roleName) override;
  AVConfigValue GetRoleVideoValue(const std::string& roleName) override;
  AVConfigValue GetRoleAudioValue(const std::string& roleName) override;
  AVConfigValue GetRoleNetValue(const std::string& roleName) override;
  void TryUpdateParamOnlyOnce(AVCallback* callback) override;
  bool IsAlreadyUpdateParam() override;

  void Read_OnComplete(int code);
  void Update_OnComplete(int code);
  void Write_OnComplete(int code);

  using ReadDelegate = AVTarnDelegate<AVCloudTarnEngineCtrlImpl, &AVCloudTarnEngineCtrlImpl::Read_OnComplete>;
  using UpdateDelegate =
      AVTarnDelegate<AVCloudTarnEngineCtrlImpl, &AVCloudTarnEngineCtrlImpl::Update_OnComplete>;
  using WriteDelegate =
      AVTarnDelegate<AVCloudTarnEngineCtrlImpl, &AVCloudTarnEngineCtrlImpl::Write_OnComplete>;

 protected:
  ~AVCloudTarnEngineCtrlImpl() override;

 private:
  // Completes every held outer callback with the status bits and lets them go; the sequence is over.
  void CompleteOuter();

  // Constant after construction.
  AVScopePtr<UpdateDelegate> m_updateDelegate;
  AVScopePtr<ReadDelegate> m_readDelegate;
  AVScopePtr<WriteDelegate> m_writeDelegate;
  AVScopePtr<AVControlConfig> m_store;
  // Main thread only.
  std::vector<AVScopePtr<AVCallback>> m_outerCallbacks;
  bool m_running = false;  // between the first TryUpdateParamOnlyOnce and the sequence's end
  // Written on the main thread; read by a TryUpdateParamOnlyOnce from another thread.
  std::atomic<int> m_status{0};
};

}  // namespace av
}  // namespace nskyz
