/*
 * Covers the configuration protocol by itself, with answers handed straight to UnpackPBConfigInfo
 * and no channel or server in between. A peer helper decodes the requests and builds the answers.
 * An accepted answer replaces the whole record, sets the version that the next request carries,
 * calls the push callbacks and queues a cache write on the worker task. Record and version outlive
 * a single call, so the fixture destroys the protocol around each test and flushes the worker to
 * let queued writes and deletions finish.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "config/c2s_config_info_pb_protocol.h"
#include "config/i_config_pb_protocol.h"
#include "config/s2c_config_info_pb_protocol.h"
#include "config/support/config_test_env.h"
#include "config/support/putinfo_peer.h"
#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "foundation/context/av_context_info.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/version/version_help.h"
#include "platform/sysinfo/client_info.h"
#include "support/file_mode.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVCallback;
using nskyz::av::AVCallbackSafeOnMainThread;
using nskyz::av::AVWorkerThreadTaskSchedule;
using nskyz::av::CXPTaskBase;
using nskyz::av::VersionHelp;

constexpr const char* kAppId = "1400012345";
constexpr uint64_t kUin = 144115212345678901ull;

// A response with head result 0, body type 2, the version `md5` and the given body members.
std::string Ok(const std::string& body, const std::string& md5 = "v1") {
  // The body is a list of members without braces: passing "switch_bits":1 makes a config_body
  // holding that one member. An empty body still yields a config_body that is present.
  return R"({"head":{"body_type":2,"error_code":0,"config_md5":")" + md5 + R"("},"config_body":{)" + body +
         "}}";
}

// Remembers how a load completed. The plain fields are written before m_done, so whoever sees
// m_done set may read them. The starting values, -1 and "unset", differ from the expected 0 and
// empty message, so an untouched object cannot pass.
class Completion : public AVCallback {
 public:
  void OnComplete(int result, const std::string& message) override {
    m_result = result;
    m_message = message;
    m_onMain = nskyz::av::MainThreadHelp::GetInstance()->IsMainThread();
    m_done.store(true);
  }
  std::atomic<bool> m_done{false};
  int m_result = -1;
  std::string m_message = "unset";
  bool m_onMain = false;

 protected:
  ~Completion() override = default;
};

// Holds the records given to PushA only; g_pushOrder notes both callbacks, 1 for A and 2 for B.
std::vector<ConfigSysInfoNew> g_pushed;
std::vector<int> g_pushOrder;
void PushA(const ConfigSysInfoNew& info) {
  g_pushed.push_back(info);
  g_pushOrder.push_back(1);
}
void PushB(const ConfigSysInfoNew&) { g_pushOrder.push_back(2); }

class ClientConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    ASSERT_TRUE(AVWorkerThreadTaskSchedule::GetInstance(&m_schedule));
    // The schedule and the task are both held by reference here and given back in TearDown, after
    // the last flush that needs the task.
    ASSERT_TRUE(m_schedule->GetWorkTask(&m_task));
    IConfigPBProtocol::DestoryInstance();
    nskyz::av::AVContextStartParam param;
    param.sdk_app_id = 1400012345;
    param.app_id_at3rd = kAppId;
    nskyz::av::AVContextInfoInternal::SetStartParam(param);
    // The application version is process-wide, so its text is copied here and put back in
    // TearDown.
    m_oldAppVersion = VersionHelp::GetAppVersion()->c_str();
    VersionHelp::SetAppVersion("5.6.7");
    g_pushed.clear();
    g_pushOrder.clear();
    // Marked last, so log lines from the setup do not count in the tests.
    env.Mark();
  }
  void TearDown() override {
    // Lets a cache write still queued by the test finish before the protocol goes away.
    EXPECT_TRUE(kyz_test::FlushTask(m_task));
    IConfigPBProtocol::DestoryInstance();
    EXPECT_TRUE(kyz_test::FlushTask(m_task));  // the answer side is deleted on the worker task
    VersionHelp::SetAppVersion(m_oldAppVersion.c_str());
    nskyz::av::AVContextInfoInternal::SetStartParam(nskyz::av::AVContextStartParam());
    m_task->Release();
    m_schedule->Release();
  }

  IConfigPBProtocol* Protocol() { return IConfigPBProtocol::GetInstance(); }
  std::string Request() {
    char storage[256];
    char* buffer = storage;
    // The length tells the call how much room there is and returns the bytes written. The string
    // is built by length, since a serialized request may contain zero bytes.
    unsigned int length = sizeof storage;
    EXPECT_EQ(Protocol()->GetConfigRequest(buffer, length), 0);
    return std::string(storage, length);
  }
  // Taken by value, so the call works on its own copy and the test can still compare its answer
  // with the cache file.
  int Unpack(std::string bytes) {
    return Protocol()->UnpackPBConfigInfo(bytes.empty() ? nullptr : &bytes[0],
                                          static_cast<int>(bytes.size()));
  }
  std::string CachePath() { return env.LogDir() + "/av_system.config"; }
  // Waits for the worker task's cache write.
  void FlushWorker() { ASSERT_TRUE(kyz_test::FlushTask(m_task)); }
  // Restores through loadLocalConfig with a main-thread completion, as the context's start does.
  void LoadLocalConfig() {
    auto* completion = new Completion();
    auto* adapter = new AVCallbackSafeOnMainThread();
    adapter->SetSink(completion);
    Protocol()->loadLocalConfig(adapter);
    // Given up right after the call, so the pending load must keep the adapter by itself. The
    // completion is released only after its results have been read.
    adapter->Release();
    EXPECT_FALSE(completion->m_done.load()) << "completes in a later Poll, not inline";
    ASSERT_TRUE(kyz_test::PollUntil([&] { return completion->m_done.load(); }));
    EXPECT_EQ(completion->m_result, 0);
    EXPECT_EQ(completion->m_message, "");
    EXPECT_TRUE(completion->m_onMain);
    completion->Release();
  }

  kyz_test::ConfigTestEnv env;
  AVWorkerThreadTaskSchedule* m_schedule = nullptr;
  CXPTaskBase* m_task = nullptr;
  std::string m_oldAppVersion;
};

TEST_F(ClientConfig, RequestAsThePeerDecodesIt) {
  EXPECT_EQ(Protocol()->Init(kUin), 0);
  Json::Value r;
  ASSERT_TRUE(kyz_test::DecodeRequest(Request(), r));
  // Zero unknown fields means that the peer's description covers everything the request contains.
  EXPECT_EQ(r["unknown_field_count"].asInt(), 0);
  const Json::Value& head = r["head"];
  EXPECT_EQ(head["body_type"].asInt(), 1);
  EXPECT_EQ(head["uin"].asUInt64(), kUin);
  EXPECT_EQ(head["app_id"].asString(), kAppId);
  EXPECT_TRUE(head.isMember("request_seq"));
  EXPECT_FALSE(head.isMember("error_code"));
  EXPECT_FALSE(head.isMember("error_msg"));
  // isMember is needed here because asString reads a missing member as an empty text too, so the
  // next check alone could not tell an empty version from one left out.
  EXPECT_TRUE(head.isMember("config_md5")) << "sent even while empty";
  EXPECT_EQ(head["config_md5"].asString(), "");

  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  const std::string release = names.release;
  const Json::Value& body = r["report_body"];
  EXPECT_EQ(body["device_type"].asInt(), 201);
  EXPECT_EQ(body["os_type"].asInt(), 200);
  EXPECT_EQ(body["quest_class"].asInt(), 12009);
  const std::string sysInfo = body["sys_info"].asString();
  EXPECT_EQ(sysInfo.substr(0, 4), "Mac_");
  // Skips the 4 characters of "Mac_" and requires the rest to begin the kernel release:
  // "Mac_6.1.0" fits a release of "6.1.0-18-amd64".
  EXPECT_EQ(release.compare(0, sysInfo.size() - 4, sysInfo.substr(4)), 0) << release << " vs " << sysInfo;
  EXPECT_EQ(body["device_name"].asString(), "Mac_Device");
  EXPECT_EQ(body["hardware"]["chip_arch"].asInt(), 4);
  EXPECT_EQ(body["hardware"]["cpu_count"].asInt(), 1);
  EXPECT_EQ(body["hardware"]["cpu_freq"].asInt(), 0);
  EXPECT_TRUE(body["hardware"].isMember("field_4"));
  for (const char* f : {"field_1", "field_2", "field_3", "field_4"}) {
    // Compared as a Json::Value, because a missing field reads as null and differs from 0, while
    // asInt would turn null into 0.
    EXPECT_EQ(body["video_hardware"][f], Json::Value(0)) << f;
  }
  EXPECT_EQ(body["os_name"].asString(), "Mac");
  EXPECT_EQ(body["sdk_version"].asUInt(), VersionHelp::GetVersion());
  EXPECT_EQ(body["field_10"], Json::Value(0));
  EXPECT_EQ(body["app_version"].asString(), "5.6.7");

  EXPECT_EQ(
      env.CountContaining("C2SConfigInfoPBProtocol Sys Info = " + sysInfo + ", Device Name = Mac_Device."),
      1);
  EXPECT_EQ(env.CountContaining(
                "C2SConfigInfoPBProtocol SDK Version = " + std::to_string(VersionHelp::GetVersion()) + "."),
            1);
  EXPECT_EQ(env.CountContaining("C2SConfigInfoPBProtocol APP Version = 5.6.7."), 1);

  // The new number shows in the next request without another Init.
  Protocol()->UpdateSelfUIN(7);
  ASSERT_TRUE(kyz_test::DecodeRequest(Request(), r));
  EXPECT_EQ(r["head"]["uin"].asUInt64(), 7u);
}

TEST_F(ClientConfig, ARequestThatDoesNotFitIsRefused) {
  // The request is well over 40 bytes whatever its random number.
  char storage[40];
  char* buffer = storage;
  unsigned int length = sizeof storage;
  EXPECT_EQ(Protocol()->GetConfigRequest(buffer, length), -1);
  EXPECT_EQ(length, sizeof storage) << "the length is left as it was";
  // A null buffer is refused even though the length still claims 40 bytes of room.
  char* none = nullptr;
  EXPECT_EQ(Protocol()->GetConfigRequest(none, length), -1);
}

TEST_F(ClientConfig, VersionOfTheReleaseText) {
  // Three number groups are kept and the rest is cut off; a missing third group becomes 0, and a
  // text without a leading number gives 0.0.0, as null does.
  EXPECT_EQ(ClientInfo::VersionOfRelease("6.1.0-18-amd64"), "6.1.0");
  EXPECT_EQ(ClientInfo::VersionOfRelease("5.15"), "5.15.0");
  EXPECT_EQ(ClientInfo::VersionOfRelease("23.4.0"), "23.4.0");
  EXPECT_EQ(ClientInfo::VersionOfRelease("x"), "0.0.0");
  EXPECT_EQ(ClientInfo::VersionOfRelease(nullptr), "0.0.0");
}

TEST_F(ClientConfig, DefaultsBeforeAnyAnswer) {
  // With no answer and no cache file, the record holds its starting values.
  const ConfigSysInfoNew info = Protocol()->GetConfigSysInfoNew();
  EXPECT_TRUE(info.m_bIsWriteLocalLog);
  EXPECT_FALSE(info.m_bIsFilled);
  EXPECT_FALSE(info.m_cameraInfo.bIsBeConfig);
  EXPECT_FALSE(info.m_crennPyxoInfo.bIsBeConfig);
  EXPECT_FALSE(info.m_SwitchInfo.bIsBeConfig);
  EXPECT_FALSE(info.m_audioPointInfo.bIsBeConfig);
  EXPECT_TRUE(info.transBufferList.empty());
  // Indexed by switch: 0, 1, 3 and 4 are on before any configuration. That bIsBeConfig is false
  // tells these defaults from switches an answer has set.
  const bool on[] = {true, true, false, true, true, false, false, false, false, false, false, false};
  for (int i = 0; i < ConfigSysInfoNew::kSwitches; ++i) EXPECT_EQ(info.m_SwitchInfo.Get(i), on[i]) << i;
}

TEST_F(ClientConfig, RefusedAnswers) {
  // The first five fail in the head: an error code with and without a text, a wrong body_type, no
  // body_type and no error_code. The sixth has no head and the seventh no body. A missing
  // error_code is thus not taken for 0.
  const std::vector<std::string> bodies = {
      R"({"head":{"body_type":2,"error_code":7,"error_msg":"service says no"},"config_body":{}})",
      R"({"head":{"body_type":2,"error_code":7},"config_body":{}})",
      R"({"head":{"body_type":1,"error_code":0},"config_body":{}})",
      R"({"head":{"error_code":0},"config_body":{}})",
      R"({"head":{"body_type":2},"config_body":{}})",
      R"({"config_body":{"write_local_log":0}})",
      R"({"head":{"body_type":2,"error_code":0,"config_md5":"head-only"}})",
  };
  const std::vector<std::string> answers = kyz_test::BuildResponses(bodies);
  ASSERT_EQ(answers.size(), bodies.size());
  Protocol()->registerConfigPush(PushA);
  // Capturing spans the whole loop and must be closed by GetCapturedStdout before another capture
  // can start.
  testing::internal::CaptureStdout();
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(Unpack(answers[i]), -1) << bodies[i];
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the error text goes to the log";
  // Bytes that do not parse, an empty answer and a null pointer with a non-zero length end in the
  // same -1.
  EXPECT_EQ(Unpack(std::string("\xff\xff\xff", 3)), -1);
  EXPECT_EQ(Unpack(""), -1);
  EXPECT_EQ(Protocol()->UnpackPBConfigInfo(nullptr, 10), -1);

  // Only the first answer carries an error_msg; the second, with the code alone, logs no such
  // line.
  EXPECT_EQ(env.MessagesStartingWith("err packet : "),
            std::vector<std::string>{"err packet : service says no!"});
  EXPECT_EQ(env.CountContaining("unpackToConfigSysSt no config info!"), 1);
  // Only the last, whose body alone was missing, took its version.
  EXPECT_EQ(S2CConfigInfoPBProtocol::GetMd5(), "head-only");
  EXPECT_TRUE(g_pushed.empty());
  EXPECT_FALSE(Protocol()->GetConfigSysInfoNew().m_bIsFilled);
  FlushWorker();
  EXPECT_FALSE(env.Exists(CachePath())) << "nothing is cached for a refused answer";
}

TEST_F(ClientConfig, EachSwitchFollowsItsBit) {
  // Entry i is the bit that sets switch i. The order is not ascending: switch 1 is bit 3, switch 2
  // is bit 1 and switch 3 is bit 2.
  const int bits[] = {0, 3, 1, 2, 4, 5, 6, 30, 31, 32, 33, 35};
  std::vector<std::string> bodies;
  // Shifts a 64-bit one, since half of the high bits would not fit in 32: bit 33 gives 8589934592.
  for (int bit : bits) bodies.push_back(Ok("\"switch_bits\":" + std::to_string(1ull << bit)));
  // Bits that set no switch.
  uint64_t untaken = 1ull << 34;
  for (int bit = 7; bit <= 29; ++bit) untaken |= 1ull << bit;
  for (int bit = 36; bit < 64; ++bit) untaken |= 1ull << bit;
  bodies.push_back(Ok("\"switch_bits\":" + std::to_string(untaken)));
  const std::vector<std::string> answers = kyz_test::BuildResponses(bodies);
  ASSERT_EQ(answers.size(), bodies.size());
  // Runs one round more than there are switches. That round unpacks the answer with the untaken
  // bits, and since no i equals kSwitches, every switch must then be off.
  for (int index = 0; index <= ConfigSysInfoNew::kSwitches; ++index) {
    SCOPED_TRACE(index);
    ASSERT_EQ(Unpack(answers[index]), 0);
    const ConfigSysInfoNew info = Protocol()->GetConfigSysInfoNew();
    // Holds in the last round too: the field was sent, even though it set no switch.
    EXPECT_TRUE(info.m_SwitchInfo.bIsBeConfig);
    for (int i = 0; i < ConfigSysInfoNew::kSwitches; ++i)
      EXPECT_EQ(info.m_SwitchInfo.Get(i), i == index) << i;
  }
  ASSERT_EQ(Unpack(answers[10]), 0);
  EXPECT_TRUE(Protocol()->GetConfigSysInfoNew().m_SwitchInfo.m_isHowlingEnable);
  EXPECT_FALSE(Protocol()->GetConfigSysInfoNew().m_SwitchInfo.m_isRNNEnable);
  // Twice, once from round 10 of the loop and once from the call just above.
  EXPECT_EQ(env.CountContaining("m_ConfigInfo.m_SwitchInfo:[0][0][0][0][0][0][0][0][0][0][1][0]"), 2);
  ASSERT_EQ(Unpack(answers[1]), 0);  // switch 1 is bit 3, the fourth place of the line
  EXPECT_EQ(env.CountContaining("m_ConfigInfo.m_SwitchInfo:[0][0][0][1][0][0][0][0][0][0][0][0]"), 2);
}

TEST_F(ClientConfig, AFullAnswerFillsTheRecordAndIsPrinted) {
  const std::string body =
      R"("write_local_log":0,"field_3":"skipped",)"
      R"("camera_info":{"camera_value_1":1,"camera_value_2":2,"camera_value_3":3,"camera_value_4":4,"camera_value_5":5,)"
      R"("camera_value_6":6,"camera_value_7":7,"camera_value_8":8,"camera_value_9":9,"camera_value_10":10,"field_11":11},)"
      R"("engine_info":{"engine_value_1":21,"engine_value_3":23,"engine_value_8":28,"field_9":29},)"
      R"("ptt_info":{"field_1":5},)"
      R"("audio_switch_point":{"value_1":31,"value_2":32,"value_3":33,"value_4":34,"text_6":"six",)"
      R"("value_7":37,"value_8":38,"value_9":39,"value_10":40,"text_12":"twelve"},)"
      R"("trans_buffers":[{"type":3,"content":"c"},{"type":1,"content":"a"},{"type":2,"content":"b"}])";
  const std::vector<std::string> answers =
      kyz_test::BuildResponses({Ok(body, "md5-full"), Ok(R"("switch_bits":1)")});
  ASSERT_EQ(answers.size(), 2u);
  Protocol()->registerConfigPush(PushA);
  Protocol()->registerConfigPush(PushB);
  // The second registration of PushA has no effect, so each callback runs once, A before B.
  Protocol()->registerConfigPush(PushA);
  env.Mark();
  ASSERT_EQ(Unpack(answers[0]), 0);
  EXPECT_EQ(g_pushOrder, (std::vector<int>{1, 2}));
  ASSERT_EQ(g_pushed.size(), 1u);
  // Refers into the vector. The second answer below pushes another record, which may move this
  // one, so info must not be read after that.
  const ConfigSysInfoNew& info = g_pushed[0];
  EXPECT_TRUE(info.m_bIsFilled);
  EXPECT_FALSE(info.m_bIsWriteLocalLog);
  EXPECT_TRUE(info.m_cameraInfo.bIsBeConfig);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(info.m_cameraInfo.values[i], static_cast<uint32_t>(i + 1));
  // The answer leaves out engine values 2 and 4 to 7, and these places must read 0.
  const uint32_t engine[] = {21, 0, 23, 0, 0, 0, 0, 28};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(info.m_crennPyxoInfo.values[i], engine[i]);
  // No switch_bits was sent, so the switches stay unmarked, and the log lines compared below have
  // none for them.
  EXPECT_FALSE(info.m_SwitchInfo.bIsBeConfig);
  EXPECT_TRUE(info.m_audioPointInfo.bIsBeConfig);
  EXPECT_EQ(info.m_audioPointInfo.text, "six");
  EXPECT_EQ(info.m_audioPointInfo.secondText, "twelve");
  // moreValues starts at value_7, so index 3 is value_10.
  EXPECT_EQ(info.m_audioPointInfo.moreValues[3], 40u);
  ASSERT_EQ(info.transBufferList.size(), 3u);
  // The list keeps the order of the answer, 3, 1, 2, and is not sorted by type.
  EXPECT_EQ(info.transBufferList[0].type, 3u);
  EXPECT_EQ(info.transBufferList[1].content, "a");
  EXPECT_EQ(S2CConfigInfoPBProtocol::GetMd5(), "md5-full");
  EXPECT_EQ(env.MessagesStartingWith("m_ConfigInfo."),
            (std::vector<std::string>{
                "m_ConfigInfo.m_bIsWriteLocalLog:0 ",
                "m_ConfigInfo.m_cameraInfo:[1][2][3][4][5][6][7][8][9][10]",
                "m_ConfigInfo.m_crennPyxoInfo:[21][0][23][0][0][0][0][28]",
                "m_ConfigInfo.m_audioPointInfo:[31][32][33][34][six][37][38][39][40][twelve]",
            }));
  EXPECT_EQ(env.MessagesStartingWith("transBufferList["),
            (std::vector<std::string>{"transBufferList[0]:[type:3][content:c]",
                                      "transBufferList[1]:[type:1][content:a]",
                                      "transBufferList[2]:[type:2][content:b]"}));
  EXPECT_EQ(env.CountContaining("=========ConfigSystem print begin========="), 1);
  EXPECT_EQ(env.CountContaining("=========ConfigSystem print end========="), 1);

  // A second answer starts from the defaults: what it leaves out is cleared.
  Protocol()->unregisterConfigPush(PushB);
  ASSERT_EQ(Unpack(answers[1]), 0);
  // The list goes on from the first answer: with B unregistered, the second adds only a 1 for A.
  EXPECT_EQ(g_pushOrder, (std::vector<int>{1, 2, 1}));
  const ConfigSysInfoNew second = Protocol()->GetConfigSysInfoNew();
  EXPECT_TRUE(second.m_bIsWriteLocalLog);
  EXPECT_FALSE(second.m_cameraInfo.bIsBeConfig);
  EXPECT_EQ(second.m_cameraInfo.values[0], 0u);
  EXPECT_TRUE(second.transBufferList.empty());
  EXPECT_TRUE(second.m_SwitchInfo.bIsBeConfig);
  // "v1" is the version Ok uses when none is given; it has replaced "md5-full".
  EXPECT_EQ(S2CConfigInfoPBProtocol::GetMd5(), "v1");
}

TEST_F(ClientConfig, TheCacheIsWrittenOnTheWorkerAndRestoredAtTheNextStart) {
  // A configuration well over the old 1024-byte read.
  const std::string big(1400, 'z');
  const std::vector<std::string> answers = kyz_test::BuildResponses({Ok(
      R"("switch_bits":8589934592,"trans_buffers":[{"type":9,"content":")" + big + R"("}])", "cached-md5")});
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_GT(answers[0].size(), 1400u);
  {
    // With a umask of 0, the mode on disk is the one the write asked for. The umask belongs to the
    // process and the file is created on the worker, so the flush must stay inside this block.
    kyz_test::ScopedUmask scoped(0);
    ASSERT_EQ(Unpack(answers[0]), 0);
    FlushWorker();
  }
  std::string cached;
  ASSERT_TRUE(env.ReadFile(CachePath(), cached));
  EXPECT_EQ(cached, answers[0]) << "the answer byte for byte";
  EXPECT_EQ(kyz_test::PermissionsOf(CachePath()), 0600) << "the owner's alone, whatever the umask";

  IConfigPBProtocol::DestoryInstance();
  FlushWorker();
  // Called only for its effect: it creates the fresh instance before the version is read.
  Protocol();
  EXPECT_EQ(S2CConfigInfoPBProtocol::GetMd5(), "") << "a new answer side forgets the version";
  LoadLocalConfig();
  const ConfigSysInfoNew info = Protocol()->GetConfigSysInfoNew();
  EXPECT_TRUE(info.m_bIsFilled);
  EXPECT_TRUE(info.m_SwitchInfo.m_isHowlingEnable);
  ASSERT_EQ(info.transBufferList.size(), 1u);
  EXPECT_EQ(info.transBufferList[0].content, big);

  Json::Value r;
  ASSERT_TRUE(kyz_test::DecodeRequest(Request(), r));
  EXPECT_EQ(r["head"]["config_md5"].asString(), "cached-md5") << "the cached version goes out";
}

TEST_F(ClientConfig, ACutOrOversizedCacheIsNoCache) {
  const std::vector<std::string> answers = kyz_test::BuildResponses(
      {Ok(R"("trans_buffers":[{"type":9,"content":")" + std::string(1450, 'q') + R"("}])", "m")});
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_GE(answers[0].size(), 1460u);
  // The answer has at least 1460 bytes, so the cut falls inside the long content. What remains
  // does not parse, and neither record nor version is taken from it.
  env.WriteFile(CachePath(), answers[0].substr(0, 1024));
  LoadLocalConfig();
  EXPECT_FALSE(Protocol()->GetConfigSysInfoNew().m_bIsFilled);
  EXPECT_EQ(S2CConfigInfoPBProtocol::GetMd5(), "");

  // One byte over the limit, the smallest size that must be turned away.
  env.WriteFile(CachePath(), std::string(S2CConfigInfoPBProtocol::kCacheMaxBytes + 1, '\0'));
  env.Mark();
  LoadLocalConfig();
  EXPECT_FALSE(Protocol()->GetConfigSysInfoNew().m_bIsFilled);
  // At least one, not exactly one, because GetConfigSysInfoNew may go to the file again while the
  // record is unfilled.
  EXPECT_GE(env.CountContaining("av_system.config is larger than"), 1);
}

TEST_F(ClientConfig, WithoutAnAnswerTheRecordIsReadFromTheCacheOnDemand) {
  const std::vector<std::string> answers =
      kyz_test::BuildResponses({Ok(R"("write_local_log":0)", "on-demand")});
  ASSERT_EQ(answers.size(), 1u);
  // Finds no file and leaves the record unfilled. This miss is not remembered: the same call after
  // the file is written reads it.
  EXPECT_FALSE(Protocol()->GetConfigSysInfoNew().m_bIsFilled);
  env.WriteFile(CachePath(), answers[0]);
  const ConfigSysInfoNew info = Protocol()->GetConfigSysInfoNew();
  EXPECT_TRUE(info.m_bIsFilled);
  EXPECT_FALSE(info.m_bIsWriteLocalLog);
  EXPECT_EQ(S2CConfigInfoPBProtocol::GetMd5(), "on-demand");
}

TEST_F(ClientConfig, TheRecordMayBeReadWhileAnswersArrive) {
  const std::vector<std::string> answers = kyz_test::BuildResponses(
      {Ok(R"("switch_bits":8589934592)", "a"), Ok(R"("switch_bits":34359738368)", "b")});
  ASSERT_EQ(answers.size(), 2u);
  // Fetched once before the thread starts, so both threads work on the same instance.
  IConfigPBProtocol* protocol = Protocol();
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread engine([&] {
    while (!stop.load()) {
      const ConfigSysInfoNew info = protocol->GetConfigSysInfoNew();
      // Read only to put the version under concurrent access. It is not compared with the record,
      // because another answer may arrive between the two calls.
      const std::string md5 = S2CConfigInfoPBProtocol::GetMd5();
      // Each record is one answer's: never both switches, never half a record.
      if (info.m_SwitchInfo.m_isHowlingEnable && info.m_SwitchInfo.m_isRNNEnable) mixed.fetch_add(1);
      (void)md5;
    }
  });
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Unpack(answers[i % 2]), 0);
  stop.store(true);
  // The thread uses stop and mixed by reference, so it has to end before mixed is judged and both
  // go out of scope.
  engine.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
