// The engine's notify and device sinks of the media-engine bridge.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "session/notify/device_notify_imp.h"
#include "session/notify/speech_notify_imp.h"
#include "session/support/holder_fixture.h"
#include "session/support/recording_engine.h"

namespace {

using nskyz::av::CDeviceNotifyImp;
using nskyz::av::CSpeechNotifyImp;

// Records each event; for code 13 the member id read from the record, for 17 the device text.
class Sink : public nskyz::av::IMediaEngineSink {
 public:
  int OnMESendStreamData(const uint8_t*, int, const uint8_t*, int, uint32_t, bool*) override { return 0; }
  // For codes 13 and 17 param1 carries an address, not a number. What it points at is turned into
  // text during the call, so the stored string needs nothing from the caller afterwards.
  void OnMEEvent(uint32_t index, uint32_t event, uint32_t param0, uint64_t param1) override {
    std::string e = std::to_string(index) + ":" + std::to_string(event) + ":" + std::to_string(param0);
    if (event == 13) {
      const uint32_t* id = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(param1));
      // Two 32-bit words, low word first: the words 7 and 1 give 1 << 32 | 7 = 4294967303, the
      // text expected for code 13 below.
      e += ":" + std::to_string(static_cast<uint64_t>(id[1]) << 32 | id[0]);
    } else if (event == 17) {
      // param1 is the address of a char pointer, so it takes one dereference to reach the text.
      e += std::string(":") + *reinterpret_cast<const char* const*>(static_cast<uintptr_t>(param1));
    } else {
      e += ":" + std::to_string(param1);
    }
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(e);
  }
  void OnMEArqRequest(uint64_t, uint32_t, uint32_t*, uint32_t) override {}
  void OnAsyResumePYXO() override {}
  std::mutex lock;
  std::vector<std::string> events;
};

TEST(SpeechNotify, EngineEventsBecomeSinkEvents) {
  Sink* sink = new Sink();
  CSpeechNotifyImp notify(sink);
  struct Case {
    int event;
    unsigned p1, p2;
  } cases[] = {{2, 7, 1},   {3, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 0, 0},
               {6, 120, 0}, {7, 0, 0}, {1, 0, 0}, {99, 0, 0}};
  // Nine calls answer 0 but only six events are expected, so a 0 does not mean that something was
  // raised. The 120 passed with code 6 shows up in no event.
  for (const Case& c : cases) EXPECT_EQ(0, notify.SpeechNotify(c.event, c.p1, c.p2)) << c.event;
  const std::vector<std::string> events = {"0:13:0:4294967303", "0:14:0:0", "0:19:0:0",
                                           "0:20:0:0",          "0:18:0:0", "0:21:0:0"};
  EXPECT_EQ(events, sink->events);
  // Without a sink: -1 and nothing raised.
  notify.SetMediaEngineSink(nullptr);
  EXPECT_EQ(-1, notify.SpeechNotify(6, 0, 0));
  EXPECT_EQ(events.size(), sink->events.size());
  sink->Release();
}

TEST(DeviceNotify, DeviceChangesRaiseEvent17WithTheFlow) {
  kyz_test::RecordingEngine engine;
  // The installed pointer refers to a local, so the holder lives in an inner scope and is gone
  // before the pointer is cleared at the end.
  kyz_test::RecordingEngine::Install(&engine);
  kyz_test::ContextRecorder context;
  {
    kyz_test::HolderPtr holder = kyz_test::MakeHolder(kyz_test::RecordingEngine::Entries());
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
    // Start-up is drained first and its calls are then dropped, so the journal compared below
    // holds only what the device callbacks cause.
    engine.Clear();
    Sink* sink = new Sink();
    {
      CDeviceNotifyImp notify(sink, holder.get());
      // The first argument becomes param0 and the third the device text, giving "0:17:1:41"; the
      // name "mic" does not appear in the event.
      EXPECT_EQ(0, notify.OnNewDeviceAdded(1, "mic", "41"));
      EXPECT_EQ(0, notify.OnCurrentDeviceUnuseable(0, "spk", "42"));
      EXPECT_EQ(0, notify.OnPropertyValueChanged(1, "mic", "43", 5));
      EXPECT_EQ(0, notify.OnDefaultDeviceChanged(0, "spk", "44"));
      uint32_t out = 3;
      uint32_t in = 4;
      EXPECT_EQ(0, notify.OnReselectDevice(&out, &in));
      // Null pointers are accepted and reach the engine as zeros, the NeedReselectDevice(0,0)
      // expected below.
      EXPECT_EQ(0, notify.OnReselectDevice(nullptr, nullptr));
      kyz_test::DrainHolder(holder.get());
    }
    const std::vector<std::string> events = {"0:17:1:41", "0:17:0:42", "0:17:1:43", "0:17:0:44"};
    EXPECT_EQ(events, sink->events);
    const std::vector<std::string> calls = {"CPYXOEngieStatInterface.ResetDefautlForSystemAudioHook(1)",
                                            "CPYXOEngieStatInterface.NeedReselectDevice(3,4)",
                                            "CPYXOEngieStatInterface.NeedReselectDevice(0,0)"};
    EXPECT_EQ(calls, engine.Journal());
    // Without a sink the callbacks still answer 0 and still reach the holder.
    CDeviceNotifyImp bare(nullptr, holder.get());
    EXPECT_EQ(0, bare.OnDefaultDeviceChanged(1, "mic", "45"));
    kyz_test::DrainHolder(holder.get());
    // The argument runs opposite to the flow: this change has flow 1 and gives 0, while the flow 0
    // change above gave 1.
    EXPECT_EQ(1u, engine.Matching("CPYXOEngieStatInterface.ResetDefautlForSystemAudioHook(0)").size());
    sink->Release();
  }
  kyz_test::RecordingEngine::Install(nullptr);
}

}  // namespace
