// av_core_cloud_tarn_engine_ctrl.h: the main-thread face of the role configuration as the core
// context sees it: one update sequence per context start (cache read, download, cache write) reported
// as one set of status bits, and the role lookups used when a room is prepared.
// Threads: the main thread; objects are counted and deleted there. The role getters may be called
// from any thread.
#pragma once

#include <string>

#include "config/av_config_value.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/context/av_context_info.h"
#include "foundation/sched/av_main_thread_object.h"

namespace nskyz {
namespace av {

// Status bits of the update sequence, the outer callback's code; 0x0101 is full success.
constexpr int kTarnUpdateOk = 0x0001;
constexpr int kTarnUpdateFailed = 0x0002;
constexpr int kTarnReadOk = 0x0100;
constexpr int kTarnReadFailed = 0x0200;
constexpr int kTarnFullSuccess = kTarnReadOk | kTarnUpdateOk;

class AVCoreTarnEngineCtrl : public AVMainThreadObjectRefCount {
 protected:
  ~AVCoreTarnEngineCtrl() override = default;
};

class AVCloudTarnEngineCtrl {
 public:
  virtual AVConfigValue GetValue() = 0;
  virtual std::string MatchRoleName(int roleType) = 0;
  virtual AVConfigValue GetRoleValue(const std::string& roleName) = 0;
  virtual AVConfigValue GetRoleVideoValue(const std::string& roleName) = 0;
  virtual AVConfigValue GetRoleAudioValue(const std::string& roleName) = 0;
  virtual AVConfigValue GetRoleNetValue(const std::string& roleName) = 0;
  // Starts the one update sequence, or reports its outcome at once when it has run.
  virtual void TryUpdateParamOnlyOnce(AVCallback* callback) = 0;
  virtual bool IsAlreadyUpdateParam() = 0;

 protected:
  virtual ~AVCloudTarnEngineCtrl() = default;
};

class AVCoreCloudTarnEngineCtrl : public AVCoreTarnEngineCtrl, public AVCloudTarnEngineCtrl {
 public:
  // A control (with its store, the built-in document loaded) and one reference for the caller.
  static bool CreateInstance(const AVContextStartParam& startParam, AVCoreCloudTarnEngineCtrl** out);

 protected:
  ~AVCoreCloudTarnEngineCtrl() override = default;
};

}  // namespace av
}  // namespace nskyz
