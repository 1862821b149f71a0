/*
 * Changes the virtual devices, lets the notifications through and compares what the listener
 * manager told a recording sink, and what it logged, with what is expected. Initialising the
 * shared unit starts the listening, and the sink is registered separately, so either can be taken
 * away on its own. Notifications have to be flushed before the sink or the log is read. In the
 * recorded calls direction 0 stands for output and 1 for input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/support/device_layer_support.h"

namespace {

using nodes_test::RecordingDeviceSink;
using nodes_test::Unit;
using Kinds = std::vector<std::string>;

// The shared unit initialised on the defaults (which starts the listening) and a sink registered.
class DeviceListenerTest : public nodes_test::DeviceLayerTest {
 protected:
  void SetUp() override {
    DeviceLayerTest::SetUp();
    ASSERT_EQ(Unit().InitAudioUnit(), 0);
    ASSERT_EQ(Manager()->RegisterAudioDeviceNotification(&sink), 0);
  }
  static AudioObjectPropertyListenerManager* Manager() {
    return AudioObjectPropertyListenerManager::SharedInstance();
  }
  static std::string Text(AudioObjectID id) { return std::to_string(id); }
  // Flushes before it returns, so the sink already holds the calls for the new device when the
  // test goes on. A channel count of 0 keeps the device out of that direction: (0, 2) gives one
  // "added" call, (1, 2) gives two.
  static AudioObjectID Add(const std::string& name, uint32_t in, uint32_t out) {
    vad::DeviceConfig c;
    c.name = name;
    c.inputChannels = in;
    c.outputChannels = out;
    const AudioObjectID id = vad::AddDevice(c);
    vad::FlushNotifications();
    return id;
  }
  RecordingDeviceSink sink;
};

// One device with both inputs and outputs yields an "added" call per direction, output first, but
// a single "reselect" that carries its id on both sides.
TEST_F(DeviceListenerTest, AUsbHeadsetIsAnnouncedInBothDirectionsAndThenReselected) {
  const AudioObjectID usb = Add("USB Headset", 1, 2);
  ASSERT_NE(usb, 0u);
  const auto calls = sink.Calls();
  ASSERT_EQ(sink.Kinds(), (Kinds{"added", "added", "reselect"}));
  EXPECT_EQ(calls[0].direction, 0);
  EXPECT_EQ(calls[0].name, "USB Headset");
  EXPECT_EQ(calls[0].idText, Text(usb));
  EXPECT_EQ(calls[1].direction, 1);
  EXPECT_EQ(calls[2].outputId, usb);
  EXPECT_EQ(calls[2].inputId, usb);
  EXPECT_TRUE(
      logs.Contains("CheckNewDeviceAvailable -- new output device: (USB Headset, " + Text(usb) + ")"));
  EXPECT_EQ(Manager()->KnownOutputs().count(usb), 1u) << "the sets were refreshed";
  // Nothing new the next time the list changes for another reason.
  vad::SetDeviceAlive(usb, true);
  vad::FlushNotifications();
  EXPECT_EQ(sink.Calls().size(), 3u);
}

TEST_F(DeviceListenerTest, AnOutputOnlyDeviceIsReselectedWithTheCurrentRecordingDevice) {
  const AudioObjectID out = Add("Desk Speaker", 0, 2);
  ASSERT_EQ(sink.Kinds(), (Kinds{"added", "reselect"}));
  const auto calls = sink.Calls();
  EXPECT_EQ(calls[0].direction, 0);
  EXPECT_EQ(calls[1].outputId, out);
  EXPECT_EQ(calls[1].inputId, Mic());
}

// The second speaker is added first so that an output is left to fall back on when the bound one
// goes.
TEST_F(DeviceListenerTest, TheDeviceInUseVanishingIsReportedAndReplacedWithoutANewDeviceSearch) {
  const AudioObjectID second = Add("Second Speaker", 0, 2);
  ASSERT_EQ(sink.Kinds(), (Kinds{"added", "reselect"}));
  ASSERT_TRUE(vad::RemoveDevice(Speaker()));
  vad::FlushNotifications();
  const auto calls = sink.Calls();
  std::vector<std::string> kinds = sink.Kinds();
  // The default output moved too; the device list's notification brings the two device calls.
  kinds.erase(std::remove(kinds.begin(), kinds.end(), std::string("default")), kinds.end());
  // The first pair comes from adding the second speaker, the last pair from removing the bound
  // one. No "added" stands between "unusable" and "reselect", which shows that the removal did not
  // also run the search for new devices.
  ASSERT_EQ(kinds, (Kinds{"added", "reselect", "unusable", "reselect"}));
  for (const auto& c : calls) {
    if (c.what == "unusable") {
      EXPECT_EQ(c.direction, 0);
      // The device is gone by the time it is reported, so only the id text tells which one it was.
      EXPECT_EQ(c.name, "(null)");
      EXPECT_EQ(c.idText, Text(Speaker()));
    }
  }
  // Searched from the back because two "reselect" calls were recorded; the later one belongs to
  // the removal.
  const auto reselect = std::find_if(calls.rbegin(), calls.rend(),
                                     [](const RecordingDeviceSink::Call& c) { return c.what == "reselect"; });
  ASSERT_NE(reselect, calls.rend());
  EXPECT_EQ(reselect->outputId, second) << "the first output device left";
  EXPECT_EQ(reselect->inputId, Mic());
  EXPECT_TRUE(logs.Contains("CheckCurrentDeviceAvailable -- Render device(" + Text(Speaker()) +
                            ") is not alive (probably removed)"));
  EXPECT_TRUE(logs.Contains("HandleDeviceChange GetDeviceName type:output -- Second Speaker"));
  // A microphone that stops being alive is gone as well.
  vad::SetDeviceAlive(Mic(), false);
  vad::RemoveDevice(second);
  vad::FlushNotifications();
  EXPECT_TRUE(logs.Contains("CheckCurrentDeviceAvailable -- Capture device(" + Text(Mic()) + ")"));
}

// The data source of the bound speaker drives the route: headphones give index 3 with the headset
// flag on, the internal speaker gives index 2 with it off.
TEST_F(DeviceListenerTest, HeadphonesOnThePlaybackDeviceSetTheRoute) {
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  ASSERT_TRUE(vad::SetDataSource(Speaker(), kAudioDataSourceHeadphones));
  vad::FlushNotifications();
  EXPECT_EQ(stat->getAudioRouteIndex(), 3);
  EXPECT_TRUE(stat->isHeadSetOn());
  EXPECT_TRUE(logs.Contains("DetectHeadsetPlugInOut Listener,new device port hdpn"));
  EXPECT_TRUE(logs.Contains("Current Device is plug in or out headphones"));
  ASSERT_TRUE(vad::SetDataSource(Speaker(), kAudioDataSourceInternalSpeaker));
  vad::FlushNotifications();
  EXPECT_EQ(stat->getAudioRouteIndex(), 2);
  EXPECT_FALSE(stat->isHeadSetOn());
  // Another device only logs.
  vad::DeviceConfig other;
  other.name = "Dock";
  other.outputChannels = 2;
  other.dataSource = kAudioDataSourceHeadphones;
  const AudioObjectID dock = vad::AddDevice(other);
  vad::FlushNotifications();
  // The bound speaker has already logged the "Current Device" line above, so without clearing, the
  // check that the dock does not log it would fail.
  logs.Clear();
  Manager()->DetectHeadsetPlugInOut(dock);
  EXPECT_TRUE(logs.Contains("new device port hdpn"));
  EXPECT_FALSE(logs.Contains("Current Device is plug in or out headphones"));
  // Still 2 from the switch back to the internal speaker, although the dock itself reports
  // headphones.
  EXPECT_EQ(stat->getAudioRouteIndex(), 2);
  EXPECT_TRUE(sink.Calls().size() >= 1u) << "the dock was announced";
}

TEST_F(DeviceListenerTest, ADefaultChangeIsToldWithTheDevicesNameAndId) {
  const AudioObjectID second = Add("Second Speaker", 0, 2);
  // Adding the speaker has already recorded "added" and "reselect", so the default change is
  // measured as exactly one call on top of those.
  const size_t before = sink.Calls().size();
  ASSERT_TRUE(vad::SetDefaultOutput(second));
  vad::FlushNotifications();
  const auto calls = sink.Calls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().what, "default");
  EXPECT_EQ(calls.back().direction, 0);
  EXPECT_EQ(calls.back().name, "Second Speaker");
  EXPECT_EQ(calls.back().idText, Text(second));
  EXPECT_TRUE(
      logs.Contains("HandleDefaultOutputDeviceChange -- Default output device changed, (Second Speaker"));
  // The unit keeps playing on the device it was bound to.
  EXPECT_EQ(Unit().GetPlaybackAudioDeviceID(), Speaker());
}

// The log lines prove that the device checks still ran, so the empty sink means only that the
// telling was skipped.
TEST_F(DeviceListenerTest, WithoutASinkEverythingRunsAndNobodyIsTold) {
  ASSERT_EQ(Manager()->UnregisterAudioDeviceNotification(), 0);
  const AudioObjectID usb = Add("USB Headset", 1, 2);
  vad::SetDefaultOutput(usb);
  vad::RemoveDevice(usb);
  vad::FlushNotifications();
  EXPECT_TRUE(sink.Calls().empty());
  EXPECT_TRUE(logs.Contains("CheckNewDeviceAvailable -- new input device: (USB Headset"));
  EXPECT_TRUE(logs.Contains("HandleDefaultOutputDeviceChange -- Default output device changed"));
}

// Uninitialising also empties the known sets. The headset added in between is not announced after
// the second initialisation, since devices present at that point count as known; only the desk
// speaker is new. The sink is not registered again, so its registration has to outlast the unit's
// shutdown.
TEST_F(DeviceListenerTest, UninitialisingStopsTheListening) {
  ASSERT_EQ(Unit().UninitAudioUnit(), 0);
  EXPECT_TRUE(Manager()->KnownOutputs().empty());
  Add("USB Headset", 1, 2);
  EXPECT_TRUE(sink.Calls().empty()) << "nobody listens any more";
  ASSERT_EQ(Unit().InitAudioUnit(), 0);
  Add("Desk Speaker", 0, 2);
  EXPECT_EQ(sink.Kinds(), (Kinds{"added", "reselect"}));
}

}  // namespace
