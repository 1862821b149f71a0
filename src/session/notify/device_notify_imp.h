// device_notify_imp.h: the engine's device-change sink for the media-engine bridge: device changes
// become event 17 on the bridge's sink (with the data flow, 0 render and 1 capture), and default
// device changes and reselection requests go on to the engine holder's task.
// Threads: called on the device layer's notification thread; the sink never changes after
// construction, so it is read without a lock.
#pragma once

#include <cstdint>

#include "engine/device/device_notification.h"
#include "session/base/media_engine_sink.h"
#include "session/holder/pyxo_singleton_helper.h"

namespace nskyz {
namespace av {

class CDeviceNotifyImp : public PX::IDeviceNotification {
 public:
  // holder: where default-device changes and reselection requests go; null: the process's holder.
  explicit CDeviceNotifyImp(IMediaEngineSink* sink, PyxoSingletonHelper* holder = nullptr);
  ~CDeviceNotifyImp() override;

  int OnNewDeviceAdded(int flow, const char* name, const char* idText) override;
  int OnCurrentDeviceUnuseable(int flow, const char* name, const char* idText) override;
  int OnDefaultDeviceChanged(int flow, const char* name, const char* idText) override;
  int OnReselectDevice(uint32_t* outputId, uint32_t* inputId) override;
  int OnPropertyValueChanged(int flow, const char* name, const char* idText, int kind) override;

 private:
  void RaiseDeviceChanged(int flow, const char* idText);
  PyxoSingletonHelper* Holder() const;

  IMediaEngineSink* m_pSink;  // one reference held
  PyxoSingletonHelper* m_pHolder;
};

}  // namespace av
}  // namespace nskyz
