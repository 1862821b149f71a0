// The context's queries of the current room: the session's room logic and audio logic, the 3D model
// path kept for the room, the number check of the parameters and the texts their getters answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/av_context_impl.h"
#include "context/dwk_session_sink_ops.h"
#include "context/support/context_test_env.h"
#include "foundation/result/av_result_codes.h"
#include "room/info/av_room_multi_info.h"
#include "roomlogic/sdk/dwk_sdk.h"
#include "voicemsg/av_ptt_proxy.h"

namespace {

using ctxtest::ContextTestEnv;
using ctxtest::PollMarked;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AVContext;
using nskyz::av::AVContextImpl;

// An audio logic that does nothing.
class QuietAudioLogic : public IDWKAudioLogic {
 public:
  void InitAudEngine() override {}
  bool IsRecDeviceEnabled() override { return false; }
  void SetCheckTimer(uint32_t, uint32_t) override {}
  void Blacklist_Clear() override {}
  int UpdateSpatializer(uint64_t, float, float, float) override { return -1; }
  uint32_t GetAccompanyFileTotalTimeByMs() override { return 0; }
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs() override { return 0; }
  void SetOtherAccompanyTimeByMs(const char*, uint32_t, uint32_t, uint32_t) override {}

 protected:
  ~QuietAudioLogic() override = default;
};

// A session of another kind than the room SDK's: it hands out its audio logic and nothing else.
class OtherSession : public IDWKSession {
 public:
  OtherSession() { m_logic.Attach(new QuietAudioLogic()); }
  bool Create(IDWKSessionSink*) override { return true; }
  bool QueryAudioLogic(IDWKAudioLogic** out) override {
    m_logic->AddRef();
    *out = m_logic.get();
    return true;
  }
  int GetRoomType() override { return 1; }
  int GetTarnScene() override { return 3; }
  uint32_t GetTarnRoleTypeFromRoomType(int, uint8_t) override { return 0; }
  bool FillAbilityOption(tagDWKAbilityOption*) override { return false; }
  bool SetallUserNum(uint32_t) override { return false; }
  bool SetaccUserNum(uint32_t) override { return false; }
  bool SetproxyUserNum(uint32_t) override { return false; }
  uint64_t GetSelfTinyId() override { return 0; }
  IDWKAudioLogic* Logic() { return m_logic.get(); }

 protected:
  ~OtherSession() override = default;

 private:
  AVScopePtr<IDWKAudioLogic> m_logic;
};

class ContextQueries : public ::testing::Test {
 protected:
  // The context keeps the last room's record after its exit; an earlier test may have entered one.
  ContextQueries() : ctx_(AVContextImpl::GetInstance()) { ctx_->SetRoomMultiInfo(nullptr); }
  ~ContextQueries() override {
    ctx_->SetSession(nullptr);
    ctx_->SetRoomMultiInfo(nullptr);
    if (ctx_->GetState() != AVContext::kStopped) ctx_->Stop();
    ctxtest::SettleMainAndWorker();
  }
  // A room session as the room SDK makes it, reporting to the context's sink fan-out.
  AVScopePtr<IDWKSession> NewSession() {
    IDWKSession* made = nullptr;
    DWKAPI_GetSDKInstance()->CreateSession(ctx_->GetSessionSinkMgr(), &made);
    AVScopePtr<IDWKSession> session;
    session.Attach(made);
    return session;
  }

  ContextTestEnv env_;
  AVContextImpl* ctx_;
};

// Without a session nothing is handed out and the model path waits for the room; with one, the
// queries reach the session, which answers for its room logic, audio logic and media engine.
TEST_F(ContextQueries, TheRoomLogicsAndTheSpatializerComeFromTheSession) {
  IDWKRoomLogic* roomLogic = nullptr;
  IDWKAudioLogic* audioLogic = nullptr;
  EXPECT_FALSE(ctx_->GetRoomLogic(&roomLogic));
  EXPECT_FALSE(ctx_->GetAudioLogic(&audioLogic));
  EXPECT_FALSE(ctx_->GetRoomLogic(nullptr));
  EXPECT_EQ(ctx_->InitSpatializer("/models/hrtf.bin"), AV_ERR_ROOM_NOT_EXIST);
  EXPECT_TRUE(ctx_->IsSpatializerInited()) << "kept all the same";
  EXPECT_EQ(ctx_->GetSpatializerPath(), "/models/hrtf.bin");

  AVScopePtr<IDWKSession> session = NewSession();
  ASSERT_TRUE(session);
  ctx_->SetSession(session.get());
  EXPECT_FALSE(ctx_->GetRoomLogic(&roomLogic)) << "no room requested yet";
  EXPECT_FALSE(ctx_->GetAudioLogic(&audioLogic)) << "the session has not opened its audio logic";

  EXPECT_EQ(ctx_->InitSpatializer("/models/other.bin"), AV_ERR_UNKNOWN) << "the session has no media engine";
  EXPECT_EQ(ctx_->GetSpatializerPath(), "/models/other.bin");

  // The audio logic is whatever the session hands out; only the room SDK's session has a room logic
  // and a spatializer to reach.
  AVScopePtr<OtherSession> other;
  other.Attach(new OtherSession());
  ctx_->SetSession(other.get());
  ASSERT_TRUE(ctx_->GetAudioLogic(&audioLogic));
  EXPECT_EQ(audioLogic, other->Logic());
  audioLogic->Release();
  EXPECT_FALSE(ctx_->GetRoomLogic(&roomLogic));
  EXPECT_EQ(ctx_->InitSpatializer("/models/other.bin"), AV_ERR_ROOM_NOT_EXIST);

  ctx_->SetSession(nullptr);
  EXPECT_FALSE(ctx_->GetAudioLogic(&audioLogic));
  EXPECT_EQ(ctx_->InitSpatializer("/models/other.bin"), AV_ERR_ROOM_NOT_EXIST);
}

// Counts the session events it hears.
class CountingSink : public IDWKSessionSink {
 public:
  int heard = 0;
#define KYZ_COUNT(name, params, args) \
  void name params override {         \
    nskyz::av::SinkArgsUnused args;   \
    heard++;                          \
  }
  KYZ_SESSION_SINK_OTHER_OPS(KYZ_COUNT)
#undef KYZ_COUNT
  void AudioLogic_OnDeviceStart(std::string, int) override { heard++; }
  void AudioLogic_OnDeviceStop(std::string, int) override { heard++; }

 protected:
  ~CountingSink() override = default;
};

// The sink the context gives its sessions passes their events to the room object's sink, added and
// removed through the context, beside the context's own adapter.
TEST_F(ContextQueries, TheSessionsSinkReachesTheSinkAddedThroughTheContext) {
  AVScopePtr<CountingSink> room;
  room.Attach(new CountingSink());
  IDWKSessionSink* sessionSink = ctx_->GetSessionSinkMgr();
  ctx_->AddSessionSink(room.get());
  sessionSink->RoomLogic_OnRoomSwitchStart();
  sessionSink->AudioLogic_OnDeviceStart("\\audio\\mic", 0);
  EXPECT_EQ(room->heard, 2);
  ctx_->RemoveSessionSink(room.get());
  sessionSink->RoomLogic_OnRoomSwitchStart();
  EXPECT_EQ(room->heard, 2);
}

TEST_F(ContextQueries, AStopForgetsTheModelPath) {
  AVScopePtr<ctxtest::RecordingCompletion> done;
  done.Attach(new ctxtest::RecordingCompletion());
  AVContext::StartParam p;
  p.sdk_app_id = 1400;
  p.account_type = "0";
  p.app_id_at3rd = "1400";
  p.identifier = p.open_id = "1234567";
  ASSERT_EQ(ctx_->Start(p, done.get()), 0);
  ASSERT_TRUE(PollMarked([&] { return ctx_->GetState() == AVContext::kStarted; }));
  ctx_->InitSpatializer("/models/hrtf.bin");
  ASSERT_EQ(ctx_->Stop(), 0);
  EXPECT_FALSE(ctx_->IsSpatializerInited());
  EXPECT_EQ(ctx_->GetSpatializerPath(), "");
}

TEST_F(ContextQueries, NumbersOfTheParametersAreWholeSigned32BitNumbers) {
  struct Row {
    const char* text;
    bool ok;
    int value;
  };
  for (const Row& row : std::vector<Row>{{"42", true, 42},
                                         {"  -7 ", true, -7},
                                         {"+0x1F", true, 31},
                                         {"2147483647", true, 2147483647},
                                         {"-2147483647", true, -2147483647},
                                         {"2147483648", false, 99},
                                         {"", false, 99},
                                         {"12ab", false, 99},
                                         {"1.5", false, 99}}) {
    int value = 99;
    EXPECT_EQ(ctx_->IsIntNumberic(row.text, value), row.ok) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
  }
  EXPECT_GE(env_.CountContaining("IsIntNumberic isSuccessful == NO , stringNumber = 12ab"), 1);
}

TEST_F(ContextQueries, TheGettersTexts) {
  EXPECT_EQ(ctx_->GetRoomSvrInfo(), "") << "no room info";
  EXPECT_EQ(ctx_->GetRoomAllUserNum(), "") << "no room entered";
  EXPECT_EQ(ctx_->GetRoomNumberofAudioStreams(), "");
  EXPECT_EQ(ctx_->GetRoomAccUserNum(), "");
  EXPECT_EQ(ctx_->GetRoomProxyUserNum(), "");

  nskyz::av::AVCoreRoomMulti::EnterParam param;
  param.relationId = "room";
  nskyz::av::AVRoomMultiInfo* raw = nullptr;
  nskyz::av::AVRoomMultiInfo::CreateInstance(param, &raw);
  ASSERT_NE(raw, nullptr);
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info;
  info.Attach(raw);
  ctx_->SetRoomMultiInfo(info.get());
  EXPECT_EQ(ctx_->GetRoomSvrInfo(), "") << "an empty server list is no \"IP list:\"";
  nskyz::av::RoomServerInfo servers[2] = {{0x0100007F, 8000, 1, 0}, {0x0200007F, 443, 0, 1}};
  info->SetServerInfoList(servers, 2);
  EXPECT_EQ(ctx_->GetRoomSvrInfo(),
            "IP list:\n ip:16777343, port:=8000, isTcp=1, isOc=0\n ip:33554559, port:=443, isTcp=0, isOc=1");

  nskyz::av::AVPTTProxy::GetInstance()->SetPlayVoiceMessageDeviceType(1);
  EXPECT_EQ(ctx_->GetPlayVoiceMessageDeviceType(), "1");
  nskyz::av::AVPTTProxy::GetInstance()->SetPlayVoiceMessageDeviceType(0);
  EXPECT_EQ(ctx_->GetPlayVoiceMessageDeviceType(), "0");
}

}  // namespace
