// device_layer_support.h: what the device layer's tests share: a fixture that starts every test from
// a fresh virtual device on a manual clock and a shared unit, engine status and error mask at their
// defaults; a device-notification sink that records its calls; a stand-in capture delegate and
// render delegate that keep what the unit hands them; the error bits set so far.
// Threads: the sink and the delegates are called on the notification and device threads; their
// records are under their own mutex.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/device/device_notification.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/engine_log_capture.h"

namespace nodes_test {

// The process-wide unit.
AudioUnitGenericImpl& Unit();
// Makes the device layer's unit and loopback the ones the engine core finds again.
void RegisterDeviceLayer();
// The device error mask, and whether a bit is set.
uint32_t ErrorMask();
bool ErrorBit(int bit);

class DeviceLayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The default microphone and speaker of the virtual device.
  AudioObjectID Mic() const { return m_nMic; }
  AudioObjectID Speaker() const { return m_nSpeaker; }
  // The engine status reports headphones (route 3) or not (route 2).
  void SetHeadset(bool on);

  kyz_test::EngineLogCapture logs;

 private:
  AudioObjectID m_nMic = 0;
  AudioObjectID m_nSpeaker = 0;
};

// Records the device-change notifications.
class RecordingDeviceSink : public PX::IDeviceNotification {
 public:
  struct Call {
    std::string what;  // "added", "unusable", "default", "reselect"
    int direction = -1;
    std::string name;
    std::string idText;
    uint32_t outputId = 0;
    uint32_t inputId = 0;
  };
  int OnNewDeviceAdded(int direction, const char* name, const char* idText) override;
  int OnCurrentDeviceUnuseable(int direction, const char* name, const char* idText) override;
  int OnDefaultDeviceChanged(int direction, const char* name, const char* idText) override;
  int OnReselectDevice(uint32_t* outputId, uint32_t* inputId) override;
  int OnPropertyValueChanged(int, const char*, const char*, int) override { return 0; }
  std::vector<Call> Calls();
  // The "what" of every call, in order.
  std::vector<std::string> Kinds();

 private:
  void Add(Call c);
  std::mutex m_mutex;
  std::vector<Call> m_vCalls;
};

// A capture delegate that keeps the blocks, and a render delegate that fills each block from a
// queue of samples (silence when it runs dry).
class BlockDelegate : public AudioUnitCallbackDelegate {
 public:
  OSStatus AUCallbackHandler(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                             uint32_t frames, AudioBufferList* list, bool formatChange) override;
  std::vector<int16_t> Samples();
  int Calls() const { return m_nCalls.load(); }
  std::vector<uint32_t> Sizes();
  void QueueRender(const std::vector<int16_t>& samples);

 private:
  std::mutex m_mutex;
  std::vector<int16_t> m_vSamples;
  std::vector<int16_t> m_vRender;
  size_t m_nRenderPos = 0;
  std::vector<uint32_t> m_vSizes;
  std::atomic<int> m_nCalls{0};
};

// The fixture with a capture and a render delegate on the shared unit.
class SharedUnitTest : public DeviceLayerTest {
 protected:
  // Registers both delegates, initialises the unit and starts both directions.
  void RunBoth();
  BlockDelegate cap;
  BlockDelegate rnd;
};

// Samples of a 16-bit mono ramp that never repeats within n samples.
std::vector<int16_t> Ramp(size_t n, int start = 1);

}  // namespace nodes_test
