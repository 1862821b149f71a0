// The enter parameters reach the session of an entered room: the audio record its audio logic puts
// into the ability option of an enter request, the transport record its room logic puts there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/av_context_role_params.h"
#include "context/support/context_room_env.h"
#include "session/session/dwk_session.h"
#include "transport/command/scope_ptr.h"

namespace {

using ctxtest::ContextRoomEnv;
using ctxtest::RecordingDelegate;
using nskyz::av::AVEnterParams;

class EnterParamsSession : public ::testing::Test {
 protected:
  EnterParamsSession() { delegate_.Attach(new RecordingDelegate()); }
  ~EnterParamsSession() override { env_.Context()->ResetParametersForTest(); }

  // The ability option the session fills for a request now.
  bool FillOption(tagDWKAbilityOption& option) {
    IDWKSession* raw = nullptr;
    if (!env_.Context()->GetSession(&raw)) return false;
    AVScopePtr<IDWKSession> session;
    session.Attach(raw);
    auto* concrete = dynamic_cast<CDWKSession*>(raw);
    return concrete && concrete->FillAbilityOption(&option);
  }

  ContextRoomEnv env_;
  AVScopePtr<RecordingDelegate> delegate_;
};

TEST_F(EnterParamsSession, TheRoleRecordsReachTheSessionOfTheRoom) {
  ASSERT_TRUE(env_.Start());
  nskyz::av::AVContextImpl* ctx = env_.Context();
  ASSERT_NE(ctx->GetRoleConfig(), nullptr);
  // The start does not wait for the role download; the document it brings replaces the built-in one.
  // Enter once it has landed, so the enter and the reads below see the same roles.
  ASSERT_TRUE(ctxtest::PollMarked([&] {
    ctxtest::FlushWorker();
    return ctx->GetRoleConfig()->IsAlreadyUpdateParam();
  }));
  ASSERT_EQ(ctx->SetParameter("ConnectH5", "1"), 0);
  ASSERT_TRUE(env_.Enter(delegate_.get(), ContextRoomEnv::kRoom, 1))
      << ::testing::PrintToString(delegate_->Lines());

  // What the enter request handed over: the listener's role of room type 1 (the capture is off).
  AVEnterParams expected;
  FillEnterParams(ctx->GetRoleConfig(), 1, false, "1", expected);
  ASSERT_TRUE(expected.hasAudio);
  EXPECT_EQ(expected.roleName, ctx->GetRoleNameByRoomType(1)) << "the capture is off: a listener";

  nskyz::av::CScopePtr<tagDWKAbilityOption> held;
  held.Attach(new tagDWKAbilityOption());
  tagDWKAbilityOption& option = *held.Get();
  ASSERT_TRUE(FillOption(option));
  ASSERT_TRUE(option.speciParam.pAudParam);
  const tagSpeciAudParam& audio = *option.speciParam.pAudParam;
  const tagAudParam& want = expected.audio;
  EXPECT_EQ((std::vector<uint32_t>{audio.dwCodec, audio.dwFs, audio.dwCh, audio.dwDuration, audio.dwBitrate,
                                   audio.dwAecFlag, audio.dwAgcFlag, audio.dwAnsFlag, audio.dwAinsFlag,
                                   audio.dwVadFlag, audio.dwFecFlag, audio.dwSpJitterMinDelayMs,
                                   audio.dwSpJitterMaxmaxDelayMs, audio.dwSpJitterMinmaxDelayMs,
                                   audio.dwSpJitterDropScalefactor}),
            (std::vector<uint32_t>{want.dwCodec, want.dwFs, want.dwCh, want.dwDuration, want.dwBitrate,
                                   want.dwAecFlag, want.dwAgcFlag, want.dwAnsFlag, want.dwAinsFlag,
                                   want.dwVadFlag, want.dwFecFlag, want.dwAudJitterMinDelayMs,
                                   want.dwAudJitterMaxMaxDelayMs, want.dwAudJitterMinMaxDelayMs, 100u}));
  EXPECT_NE(audio.dwFs, 0u) << "the role's record, not the empty one the audio logic starts with";
  EXPECT_EQ(static_cast<int>(audio.dwCodec), ctx->GetCodecTypeFromRoomType(1));

  ASSERT_TRUE(option.speciParam.pUDTParam);
  const tagSpeciUDTParam& udt = *option.speciParam.pUDTParam;
  EXPECT_EQ(udt.dwFlag, 1u) << "ConnectH5 \"1\"";
  EXPECT_EQ(udt.dwSwitch, 1u);
  EXPECT_EQ(udt.dwRecvq, expected.udt.dwRecvq);
  EXPECT_EQ(udt.dwField13, expected.udt.dwField13);
  EXPECT_EQ(udt.dwSendq, 0xFFFFFFFFu);
}

// Without a session, or with one whose audio logic is not open yet, nothing is handed over.
TEST(EnterParamsGuards, NothingWithoutASessionOrItsAudioLogic) {
  ctxtest::ContextTestEnv env;
  nskyz::av::AVContextImpl* ctx = nskyz::av::AVContextImpl::GetInstance();
  ctx->SetSession(nullptr);
  ctx->PrepareEncParam();
  EXPECT_EQ(env.CountContaining("AV_ASSERT_MESSAGE ERROR. session is NULL."), 1);

  IDWKSession* made = nullptr;
  DWKAPI_GetSDKInstance()->CreateSession(ctx->GetSessionSinkMgr(), &made);
  AVScopePtr<IDWKSession> session;
  session.Attach(made);
  ASSERT_TRUE(session);
  ctx->SetSession(session.get());
  ctx->PrepareEncParam();
  EXPECT_EQ(env.CountContaining("AV_ASSERT_MESSAGE ERROR. audio_logic is NULL."), 1);
  EXPECT_EQ(env.CountContaining("PrepareEncParam tagSpeciUDTParam"), 0);
  EXPECT_EQ(env.CountContaining("PrepareEncParam net_config"), 0);
  ctx->SetSession(nullptr);
  session.reset();
  ctxtest::SettleMainAndWorker();
}

}  // namespace
