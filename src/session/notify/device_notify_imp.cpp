#include "session/notify/device_notify_imp.h"

#include "session/notify/speech_notify_imp.h"

namespace nskyz {
namespace av {

CDeviceNotifyImp::CDeviceNotifyImp(IMediaEngineSink* sink, PyxoSingletonHelper* holder)
    : m_pSink(sink), m_pHolder(holder) {
  if (m_pSink) m_pSink->AddRef();
}

CDeviceNotifyImp::~CDeviceNotifyImp() {
  if (m_pSink) m_pSink->Release();
}

PyxoSingletonHelper* CDeviceNotifyImp::Holder() const {
  return m_pHolder ? m_pHolder : PyxoSingletonHelper::GetInstance();
}

void CDeviceNotifyImp::RaiseDeviceChanged(int flow, const char* idText) {
  // The second text's address goes as the event's value; the sink reads it during the call.
  if (m_pSink)
    m_pSink->OnMEEvent(0, kMEEvtDeviceChanged, static_cast<uint32_t>(flow),
                       static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&idText)));
}

int CDeviceNotifyImp::OnNewDeviceAdded(int flow, const char*, const char* idText) {
  RaiseDeviceChanged(flow, idText);
  return 0;
}

int CDeviceNotifyImp::OnCurrentDeviceUnuseable(int flow, const char*, const char* idText) {
  RaiseDeviceChanged(flow, idText);
  return 0;
}

int CDeviceNotifyImp::OnDefaultDeviceChanged(int flow, const char*, const char* idText) {
  RaiseDeviceChanged(flow, idText);
  Holder()->OnDefaultDeviceChanged(flow == 0);
  return 0;
}

int CDeviceNotifyImp::OnReselectDevice(uint32_t* outputId, uint32_t* inputId) {
  Holder()->OnReselectDevice(outputId ? *outputId : 0, inputId ? *inputId : 0);
  return 0;
}

int CDeviceNotifyImp::OnPropertyValueChanged(int flow, const char*, const char* idText, int) {
  RaiseDeviceChanged(flow, idText);
  return 0;
}

}  // namespace av
}  // namespace nskyz
