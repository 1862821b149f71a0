// av_context_start.h: the start sequencer and the start checks. At the first start of the process
// the sequencer sends the cloud role-configuration update and the client-configuration exchange in
// the background and joins their completions in a latch of count 1; its own completion reaches only
// the callback given to it (the context gives none), so neither request gates the start.
// Threads: the main thread; the requests' completions are brought there by the delegates' proxies,
// always in a later poll when they fire inside the request call.
#pragma once

#include <memory>
#include <string>

#include "config/av_core_cloud_tarn_engine_ctrl.h"
#include "context/av_callback_on_main_thread_delegate.h"
#include "context/av_context_types.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/adapter/count_down_latch.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "ids/av_config_extension.h"

namespace nskyz {
namespace av {

class AVContextStart : public AVObject {
 public:
  // A new sequencer with one reference, also stored in `out`.
  static AVContextStart* CreateInstance(AVContextStart** out);

  // 0 for stopped; AV_ERR_REPETITIVE_OPERATION, AV_ERR_HAS_IN_THE_STATE and AV_ERR_UNKNOWN with their texts
  // for starting, started and any other value.
  static int CheckState(AVContext::State state, std::string& text);
  // AV_ERR_INVALID_ARGUMENT with the text of the first check that fails: app id not 0, account type, app id
  // text and identifier not empty.
  static int CheckStartParam(const AVContext::StartParam& param, std::string& text);

  // `extension` may be null (no client-configuration exchange), `callback` too.
  virtual void Start(AVConfigExtension* extension, AVCoreCloudTarnEngineCtrl* engine,
                     const AVContext::StartParam& param, AVCallback* callback) = 0;

 protected:
  ~AVContextStart() override = default;
};

class AVContextStartImpl : public AVContextStart {
 public:
  AVContextStartImpl();

  void Start(AVConfigExtension* extension, AVCoreCloudTarnEngineCtrl* engine,
             const AVContext::StartParam& param, AVCallback* callback) override;

  void OnUpdateParamComplete(int result, const std::string& text);
  void OnRequestComplete(int result, const std::string& text);
  void OnCountDownComplete(int result, const std::string& text);

 protected:
  ~AVContextStartImpl() override;

 private:
  AVScopePtr<AVCallback> m_callback;
  AVScopePtr<AVConfigExtension> m_extension;
  AVScopePtr<AVCoreCloudTarnEngineCtrl> m_engine;
  std::unique_ptr<AVCallbackOnMainThreadDelegate<AVContextStartImpl>> m_updateDelegate;
  std::unique_ptr<AVCallbackOnMainThreadDelegate<AVContextStartImpl>> m_requestDelegate;
  std::unique_ptr<AVCallbackOnMainThreadDelegate<AVContextStartImpl>> m_countDownDelegate;
  AVScopePtr<CountDownLatch> m_latch;
};

}  // namespace av
}  // namespace nskyz
