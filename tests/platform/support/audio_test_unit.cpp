#include "platform/support/audio_test_unit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio/virtual_audio_device.h"

namespace kyz_test {

namespace {

int16_t ToInt16(float v) {
  const float s = v * 32768.0f;
  return static_cast<int16_t>(s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : s);
}

}  // namespace

AudioStreamBasicDescription PcmFormat(uint32_t channels, bool isFloat, double rate) {
  const uint32_t bytes = isFloat ? 4 : 2;
  return {rate,
          kAudioFormatLinearPCM,
          isFloat ? kAudioFormatFlagsFloatPacked : kAudioFormatFlagsInt16Packed,
          bytes * channels,
          1,
          bytes * channels,
          channels,
          bytes * 8,
          0};
}

AudioTestUnit::AudioTestUnit(uint32_t subtype, bool input)
    : m_capture(PcmFormat(1, true)), m_play(PcmFormat(1, true)) {
  AudioComponentDescription desc = {kAudioUnitTypeOutput, subtype, kAudioUnitManufacturerApple, 0, 0};
  AudioComponent c = AudioComponentFindNext(nullptr, &desc);
  m_created = c ? AudioComponentInstanceNew(c, &m_unit) : kAudioStatusBadParameter;
  if (m_created == 0 && subtype == kAudioUnitSubTypeHALOutput) {
    uint32_t in = input ? 1 : 0;
    uint32_t out = input ? 0 : 1;
    AudioUnitSetProperty(m_unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, kAudioUnitBusInput, &in,
                         4);
    AudioUnitSetProperty(m_unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, kAudioUnitBusOutput, &out,
                         4);
  }
  m_buffer.resize(vad::kMaxPeriodFrames * vad::kMaxDeviceChannels * 4);
}

AudioTestUnit::~AudioTestUnit() {
  if (m_unit) AudioComponentInstanceDispose(m_unit);
}

OSStatus AudioTestUnit::SetDevice(uint32_t element, AudioObjectID id) {
  return AudioUnitSetProperty(m_unit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal, element, &id,
                              sizeof id);
}

OSStatus AudioTestUnit::SetCaptureFormat(const AudioStreamBasicDescription& f) {
  m_capture = f;
  return AudioUnitSetProperty(m_unit, kAudioUnitPropertyStreamFormat, kAudioUnitScopeOutput,
                              kAudioUnitBusInput, &f, sizeof f);
}

OSStatus AudioTestUnit::SetPlayFormat(const AudioStreamBasicDescription& f) {
  m_play = f;
  return AudioUnitSetProperty(m_unit, kAudioUnitPropertyStreamFormat, kAudioUnitScopeInput,
                              kAudioUnitBusOutput, &f, sizeof f);
}

OSStatus AudioTestUnit::InstallCallbacks() {
  AURenderCallbackStruct in = {&AudioTestUnit::OnInput, this};
  AURenderCallbackStruct out = {&AudioTestUnit::OnRender, this};
  OSStatus st = AudioUnitSetProperty(m_unit, kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal,
                                     kAudioUnitBusInput, &in, sizeof in);
  if (st) return st;
  return AudioUnitSetProperty(m_unit, kAudioUnitPropertySetRenderCallback, kAudioUnitScopeInput,
                              kAudioUnitBusOutput, &out, sizeof out);
}

OSStatus AudioTestUnit::Run() {
  if (OSStatus st = InstallCallbacks()) return st;
  if (OSStatus st = AudioUnitInitialize(m_unit)) return st;
  return AudioOutputUnitStart(m_unit);
}

void AudioTestUnit::QueueRender(const std::vector<int16_t>& samples) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_toRender.insert(m_toRender.end(), samples.begin(), samples.end());
}

OSStatus AudioTestUnit::OnInput(void* ctx, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                                uint32_t bus, uint32_t frames, AudioBufferList* data) {
  AudioTestUnit* self = static_cast<AudioTestUnit*>(ctx);
  EXPECT_EQ(bus, kAudioUnitBusInput);
  EXPECT_EQ(data, nullptr);
  const uint32_t bytesPerFrame = self->m_capture.bytesPerFrame;
  AudioBufferList list;
  list.bufferCount = 1;
  list.buffers[0] = {self->m_capture.channelsPerFrame, frames * bytesPerFrame, self->m_buffer.data()};
  const OSStatus st = AudioUnitRender(self->m_unit, flags, ts, bus, frames, &list);
  std::lock_guard<std::mutex> hold(self->m_lock);
  self->m_inputFrames.push_back(frames);
  self->m_threads.push_back(std::this_thread::get_id());
  self->m_sampleTimes.push_back(ts ? ts->sampleTime : -1);
  self->m_renderStatuses.push_back(st);
  if (st != 0) return 0;
  const uint32_t samples = frames * self->m_capture.channelsPerFrame;
  for (uint32_t i = 0; i < samples; ++i) {
    int16_t v;
    if (self->m_capture.formatFlags & kAudioFormatFlagIsFloat) {
      v = ToInt16(reinterpret_cast<const float*>(self->m_buffer.data())[i]);
    } else {
      v = reinterpret_cast<const int16_t*>(self->m_buffer.data())[i];
    }
    self->m_captured.push_back(v);
    if (self->m_loopThrough) self->m_toRender.push_back(v);
  }
  return 0;
}

OSStatus AudioTestUnit::OnRender(void* ctx, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t bus,
                                 uint32_t frames, AudioBufferList* data) {
  AudioTestUnit* self = static_cast<AudioTestUnit*>(ctx);
  EXPECT_EQ(bus, kAudioUnitBusOutput);
  EXPECT_NE(data, nullptr);
  if (data == nullptr) return 0;
  std::lock_guard<std::mutex> hold(self->m_lock);
  self->m_renderFrames.push_back(frames);
  self->m_threads.push_back(std::this_thread::get_id());
  const uint32_t samples = frames * self->m_play.channelsPerFrame;
  EXPECT_EQ(data->buffers[0].byteSize, frames * self->m_play.bytesPerFrame);
  for (uint32_t i = 0; i < samples && !self->m_toRender.empty(); ++i) {
    const int16_t v = self->m_toRender.front();
    self->m_toRender.pop_front();
    if (self->m_play.formatFlags & kAudioFormatFlagIsFloat) {
      static_cast<float*>(data->buffers[0].data)[i] = static_cast<float>(v) / 32768.0f;
    } else {
      static_cast<int16_t*>(data->buffers[0].data)[i] = v;
    }
  }
  return 0;
}

std::vector<int16_t> AudioTestUnit::Captured() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_captured;
}
std::vector<uint32_t> AudioTestUnit::InputFrames() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_inputFrames;
}
std::vector<uint32_t> AudioTestUnit::RenderFrames() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_renderFrames;
}
std::vector<std::thread::id> AudioTestUnit::CallbackThreads() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_threads;
}
std::vector<double> AudioTestUnit::SampleTimes() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sampleTimes;
}
std::vector<OSStatus> AudioTestUnit::RenderStatuses() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_renderStatuses;
}

}  // namespace kyz_test
