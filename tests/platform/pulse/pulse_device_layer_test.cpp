// The engine's device layer on a private sound server: the device list, a tone rendered to a null
// sink and recorded from its monitor by parec, a file played into the default source by pacat and
// captured, device-list changes, and the server killed in the middle of a call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/device/device_notification.h"
#include "engine/device/i_system_audio_hooker.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/system_audio_hooker.h"
#include "nodes/pyxo_audio_object.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_platform.h"
#include "platform/audio/audio_queue.h"
#include "support/log_file_capture.h"
#include "support/sound_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRate = 48000;
constexpr auto kEventBound = std::chrono::seconds(15);  // only turns a hang into a failure

AudioUnitGenericImpl& Unit() { return *GetSharedAudioUnitGenericInstance(); }

// The binary's one server; the backend is chosen once per process, so every test here shares it.
kyz_test::SoundServer& Server() {
  static kyz_test::SoundServer* server = [] {
    auto* s = new kyz_test::SoundServer();
    std::string why;
    if (!s->Start(&why)) ADD_FAILURE() << why;
    s->RemoveFolderAtExit();
    setenv("PULSE_SERVER", s->Address().c_str(), 1);
    setenv("KYZ_AUDIO_BACKEND", "pulse", 1);
    return s;
  }();
  return *server;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = kEventBound) {
  const auto deadline = Clock::now() + bound;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::string DeviceName(int direction, int index) {
  char name[kPyxoDeviceNameBytes] = {0};
  char id[16] = {0};
  const OSStatus st = direction == 0
                          ? PyxoAudioObjectOutputDeviceDescription(index, name, sizeof name, id, sizeof id)
                          : PyxoAudioObjectInputDeviceDescription(index, name, sizeof name, id, sizeof id);
  return st == 0 ? name : "";
}

std::vector<std::string> DeviceNames(int direction) {
  std::vector<std::string> names;
  const int count =
      direction == 0 ? PyxoAudioObjectOutputDevicesNumber() : PyxoAudioObjectInputDevicesNumber();
  for (int i = 0; i < count; ++i) names.push_back(DeviceName(direction, i));
  return names;
}

OSStatus OutputIdAt(int index, AudioObjectID* id) {
  std::vector<AudioObjectID> ids(static_cast<size_t>(PyxoAudioObjectOutputDevicesNumber()));
  const OSStatus st = PyxoAudioObjectOutputDeviceIDs(ids.data(), static_cast<int>(ids.size()));
  if (st == 0 && index < static_cast<int>(ids.size())) *id = ids[static_cast<size_t>(index)];
  return st;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

template <typename T>
OSStatus Read(AudioObjectID object, uint32_t selector, uint32_t scope, T* value) {
  const AudioObjectPropertyAddress a = {selector, scope, kAudioElementMain};
  uint32_t size = sizeof(T);
  return AudioObjectGetPropertyData(object, &a, 0, nullptr, &size, value);
}

// Records the device-change notifications.
class DeviceSink : public PX::IDeviceNotification {
 public:
  int OnNewDeviceAdded(int direction, const char* name, const char*) override {
    return Add("added", direction, name);
  }
  int OnCurrentDeviceUnuseable(int direction, const char*, const char*) override {
    return Add("unusable", direction, "");
  }
  int OnDefaultDeviceChanged(int direction, const char* name, const char*) override {
    return Add("default", direction, name);
  }
  int OnReselectDevice(uint32_t*, uint32_t*) override { return Add("reselect", -1, ""); }
  int OnPropertyValueChanged(int, const char*, const char*, int) override { return 0; }
  bool Saw(const std::string& what, int direction, const std::string& name = "") {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Call& c : m_calls) {
      if (c.what == what && (direction < 0 || c.direction == direction) && (name.empty() || c.name == name))
        return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.clear();
  }

 private:
  struct Call {
    std::string what;
    int direction;
    std::string name;
  };
  int Add(const char* what, int direction, const char* name) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back({what, direction, name ? name : ""});
    return 0;
  }
  std::mutex m_lock;  // guards m_calls
  std::vector<Call> m_calls;
};

// The unit's capture side keeps what it hears; its render side plays a sine or silence.
class Delegate : public AudioUnitCallbackDelegate {
 public:
  OSStatus AUCallbackHandler(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t bus, uint32_t,
                             AudioBufferList* list, bool) override {
    int16_t* data = static_cast<int16_t*>(list->buffers[0].data);
    const size_t n = list->buffers[0].byteSize / 2;
    if (bus == kAudioUnitBusInput) {
      ++captureCalls;
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_captured.size() < m_captured.capacity()) m_captured.insert(m_captured.end(), data, data + n);
      return 0;
    }
    ++renderCalls;
    const double hz = toneHz.load();
    for (size_t i = 0; i < n; ++i) {
      data[i] = hz > 0 ? static_cast<int16_t>(std::lround(toneAmplitude * 32767.0 * std::sin(m_phase))) : 0;
      m_phase = std::fmod(m_phase + 2 * M_PI * hz / kRate, 2 * M_PI);
    }
    return 0;
  }
  void KeepCapture(size_t samples) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_captured.clear();
    m_captured.reserve(samples);
  }
  std::vector<int16_t> Captured() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_captured;
  }
  std::atomic<double> toneHz{0};
  double toneAmplitude = 0.25;
  std::atomic<int> captureCalls{0};
  std::atomic<int> renderCalls{0};

 private:
  std::mutex m_lock;  // guards m_captured
  std::vector<int16_t> m_captured;
  double m_phase = 0;  // render thread only
};

class PulseDeviceLayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Server(); }

  void SetUp() override {
    ASSERT_TRUE(Server().Running());
    ASSERT_EQ(vad::ActiveAudioBackend(), vad::AudioBackend::kPulse);
    PX::AudioUnitGeneric::RegisterSharedInstance([]() -> PX::AudioUnitGeneric* { return &Unit(); });
    PX::ISystemAudioHooker::RegisterInstance(
        []() -> PX::ISystemAudioHooker* { return SystemAudioHooker::GetInstance(); });
    Unit().ClearAllState();
    SetForceHighQuanlityState(false);
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    RecorveriOSAudioDeviceError();
    // A test after the one that killed the server waits for the new one's devices.
    ASSERT_TRUE(WaitFor(
        [] { return Has(DeviceNames(0), "KyzSpeaker") && Has(DeviceNames(1), "Monitor of KyzMicFeed"); }));
    AudioObjectPropertyListenerManager::SharedInstance()->RegisterAudioDeviceNotification(&sink);
  }

  void TearDown() override {
    Unit().ClearAllState();
    AudioObjectPropertyListenerManager::SharedInstance()->UnregisterAudioDeviceNotification();
    Unit().UnregisterCallbackContext(PyxoAudioUnitDataFlowCapture, &delegate);
    Unit().UnregisterCallbackContext(PyxoAudioUnitDataFlowRender, &delegate);
  }

  void RunBoth() {
    Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowCapture, &delegate);
    Unit().RegisterCallbackContext(PyxoAudioUnitDataFlowRender, &delegate);
    ASSERT_EQ(Unit().InitAudioUnit(), 0);
    ASSERT_EQ(Unit().StartRecording(), 0);
    ASSERT_EQ(Unit().StartPlayout(), 0);
  }

  DeviceSink sink;
  Delegate delegate;
};

TEST_F(PulseDeviceLayerTest, ListsSinksAndSourcesWithTheirNamesRatesAndLayouts) {
  const std::vector<std::string> outputs = DeviceNames(0);
  const std::vector<std::string> inputs = DeviceNames(1);
  EXPECT_TRUE(Has(outputs, "KyzSpeaker") && Has(outputs, "KyzMicFeed")) << outputs.size() << " outputs";
  // Every source is an input, a sink's monitor too.
  EXPECT_TRUE(Has(inputs, "Monitor of KyzSpeaker") && Has(inputs, "Monitor of KyzMicFeed"));
  EXPECT_FALSE(Has(outputs, "Monitor of KyzSpeaker"));

  // The defaults are the server's.
  AudioObjectID out = 0, in = 0;
  ASSERT_EQ(PyxoAudioObjectDefaultOutputDevice(&out), 0);
  ASSERT_EQ(PyxoAudioObjectDefaultInputDevice(&in), 0);
  char name[kPyxoDeviceNameBytes];
  ASSERT_EQ(PyxoAudioObjectOutputDeviceName(out, name, sizeof name), 0);
  EXPECT_STREQ(name, "KyzSpeaker");
  ASSERT_EQ(PyxoAudioObjectInputDeviceName(in, name, sizeof name), 0);
  EXPECT_STREQ(name, "Monitor of KyzMicFeed");

  double rate = 0;
  uint32_t alive = 0;
  EXPECT_EQ(Read(out, kAudioSelectorNominalRate, kAudioScopeGlobal, &rate), 0);
  EXPECT_EQ(rate, 48000.0);
  EXPECT_EQ(Read(out, kAudioSelectorIsAlive, kAudioScopeOutput, &alive), 0);
  EXPECT_EQ(alive, 1u);
  struct {
    AudioBufferList list;
  } layout{};
  const AudioObjectPropertyAddress slay = {kAudioSelectorStreamConfig, kAudioScopeOutput, kAudioElementMain};
  uint32_t size = sizeof layout;
  ASSERT_EQ(AudioObjectGetPropertyData(out, &slay, 0, nullptr, &size, &layout), 0);
  EXPECT_EQ(layout.list.bufferCount, 1u);
  EXPECT_EQ(layout.list.buffers[0].channelCount, 2u);
  const AudioObjectPropertyAddress inSlay = {kAudioSelectorStreamConfig, kAudioScopeInput, kAudioElementMain};
  size = sizeof layout;
  ASSERT_EQ(AudioObjectGetPropertyData(in, &inSlay, 0, nullptr, &size, &layout), 0);
  EXPECT_EQ(layout.list.buffers[0].channelCount, 1u);
  // A sink has no input side, and a removed id answers '!dev'.
  size = sizeof layout;
  ASSERT_EQ(AudioObjectGetPropertyData(out, &inSlay, 0, nullptr, &size, &layout), 0);
  EXPECT_EQ(layout.list.bufferCount, 0u);
  EXPECT_EQ(Read(0x7fff0000u, kAudioSelectorIsAlive, kAudioScopeOutput, &alive), kAudioStatusBadDevice);
}

OSStatus NoCallback(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t,
                    AudioBufferList*) {
  return 0;
}

TEST_F(PulseDeviceLayerTest, UnitsAnswerTheirCallsAsTheVirtualDevicesDo) {
  const AudioComponentDescription hal = {kAudioUnitTypeOutput, kAudioUnitSubTypeHALOutput, 0, 0, 0};
  AudioUnit unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &hal), &unit), 0);
  const uint32_t on = 1;
  // One direction per HAL unit; a start needs an initialised unit; an unknown device is refused.
  ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, 1, &on, sizeof on),
            0);
  EXPECT_EQ(AudioUnitInitialize(unit), kAudioStatusIllegalOperation);
  EXPECT_EQ(AudioOutputUnitStart(unit), kAudioStatusUninitialized);
  const AudioObjectID unknown = 0x7fff0000u;
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal, 0, &unknown,
                                 sizeof unknown),
            kAudioStatusBadDevice);
  const uint32_t off = 0;
  ASSERT_EQ(
      AudioUnitSetProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, 0, &off, sizeof off), 0);
  AudioObjectID in = 0;
  ASSERT_EQ(PyxoAudioObjectDefaultInputDevice(&in), 0);
  ASSERT_EQ(
      AudioUnitSetProperty(unit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal, 1, &in, sizeof in),
      0);
  const AURenderCallbackStruct cb = {&NoCallback, nullptr};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal, 1, &cb,
                                 sizeof cb),
            0);
  ASSERT_EQ(AudioUnitInitialize(unit), 0);
  EXPECT_EQ(AudioOutputUnitStart(unit), 0);
  EXPECT_EQ(AudioOutputUnitStart(unit), 0);  // a started unit stays started
  float samples[480];
  AudioBufferList list;
  list.bufferCount = 1;
  list.buffers[0] = {1, sizeof samples, samples};
  // Only the unit's own input callback pulls its input.
  EXPECT_EQ(AudioUnitRender(unit, nullptr, nullptr, 1, 480, &list), kAudioStatusIllegalOperation);
  ASSERT_EQ(AudioComponentInstanceDispose(unit), 0);
  EXPECT_EQ(AudioOutputUnitStop(unit), kAudioStatusBadHandle);
}

// A unit's callback that stops or disposes its own unit, or asks what only another thread can wait
// for (a start, a server operation), gets an answer at once and takes nothing down with it.
struct SelfEnding {
  AudioUnit unit = nullptr;
  AudioUnit idle = nullptr;           // initialised, never started
  std::atomic<int> calls{0};          // callbacks so far
  std::atomic<bool> dispose{false};   // the next callback disposes instead of stopping
  std::atomic<bool> ended{false};     // the callback stopped or disposed its unit
  std::atomic<OSStatus> stop{-1};     // what the stop or dispose answered
  std::atomic<OSStatus> start{-1};    // the other unit's start
  std::atomic<OSStatus> mute{-1};     // a mute set
  std::atomic<int64_t> slowestMs{0};  // the longest of those calls
};

OSStatus EndItself(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t,
                   AudioBufferList*) {
  auto* e = static_cast<SelfEnding*>(context);
  ++e->calls;
  if (e->ended) return 0;
  const auto started = Clock::now();
  e->start = AudioOutputUnitStart(e->idle);
  AudioObjectID out = 0;
  const uint32_t on = 1;
  if (PyxoAudioObjectDefaultOutputDevice(&out) == 0) {
    const AudioObjectPropertyAddress a = {kAudioSelectorMute, kAudioScopeOutput, kAudioElementMain};
    e->mute = AudioObjectSetPropertyData(out, &a, 0, nullptr, sizeof on, &on);
  }
  e->stop = e->dispose ? AudioComponentInstanceDispose(e->unit) : AudioOutputUnitStop(e->unit);
  e->slowestMs = std::max<int64_t>(
      e->slowestMs, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  e->ended = true;
  return 0;
}

AudioUnit InputUnit(AURenderCallback proc, void* context) {
  const AudioComponentDescription hal = {kAudioUnitTypeOutput, kAudioUnitSubTypeHALOutput, 0, 0, 0};
  AudioUnit unit = nullptr;
  if (AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &hal), &unit) != 0) return nullptr;
  const uint32_t on = 1, off = 0;
  AudioObjectID in = 0;
  const AURenderCallbackStruct cb = {proc, context};
  if (AudioUnitSetProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput, 1, &on, sizeof on) != 0 ||
      AudioUnitSetProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, 0, &off, sizeof off) !=
          0 ||
      PyxoAudioObjectDefaultInputDevice(&in) != 0 ||
      AudioUnitSetProperty(unit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal, 1, &in, sizeof in) !=
          0 ||
      AudioUnitSetProperty(unit, kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal, 1, &cb,
                           sizeof cb) != 0 ||
      AudioUnitInitialize(unit) != 0) {
    AudioComponentInstanceDispose(unit);
    return nullptr;
  }
  return unit;
}

TEST_F(PulseDeviceLayerTest, AUnitsCallbackMayStopOrDisposeItsOwnUnit) {
  SelfEnding e;
  e.unit = InputUnit(&EndItself, &e);
  e.idle = InputUnit(&NoCallback, nullptr);
  ASSERT_NE(e.unit, nullptr);
  ASSERT_NE(e.idle, nullptr);
  AudioObjectID out = 0;
  ASSERT_EQ(PyxoAudioObjectDefaultOutputDevice(&out), 0);
  uint32_t muted = 0;
  ASSERT_EQ(Read(out, kAudioSelectorMute, kAudioScopeOutput, &muted), 0);

  ASSERT_EQ(AudioOutputUnitStart(e.unit), 0);
  ASSERT_TRUE(WaitFor([&] { return e.ended.load(); }));
  EXPECT_EQ(e.stop.load(), 0);
  EXPECT_EQ(e.start.load(), kAudioStatusIllegalOperation);
  EXPECT_EQ(e.mute.load(), kAudioStatusBadDevice);
  // Refused at once: no wait for an answer that this thread itself would have to bring.
  EXPECT_LT(e.slowestMs.load(), 500);
  uint32_t now = 0;
  ASSERT_EQ(Read(out, kAudioSelectorMute, kAudioScopeOutput, &now), 0);
  EXPECT_EQ(now, muted);

  // Stopped means stopped: a host start brings the callbacks back, and a dispose from one of them
  // leaves a handle that no call knows any more.
  const int before = e.calls.load();
  e.dispose = true;
  e.ended = false;
  ASSERT_EQ(AudioOutputUnitStart(e.unit), 0);
  ASSERT_TRUE(WaitFor([&] { return e.ended.load(); }));
  EXPECT_GT(e.calls.load(), before);
  EXPECT_EQ(e.stop.load(), 0);
  EXPECT_EQ(AudioOutputUnitStop(e.unit), kAudioStatusBadHandle);
  // The idle unit still starts from the host, and its stream works after the others closed.
  EXPECT_EQ(AudioOutputUnitStart(e.idle), 0);
  EXPECT_EQ(AudioComponentInstanceDispose(e.idle), 0);
}

TEST_F(PulseDeviceLayerTest, TheDefaultOutputIsTheServersToSet) {
  AudioObjectID out = 0, in = 0;
  ASSERT_EQ(PyxoAudioObjectDefaultOutputDevice(&out), 0);
  ASSERT_EQ(PyxoAudioObjectDefaultInputDevice(&in), 0);
  EXPECT_EQ(PyxoAudioObjectSetDefaultOutputDevice(&in), kAudioStatusIllegalOperation);  // a source
  AudioObjectID feed = 0;
  for (int i = 0; i < PyxoAudioObjectOutputDevicesNumber(); ++i) {
    if (DeviceName(0, i) == "KyzMicFeed") {
      ASSERT_EQ(OutputIdAt(i, &feed), 0);
    }
  }
  ASSERT_NE(feed, 0u);
  ASSERT_EQ(PyxoAudioObjectSetDefaultOutputDevice(&feed), 0);
  EXPECT_NE(Server().Run("pactl get-default-sink").find("kyz_mic_feed"), std::string::npos);
  AudioObjectID now = 0;
  EXPECT_TRUE(WaitFor([&] { return PyxoAudioObjectDefaultOutputDevice(&now) == 0 && now == feed; }));
  ASSERT_EQ(PyxoAudioObjectSetDefaultOutputDevice(&out), 0);
  EXPECT_TRUE(WaitFor([&] { return PyxoAudioObjectDefaultOutputDevice(&now) == 0 && now == out; }));
}

TEST_F(PulseDeviceLayerTest, MuteIsTheSinksOwnAndItsChangeIsHeard) {
  AudioObjectID out = 0;
  ASSERT_EQ(PyxoAudioObjectDefaultOutputDevice(&out), 0);
  const AudioObjectPropertyAddress mute = {kAudioSelectorMute, kAudioScopeOutput, kAudioElementMain};
  bool settable = false;
  ASSERT_TRUE(AudioHardwareServiceHasProperty(out, &mute));
  ASSERT_EQ(AudioHardwareServiceIsPropertySettable(out, &mute, &settable), 0);
  EXPECT_TRUE(settable);
  const uint32_t on = 1;
  ASSERT_EQ(AudioHardwareServiceSetPropertyData(out, &mute, 0, nullptr, sizeof on, &on), 0);
  // The server itself says so.
  EXPECT_NE(Server().Run("pactl get-sink-mute kyz_speaker").find("yes"), std::string::npos);
  // And a change made outside reaches the table.
  Server().Run("pactl set-sink-mute kyz_speaker 0");
  uint32_t value = 1;
  EXPECT_TRUE(
      WaitFor([&] { return Read(out, kAudioSelectorMute, kAudioScopeOutput, &value) == 0 && value == 0; }));
}

// A loaded machine can leave the server's playback queue empty now and then: each underrun is a gap
// that shifts the rest of the tone against one transform over the whole recording, which then finds
// less of it. So the share is measured per 100 ms (a whole number of periods of the tone) and the
// median taken: the stable part decides, and the disturbed blocks are counted beside it.
TEST_F(PulseDeviceLayerTest, RendersAToneThatTheSinksMonitorRecords) {
  kyz_test::LogFileCapture log("pulse_tone");
  delegate.toneHz = 1000;
  delegate.toneAmplitude = 0.25;
  RunBoth();
  ASSERT_TRUE(WaitFor([&] { return delegate.renderCalls.load() > 20; }));
  // Four seconds of the monitor; the first half second is left out as the stream settles.
  const std::string raw = Server().Folder() + "/tone.raw";
  int code = -1;
  Server().Run(
      "timeout 4 parec --device=kyz_speaker.monitor --format=s16le --rate=48000 --channels=1 --raw > " + raw,
      &code);
  const std::vector<int16_t> heard = kyz_test::ReadRawS16(raw);
  ASSERT_GT(heard.size(), kRate * 2u) << "parec recorded too little";
  const int16_t* from = heard.data() + kRate / 2;
  const size_t n = heard.size() - kRate / 2;
  const size_t block = kRate / 10;
  std::vector<double> shares;
  for (size_t at = 0; at + block <= n; at += block)
    shares.push_back(kyz_test::ToneShare(from + at, block, 1000, kRate));
  std::vector<double> sorted = shares;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const size_t disturbed =
      static_cast<size_t>(std::count_if(shares.begin(), shares.end(), [](double v) { return v < 0.9; }));
  const double whole = kyz_test::ToneShare(from, n, 1000, kRate);
  const double level = kyz_test::MedianFrameLevelDb(from, n, kRate);
  const double expected = 20 * std::log10(0.25 / std::sqrt(2.0));  // a sine's RMS
  std::printf(
      "[ figures  ] 1 kHz share of the monitor's power: median of %zu blocks of 100 ms %.3f (%zu below 0.9), "
      "whole recording %.3f; level %.2f dBFS (rendered %.2f dBFS)\n",
      shares.size(), median, disturbed, whole, level, expected);
  EXPECT_GT(median, 0.9);
  EXPECT_NEAR(level, expected, 1.0);
  // What the render side keeps queued in the server.
  const std::string inputs = Server().Run("pactl list sink-inputs");
  const size_t at = inputs.find("Buffer Latency: ");
  ASSERT_NE(at, std::string::npos) << inputs;
  const double queuedMs = std::atof(inputs.c_str() + at + 16) / 1000.0;
  std::printf("[ figures  ] playback queued in the server: %.1f ms\n", queuedMs);
  EXPECT_LE(queuedMs, 45.0);
  // The underruns, which explain disturbed blocks, are told when the stream closes.
  Unit().StopPlayout();
  const std::string text = log.Text();
  const size_t said = text.find("ran empty ");
  std::printf("[ figures  ] playback underruns: %s\n",
              said == std::string::npos
                  ? "none"
                  : text.substr(said + 10, text.find(' ', said + 10) - said - 10).c_str());
}

TEST_F(PulseDeviceLayerTest, AFilePlayedIntoTheSourceReachesTheCaptureCallback) {
  const std::vector<int16_t> chirp = kyz_test::Chirp(kRate * 2, kRate, 0.4);
  const std::string wav = Server().Folder() + "/chirp.wav";
  ASSERT_TRUE(kyz_test::WriteWav(wav, chirp, kRate));
  delegate.KeepCapture(kRate * 30);
  RunBoth();
  ASSERT_TRUE(WaitFor([&] { return delegate.captureCalls.load() > 20; }));
  int code = -1;
  Server().Run("pacat --device=kyz_mic_feed --file-format=wav " + wav, &code);
  ASSERT_EQ(code, 0) << "pacat failed";
  // What pacat played has come through once another second went by.
  const size_t have = delegate.Captured().size();
  ASSERT_TRUE(WaitFor([&] { return delegate.Captured().size() >= have + kRate; }));
  const std::vector<int16_t> heard = delegate.Captured();
  const size_t offset = kyz_test::BestOffset(chirp, heard);
  const double corr = kyz_test::Correlation(chirp, heard, offset);
  std::printf("[ figures  ] capture correlation with the file %.4f\n", corr);
  EXPECT_GE(corr, 0.9);
}

TEST_F(PulseDeviceLayerTest, LoadingAndUnloadingASinkReachesTheDeviceChangeListener) {
  RunBoth();
  int code = -1;
  const std::string module = Server().Run(
      "pactl load-module module-null-sink sink_name=kyz_extra sink_properties=device.description=KyzExtra",
      &code);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return sink.Saw("added", 0, "KyzExtra"); }));
  EXPECT_TRUE(WaitFor([&] { return sink.Saw("added", 1, "Monitor of KyzExtra"); }));
  EXPECT_TRUE(Has(DeviceNames(0), "KyzExtra"));
  sink.Clear();
  Server().Run("pactl unload-module " + module, &code);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return !Has(DeviceNames(0), "KyzExtra"); }));
  // The current devices stay; the listener looks again and keeps them.
  EXPECT_TRUE(WaitFor([&] { return sink.Saw("reselect", -1); }));
  EXPECT_FALSE(sink.Saw("unusable", -1));
}

TEST_F(PulseDeviceLayerTest, AStreamTheServerEndsIsADeviceErrorUntilTheUnitStartsAgain) {
  RunBoth();
  ASSERT_TRUE(WaitFor([&] { return delegate.renderCalls.load() > 10; }));
  AudioObjectID out = 0;
  ASSERT_EQ(PyxoAudioObjectDefaultOutputDevice(&out), 0);
  // Our playback stream is the one sink input the native protocol serves.
  const std::string inputs = Server().Run("pactl list short sink-inputs");
  const size_t at = inputs.find("protocol-native.c");
  ASSERT_NE(at, std::string::npos) << inputs;
  const size_t line = inputs.rfind('\n', at);
  const int index = std::atoi(inputs.c_str() + (line == std::string::npos ? 0 : line + 1));
  int code = -1;
  // The server ends the stream as it ends one of a client it throws out.
  Server().Run("pacmd kill-sink-input " + std::to_string(index), &code);
  ASSERT_EQ(code, 0) << inputs;
  EXPECT_TRUE(WaitFor([&] { return sink.Saw("unusable", 0); }));
  uint32_t alive = 1;
  EXPECT_EQ(Read(out, kAudioSelectorIsAlive, kAudioScopeOutput, &alive), 0);
  EXPECT_EQ(alive, 0u);
  // A new start opens new streams on the same sink.
  Unit().StopRecording();
  Unit().StopPlayout();
  ASSERT_EQ(Unit().StartRecording(), 0);
  ASSERT_EQ(Unit().StartPlayout(), 0);
  EXPECT_EQ(Read(out, kAudioSelectorIsAlive, kAudioScopeOutput, &alive), 0);
  EXPECT_EQ(alive, 1u);
  const int before = delegate.renderCalls.load();
  EXPECT_TRUE(WaitFor([&] { return delegate.renderCalls.load() > before + 10; }));
}

AudioObjectID DeviceId(int direction, const std::string& name) {
  const int count =
      direction == 0 ? PyxoAudioObjectOutputDevicesNumber() : PyxoAudioObjectInputDevicesNumber();
  std::vector<AudioObjectID> ids(static_cast<size_t>(std::max(count, 1)));
  const OSStatus st = direction == 0 ? PyxoAudioObjectOutputDeviceIDs(ids.data(), count)
                                     : PyxoAudioObjectInputDeviceIDs(ids.data(), count);
  for (int i = 0; st == 0 && i < count; ++i) {
    if (DeviceName(direction, i) == name) return ids[static_cast<size_t>(i)];
  }
  return 0;
}

// The sink our playback stream is on, by the server's own listing.
std::string OurSink() {
  const std::string inputs = Server().Run("pactl list short sink-inputs");
  const size_t at = inputs.find("protocol-native.c");
  if (at == std::string::npos) return "";
  const size_t line = inputs.rfind('\n', at);
  const std::string row = inputs.substr(line == std::string::npos ? 0 : line + 1, at);
  // index, sink index, client, driver ...
  const int sink = std::atoi(row.c_str() + row.find('\t') + 1);
  const std::string sinks = Server().Run("pactl list short sinks");
  for (size_t from = 0; from < sinks.size();) {
    const size_t end = sinks.find('\n', from);
    const std::string r = sinks.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!r.empty() && std::atoi(r.c_str()) == sink) {
      const size_t tab = r.find('\t');
      return r.substr(tab + 1, r.find('\t', tab + 1) - tab - 1);
    }
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return "";
}

// The 1 kHz share of up to 3 s of a sink's monitor (parec and a waking sink can take a second to
// start on a loaded machine); -1 when it gave (almost) nothing, as the monitor of a
// sink without streams does (the server suspends it).
double MonitorToneShare(const std::string& sink, const std::string& file) {
  const std::string raw = Server().Folder() + "/" + file;
  Server().Run("timeout 3 parec --device=" + sink +
               ".monitor --format=s16le --rate=48000 --channels=1 --raw > " + raw);
  const std::vector<int16_t> heard = kyz_test::ReadRawS16(raw);
  if (heard.size() < kRate / 2u) return -1;
  return kyz_test::ToneShare(heard.data() + kRate / 4, heard.size() - kRate / 4, 1000, kRate);
}

// A device chosen mid-call takes the running streams at once: the tone plays into the second null
// sink, whose monitor records it, and the first falls silent; the microphone chosen as the first
// sink's monitor hears what we play; "the default" takes the speaker back.
TEST_F(PulseDeviceLayerTest, AChosenDeviceTakesTheRunningStreamsAndTheDefaultTakesThemBack) {
  delegate.toneHz = 1000;
  delegate.toneAmplitude = 0.25;
  RunBoth();
  ASSERT_TRUE(WaitFor([&] { return delegate.renderCalls.load() > 20; }));
  EXPECT_EQ(OurSink(), "kyz_speaker");
  const AudioObjectID second = DeviceId(0, "KyzMicFeed");
  ASSERT_NE(second, 0u);

  auto started = Clock::now();
  ASSERT_EQ(Unit().UseChosenDevice(false, second), 0);
  const double moveMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  EXPECT_EQ(OurSink(), "kyz_mic_feed") << Server().Run("pactl list short sink-inputs");
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), second);
  const double onSecond = MonitorToneShare("kyz_mic_feed", "second.raw");
  const double onFirst = MonitorToneShare("kyz_speaker", "first.raw");

  // The microphone on the first sink's monitor, which now hears nothing, then the speaker back there.
  const AudioObjectID monitor = DeviceId(1, "Monitor of KyzSpeaker");
  ASSERT_NE(monitor, 0u);
  ASSERT_EQ(Unit().UseChosenDevice(true, monitor), 0);
  started = Clock::now();
  ASSERT_EQ(Unit().UseChosenDevice(false, 0), 0);
  const double backMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  EXPECT_EQ(OurSink(), "kyz_speaker");
  EXPECT_EQ(Unit().GetRecordingAudioDeviceID(), monitor) << "the microphone keeps its choice";
  const double back = MonitorToneShare("kyz_speaker", "back.raw");
  delegate.KeepCapture(kRate);
  ASSERT_TRUE(WaitFor([&] { return delegate.Captured().size() >= kRate; }));
  const std::vector<int16_t> heard = delegate.Captured();
  const double captured =
      kyz_test::ToneShare(heard.data() + kRate / 4, heard.size() - kRate / 4, 1000, kRate);
  std::printf(
      "[ figures  ] moved in %.0f ms, back in %.0f ms; 1 kHz share on the chosen sink %.3f, the other %.3f, "
      "back %.3f; the microphone on the monitor %.3f\n",
      moveMs, backMs, onSecond, onFirst, back, captured);
  EXPECT_GT(onSecond, 0.9);
  EXPECT_LT(onFirst, 0.1);
  EXPECT_GT(back, 0.9);
  EXPECT_GT(captured, 0.9);
  ASSERT_EQ(Unit().UseChosenDevice(true, 0), 0);
}

// What a 16 kHz input queue (the voice messages' recorder) captured, as its buffers came back.
struct QueueCapture {
  std::mutex lock;  // guards samples
  std::vector<int16_t> samples;
  size_t Size() {
    std::lock_guard<std::mutex> hold(lock);
    return samples.size();
  }
};

void OnQueueBuffer(void* user, AudioQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp*, uint32_t,
                   const void*) {
  auto* c = static_cast<QueueCapture*>(user);
  const int16_t* s = static_cast<const int16_t*>(b->mAudioData);
  {
    std::lock_guard<std::mutex> hold(c->lock);
    c->samples.insert(c->samples.end(), s, s + b->mAudioDataByteSize / 2);
  }
  b->mAudioDataByteSize = 0;
  AudioQueueEnqueueBuffer(q, b, 0, nullptr);
}

// A queue at 16 kHz on the server's 48 kHz devices: two seconds of a 1 kHz tone played into the
// source at 48 kHz are two seconds of the queue's samples at its own rate, at their pitch.
TEST_F(PulseDeviceLayerTest, A16kHzQueueOnThe48kHzServerKeepsTimeAndPitch) {
  constexpr uint32_t kQueueRate = 16000;
  std::vector<int16_t> burst(kRate * 26 / 10, 0);
  for (size_t i = kRate * 3 / 10; i < kRate * 23 / 10; ++i)
    burst[i] = static_cast<int16_t>(std::lround(0.4 * 32767 * std::sin(2 * M_PI * 1000.0 * i / kRate)));
  const std::string wav = Server().Folder() + "/burst.wav";
  ASSERT_TRUE(kyz_test::WriteWav(wav, burst, kRate));
  const AudioStreamBasicDescription f = {
      kQueueRate, kAudioFormatLinearPCM, kAudioFormatFlagsInt16Packed, 2, 1, 2, 1, 16, 0};
  QueueCapture got;
  AudioQueueRef q = nullptr;
  ASSERT_EQ(AudioQueueNewInput(&f, &OnQueueBuffer, &got, nullptr, 0, &q), 0);
  for (int i = 0; i < 3; ++i) {
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(AudioQueueAllocateBuffer(q, kQueueRate / 10 * 2, &b), 0);
    ASSERT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), 0);
  }
  ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
  ASSERT_TRUE(WaitFor([&] { return got.Size() >= kQueueRate / 5; }));
  int code = -1;
  Server().Run("pacat --device=kyz_mic_feed --file-format=wav " + wav, &code);
  ASSERT_EQ(code, 0) << "pacat failed";
  const size_t have = got.Size();
  ASSERT_TRUE(WaitFor([&] { return got.Size() >= have + kQueueRate / 2; }));
  ASSERT_EQ(AudioQueueDispose(q, true), 0);
  std::vector<int16_t> heard;
  {
    std::lock_guard<std::mutex> hold(got.lock);
    heard = got.samples;
  }
  size_t first = heard.size(), last = 0;
  for (size_t i = 0; i < heard.size(); ++i) {
    if (std::abs(heard[i]) > 2000) first = std::min(first, i), last = i;
  }
  ASSERT_LT(first, last) << "no tone captured";
  const double ms = 1000.0 * static_cast<double>(last + 1 - first) / kQueueRate;
  const double share = kyz_test::ToneShare(heard.data() + first, last + 1 - first, 1000, kQueueRate);
  std::printf("[ figures  ] a 2000 ms tone at 48 kHz is %.1f ms of the 16 kHz queue, 1 kHz share %.3f\n", ms,
              share);
  EXPECT_NEAR(ms, 2000.0, 40.0);
  EXPECT_GT(share, 0.9);
}

// Our streams on the server, as pactl lists them.
int OurStreams(const char* what) {
  const std::string list = Server().Run(std::string("pactl list short ") + what);
  int n = 0;
  for (size_t at = list.find("protocol-native.c"); at != std::string::npos;
       at = list.find("protocol-native.c", at + 1))
    ++n;
  return n;
}

TEST_F(PulseDeviceLayerTest, AServerThatComesBackMidCallGetsTheStreamsBackAndTheToneIsHeardAgain) {
  kyz_test::LogFileCapture log("pulse_back");
  delegate.toneHz = 1000;
  delegate.toneAmplitude = 0.25;
  RunBoth();
  ASSERT_TRUE(WaitFor([&] { return delegate.renderCalls.load() > 10 && delegate.captureCalls.load() > 10; }));
  Server().Kill();
  ASSERT_TRUE(WaitFor([&] {
    return log.Text().find("pulse audio: the sound server connection was lost") != std::string::npos;
  })) << log.Text();
  std::string why;
  ASSERT_TRUE(Server().Restart(&why)) << why;
  const auto back = Clock::now();
  // Bounded generously for a loaded machine; the time it took is printed.
  ASSERT_TRUE(WaitFor([] { return OurStreams("sink-inputs") == 1 && OurStreams("source-outputs") == 1; },
                      std::chrono::seconds(20)))
      << Server().Run("pactl list short sink-inputs") << log.Text();
  const double streamsSeconds = std::chrono::duration<double>(Clock::now() - back).count();
  // Two seconds of the monitor from now: where the tone sets in tells the rest of the recovery.
  const std::string raw = Server().Folder() + "/back.raw";
  const double recordedFrom = std::chrono::duration<double>(Clock::now() - back).count();
  Server().Run(
      "timeout 2 parec --device=kyz_speaker.monitor --format=s16le --rate=48000 --channels=1 --raw > " + raw);
  const std::vector<int16_t> heard = kyz_test::ReadRawS16(raw);
  ASSERT_GT(heard.size(), kRate / 2u) << "parec recorded too little";
  size_t onset = heard.size();
  for (size_t at = 0; at + kRate / 100 <= heard.size(); at += kRate / 100) {
    double sum = 0;
    for (size_t i = at; i < at + kRate / 100; ++i) sum += static_cast<double>(heard[i]) * heard[i];
    if (std::sqrt(sum / (kRate / 100)) > 0.25 * 32767 / std::sqrt(2.0) / 4) {
      onset = at;
      break;
    }
  }
  ASSERT_LT(onset + kRate / 4, heard.size()) << "no tone in the monitor";
  const double share = kyz_test::ToneShare(heard.data() + onset, heard.size() - onset, 1000, kRate);
  std::printf(
      "[ figures  ] streams back %.3f s after the server came back; the tone in its monitor from %.3f s, "
      "1 kHz share %.3f\n",
      streamsSeconds, recordedFrom + static_cast<double>(onset) / kRate, share);
  EXPECT_GT(share, 0.9);
  // One line says so.
  const std::string text = log.Text();
  const std::string said = "pulse audio: the sound server is back: 2 streams of ";
  const size_t line = text.find(said);
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_EQ(text.find("the sound server is back", line + said.size()), std::string::npos);
}

TEST_F(PulseDeviceLayerTest, AKilledServerEndsInTheDeviceErrorPathAndNothingHangs) {
  kyz_test::LogFileCapture log("pulse_kill");
  RunBoth();
  ASSERT_TRUE(WaitFor([&] { return delegate.renderCalls.load() > 10 && delegate.captureCalls.load() > 10; }));
  Server().Kill();
  EXPECT_TRUE(WaitFor([&] { return sink.Saw("unusable", 0) && sink.Saw("unusable", 1); }));
  EXPECT_TRUE(WaitFor([&] {
    return log.Text().find("pulse audio: the sound server connection was lost") != std::string::npos;
  })) << log.Text();
  // Calls on the dead server come back; none waits for it.
  const auto start = Clock::now();
  Unit().StopRecording();
  Unit().StopPlayout();
  Unit().UninitAudioUnit();
  EXPECT_NE(Unit().InitAudioUnit(), 0);
  EXPECT_EQ(PyxoAudioObjectOutputDevicesNumber(), 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[ figures  ] calls after the kill took %.3f s\n", seconds);
  EXPECT_LT(seconds, 5.0);
  // A new server is found again without a call.
  std::string why;
  ASSERT_TRUE(Server().Restart(&why)) << why;
  EXPECT_TRUE(WaitFor([] { return Has(DeviceNames(0), "KyzSpeaker"); }));
}

}  // namespace
