/*
 * Tests the process-wide context helpers: the start parameters, the settings store, the text, time
 * and log utilities, the thread checks and the shortcuts that answer through installed hooks. Much
 * of this state is shared by the whole process, so tests that change the time zone, the log level,
 * the hooks or a setting put it back or clear it for those that follow. Where a helper reads the
 * environment or the clock, the test fixes the time zone first or brackets the reading between two
 * others.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AVContextInfo;
using nskyz::av::AVContextInfoInternal;
using nskyz::av::AVContextStartParam;
using nskyz::av::AVCoreContextHooks;
using nskyz::av::UserConfigManager;
namespace util = nskyz::av::util;

TEST(ContextIdentity, KeepsTheStartParametersAndTheTinyId) {
  AVContextStartParam param;
  param.sdk_app_id = 1400000123;
  param.account_type = "0";
  param.app_id_at3rd = "1400000123";
  param.identifier = "10086";
  param.open_id = "player-7";
  AVContextInfoInternal::SetStartParam(param);
  AVContextInfoInternal::SetSelfTinyId(0x1234567890ULL);
  // Reading from a second thread shows that the values belong to the process and not to the thread
  // that set them.
  std::thread reader([] {
    EXPECT_EQ(AVContextInfo::sdkAppId(), 1400000123u);
    EXPECT_EQ(AVContextInfo::accountType(), "0");
    EXPECT_EQ(AVContextInfo::appIdAt3rd(), "1400000123");
    EXPECT_EQ(AVContextInfo::selfIdentifier(), "10086");
    EXPECT_EQ(AVContextInfo::selfOpenID(), "player-7");
    EXPECT_EQ(AVContextInfo::selfTinyId(), 0x1234567890ULL);
  });
  reader.join();
  EXPECT_EQ(AVContextInfo::terminalType(), 12);
}

TEST(UserSettings, EmptyTextLeavesTheOldValueAndClearRemovesIt) {
  UserConfigManager* store = UserConfigManager::GetInstance();
  store->SetValue("HttpUserAgent", "Game/1.0");
  // Empty and null texts are both ignored, so a setting can't be removed by blanking it;
  // ClearValue is the way to do that.
  store->SetValue("HttpUserAgent", "");
  store->SetValue("HttpUserAgent", static_cast<const char*>(nullptr));
  EXPECT_EQ(store->GetValue("HttpUserAgent", ""), "Game/1.0");
  EXPECT_EQ(store->ClearValue("HttpUserAgent"), 0);
  EXPECT_EQ(store->GetValue("HttpUserAgent", "none"), "none");
}

TEST(UserSettings, TextsAndNumbersAreSeparateAndClearedTogether) {
  UserConfigManager* store = UserConfigManager::GetInstance();
  store->SetValue("Mixed", 42);
  store->SetValue("Mixed", "text");
  // The type of the default picks which of the two values is read: an int default finds 42, a text
  // default finds "text", both under one key. One ClearValue drops both.
  EXPECT_EQ(store->GetValue("Mixed", 0), 42);
  EXPECT_EQ(store->GetValue("Mixed", ""), "text");
  store->SetValue("Mixed", -3);
  EXPECT_EQ(store->GetValue("Mixed", 0), -3);
  store->ClearValue("Mixed");
  EXPECT_EQ(store->GetValue("Mixed", 7), 7);
  EXPECT_EQ(store->GetValue("Mixed", "d"), "d");
}

// A thread of the library may read a setting while the process exits (a reconnecting socket's
// thread did): the settings outlive every exit handler. The handler registered before the store is
// first made runs after anything the store registered for the exit.
void ReadASettingAtExit() {
  // The default 0 differs from the stored 5, so a store that lost its value at exit shows up as
  // "lost at exit".
  const bool kept = UserConfigManager::GetInstance()->GetValue("ExitRead", 0) == 5;
  std::fprintf(stderr, "%s", kept ? "read at exit" : "lost at exit");
}

TEST(UserSettings, StayReadableWhileTheProcessExits) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style runs the test binary afresh for the child, so the store does not exist
  // there yet when the handler is registered. A plain fork would inherit the store made by earlier
  // tests, and the order under test would be lost.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit handlers run in reverse order of registration. atexit therefore has to come before the
  // first GetInstance, which makes the handler run last. The $ demands that the handler's text
  // ends the child's error output.
  EXPECT_EXIT(
      {
        std::atexit(&ReadASettingAtExit);
        UserConfigManager::GetInstance()->SetValue("ExitRead", 5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "read at exit$");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(UserSettings, DumpCaptureNeedsExactlyOne) {
  UserConfigManager* store = UserConfigManager::GetInstance();
  // The store is shared with the other tests, so the key is cleared before the first check and
  // again at the end.
  store->ClearValue("AllowDumpCapture");
  EXPECT_FALSE(store->IsAllowDumpCapture());
  for (const char* no : {"true", "01", "0", "1 "}) {
    store->SetValue("AllowDumpCapture", no);
    EXPECT_FALSE(store->IsAllowDumpCapture()) << no;
  }
  store->SetValue("AllowDumpCapture", "1");
  EXPECT_TRUE(store->IsAllowDumpCapture());
  store->ClearValue("AllowDumpCapture");
}

TEST(StringHash, RotatesRightThirteenAndAddsSignedBytes) {
  EXPECT_EQ(util::calc_string_hash(""), 0u);
  EXPECT_EQ(util::calc_string_hash(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(util::calc_string_hash("a"), 97u);
  // 'a' is 97; rotated right by 13 in 32 bits it becomes 97 * 2^19 = 50855936, and adding 'b' (98)
  // gives 50856034.
  EXPECT_EQ(util::calc_string_hash("ab"), 50856034u);
  // A byte above 0x7F counts as negative: 0 rotated plus (-1).
  EXPECT_EQ(util::calc_string_hash("\xff"), 0xFFFFFFFFu);
  EXPECT_EQ(util::calc_string_hash(std::string("ab")), 50856034u);
}

TEST(FormatText, CutsAt1023Characters) {
  EXPECT_EQ(util::FormatString("%d-%s", 7, "x"), "7-x");
  const std::string big(3000, 'q');
  EXPECT_EQ(util::FormatString("%s", big.c_str()), std::string(1023, 'q'));
}

class LocalTimeInUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    m_hadTz = tz != nullptr;
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // m_hadTz keeps an unset variable apart from one set to an empty text, so that TearDown can
    // restore either.
    if (tz) m_oldTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (m_hadTz) {
      setenv("TZ", m_oldTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool m_hadTz = false;
  std::string m_oldTz;
};

TEST_F(LocalTimeInUtc, TimeStampTextsByType) {
  const uint64_t ms = 1700000000123ULL;  // 2023-11-14 22:13:20.123 UTC
  EXPECT_EQ(util::TimeTick2LocalTime(ms, 0), "2023/11/14 22:13:20.123");
  EXPECT_EQ(util::TimeTick2LocalTime(ms, 1), "22:13:20.123");
  EXPECT_EQ(util::TimeTick2LocalTime(ms, 2), "2023/11/14");
  // Only types 0, 1 and 2 have a format; the values just outside that range, 3 and -1, give an
  // empty text.
  EXPECT_EQ(util::TimeTick2LocalTime(ms, 3), "");
  EXPECT_EQ(util::TimeTick2LocalTime(ms, -1), "");
  EXPECT_EQ(util::TimeTick2LocalDateTime(5), "1970/01/01 00:00:00.005");
  // Without a type the answer is the time of day alone: 61001 ms is 1 minute, 1 second and 1 ms.
  EXPECT_EQ(util::TimeTick2LocalTime(uint64_t{61001}), "00:01:01.001");
  EXPECT_EQ(util::TimeTick2LocalDate(ms), "2023/11/14");
}

TEST_F(LocalTimeInUtc, CurrentTimeAgreesWithTheSystemClock) {
  // time() reads the coarse clock and may lag the precise one by a tick, so
  // bracket with the precise wall clock.
  auto wall_ms = [] {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  };
  const uint64_t before = wall_ms();
  const uint64_t tick = util::GetCurTimeTick();
  const uint64_t after = wall_ms();
  EXPECT_GE(tick, before);
  EXPECT_LE(tick, after);
  int year = 0, month = 0, day = 0, hour = -1;
  util::GetCurLocalTime(year, month, day, hour);
  const time_t now = time(nullptr);
  struct tm t;
  gmtime_r(&now, &t);
  // struct tm counts years from 1900 and months from 0, while GetCurLocalTime gives calendar
  // numbers, hence the two offsets. UTC from the fixture makes gmtime_r comparable with local
  // time.
  EXPECT_EQ(year, t.tm_year + 1900);
  EXPECT_EQ(month, t.tm_mon + 1);
  EXPECT_GE(day, 1);
  EXPECT_LE(hour, 23);
}

TEST(LongLogText, IsWrittenInPiecesOfEightHundred) {
  LogWriter* writer = LogWriter::GetInstance();
  int fileLevel = 0, consoleLevel = 0;
  writer->GetLogLevel(&fileLevel, &consoleLevel);
  // The pieces are routine: at level 1 in the file, on the console from print level info.
  writer->SetLogLevel(fileLevel, LOG_LEVEL_INFO);
  std::string text;
  // The alphabet repeats every 26 letters, which does not divide 800, so the pieces start with
  // different letters: 'a' at 0, 'u' at 800 and 'o' at 1600. Swapped or shifted pieces would not
  // match.
  for (int i = 0; i < 1700; ++i) text.push_back(static_cast<char>('a' + i % 26));
  ::testing::internal::CaptureStdout();
  util::PrintSeparate(text);
  util::PrintSeparate("");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The levels are restored before the first ASSERT, which would leave the test early and keep the
  // changed console level for later tests.
  writer->SetLogLevel(fileLevel, consoleLevel);
  std::vector<std::string> pieces;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The first 80 characters of a console line are taken as the log prefix and cut off. Lines
    // without the function's name come from elsewhere and are skipped. The 1700 characters make
    // pieces of 800, 800 and 100, and the empty text adds none.
    if (line.size() > 80 && line.find("PrintSeparate") != std::string::npos)
      pieces.push_back(line.substr(80));
  }
  ASSERT_EQ(pieces.size(), 3u) << out;
  EXPECT_EQ(pieces[0], text.substr(0, 800));
  EXPECT_EQ(pieces[1], text.substr(800, 800));
  EXPECT_EQ(pieces[2], text.substr(1600));
}

TEST(ThreadTests, MainThreadAnswersAndTheErrorForOtherThreads) {
  kyz_test::InitSchedTestProcess();
  std::string error;
  EXPECT_TRUE(util::IsOnMainThreadNow());
  // The overload with a text answers with a code instead of a bool: 0 means the main thread, the
  // reverse sense of the plain overload.
  EXPECT_EQ(util::IsOnMainThreadNow(error), 0);
  EXPECT_TRUE(error.empty());
  std::thread other([] {
    std::string e;
    EXPECT_FALSE(util::IsOnMainThreadNow());
    EXPECT_EQ(util::IsOnMainThreadNow(e), AV_ERR_NOT_ON_MAIN_THREAD);
    EXPECT_EQ(e, "not on the main thread");
    EXPECT_FALSE(util::IsWorkThread());
  });
  other.join();
  EXPECT_TRUE(util::IsUseHttps());
}

TEST(ThreadTests, WorkThreadIsTheSharedDefaultTask) {
  kyz_test::InitSchedTestProcess();
  nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
  ASSERT_TRUE(nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule));
  nskyz::av::CXPTaskBase* task = nullptr;
  ASSERT_TRUE(schedule->GetWorkTask(&task));
  bool onWorker = false;
  uint32_t id = 0;
  // onWorker and id are written on the task and read here afterwards without a lock, which relies
  // on RunOn returning only once the closure has finished.
  ASSERT_TRUE(kyz_test::RunOn(task, [&] {
    onWorker = util::IsWorkThread();
    id = util::GetWorkThreadId();
  }));
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(id, task->GetThreadId());
  EXPECT_FALSE(util::IsWorkThread());
  // GetWorkTask and GetInstance each handed out a reference, which is given back here.
  task->Release();
  schedule->Release();
}

// A context as the hooks describe it.
struct FakeContext {
  static int32_t state;
  static int32_t roomState;
  static bool roomInited;
  static int32_t roomLogicState;
  // Each run starts from the same answers, whatever an earlier run left.
  static void Reset() {
    state = 0;
    roomState = 0;
    roomInited = false;
    roomLogicState = -1;
  }
};
int32_t FakeContext::state = 0;
int32_t FakeContext::roomState = 0;
bool FakeContext::roomInited = false;
int32_t FakeContext::roomLogicState = -1;

TEST(ContextShortcuts, AnswerFromTheContextHooksAndFalseWithoutThem) {
  FakeContext::Reset();
  util::SetAVCoreContextHooks(nullptr);
  EXPECT_EQ(util::GetAVCoreContext(), nullptr);
  EXPECT_FALSE(util::IsAVContextStartOK());
  EXPECT_FALSE(util::IsAVCoreRoomMultiEntered());
  EXPECT_FALSE(util::IsAVCoreRoomMultiInit());
  EXPECT_FALSE(util::IsAVCoreRoomMultiConnected());

  // Static storage keeps the hooks alive while their pointer is installed, and zeroes plain
  // members, so a hook not assigned below stays null.
  static AVCoreContextHooks hooks;
  hooks.getState = [] { return FakeContext::state; };
  hooks.getRoomState = [] { return FakeContext::roomState; };
  hooks.isRoomMultiInited = [] { return FakeContext::roomInited; };
  hooks.getRoomLogicState = [] { return FakeContext::roomLogicState; };
  util::SetAVCoreContextHooks(&hooks);

  // The room values already say entered and inited while the context is only at state 1, so the
  // false answers below can come only from the context state. At state 2 the same room values give
  // true.
  FakeContext::roomState = 2;
  FakeContext::roomInited = true;
  FakeContext::state = 1;  // starting: the room answers need a started context
  EXPECT_FALSE(util::IsAVContextStartOK());
  EXPECT_FALSE(util::IsAVCoreRoomMultiEntered());
  EXPECT_FALSE(util::IsAVCoreRoomMultiInit());
  FakeContext::state = 2;
  EXPECT_TRUE(util::IsAVContextStartOK());
  EXPECT_TRUE(util::IsAVCoreRoomMultiEntered());
  EXPECT_TRUE(util::IsAVCoreRoomMultiInit());
  FakeContext::roomState = 1;
  EXPECT_FALSE(util::IsAVCoreRoomMultiEntered());

  EXPECT_FALSE(util::IsAVCoreRoomMultiConnected());
  // Of the room logic states tried, -1 and 1 count as not connected and 3 as connected.
  FakeContext::roomLogicState = 1;
  EXPECT_FALSE(util::IsAVCoreRoomMultiConnected());
  FakeContext::roomLogicState = 3;
  EXPECT_TRUE(util::IsAVCoreRoomMultiConnected());
  EXPECT_EQ(util::GetAVCoreAudioCtrl(), nullptr) << "a hook left null answers null";
  // The hooks are process-wide; removing them keeps the fake answers out of later tests.
  util::SetAVCoreContextHooks(nullptr);
}

}  // namespace
