/*
 * Checks which property listeners are called, in what order and on which thread. Changes made on
 * the test's thread are queued and delivered on a notification thread, where the Record callback
 * appends to a shared list. A test registers listeners, makes changes, then calls TakeHeard, which
 * waits for the queue before it hands the list over. The last test covers removal of a listener
 * while its call is still running. All the tests share the globals below, so the fixture clears
 * them first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/virtual_audio_device.h"

namespace {

// One call as Record saw it. The address is copied, so it can be compared after the callback has
// returned, and the thread id shows where the call ran.
struct Heard {
  int listener;
  AudioObjectID object;
  uint32_t count;
  AudioObjectPropertyAddress address;
  std::thread::id thread;
};

// Guards g_heard, which the notification thread fills and the test thread takes.
std::mutex g_lock;
std::vector<Heard> g_heard;
// g_active counts the Record calls running now and g_maxActive keeps the highest count seen. A
// highest count of 1 means that no two calls overlapped.
std::atomic<int> g_active{0};
std::atomic<int> g_maxActive{0};

// Passed as the listener's context, to tell apart registrations that share the one callback
// function.
struct Tag {
  int id;
};

OSStatus Record(AudioObjectID object, uint32_t count, const AudioObjectPropertyAddress* addresses,
                void* context) {
  const int now = ++g_active;
  int seen = g_maxActive.load();
  // Raises the maximum without a lock. A failed exchange loads the current value into seen, so the
  // loop ends once this call has stored its count or another has stored one at least as high.
  while (now > seen && !g_maxActive.compare_exchange_weak(seen, now)) {
  }
  // Gives other threads a chance to enter while this call still counts as active, so that an
  // overlap would be noticed.
  std::this_thread::yield();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_heard.push_back(
        {static_cast<Tag*>(context)->id, object, count, addresses[0], std::this_thread::get_id()});
  }
  --g_active;
  return 0;
}

// Flushes before taking the lock: Record needs the same lock, so waiting for it with the lock held
// would never end. The swap leaves g_heard empty for the next round.
std::vector<Heard> TakeHeard() {
  vad::FlushNotifications();
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<Heard> out;
  out.swap(g_heard);
  return out;
}

AudioObjectPropertyAddress Addr(uint32_t selector, uint32_t scope = kAudioScopeGlobal) {
  return {selector, scope, kAudioElementMain};
}

class AudioListenerTest : public ::testing::Test {
 protected:
  // Changes queued by the reset or by an earlier test are delivered and thrown away here, and then
  // the maximum starts again from 0.
  void SetUp() override {
    vad::Reset();
    TakeHeard();
    g_maxActive = 0;
  }
  void TearDown() override { vad::Reset(); }
};

TEST_F(AudioListenerTest, ChangesArriveInOrderOneAtATimeOnOneNotificationThread) {
  Tag first{1}, second{2}, source{3};
  const AudioObjectPropertyAddress devices = Addr(kAudioSelectorDevices);
  const AudioObjectPropertyAddress dOut = Addr(kAudioSelectorDefaultOutput);
  const AudioObjectPropertyAddress dIn = Addr(kAudioSelectorDefaultInput);
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &devices, &Record, &first), 0);
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &dOut, &Record, &first), 0);
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &dIn, &Record, &first), 0);
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &devices, &Record, &second), 0);
  // The same function, context and address again is accepted with status 0 but adds no second
  // call; the expected list below has one entry for listener 2 per device list change.
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &devices, &Record, &second), 0) << "kept once";

  vad::DeviceConfig usb;
  usb.name = "USB Headset";
  usb.inputChannels = 1;
  usb.outputChannels = 2;
  usb.dataSource = kAudioDataSourceHeadphones;
  const AudioObjectID headset = vad::AddDevice(usb);
  const AudioObjectPropertyAddress ssrc = Addr(kAudioSelectorDataSource, kAudioScopeOutput);
  // This listener can be added only now, because it needs the id of the new device.
  ASSERT_EQ(AudioObjectAddPropertyListener(headset, &ssrc, &Record, &source), 0);
  vad::SetDefaultOutput(headset);
  vad::SetDefaultInput(headset);
  vad::SetDataSource(headset, kAudioDataSourceInternalSpeaker);
  // A removed device's listeners are gone before queued changes reach them; let this one arrive.
  vad::FlushNotifications();
  vad::RemoveDevice(headset);                               // the device list, then both defaults move back
  vad::SetDataSource(headset, kAudioDataSourceHeadphones);  // gone: nothing

  const auto heard = TakeHeard();
  struct Want {
    int listener;
    AudioObjectID object;
    uint32_t selector;
    // Nine calls in order: adding the headset tells listeners 1 and 2 in the order they
    // registered, then come the default output, the default input and the data source. Removing it
    // gives the device list twice more and then both defaults. The final SetDataSource adds
    // nothing.
    uint32_t scope;
  } want[] = {
      {1, kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal},
      {2, kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal},
      {1, kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal},
      {1, kAudioObjectSystem, kAudioSelectorDefaultInput, kAudioScopeGlobal},
      {3, headset, kAudioSelectorDataSource, kAudioScopeOutput},
      {1, kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal},
      {2, kAudioObjectSystem, kAudioSelectorDevices, kAudioScopeGlobal},
      {1, kAudioObjectSystem, kAudioSelectorDefaultOutput, kAudioScopeGlobal},
      {1, kAudioObjectSystem, kAudioSelectorDefaultInput, kAudioScopeGlobal},
  };
  // Stops the test on a wrong count, since the loop indexes want by the size of heard.
  ASSERT_EQ(heard.size(), sizeof want / sizeof want[0]);
  for (size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard[i].listener, want[i].listener);
    EXPECT_EQ(heard[i].object, want[i].object);
    EXPECT_EQ(heard[i].count, 1u);
    EXPECT_EQ(heard[i].address.selector, want[i].selector);
    EXPECT_EQ(heard[i].address.scope, want[i].scope);
    EXPECT_EQ(heard[i].address.element, 0u);
    // Comparing with the first entry shows that one thread made all the calls; the check after the
    // loop shows that it is not the test's own.
    EXPECT_EQ(heard[i].thread, heard[0].thread);
  }
  EXPECT_NE(heard[0].thread, std::this_thread::get_id());
  EXPECT_EQ(g_maxActive.load(), 1);
}

TEST_F(AudioListenerTest, WritesThroughThePlatformCallsNotifyToo) {
  Tag t{7};
  const auto ids = vad::DeviceIds();
  const AudioObjectPropertyAddress dOut = Addr(kAudioSelectorDefaultOutput);
  const AudioObjectPropertyAddress mute = Addr(kAudioSelectorMute, kAudioScopeOutput);
  const AudioObjectPropertyAddress rate = Addr(kAudioSelectorNominalRate);
  // There is no listener for the device list here, so the AddDevice below is not heard.
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &dOut, &Record, &t), 0);
  ASSERT_EQ(AudioObjectAddPropertyListener(ids[1], &mute, &Record, &t), 0);
  ASSERT_EQ(AudioObjectAddPropertyListener(ids[1], &rate, &Record, &t), 0);
  vad::DeviceConfig second;
  second.name = "Second";
  second.outputChannels = 2;
  const AudioObjectID other = vad::AddDevice(second);
  ASSERT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &dOut, 0, nullptr, 4, &other), 0);
  ASSERT_EQ(AudioObjectSetPropertyData(kAudioObjectSystem, &dOut, 0, nullptr, 4, &other),
            0);  // unchanged: quiet
  const uint32_t on = 1;
  ASSERT_EQ(AudioHardwareServiceSetPropertyData(ids[1], &mute, 0, nullptr, 4, &on), 0);
  const double r = 16000;
  ASSERT_EQ(AudioObjectSetPropertyData(ids[1], &rate, 0, nullptr, 8, &r), 0);
  vad::SetNominalRate(ids[1], 32000);
  const auto heard = TakeHeard();
  // Four calls from six changes: the new device has no listener, and the repeated default output
  // changes nothing. The rate counts twice, once written through the platform call and once by the
  // vad function.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].address.selector, kAudioSelectorDefaultOutput);
  EXPECT_EQ(heard[1].address.selector, kAudioSelectorMute);
  EXPECT_EQ(heard[2].address.selector, kAudioSelectorNominalRate);
  EXPECT_EQ(heard[3].address.selector, kAudioSelectorNominalRate);
}

TEST_F(AudioListenerTest, RemovedListenersAndThoseOfRemovedDevicesHearNothing) {
  Tag t{1};
  const auto ids = vad::DeviceIds();
  const AudioObjectPropertyAddress ssrc = Addr(kAudioSelectorDataSource, kAudioScopeOutput);
  const AudioObjectPropertyAddress devices = Addr(kAudioSelectorDevices);
  ASSERT_EQ(AudioObjectAddPropertyListener(ids[1], &ssrc, &Record, &t), 0);
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &devices, &Record, &t), 0);
  ASSERT_EQ(AudioObjectRemovePropertyListener(kAudioObjectSystem, &devices, &Record, &t), 0);
  // The registration is already gone, so a second removal is a bad parameter. For a removed device
  // the answer is bad device instead, as the id is checked first.
  EXPECT_EQ(AudioObjectRemovePropertyListener(kAudioObjectSystem, &devices, &Record, &t),
            kAudioStatusBadParameter);
  vad::RemoveDevice(ids[1]);
  EXPECT_EQ(AudioObjectRemovePropertyListener(ids[1], &ssrc, &Record, &t), kAudioStatusBadDevice);
  EXPECT_EQ(AudioObjectAddPropertyListener(ids[1], &ssrc, &Record, &t), kAudioStatusBadDevice);
  EXPECT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &devices, nullptr, &t),
            kAudioStatusBadParameter);
  vad::DeviceConfig s;
  s.name = "new";
  s.outputChannels = 1;
  // Changes the device list, for which a listener was registered and then removed. Silence here
  // shows that the removal took effect.
  vad::AddDevice(s);
  EXPECT_TRUE(TakeHeard().empty());
}

// Set by Slow at its start and at its end, so that the test can tell whether the call is running
// or over.
std::atomic<bool> g_inSlow{false};
std::atomic<bool> g_slowDone{false};

// Yields 200 times between the two flags to stay busy long enough for the removal to arrive in the
// middle of the call.
OSStatus Slow(AudioObjectID, uint32_t, const AudioObjectPropertyAddress*, void*) {
  g_inSlow = true;
  for (int i = 0; i < 200; ++i) std::this_thread::yield();
  g_slowDone = true;
  return 0;
}

TEST_F(AudioListenerTest, RemovingARunningListenerWaitsForItsCall) {
  const AudioObjectPropertyAddress devices = Addr(kAudioSelectorDevices);
  // Both flags are cleared before the listener is added, or a value from an earlier run could end
  // the wait too soon.
  g_inSlow = g_slowDone = false;
  ASSERT_EQ(AudioObjectAddPropertyListener(kAudioObjectSystem, &devices, &Slow, nullptr), 0);
  vad::DeviceConfig s;
  s.name = "trigger";
  s.outputChannels = 1;
  vad::AddDevice(s);
  while (!g_inSlow) std::this_thread::yield();
  // The wait above has seen Slow begin, so this removal meets a call under way. It has to block
  // until that call is over; otherwise g_slowDone could still be false on the next line, and a
  // caller could free a context that is in use.
  ASSERT_EQ(AudioObjectRemovePropertyListener(kAudioObjectSystem, &devices, &Slow, nullptr), 0);
  EXPECT_TRUE(g_slowDone) << "after the removal returns the listener no longer runs";
}

}  // namespace
