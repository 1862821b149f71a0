/*
 * Backs the device-layer tests: a fixture that puts process-wide device state back to a known
 * start, and two recorders that tests inspect afterwards. The shared audio unit, the listener
 * manager, the virtual device and a few global flags outlive a single test, so set-up resets them
 * and tear-down clears the unit, the listener and the virtual device again. The device sink logs
 * notifications in arrival order, while the block delegate keeps captured samples and feeds queued
 * ones to the render side. Both guard their records with a mutex and hand out copies, so a test
 * can read while callbacks still run.
 */
#include "nodes/support/device_layer_support.h"

#include <cstring>

#include "engine/device/i_system_audio_hooker.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/system_audio_hooker.h"

namespace nodes_test {

AudioUnitGenericImpl& Unit() { return *GetSharedAudioUnitGenericInstance(); }

uint32_t ErrorMask() {
  uint32_t mask = 0;
  GetiOSAudioDeviceError(&mask);
  return mask;
}

// bit counts from 0 at the low end and must stay below 32: a mask of 4 makes bit 2 true and bits 0
// and 1 false.
bool ErrorBit(int bit) { return (ErrorMask() >> bit) & 1u; }

void RegisterDeviceLayer() {
  PX::AudioUnitGeneric::RegisterSharedInstance([]() -> PX::AudioUnitGeneric* { return &Unit(); });
  PX::ISystemAudioHooker::RegisterInstance(
      []() -> PX::ISystemAudioHooker* { return SystemAudioHooker::GetInstance(); });
}

void DeviceLayerTest::SetUp() {
  // Other tests of this binary register units of their own and clear them when they end.
  RegisterDeviceLayer();
  Unit().ClearAllState();
  AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  SetForceHighQuanlityState(false);
  pyxo_SetLowDelayLoopflag(false);
  g_bMediaPlaybackIsGame = false;
  g_bLangRengShaIsMoba = false;
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  RecorveriOSAudioDeviceError();
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  // A failed check leaves SetUp here, before the two ids below are indexed.
  ASSERT_EQ(ids.size(), 2u);
  m_nMic = ids[0];
  m_nSpeaker = ids[1];
  logs.Clear();
}

void DeviceLayerTest::TearDown() {
  Unit().ClearAllState();
  AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
  vad::Reset();
  SetForceHighQuanlityState(false);
  RecorveriOSAudioDeviceError();
}

void DeviceLayerTest::SetHeadset(bool on) {
  PX::CPYXOEngineStat::GetInstance()->onReportAudioRouteIndex(on ? 3 : 2);
}

void RecordingDeviceSink::Add(Call c) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_vCalls.push_back(std::move(c));
}

int RecordingDeviceSink::OnNewDeviceAdded(int direction, const char* name, const char* idText) {
  Add({"added", direction, name ? name : "", idText ? idText : "", 0, 0});
  return 0;
}

int RecordingDeviceSink::OnCurrentDeviceUnuseable(int direction, const char* name, const char* idText) {
  // A null name is kept apart from an empty one here; the other notifications record both as "".
  Add({"unusable", direction, name ? name : "(null)", idText ? idText : "", 0, 0});
  return 0;
}

int RecordingDeviceSink::OnDefaultDeviceChanged(int direction, const char* name, const char* idText) {
  Add({"default", direction, name ? name : "", idText ? idText : "", 0, 0});
  return 0;
}

int RecordingDeviceSink::OnReselectDevice(uint32_t* outputId, uint32_t* inputId) {
  // The ids are only read, never written back; a null pointer is recorded as 0, and -1 stands for
  // no direction.
  Add({"reselect", -1, "", "", outputId ? *outputId : 0, inputId ? *inputId : 0});
  return 0;
}

std::vector<RecordingDeviceSink::Call> RecordingDeviceSink::Calls() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vCalls;
}

std::vector<std::string> RecordingDeviceSink::Kinds() {
  std::vector<std::string> kinds;
  // Calls() has released the lock by the time the loop runs over its copy.
  for (const Call& c : Calls()) kinds.push_back(c.what);
  return kinds;
}

OSStatus BlockDelegate::AUCallbackHandler(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t bus,
                                          uint32_t, AudioBufferList* list, bool) {
  ++m_nCalls;
  std::lock_guard<std::mutex> hold(m_mutex);
  const uint32_t bytes = list->buffers[0].byteSize;
  m_vSizes.push_back(bytes);
  int16_t* data = static_cast<int16_t*>(list->buffers[0].data);
  const size_t n = bytes / 2;
  if (bus == kAudioUnitBusInput) {
    m_vSamples.insert(m_vSamples.end(), data, data + n);
  } else {
    // Once the queue runs out the rest is silence: with 3 samples queued, a 10-byte request gets
    // those 3 and then 2 zeros. The position stays at 3, so samples queued later play next.
    for (size_t i = 0; i < n; ++i) data[i] = m_nRenderPos < m_vRender.size() ? m_vRender[m_nRenderPos++] : 0;
  }
  return 0;
}

std::vector<int16_t> BlockDelegate::Samples() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vSamples;
}

std::vector<uint32_t> BlockDelegate::Sizes() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_vSizes;
}

void BlockDelegate::QueueRender(const std::vector<int16_t>& samples) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_vRender.insert(m_vRender.end(), samples.begin(), samples.end());
}

void SharedUnitTest::RunBoth() {
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, &cap);
  Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &rnd);
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  ASSERT_EQ(Unit().StartRecording(), 0);
  ASSERT_EQ(Unit().StartPlayout(), 0);
}

std::vector<int16_t> Ramp(size_t n, int start) {
  std::vector<int16_t> v(n);
  // For a start of 0 or more the values run from 1 to 30000 and wrap (29999 gives 30000, then 1),
  // so no sample can be mistaken for the zeros of an empty render queue.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>((start + static_cast<int>(i)) % 30000 + 1);
  return v;
}

}  // namespace nodes_test
