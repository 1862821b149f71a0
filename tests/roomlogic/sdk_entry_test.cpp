// The room SDK entry: one instance for the process, sessions made through the factory the session
// layer registers, 0 as the answer whatever happened, and the data directory the log directory.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "foundation/log/log_writer.h"
#include "roomlogic/sdk/dwk_sdk.h"
#include "signalling/roomstate/dwk_sdk_util.h"
#include "support/fresh_process.h"
#include "support/log_file_capture.h"

namespace {

// Checks how the SDK entry makes sessions and where it says its data directory is. A counting
// session is registered as the factory's product: g_made counts constructions, g_accept decides
// whether Create succeeds, and alive shows whether references were given back. CreateSession
// answers 0 in each case tried, so the tests judge by the out pointer, these counters and the log.
// The last test runs in a fresh process, because it needs a log writer that has not been made yet.
std::atomic<int> g_made{0};
std::atomic<bool> g_accept{true};

class CountingSession : public IDWKSession {
 public:
  CountingSession() { g_made.fetch_add(1); }
  // Keeps the sink even when it is about to refuse; the scoped pointer lets go of it when the
  // session is destroyed.
  bool Create(IDWKSessionSink* sink) override {
    m_sink = sink;
    return g_accept.load();
  }
  bool QueryAudioLogic(IDWKAudioLogic**) override { return false; }
  int GetRoomType() override { return -1; }
  int GetTarnScene() override { return 3; }
  uint32_t GetTarnRoleTypeFromRoomType(int, uint8_t) override { return 1; }
  bool FillAbilityOption(tagDWKAbilityOption*) override { return false; }
  bool SetallUserNum(uint32_t) override { return false; }
  bool SetaccUserNum(uint32_t) override { return false; }
  bool SetproxyUserNum(uint32_t) override { return false; }
  uint64_t GetSelfTinyId() override { return 0; }
  // Raised in MakeSession and lowered in the destructor, so it balances only for sessions made
  // through the factory.
  static std::atomic<int> alive;

 protected:
  // Protected, so code outside cannot delete a session directly; it has to go through Release.
  ~CountingSession() override { alive.fetch_sub(1); }

 private:
  AVScopePtr<IDWKSessionSink> m_sink;
};
std::atomic<int> CountingSession::alive{0};

IDWKSession* MakeSession() {
  CountingSession::alive.fetch_add(1);
  return new CountingSession();
}

// Ignores every event: these tests need a sink to pass in, not what it hears.
class Sink : public IDWKSessionSink {
 public:
  void RoomLogic_OnStateChanged(EDWKROOM_STATE, EDWKROOM_STATE) override {}
  void RoomLogic_OnUserDelete(nskyz::av::bi_array*) override {}
  void RoomLogic_OnUserInfoUpdate(nskyz::av::bi_array*) override {}
  void RoomLogic_OnUserJoin(nskyz::av::bi_array*) override {}
  void RoomLogic_OnUserPosChanged(nskyz::av::bi_array*) override {}
  void RoomLogic_OnHelloBegin(uint32_t*, uint16_t*, uint16_t*) override {}
  void RoomLogic_OnServerRefused(uint16_t, EDWKCSRET_CODE) override {}
  void RoomLogic_OnConnectBreakup() override {}
  void RoomLogic_OnConnectResume() override {}
  void RoomLogic_OnServerKickOut(uint8_t) override {}
  void RoomLogic_OnSelfAudioBeSelected(bool) override {}
  void RoomLogic_OnRoomEvent(int, int, void*) override {}
  void RoomLogic_OnRoomTypeChanged(int, int) override {}
  void RoomLogic_OnRoomUserUpdate(uint32_t, uint32_t, uint32_t) override {}
  void RoomLogic_OnAudioStreamsNumUpdate() override {}
  void RoomLogic_OnIpRedirect(nskyz::av::xp::strutf8, uint32_t, uint32_t) override {}
  void RoomLogic_OnIpRedirectStatus(int, int) override {}
  void RoomLogic_OnRoomSwitchStart() override {}
  void RoomLogic_OnRoomSwitchStatus(int, uint32_t, int) override {}
  void RoomLogic_OnNeedSyncAudioBanRequest() override {}
  void AudioLogic_OnDeviceStart(std::string, int) override {}
  void AudioLogic_OnDeviceStop(std::string, int) override {}
  void AudioLogic_OnUserSwitch(std::vector<uint64_t>, std::vector<uint64_t>, std::vector<uint64_t>,
                               std::vector<uint64_t>) override {}
  void AudioLogic_OnDetectAudioDataIssue(uint32_t) override {}
};

// Counts lines, not occurrences: a message that contains the text twice adds 1.
int CountLines(const kyz_test::LogFileCapture& log, const std::string& text) {
  int n = 0;
  for (const kyz_test::LogLine& l : log.Lines()) n += l.message.find(text) != std::string::npos;
  return n;
}

class SdkEntryTest : public ::testing::Test {
 protected:
  // The flags and the factory belong to the process, so each test sets them afresh. The alive
  // count is not reset, which means a test that leaks a session would upset a later check.
  void SetUp() override {
    g_made = 0;
    g_accept = true;
    CDWKSDK::SetSessionFactory(&MakeSession);
  }
  // Leaves no factory behind, so code that runs after this fixture cannot make counting sessions
  // by accident.
  void TearDown() override { CDWKSDK::SetSessionFactory(nullptr); }
  kyz_test::LogFileCapture log_{"sdkentry"};
};

TEST_F(SdkEntryTest, OneInstanceForTheProcess) {
  ASSERT_NE(nullptr, DWKAPI_GetSDKInstance());
  // The cast to the interface makes both sides the same pointer type, so the comparison is about
  // one object.
  EXPECT_EQ(static_cast<IDWKSDK*>(CDWKSDK::GetInstance()), DWKAPI_GetSDKInstance());
}

TEST_F(SdkEntryTest, NullOutMakesNothingAndLogsOneLine) {
  AVScopePtr<Sink> sink;
  sink.Attach(new Sink());
  EXPECT_EQ(0, DWKAPI_GetSDKInstance()->CreateSession(sink.get(), nullptr));
  // The missing out pointer is noticed before the factory is asked, so no session is made that
  // nobody could release.
  EXPECT_EQ(0, g_made.load());
  EXPECT_EQ(1, CountLines(log_, "AV_ASSERT_NO_MESSAGE Failed CreateSession("));
}

TEST_F(SdkEntryTest, SuccessIsSeenOnlyInTheOutPointer) {
  AVScopePtr<Sink> sink;
  sink.Attach(new Sink());
  IDWKSession* session = nullptr;
  EXPECT_EQ(0, DWKAPI_GetSDKInstance()->CreateSession(sink.get(), &session));
  ASSERT_NE(nullptr, session);
  EXPECT_EQ(1, g_made.load());
  EXPECT_EQ(1, CountingSession::alive.load());
  // The caller holds the only reference.
  session->Release();
  EXPECT_EQ(0, CountingSession::alive.load());

  // A session that refuses is destroyed and the caller's pointer left as it was.
  g_accept = false;
  // A marker that is only compared, never followed. Starting from null would not show whether a
  // refused call had overwritten the pointer with null.
  IDWKSession* untouched = reinterpret_cast<IDWKSession*>(0x1);
  EXPECT_EQ(0, DWKAPI_GetSDKInstance()->CreateSession(sink.get(), &untouched));
  EXPECT_EQ(reinterpret_cast<IDWKSession*>(0x1), untouched);
  // The factory did run this time, so 0 here means the refused session was released again inside
  // CreateSession.
  EXPECT_EQ(0, CountingSession::alive.load());

  // Without a registered factory nothing is made.
  CDWKSDK::SetSessionFactory(nullptr);
  IDWKSession* none = nullptr;
  EXPECT_EQ(0, DWKAPI_GetSDKInstance()->CreateSession(sink.get(), &none));
  EXPECT_EQ(nullptr, none);
}

TEST_F(SdkEntryTest, DataDirectoryIsTheLogDirectory) {
  const std::string dir = LogWriter::GetInstance()->GetLogFileDir();
  // First makes sure the log writer uses this capture's folder; otherwise the next check could
  // match on some unrelated directory.
  ASSERT_EQ(log_.LogDir(), dir);
  EXPECT_EQ(dir, std::string(nskyz::av::xp::strutf8(Util::DWKSDK::GetDataDirectory()).c_str()));
}

// A log writer made where no log folder can be made has none: the data directory is empty too.
TEST(SdkEntryFreshTest, DataDirectoryIsEmptyWithoutALogDirectory) {
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    // The writer takes its folder when it is made, so one left from earlier would make the changed
    // environment below pointless.
    faults.Check(LogWriter::s_logWriter.load() == nullptr, "the log writer was made before the test");
    // Folders cannot be created under /proc. The variable has to be set before the first
    // GetInstance call on the next line, which makes the writer.
    setenv("XDG_STATE_HOME", "/proc/kyz_no_such_folder/state", 1);
    faults.Check(LogWriter::GetInstance()->GetLogFileDir().empty(), "a log folder was made");
    faults.Check(Util::DWKSDK::GetDataDirectory().length() == 0, "the data directory is not empty");
  });
}

}  // namespace
