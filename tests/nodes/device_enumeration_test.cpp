/*
 * Checks how audio devices are counted, listed, described and named for each direction, using a
 * simulated device system in place of real hardware. Each test starts from an empty system, adds
 * its devices and compares the results in the order they were added. Bad arguments give -1, while
 * failures of the system come back as its own status. Several tests make a chosen query fail or
 * remove a device just before it, so they depend on the order of the queries: first the device
 * list, then the streams of each device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nodes/pyxo_audio_object.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::EngineLogCapture;

// An id of 0 leaves the choice to the simulated system. The id actually given is returned, and
// tests compare with that instead of assuming a number.
AudioObjectID Add(const std::string& name, uint32_t in, uint32_t out, AudioObjectID id = 0) {
  vad::DeviceConfig s;
  s.name = name;
  s.inputChannels = in;
  s.outputChannels = out;
  s.id = id;
  const AudioObjectID got = vad::AddDevice(s);
  EXPECT_NE(got, 0u) << name;
  return got;
}

std::vector<AudioObjectID> Ids(uint32_t scope, int capacity, OSStatus* status = nullptr) {
  // The slots start with a value no test expects, so a 0 in the result shows that the function
  // cleared the unused slot itself.
  std::vector<AudioObjectID> ids(static_cast<size_t>(capacity), 0xEEEEEEEE);
  const OSStatus st = PyxoAudioObjectDeviceIDs(scope, ids.data(), capacity);
  if (status) *status = st;
  return ids;
}

class DeviceEnumerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vad::Reset();
    // Removing the devices after the reset makes sure the list is empty, so counts and indexes
    // depend only on what the test adds.
    vad::RemoveAllDevices();
  }
  void TearDown() override { vad::Reset(); }
};

TEST_F(DeviceEnumerationTest, TheVoiceProcessingAggregateAloneCountsForNeitherDirection) {
  // The device has streams in both directions, so only its name can keep it out of the counts.
  Add("VPAUAggregateAudioDevice-0x6000", 1, 2);
  EXPECT_EQ(PyxoAudioObjectOutputDevicesNumber(), 0);
  EXPECT_EQ(PyxoAudioObjectInputDevicesNumber(), 0);
  OSStatus st;
  const auto ids = Ids(kAudioScopeOutput, 2, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(ids, (std::vector<AudioObjectID>{0, 0}));
}

TEST_F(DeviceEnumerationTest, DirectionsFollowStreamsAndNames) {
  const AudioObjectID mic = Add("USB Microphone", 1, 0);
  const AudioObjectID builtin = Add("Built-in Output", 2, 2);  // an input stream, never an input device
  const AudioObjectID speakerOnly = Add("Speakers", 0, 2);
  const AudioObjectID headset = Add("Headset", 1, 2);
  // The microphone and the headset count as inputs; the built-in output, the speakers and the
  // headset as outputs. The headset appears in both lists, and the global scope counts nothing.
  EXPECT_EQ(PyxoAudioObjectInputDevicesNumber(), 2);
  EXPECT_EQ(PyxoAudioObjectOutputDevicesNumber(), 3);
  EXPECT_EQ(PyxoAudioObjectDevicesNumber(kAudioScopeGlobal), 0);
  EXPECT_EQ(Ids(kAudioScopeInput, 3), (std::vector<AudioObjectID>{mic, headset, 0}));
  EXPECT_EQ(Ids(kAudioScopeOutput, 3), (std::vector<AudioObjectID>{builtin, speakerOnly, headset}));
  EXPECT_EQ(Ids(kAudioScopeOutput, 2), (std::vector<AudioObjectID>{builtin, speakerOnly}))
      << "stops at capacity";

  char name[64];
  // The index counts within one direction: input 1 is the headset, although it was added fourth.
  ASSERT_EQ(PyxoAudioObjectInputDeviceDescription(1, name, sizeof name, name + 32, 32), 0);
  EXPECT_STREQ(name, "Headset");
  char idText[16];
  ASSERT_EQ(PyxoAudioObjectOutputDeviceDescription(0, name, sizeof name, idText, sizeof idText), 0);
  EXPECT_STREQ(name, "Built-in Output");
  EXPECT_EQ(std::string(idText), std::to_string(builtin));
  // With three output devices the valid indexes are 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(PyxoAudioObjectOutputDeviceDescription(3, name, sizeof name, idText, sizeof idText), -1);
  EXPECT_EQ(PyxoAudioObjectOutputDeviceDescription(-1, name, sizeof name, idText, sizeof idText), -1);
  EXPECT_EQ(PyxoAudioObjectOutputDeviceDescription(0, nullptr, 10, idText, sizeof idText), -1);
  EXPECT_EQ(PyxoAudioObjectOutputDeviceDescription(0, name, 0, idText, sizeof idText), -1);
  EXPECT_EQ(PyxoAudioObjectOutputDeviceDescription(0, name, sizeof name, idText, 0), -1);
  EXPECT_EQ(PyxoAudioObjectDeviceIDs(kAudioScopeOutput, nullptr, 3), -1);
  AudioObjectID one[1];
  EXPECT_EQ(PyxoAudioObjectDeviceIDs(kAudioScopeOutput, one, 0), -1);
}

TEST_F(DeviceEnumerationTest, IdTextKeepsAtMostTwoFewerDigitsThanItsLength) {
  // Ten digits; ids are never used twice in a process, so a repeated run takes the next one.
  static uint32_t runs = 0;
  // The number stays at ten digits and within 32 bits, and it begins with 4, which the case of
  // length 3 relies on.
  const uint32_t id = 4000000001u + runs++;
  Add("Big Id Speaker", 0, 2, id);
  const std::string digits = std::to_string(id);
  char name[32];
  struct Case {
    int idLength;
    std::string text;
  } cases[] = {{1, ""}, {2, ""}, {3, "4"}, {11, digits.substr(0, 9)}, {12, digits}, {20, digits}};
  for (const Case& c : cases) {
    // The buffer is exactly as long as the length passed and filled with x, so any byte the
    // function leaves alone shows up in the check for zeros below.
    std::vector<char> idText(static_cast<size_t>(c.idLength), 'x');
    ASSERT_EQ(PyxoAudioObjectOutputDeviceDescription(0, name, sizeof name, idText.data(), c.idLength), 0)
        << c.idLength;
    EXPECT_EQ(std::string(idText.data(), strnlen(idText.data(), idText.size())), c.text) << c.idLength;
    for (size_t i = c.text.size(); i < idText.size(); ++i)
      EXPECT_EQ(idText[i], '\0') << "zeroed, " << c.idLength;
  }
}

TEST_F(DeviceEnumerationTest, NamesDefaultsAndDirections) {
  const AudioObjectID mic = Add("Mic", 1, 0);
  const AudioObjectID spk = Add("Speaker", 0, 2);
  const AudioObjectID spk2 = Add("Second Speaker", 0, 2);
  char name[32];
  // The first argument picks the direction, 0 for output and 1 for input; any other value gives
  // -1.
  ASSERT_EQ(PyxoAduioObjectDeviceName(0, spk, name, sizeof name), 0);
  EXPECT_STREQ(name, "Speaker");
  ASSERT_EQ(PyxoAduioObjectDeviceName(1, mic, name, sizeof name), 0);
  EXPECT_STREQ(name, "Mic");
  EXPECT_EQ(PyxoAduioObjectDeviceName(2, mic, name, sizeof name), -1);
  EXPECT_EQ(PyxoAduioObjectDeviceName(-1, mic, name, sizeof name), -1);
  EXPECT_EQ(PyxoAudioObjectOutputDeviceName(spk, nullptr, 10), -1);
  EXPECT_EQ(PyxoAudioObjectOutputDeviceName(spk, name, 0), -1);
  // An unknown id is not treated as a bad argument: the status of the device system is passed on.
  EXPECT_EQ(PyxoAudioObjectOutputDeviceName(999999, name, sizeof name), kAudioStatusBadDevice);

  AudioObjectID id = 0;
  ASSERT_EQ(PyxoAudioObjectDefaultOutputDevice(&id), 0);
  // Without an explicit choice the default is the first device added for the direction, so the
  // second speaker becomes the default only through the setter below.
  EXPECT_EQ(id, spk);
  ASSERT_EQ(PyxoAudioObjectDefaultInputDevice(&id), 0);
  EXPECT_EQ(id, mic);
  EXPECT_EQ(PyxoAudioObjectDefaultInputDevice(nullptr), -1);
  ASSERT_EQ(PyxoAudioObjectSetDefaultOutputDevice(const_cast<AudioObjectID*>(&spk2)), 0);
  ASSERT_EQ(PyxoAudioObjectDefaultOutputDevice(&id), 0);
  EXPECT_EQ(id, spk2);
  EXPECT_EQ(PyxoAudioObjectSetDefaultOutputDevice(nullptr), -1);

  EngineLogCapture log;
  // Makes the next read of the default output fail with -7. The status must reach the caller
  // unchanged and be logged once.
  vad::FailOperation("AudioObjectGetPropertyData", -7, 1, kAudioSelectorDefaultOutput);
  EXPECT_EQ(PyxoAudioObjectDefaultOutputDevice(&id), -7);
  const auto lines = log.Matching("AudioObjectGetPropertyData -- getting default 'dOut' device failed, -7");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(log.Lines().front().level, 1);
}

TEST_F(DeviceEnumerationTest, ADeviceRemovedBetweenCountAndListingIsNeverDescribed) {
  Add("First", 0, 2);
  const AudioObjectID last = Add("Last", 0, 2);
  // The description counts (one device list read), then lists (a second): remove the last device
  // just before the listing reads the device list.
  vad::RunBeforeOperation(
      "AudioObjectGetPropertyDataSize", 2, [last] { vad::RemoveDevice(last); }, kAudioSelectorDevices);
  EngineLogCapture log;
  char name[32];
  char idText[16];
  // The count still sees two devices, so index 1 passes the range check. The listing then finds
  // only one and leaves slot 1 empty, which has to end in -1. The logged range is the earlier
  // count of 2.
  EXPECT_EQ(PyxoAudioObjectOutputDeviceDescription(1, name, sizeof name, idText, sizeof idText), -1);
  EXPECT_TRUE(log.Contains("PyxoAudioObjectOutputDeviceDescription -- index(1) is out of range(2)"));
  // The remaining device can still be described, so the failed call left nothing behind.
  EXPECT_EQ(PyxoAudioObjectOutputDeviceDescription(0, name, sizeof name, idText, sizeof idText), 0);
  EXPECT_STREQ(name, "First");
}

TEST_F(DeviceEnumerationTest, ADeviceGoneDuringTheWalkIsSkippedAndOtherFailuresEndIt) {
  const AudioObjectID a = Add("A", 0, 2);
  const AudioObjectID b = Add("B", 0, 2);
  const AudioObjectID c = Add("C", 0, 2);
  // B vanishes between the device list and its stream configuration.
  vad::FailOperation("AudioObjectGetPropertyDataSize", kAudioStatusBadDevice, 1, kAudioSelectorStreamConfig,
                     b);
  EXPECT_EQ(PyxoAudioObjectOutputDevicesNumber(), 2);
  // An injected failure is used up by the query it hits, so it is set again for the listing after
  // the count has consumed the first one.
  vad::FailOperation("AudioObjectGetPropertyDataSize", kAudioStatusBadDevice, 1, kAudioSelectorStreamConfig,
                     b);
  OSStatus st;
  EXPECT_EQ(Ids(kAudioScopeOutput, 3, &st), (std::vector<AudioObjectID>{a, c, 0}));
  // The status is that of the last device examined. C was read without trouble after B had
  // vanished, so the listing ends with 0.
  EXPECT_EQ(st, 0);
  // The last device examined had vanished: the listing says so.
  vad::FailOperation("AudioObjectGetPropertyDataSize", kAudioStatusBadDevice, 1, kAudioSelectorStreamConfig,
                     c);
  EXPECT_EQ(Ids(kAudioScopeOutput, 3, &st), (std::vector<AudioObjectID>{a, b, 0}));
  EXPECT_EQ(st, kAudioStatusBadDevice);

  // Any other failure ends the count with what it had, and the listing with the status.
  vad::FailOperation("AudioObjectGetPropertyData", -9, 1, kAudioSelectorStreamConfig, b);
  // Only A was counted before B failed, and C is no longer looked at. A vanished device would have
  // been skipped, giving 2.
  EXPECT_EQ(PyxoAudioObjectOutputDevicesNumber(), 1);
  vad::FailOperation("AudioObjectGetPropertyDataSize", -8, 1, kAudioSelectorStreamConfig, b);
  Ids(kAudioScopeOutput, 3, &st);
  EXPECT_EQ(st, -8);
  // A name that cannot be read does not stop the device from counting.
  vad::FailOperation("AudioObjectGetPropertyData", -5, 1, kAudioSelectorName, a);
  EXPECT_EQ(PyxoAudioObjectOutputDevicesNumber(), 3);
  // No device list at all.
  vad::FailOperation("AudioObjectGetPropertyDataSize", -4, 1, kAudioSelectorDevices);
  // The count can't report a status, so a failed device list looks the same as having no devices.
  // Only the listing below passes the -4 on.
  EXPECT_EQ(PyxoAudioObjectOutputDevicesNumber(), 0);
  vad::FailOperation("AudioObjectGetPropertyDataSize", -4, 1, kAudioSelectorDevices);
  Ids(kAudioScopeOutput, 3, &st);
  EXPECT_EQ(st, -4);
  vad::FailOperation("AudioObjectGetPropertyData", -3, 1, kAudioSelectorDevices);
  Ids(kAudioScopeOutput, 3, &st);
  EXPECT_EQ(st, -3);
  vad::RemoveAllDevices();
  Ids(kAudioScopeOutput, 3, &st);
  EXPECT_EQ(st, 0) << "an empty list answers 0";
}

}  // namespace
