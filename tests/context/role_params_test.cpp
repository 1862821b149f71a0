// The enter parameters drawn from the role configuration: the built-in roles and role documents
// served by the loopback application server, read into the records a room session is handed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/av_core_cloud_tarn_engine_ctrl.h"
#include "context/av_context_role_params.h"
#include "context/support/context_test_env.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "tools/testservice/app/client_setup.h"
#include "tools/testservice/app/tarn_service.h"

namespace {

using ctxtest::ContextTestEnv;
using ctxtest::PollMarked;
using ctxtest::RecordingCompletion;
using nskyz::av::AVCoreCloudTarnEngineCtrl;
using nskyz::av::AVEnterParams;
using nskyz::av::CodecTypeOf;
using nskyz::av::FillEnterParams;
using nskyz::av::RoleInfoOf;
using nskyz::av::RoleTypeFromRoomType;

// All bits set marks a transport field that no configuration value filled; 0 is a value of its
// own, so the tests keep the two apart.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// One role "esports" (the default) with the given sections, under a "data" holding `dataExtra`.
std::string RoleDocument(const std::string& sections, const std::string& dataExtra = "\"scheme\":2,") {
  // Both pieces are pasted in as raw text: `dataExtra` must be empty or end in its own comma,
  // while `sections` must have no comma at either end, since one is put before it. With no
  // sections the role ends right after "is_default":1.
  return "{\"data\":{" + dataExtra +
         "\"sequence\":9,\"conf\":[{\"role\":\"esports\",\"type\":1,\"is_default\":1" +
         (sections.empty() ? "" : "," + sections) + "}]}}";
}

// The download runs on the worker task, which a context's Stop stops: started here when it is not.
class RunningWorker {
 public:
  RunningWorker() {
    nskyz::av::CXPTaskBase* task = kyz_test::WorkerTask();
    // A missing task counts as not started. The reference is given back at once, because only the
    // answer is kept.
    m_wasStarted = task && task->IsStarted();
    if (task) task->Release();
    if (!m_wasStarted) Schedule(&nskyz::av::AVWorkerThreadTaskSchedule::StartTask);
  }
  // Stops the task only if this object started it, so a worker that was already running is left as
  // it was found.
  ~RunningWorker() {
    if (!m_wasStarted) Schedule(&nskyz::av::AVWorkerThreadTaskSchedule::StopTask);
  }

 private:
  // Taking the operation as a member pointer lets start and stop share the handling of the
  // schedule's reference, which is released after the call. Without an instance nothing happens.
  static void Schedule(void (nskyz::av::AVWorkerThreadTaskSchedule::*op)()) {
    nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
    if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) return;
    (schedule->*op)();
    schedule->Release();
  }
  bool m_wasStarted = false;
};

class RoleParams : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so work that the engine's release leaves
  // queued still finds the server, the log and the worker task in place.
  ~RoleParams() override {
    engine_.reset();
    ctxtest::SettleMainAndWorker();
  }

  // A configuration holding the built-in roles.
  AVCoreCloudTarnEngineCtrl* BuiltIn() {
    nskyz::av::AVContextStartParam param;
    param.sdk_app_id = nskyz::testservice::kSampleAppId;
    param.account_type = "0";
    param.app_id_at3rd = std::to_string(nskyz::testservice::kSampleAppId);
    param.identifier = nskyz::testservice::kSampleIdentifier;
    param.open_id = "open1";
    // The previous configuration goes before the next is made, so a pointer returned earlier by
    // BuiltIn or Served is dead after this call. The caller gets a borrowed pointer; engine_ owns
    // the reference that CreateInstance hands out.
    engine_.reset();
    AVCoreCloudTarnEngineCtrl* made = nullptr;
    EXPECT_TRUE(AVCoreCloudTarnEngineCtrl::CreateInstance(param, &made));
    engine_.Attach(made);
    return engine_.get();
  }

  // A configuration holding the document the service hands out.
  AVCoreCloudTarnEngineCtrl* Served(const std::string& document) {
    // The document has to be in place before TryUpdateParamOnlyOnce asks for it. The engine starts
    // out with the built-in roles and then takes in the download.
    nskyz::testservice::ServeTarn(env_.Server(), 200, document);
    AVCoreCloudTarnEngineCtrl* engine = BuiltIn();
    AVScopePtr<RecordingCompletion> done;
    done.Attach(new RecordingCompletion());
    engine->TryUpdateParamOnlyOnce(done.get());
    // The result is read only after the completion was counted. At() gives a default item for an
    // index that isn't there, which would hide a download that never ended.
    EXPECT_TRUE(PollMarked([&] { return done->Count() == 1; }));
    EXPECT_EQ(done->At(0).result, nskyz::av::kTarnFullSuccess) << document;
    ctxtest::FlushWorker();  // the cache write
    return engine;
  }

  // Declaration order matters: env_ is built first and sets up the task system that worker_ uses,
  // and engine_, declared last, is destroyed before both.
  ContextTestEnv env_;
  RunningWorker worker_;
  AVScopePtr<AVCoreCloudTarnEngineCtrl> engine_;
};

// Flattening the record lets one comparison cover the fields and print them all on a mismatch.
// Expected lists must follow this order: codec, rate, channels, duration, bitrate, then the flags
// and the jitter values.
std::vector<uint32_t> AudioFields(const tagAudParam& a) {
  return {a.dwCodec,
          a.dwFs,
          a.dwCh,
          a.dwDuration,
          a.dwBitrate,
          a.dwAecFlag,
          a.dwAgcFlag,
          a.dwAnsFlag,
          a.dwAinsFlag,
          a.dwVadFlag,
          a.dwFecFlag,
          a.dwAudJitterMinDelayMs,
          a.dwAudJitterMaxMaxDelayMs,
          a.dwAudJitterMinMaxDelayMs,
          a.dwAudJitterDropScalefactor};
}

// Positions to remember when reading the expected lists: dwRecvq is the eighth value, dwFlag the
// ninth, dwSwitch the twelfth, and dwField13 and dwField14 close the list.
std::vector<uint32_t> TransportFields(const tagSpeciUDTParam& u) {
  return {u.dwSendq,          u.dwMinResend, u.dwMaxResend, u.dwRtt,    u.dwReget1,
          u.dwReget2,         u.dwTimeout,   u.dwRecvq,     u.dwFlag,   u.dwResendCnt,
          u.dwTimerResendCnt, u.dwSwitch,    u.dwField13,   u.dwField14};
}

// The built-in speaker role of room type 1: every audio value, its all-zero net section.
TEST_F(RoleParams, TheBuiltInEsportsRoleGivesItsRecords) {
  AVEnterParams p;
  FillEnterParams(BuiltIn(), 1, true, "", p);
  EXPECT_EQ(p.roleType, 1);
  EXPECT_EQ(p.roleName, "esports");
  EXPECT_EQ(p.scheme, 3);
  ASSERT_TRUE(p.hasAudio);
  EXPECT_EQ(AudioFields(p.audio),
            (std::vector<uint32_t>{4129, 16000, 1, 40, 18000, 1, 1, 1, 0, 1, 1, 200, 1000, 400, 100}));
  // The zeros of the role's net section come through as 0 in dwRecvq, dwFlag and dwField13 and are
  // not taken for absent. Fields the section does not feed stay at kNone, and dwSwitch is 1.
  EXPECT_EQ(TransportFields(p.udt), (std::vector<uint32_t>{kNone, kNone, kNone, kNone, kNone, kNone, kNone, 0,
                                                           0, kNone, kNone, 1, 0, 0}));
  EXPECT_TRUE(p.hasVideo);
  EXPECT_EQ(env_.CountContaining("PrepareEncParam: roomType=1, roleType=1, controlRole=esports"), 1);
  EXPECT_EQ(env_.CountContaining("PrepareEncParam tagSpeciUDTParam. dwFlag: 0, dwSwitch: 1, dwRecvq: 0, "
                                 "dwTimelineDelta: 0."),
            1);
}

// Speakers and listeners of room types 1 to 3 take their own built-in roles; others are "esports".
TEST_F(RoleParams, RoomTypeAndMicrophoneChooseTheRole) {
  // One configuration serves all rows, so a call that changed it would show up in a later row.
  AVCoreCloudTarnEngineCtrl* engine = BuiltIn();
  struct Case {
    int roomType;
    bool mic;
    int roleType;
    const char* name;
    uint32_t codec;
    uint32_t rate;
  };
  // The role types do not follow the room types in step: speakers of rooms 1, 2 and 3 get 1, 2 and
  // 5, listeners get 4, 3 and 6. Room types 7 and 0 fall back to 1, and for 7 the microphone makes
  // no difference.
  const Case cases[] = {
      {1, true, 1, "esports", 4129, 16000},  {1, false, 4, "Raudience", 4129, 16000},
      {2, true, 2, "Werewolf", 4108, 48000}, {2, false, 3, "Rhost", 4108, 48000},
      {3, true, 5, "host", 4106, 48000},     {3, false, 6, "audience", 4106, 48000},
      {7, true, 1, "esports", 4129, 16000},  {7, false, 1, "esports", 4129, 16000},
      {0, false, 1, "esports", 4129, 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.roomType) + (c.mic ? " mic on" : " mic off"));
    EXPECT_EQ(RoleTypeFromRoomType(c.roomType, c.mic), c.roleType);
    AVEnterParams p;
    FillEnterParams(engine, c.roomType, c.mic, "", p);
    EXPECT_EQ(p.roleName, c.name);
    EXPECT_EQ(p.audio.dwCodec, c.codec);
    EXPECT_EQ(p.audio.dwFs, c.rate);
    // CodecTypeOf finds the role by its name, FillEnterParams by room type and microphone; both
    // ways must end at the same codec.
    EXPECT_EQ(CodecTypeOf(engine, c.name), static_cast<int>(c.codec));
  }
}

// Role documents from the service, one case each: the record fields a section gives.
TEST_F(RoleParams, ServedDocumentsGiveTheirRecords) {
  struct Case {
    const char* what;
    std::string sections;
    std::string connectH5;
    // Expected transport values. `field14` is 0 as soon as the role has a net section that is an
    // object, even one without delays, and kNone otherwise.
    uint32_t recvq, timeline, flag, field14;
    uint32_t bitrate, codec;
    bool hasAudio, hasVideo;
    int warnings;  // "rc_max_delay < rc_init_delay" lines
  };
  // In the first row a maximum of 100 is below the initial delay of 200, so the initial delay
  // drops to 100, both fields read 100 and one warning is logged. The two delays work only as a
  // pair: if either is absent or -1, both stay kNone. A ConnectH5 of exactly "1" sets the flag to
  // 1 over an rc_anti_dropout of 0, while "0x1" leaves that 0 standing.
  const Case cases[] = {
      {"max below init: init lowered",
       R"("net":{"rc_max_delay":100,"rc_init_delay":200,"rc_anti_dropout":1})", "", 100, 100, 1, 0, 0, 0,
       false, false, 1},
      {"max above init: both kept", R"("net":{"rc_max_delay":300,"rc_init_delay":200,"rc_anti_dropout":0})",
       "", 300, 200, 0, 0, 0, 0, false, false, 0},
      {"no init delay: both none", R"("net":{"rc_max_delay":300})", "", kNone, kNone, kNone, 0, 0, 0, false,
       false, 0},
      {"a -1 delay counts as absent", R"("net":{"rc_max_delay":-1,"rc_init_delay":200})", "", kNone, kNone,
       kNone, 0, 0, 0, false, false, 0},
      {"kbps -1 is no rate", R"("audio":{"kbps":-1,"codec_prof":-1,"sample_rate":"16000"})", "", kNone, kNone,
       kNone, kNone, 0, 0, true, false, 0},
      {"kbps 24 is 24000", R"("audio":{"kbps":24,"codec_prof":4106})", "", kNone, kNone, kNone, kNone, 24000,
       4106, true, false, 0},
      {"ConnectH5 1 without a net section", R"("video":{"fps":-1})", "1", kNone, kNone, 1, kNone, 0, 0, false,
       true, 0},
      {"ConnectH5 1 over rc_anti_dropout 0",
       R"("net":{"rc_anti_dropout":0,"rc_max_delay":0,"rc_init_delay":0})", "1", 0, 0, 1, 0, 0, 0, false,
       false, 0},
      {"ConnectH5 0x1 changes nothing", R"("net":{"rc_anti_dropout":0})", "0x1", kNone, kNone, 0, 0, 0, 0,
       false, false, 0},
      {"a net section of another type", R"("net":5)", "", kNone, kNone, kNone, kNone, 0, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row downloads into a fresh configuration, so no value of the row before can leak into
    // this one.
    AVCoreCloudTarnEngineCtrl* engine = Served(RoleDocument(c.sections));
    // The log keeps growing over the rows, so the count taken here is subtracted below to leave
    // only the warnings of this row.
    const int before = env_.CountContaining("PrepareEncParam rc_max_delay < rc_init_delay");
    AVEnterParams p;
    FillEnterParams(engine, 1, true, c.connectH5, p);
    EXPECT_EQ(p.udt.dwRecvq, c.recvq);
    // dwField13 carries the initial delay: 200 in the row that keeps both values, 100 in the row
    // where it is lowered.
    EXPECT_EQ(p.udt.dwField13, c.timeline);
    EXPECT_EQ(p.udt.dwFlag, c.flag);
    EXPECT_EQ(p.udt.dwSwitch, 1u);
    EXPECT_EQ(p.udt.dwField14, c.field14);
    EXPECT_EQ(p.hasAudio, c.hasAudio);
    EXPECT_EQ(p.audio.dwBitrate, c.bitrate);
    EXPECT_EQ(p.audio.dwCodec, c.codec);
    EXPECT_EQ(p.audio.dwFs, 0u) << "a text value counts as absent";
    EXPECT_EQ(p.hasVideo, c.hasVideo);
    EXPECT_EQ(p.scheme, 2);
    // A codec that is missing or -1 reads as 0 here too, the same as in the audio record.
    EXPECT_EQ(CodecTypeOf(engine, "esports"), static_cast<int>(c.codec));
    EXPECT_EQ(env_.CountContaining("PrepareEncParam rc_max_delay < rc_init_delay") - before, c.warnings);
  }
}

// The role information map: the whole configuration's scheme, the role's own values.
TEST_F(RoleParams, TheRoleInformationMapHasItsSixKeys) {
  using Info = std::map<std::string, int>;
  // The empty second argument drops "scheme" from the document, which is what brings out the
  // default of 3. RoleDocument's usual text would give 2.
  AVCoreCloudTarnEngineCtrl* engine =
      Served(RoleDocument(R"("audio":{"au_scheme":2},"video":{"fps":-1,"format_fix_width":640},)"
                          R"("net":{"rc_anti_dropout":1})",
                          ""));
  EXPECT_EQ(
      RoleInfoOf(engine, "esports"),
      (Info{{"scheme", 3}, {"type", 1}, {"au_scheme", 2}, {"fps", -1}, {"width", 640}, {"udt_flag", 1}}))
      << "no scheme in the document gives 3; a stored fps of -1 reads -1";
  // The served document holds only "esports", marked is_default, so "host" ends up with that
  // role's values.
  EXPECT_EQ(RoleInfoOf(engine, "host"), RoleInfoOf(engine, "esports")) << "a role it lacks reads the default";
  // BuiltIn releases the served configuration, so `engine` must not be used from here on.
  EXPECT_EQ(
      RoleInfoOf(BuiltIn(), "Rhost"),
      (Info{{"scheme", 3}, {"type", 3}, {"au_scheme", 7}, {"fps", 25}, {"width", 640}, {"udt_flag", 1}}));
  EXPECT_TRUE(RoleInfoOf(nullptr, "esports").empty());
  EXPECT_EQ(CodecTypeOf(nullptr, "esports"), 0);
}

// Without a configuration only the transport record is made: all none but the switch.
TEST_F(RoleParams, WithoutAConfigurationOnlyTheTransportRecordIsMade) {
  // The flag is the one field ConnectH5 can change without a configuration: "1" makes it 1, an
  // empty text leaves it kNone.
  for (const char* connectH5 : {"", "1"}) {
    SCOPED_TRACE(connectH5);
    AVEnterParams p;
    FillEnterParams(nullptr, 2, true, connectH5, p);
    EXPECT_FALSE(p.hasAudio);
    EXPECT_FALSE(p.hasVideo);
    EXPECT_TRUE(p.roleName.empty());
    const uint32_t flag = std::string(connectH5) == "1" ? 1u : kNone;
    EXPECT_EQ(TransportFields(p.udt), (std::vector<uint32_t>{kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                                             kNone, flag, kNone, kNone, 1, kNone, kNone}));
  }
  // One line for each of the two passes above.
  EXPECT_EQ(env_.CountContaining("PrepareEncParam net_config.IsObject() return false, dwScene 3"), 2);
}

}  // namespace
