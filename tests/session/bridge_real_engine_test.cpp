// The bridge's receive path, statistics and device selection on the real engine (the device clock
// stands: packets only have to reach it). Whether a packet reached the engine shows in the sender's
// time-alignment stamps, which the bridge asks the engine for after each delivery only; the
// receive rate runs on the statistics clock the test moves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/virtual_audio_device.h"
#include "session/bridge/multi_media_engine.h"
#include "session/holder/pyxo_engine_entries.h"
#include "session/qos/qos_clock.h"
#include "session/support/holder_fixture.h"
#include "session/support/recording_sink.h"
#include "support/log_file_capture.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::IMultiMediaEngine;
using nskyz::av::tagMEAudioStatDef;
using nskyz::av::xp::strutf16;

constexpr uint32_t kUnset = 0xFEEDFACEu;

class BridgeOnRealEngine : public ::testing::Test {
 protected:
  BridgeOnRealEngine() {
    // The device clock stands: the engine's capture thread takes no frames while the bridge sets
    // the user id (the engine does not guard that against a running encoder).
    vad::SetClockMode(vad::ClockMode::kManual);
    nskyz::av::SetQosTickSource(clock.Source());
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
    nskyz::av::CreateMultiMediaEngine(strutf16(), &bridge, 0, 0, 0, 0, holder.get());
    bridge->SetMediaEngineSink(sink);
    bridge->SetUserID(0x100000002ull);
  }
  ~BridgeOnRealEngine() override {
    bridge->UnInitAudEngine();
    bridge->SetMediaEngineSink(nullptr);
    bridge->Release();
    sink->Release();
    holder.reset();
    nskyz::av::SetQosTickSource(nskyz::av::TickSource());
    vad::SetClockMode(m_eClockMode);
  }
  // A media packet of `length` bytes (header: stamp, type, flag 1; a silent payload).
  int Receive(uint64_t user, uint32_t length, uint8_t type = 1, uint32_t seq = 1) {
    std::vector<uint8_t> p(length, 0);
    const uint32_t stamp = 320 * seq;
    if (length >= 6) {
      std::memcpy(p.data(), &stamp, 4);
      p[4] = type;
      p[5] = 1;
    }
    int out = 0;
    return bridge->ReceiveNetData(user, seq, 0, p.data(), length, &out);
  }
  bool Delivered(uint64_t user) {
    uint32_t a = kUnset;
    uint32_t b = kUnset;
    bridge->GetTATimeStamp(user, &a, &b);
    return a != kUnset;
  }
  tagMEAudioStatDef Refresh() {
    tagMEAudioStatDef s;
    EXPECT_EQ(1, bridge->GetAudioStat(&s, true));
    return s;
  }

  const vad::ClockMode m_eClockMode = vad::GetClockMode();
  kyz_test::LogFileCapture log{"session_bridge_real_engine"};
  kyz_test::ContextRecorder context;
  kyz_test::FakeClock clock{100000};
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(nskyz::av::RealPyxoEngineEntries());
  IMultiMediaEngine* bridge = nullptr;
  kyz_test::RecordingSink* sink = new kyz_test::RecordingSink();
};

TEST_F(BridgeOnRealEngine, ReceiveChecksLengthAndTypeAndNeverWaitsForTheEngine) {
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  ASSERT_EQ(1, bridge->InitAudEngine());
  struct {
    uint64_t user;
    uint32_t length;
    uint8_t type;
    int result;
    bool delivered;
  } rows[] = {
      {0x300000001ull, 5, 1, 0, false},     // shorter than the media header
      {0x300000002ull, 1501, 1, 0, false},  // longer than any packet of the room
      {0x300000003ull, 1500, 1, 1, true},  {0x300000004ull, 6, 1, 1, true},  // a header alone
      {0x300000005ull, 100, 2, 1, false},                                    // not audio: measured only
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.result, Receive(row.user, row.length, row.type)) << row.length;
    EXPECT_EQ(row.delivered, Delivered(row.user)) << row.length;
  }
  EXPECT_EQ(1, kyz_test::CountLines(log, "nDataLen:not right 1501"));

  // Before any refresh the record is all zero, though audio came.
  tagMEAudioStatDef before;
  before.uRecvBitRate = 7;
  ASSERT_EQ(1, bridge->GetAudioStat(&before, false));
  tagMEAudioStatDef zero;
  EXPECT_EQ(0, std::memcmp(&zero.uExpected, &before.uExpected, 9 * 4));
  EXPECT_TRUE(before.reports.empty());
  EXPECT_EQ(0u, before.uSendBitRate);

  // While the engine is being started or stopped elsewhere, audio is counted but not delivered.
  clock.Advance(1000);  // what came before leaves the 400 ms window
  holder->lockEnginelock();
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(1, Receive(0x300000006ull, 400, 1, 1 + i));
  holder->unlockEnginelock();
  EXPECT_FALSE(Delivered(0x300000006ull));
  // 20 x 448 bytes in the window: 8960 / 409.6 KiB/s, times 8.
  const uint32_t rate = static_cast<uint32_t>(8960 / 409.6 + 0.5) * 8;
  EXPECT_EQ(rate, Refresh().uRecvBitRate);
  // The rate stands until 6001 ms pass with no packet and none came since the last refresh.
  clock.Advance(6000);
  EXPECT_EQ(rate, Refresh().uRecvBitRate);
  clock.Advance(1);
  EXPECT_EQ(0u, Refresh().uRecvBitRate);
  // Once the engine is free again, audio reaches it.
  EXPECT_EQ(1, Receive(0x300000006ull, 400, 1, 21));
  EXPECT_TRUE(Delivered(0x300000006ull));
}

// The room logic asks for the accompaniment times on the engine's send thread, which an engine stop
// holding the engine lock waits for: while the lock is taken elsewhere the times come back at once,
// as when there is no accompaniment; once it is free, they are the engine's.
TEST_F(BridgeOnRealEngine, AccompanimentTimesNeverWaitForTheEngineLock) {
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  kyz_test::Latch locked;
  kyz_test::Latch release;
  std::thread other([&] {
    holder->lockEnginelock();
    locked.CountDown();
    release.Wait();
    holder->unlockEnginelock();
  });
  ASSERT_TRUE(locked.Wait());
  EXPECT_EQ(0, bridge->GetAccompanyFileTotalTimeByMs());
  EXPECT_EQ(-1, bridge->GetAccompanyFileCurrentPlayedTimeByMs());
  release.CountDown();
  other.join();
  EXPECT_EQ(holder->GetAccompanyFileTotalTimeByMs(), bridge->GetAccompanyFileTotalTimeByMs());
  EXPECT_EQ(holder->GetAccompanyFileCurrentPlayedTimeByMs(), bridge->GetAccompanyFileCurrentPlayedTimeByMs());
}

// Records the index selections the id form makes.
class IndexSpy : public nskyz::av::CMultiMediaEngine {
 public:
  explicit IndexSpy(nskyz::av::PyxoSingletonHelper* holder) : CMultiMediaEngine(strutf16(), holder) {}
  using CMultiMediaEngine::SelectDevice;
  int SelectDevice(uint8_t direction, uint32_t index) override {
    selected.push_back(index);
    return CMultiMediaEngine::SelectDevice(direction, index);
  }
  std::vector<uint32_t> selected;
};

TEST_F(BridgeOnRealEngine, ADeviceIdSelectsTheIndexTheEngineListsItUnder) {
  ASSERT_EQ(nskyz::av::kPyxoInited, holder->GetPyxoInitStatus());
  auto* spy = new IndexSpy(holder.get());
  uint32_t count = 0;
  ASSERT_TRUE(spy->GetAudioDeviceCount(0, &count));
  ASSERT_GE(count, 1u);
  strutf16 name;
  strutf16 last;
  ASSERT_TRUE(spy->GetAudioDeviceName(0, count - 1, &name, &last, nullptr));
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(1, spy->SelectDevice(0, strutf16()));  // none: the index no device has
  EXPECT_EQ(1, spy->SelectDevice(0, last));
  EXPECT_EQ(0, spy->SelectDevice(0, strutf16(u"no-such-device")));
  EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, count - 1}), spy->selected);
  spy->Release();
}

}  // namespace
