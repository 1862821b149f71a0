/*
 * Checks the table of virtual devices as callers see it through the AudioObject and
 * AudioHardwareService property calls. The vad functions script the table (add, remove, change
 * devices) and the property calls read the result back, so the tests compare the two sides. Small
 * helpers wrap the usual pattern of building an address, asking for a size and fetching the data.
 * The table is shared by the whole process, so the fixture resets it around each test, and ids are
 * fetched anew after a reset because old ones are not reused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/virtual_audio_device.h"

namespace {

AudioObjectPropertyAddress Addr(uint32_t selector, uint32_t scope = kAudioScopeGlobal) {
  return {selector, scope, kAudioElementMain};
}

// The value starts as 0xDEAD so that a call which succeeds without writing cannot pass for a 0 or
// a 1. Pass status when a failure is expected; without it a failing read goes unreported here.
uint32_t ReadU32(AudioObjectID obj, uint32_t selector, uint32_t scope, OSStatus* status = nullptr) {
  const AudioObjectPropertyAddress a = Addr(selector, scope);
  uint32_t v = 0xDEAD;
  uint32_t size = sizeof v;
  const OSStatus st = AudioObjectGetPropertyData(obj, &a, 0, nullptr, &size, &v);
  if (status) *status = st;
  return v;
}

// Asks for the size first, then for the data. An empty table returns before the second call, since
// there is no buffer to fill. The last resize follows the size the data call reports, which may be
// smaller than the first answer.
std::vector<AudioObjectID> ListDevices() {
  const AudioObjectPropertyAddress a = Addr(kAudioSelectorDevices);
  uint32_t size = 0;
  EXPECT_EQ(AudioObjectGetPropertyDataSize(kAudioObjectSystem, &a, 0, nullptr, &size), 0);
  std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
  if (ids.empty()) return ids;
  EXPECT_EQ(AudioObjectGetPropertyData(kAudioObjectSystem, &a, 0, nullptr, &size, ids.data()), 0);
  ids.resize(size / sizeof(AudioObjectID));
  return ids;
}

// room is the size the call is told about. The buffer has one byte more, so it still has storage
// to point at when room is 0, and that case tests the size check alone. A failure gives an empty
// string.
std::string Name(AudioObjectID id, uint32_t scope, uint32_t room = 512, OSStatus* status = nullptr) {
  const AudioObjectPropertyAddress a = Addr(kAudioSelectorName, scope);
  std::vector<char> buf(room + 1, 'x');
  uint32_t size = room;
  const OSStatus st = AudioObjectGetPropertyData(id, &a, 0, nullptr, &size, buf.data());
  if (status) *status = st;
  return st == 0 ? std::string(buf.data()) : std::string();
}

// Gives the number of stream buffers for one direction, which is the leading 32-bit count of the
// stream configuration. If the size query fails the result is 0 and status tells why, so a test
// that expects a failure must look at status and not at the count.
uint32_t StreamBuffers(AudioObjectID id, uint32_t scope, OSStatus* status = nullptr) {
  const AudioObjectPropertyAddress a = Addr(kAudioSelectorStreamConfig, scope);
  uint32_t size = 0;
  OSStatus st = AudioObjectGetPropertyDataSize(id, &a, 0, nullptr, &size);
  if (status) *status = st;
  if (st) return 0;
  std::vector<unsigned char> buf(size);
  st = AudioObjectGetPropertyData(id, &a, 0, nullptr, &size, buf.data());
  if (status) *status = st;
  uint32_t count;
  // The buffer is plain bytes, so the count is copied out and not read through a cast pointer.
  memcpy(&count, buf.data(), 4);
  return count;
}

// Resets on both sides of a test, so it starts from the default table and leaves no scripted
// devices behind for the next one.
class AudioDeviceTableTest : public ::testing::Test {
 protected:
  void SetUp() override { vad::Reset(); }
  void TearDown() override { vad::Reset(); }
};

TEST_F(AudioDeviceTableTest, DefaultTableHoldsAMicrophoneAndASpeaker) {
  const auto ids = ListDevices();
  // An assertion that stops the test, because the lines below index ids[0] and ids[1]. The
  // microphone comes first and the speaker second, an order the other tests rely on too.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ReadU32(kAudioObjectSystem, kAudioSelectorDefaultInput, kAudioScopeGlobal), ids[0]);
  EXPECT_EQ(ReadU32(kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal), ids[1]);
  EXPECT_EQ(Name(ids[0], kAudioScopeInput), "Virtual Microphone");
  EXPECT_EQ(Name(ids[1], kAudioScopeOutput), "Virtual Speaker");
  EXPECT_EQ(StreamBuffers(ids[0], kAudioScopeInput), 1u);
  EXPECT_EQ(StreamBuffers(ids[0], kAudioScopeOutput), 0u);
  EXPECT_EQ(StreamBuffers(ids[1], kAudioScopeOutput), 1u);
  EXPECT_EQ(ReadU32(ids[1], kAudioSelectorDataSource, kAudioScopeOutput), kAudioDataSourceInternalSpeaker);
  OSStatus st;
  ReadU32(ids[0], kAudioSelectorDataSource, kAudioScopeOutput, &st);
  EXPECT_EQ(st, kAudioStatusUnknownProperty) << "the microphone has no data source";
  EXPECT_EQ(ReadU32(ids[1], kAudioSelectorIsAlive, kAudioScopeOutput), 1u);
}

TEST_F(AudioDeviceTableTest, RemovedIdAnswersBadDeviceAndTheDefaultMovesOn) {
  vad::DeviceConfig usb;
  usb.name = "USB Headset";
  usb.inputChannels = 1;
  usb.outputChannels = 2;
  usb.dataSource = kAudioDataSourceHeadphones;
  // The headset has both directions, so it can become the default input and the default output,
  // and removing it has to move both.
  const AudioObjectID headset = vad::AddDevice(usb);
  ASSERT_NE(headset, 0u);
  ASSERT_TRUE(vad::SetDefaultOutput(headset));
  ASSERT_TRUE(vad::SetDefaultInput(headset));
  const auto before = ListDevices();
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[2], headset) << "platform order is the order devices came";

  ASSERT_TRUE(vad::RemoveDevice(headset));
  EXPECT_FALSE(vad::RemoveDevice(headset));
  // A removed id is reported before the selector or the scope is looked at: even the unknown
  // selector 'zzzz' answers bad device and not unknown property.
  for (uint32_t selector :
       {kAudioSelectorName, kAudioSelectorStreamConfig, kAudioSelectorNominalRate, kAudioSelectorIsAlive,
        kAudioSelectorDataSource, kAudioSelectorMute, AudioFourCC("zzzz")}) {
    for (uint32_t scope : {kAudioScopeGlobal, kAudioScopeInput, kAudioScopeOutput}) {
      const AudioObjectPropertyAddress a = Addr(selector, scope);
      uint32_t size = 0;
      EXPECT_EQ(AudioObjectGetPropertyDataSize(headset, &a, 0, nullptr, &size), kAudioStatusBadDevice);
    }
  }
  // The defaults moved to the first remaining device of each direction.
  EXPECT_EQ(ReadU32(kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal), before[1]);
  EXPECT_EQ(ReadU32(kAudioObjectSystem, kAudioSelectorDefaultInput, kAudioScopeGlobal), before[0]);

  // Ids are never given out again, not even after a reset.
  vad::Reset();
  // The reset has installed a default table again, and five more devices follow. None of them may
  // get an id seen before, so a stale id held by a caller cannot come to mean another device.
  for (int i = 0; i < 5; ++i) {
    vad::DeviceConfig s;
    s.name = "again";
    s.outputChannels = 1;
    const AudioObjectID id = vad::AddDevice(s);
    EXPECT_NE(id, headset);
    EXPECT_NE(id, before[0]);
    EXPECT_NE(id, before[1]);
  }
  vad::DeviceConfig reuse;
  reuse.name = "reuse";
  reuse.outputChannels = 1;
  // Asking for a used id by name is refused as well; AddDevice answers 0, which is not a device
  // id.
  reuse.id = headset;
  EXPECT_EQ(vad::AddDevice(reuse), 0u);

  // With no devices left the default reads as 0 with no device behind it, and the list has size 0.
  vad::RemoveAllDevices();
  EXPECT_EQ(ReadU32(kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal), 0u);
  EXPECT_TRUE(ListDevices().empty());
}

TEST_F(AudioDeviceTableTest, PropertySizesAndShortBuffers) {
  const auto ids = ListDevices();
  // 'dev#' writes the ids that fit.
  const AudioObjectPropertyAddress devs = Addr(kAudioSelectorDevices);
  AudioObjectID one[2] = {0, 0};
  // 7 bytes hold one 4-byte id with 3 bytes to spare. The call writes that one id, reports 4 bytes
  // and leaves the second slot at its 0.
  uint32_t size = 7;
  ASSERT_EQ(AudioObjectGetPropertyData(kAudioObjectSystem, &devs, 0, nullptr, &size, one), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(one[0], ids[0]);
  EXPECT_EQ(one[1], 0u);
  // A name is cut and terminated.
  EXPECT_EQ(Name(ids[1], kAudioScopeOutput, 8), "Virtual");
  OSStatus st;
  // No room at all cannot even take the terminator, so this is an error and not a cut name.
  Name(ids[1], kAudioScopeOutput, 0, &st);
  EXPECT_EQ(st, kAudioStatusBadPropertySize);
  // Fixed-size values need their room.
  const AudioObjectPropertyAddress rate = Addr(kAudioSelectorNominalRate);
  double r = 0;
  // A rate is an 8-byte double. Unlike the device list it is not written in part, so 4 bytes fail.
  size = 4;
  EXPECT_EQ(AudioObjectGetPropertyData(ids[1], &rate, 0, nullptr, &size, &r), kAudioStatusBadPropertySize);
  size = 8;
  ASSERT_EQ(AudioObjectGetPropertyData(ids[1], &rate, 0, nullptr, &size, &r), 0);
  EXPECT_EQ(r, 48000.0);
  EXPECT_EQ(AudioObjectGetPropertyData(ids[1], &rate, 0, nullptr, &size, nullptr), kAudioStatusBadParameter);
  EXPECT_EQ(AudioObjectGetPropertyDataSize(ids[1], nullptr, 0, nullptr, &size), kAudioStatusBadParameter);
  // 'slay' exists only for a direction.
  StreamBuffers(ids[1], kAudioScopeGlobal, &st);
  EXPECT_EQ(st, kAudioStatusUnknownProperty);
}

TEST_F(AudioDeviceTableTest, WritesTheDeviceLayerMakes) {
  const auto ids = ListDevices();
  const AudioObjectID mic = ids[0];
  const AudioObjectID speaker = ids[1];
  const AudioObjectPropertyAddress dOut = Addr(kAudioSelectorDefaultOutput);
  // The three refusals differ: a device that exists but has no output, an id that is not in the
  // table, and a value of 2 bytes where an id takes 4.
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &dOut, 0, nullptr, 4, &mic),
            kAudioStatusIllegalOperation)
      << "a microphone cannot be the default output";
  const AudioObjectID gone = 999999;
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &dOut, 0, nullptr, 4, &gone),
            kAudioStatusBadDevice);
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &dOut, 0, nullptr, 2, &speaker),
            kAudioStatusBadPropertySize);
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &dOut, 0, nullptr, 4, &speaker), 0);
  const AudioObjectPropertyAddress dIn = Addr(kAudioSelectorDefaultInput);
  // The default input cannot be written this way even with a microphone that has an input; the
  // tests move it with vad::SetDefaultInput.
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &dIn, 0, nullptr, 4, &mic),
            kAudioStatusIllegalOperation);
  // The run loop is written as null and ignored.
  const AudioObjectPropertyAddress runLoop = Addr(kAudioSelectorRunLoop);
  void* none = nullptr;
  EXPECT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &runLoop, 0, nullptr, sizeof none, &none), 0);

  // The nominal rate takes 8 bytes; 16 bytes are the on/off pair.
  const AudioObjectPropertyAddress rate = Addr(kAudioSelectorNominalRate);
  const double r44 = 44100;
  EXPECT_EQ(AudioObjectSetPropertyData(speaker, &rate, 0, nullptr, 8, &r44), 0);
  const double off[2] = {0.0, 0.0};
  EXPECT_EQ(AudioObjectSetPropertyData(speaker, &rate, 0, nullptr, 16, off), 0);
  EXPECT_EQ(AudioObjectSetPropertyData(speaker, &rate, 0, nullptr, 12, off), kAudioStatusBadPropertySize);
  const double bad = -1;
  EXPECT_EQ(AudioObjectSetPropertyData(speaker, &rate, 0, nullptr, 8, &bad), kAudioStatusBadParameter);
  vad::DeviceInfo info;
  ASSERT_TRUE(vad::GetDeviceInfo(speaker, &info));
  // The rate is still 44100: the on/off pair of zeros switched the device off without touching it,
  // and the 12-byte write and the negative rate changed nothing.
  EXPECT_EQ(info.config.nominalRate, 44100.0);
  EXPECT_FALSE(info.config.switchedOn);

  // Mute through the hardware service, on the output scope of an output device only.
  const AudioObjectPropertyAddress mute = Addr(kAudioSelectorMute, kAudioScopeOutput);
  EXPECT_TRUE(AudioHardwareServiceHasProperty(speaker, &mute));
  EXPECT_FALSE(AudioHardwareServiceHasProperty(mic, &mute));
  bool settable = false;
  ASSERT_EQ(AudioHardwareServiceIsPropertySettable(speaker, &mute, &settable), 0);
  EXPECT_TRUE(settable);
  const AudioObjectPropertyAddress name = Addr(kAudioSelectorName, kAudioScopeOutput);
  // A property that exists but is read-only answers with status 0 and settable false. settable was
  // true from the call before, so the false is really written.
  ASSERT_EQ(AudioHardwareServiceIsPropertySettable(speaker, &name, &settable), 0);
  EXPECT_FALSE(settable);
  const uint32_t on = 1;
  EXPECT_EQ(AudioHardwareServiceSetPropertyData(speaker, &mute, 0, nullptr, 4, &on), 0);
  EXPECT_EQ(ReadU32(speaker, kAudioSelectorMute, kAudioScopeOutput), 1u);
  EXPECT_EQ(AudioObjectSetPropertyData(speaker, &name, 0, nullptr, 4, &on), kAudioStatusIllegalOperation);
  // Once the device is gone both service calls answer bad device, although the same address worked
  // just above.
  vad::RemoveDevice(speaker);
  EXPECT_EQ(AudioHardwareServiceIsPropertySettable(speaker, &mute, &settable), kAudioStatusBadDevice);
  EXPECT_EQ(AudioHardwareServiceSetPropertyData(speaker, &mute, 0, nullptr, 4, &on), kAudioStatusBadDevice);
}

TEST_F(AudioDeviceTableTest, ScriptedChangesShowInTheProperties) {
  const auto ids = ListDevices();
  ASSERT_TRUE(vad::SetDataSource(ids[1], kAudioDataSourceHeadphones));
  EXPECT_EQ(ReadU32(ids[1], kAudioSelectorDataSource, kAudioScopeOutput), kAudioDataSourceHeadphones);
  // The microphone now has 0 input channels and 1 output channel. The default input has no
  // candidate left and reads 0.
  ASSERT_TRUE(vad::SetStreamChannels(ids[0], 0, 1));
  EXPECT_EQ(StreamBuffers(ids[0], kAudioScopeInput), 0u);
  EXPECT_EQ(ReadU32(kAudioObjectSystem, kAudioSelectorDefaultInput, kAudioScopeGlobal), 0u)
      << "no device has an input any more";
  ASSERT_TRUE(vad::SetDeviceAlive(ids[1], false));
  // A device that is not alive stays in the table and can still be asked; the 0 is an answer, as a
  // read that wrote nothing would return 0xDEAD.
  EXPECT_EQ(ReadU32(ids[1], kAudioSelectorIsAlive, kAudioScopeOutput), 0u);
  // Refused scripting calls report it by their result: false for a rate of 0 or an unknown id, and
  // id 0 for a device without a name or with 9 channels.
  EXPECT_FALSE(vad::SetNominalRate(ids[1], 0));
  EXPECT_FALSE(vad::SetDefaultOutput(ids[0] + 1000));
  vad::DeviceConfig noName;
  noName.outputChannels = 2;
  EXPECT_EQ(vad::AddDevice(noName), 0u);
  vad::DeviceConfig tooWide;
  tooWide.name = "wide";
  tooWide.outputChannels = 9;
  EXPECT_EQ(vad::AddDevice(tooWide), 0u);
}

}  // namespace
