// The room-state handler's link to its room logic, the link type taken from the current server
// entry, and the data directory.
#include <gtest/gtest.h>

#include <string>

#include "foundation/log/log_writer.h"
#include "foundation/str/strutf8.h"
#include "signalling/roomstate/dwk_sdk_util.h"
#include "signalling/roomstate/room_state_handler.h"
#include "signalling/support/fake_room_logic.h"
#include "signalling/support/signal_test_env.h"
#include "signalling/support/test_room.h"

namespace {

using sigtest::FakeRoomLogic;

// Ignores state changes, so the tests below see just what the base class does with its room logic
// link.
class PlainHandler : public CRoomStateHandler {
 public:
  void OnCsStateChanged(EDWKCS_STATE, EDWKCS_STATE) override {}
};

// Shutdown runs in TearDown while the clock and environment still exist. Members are destroyed in
// reverse order, so logic_ drops its reference before clock_, which it was built with, goes away.
class RoomStateHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { logic_.Attach(new FakeRoomLogic(clock_)); }
  void TearDown() override { logic_->Shutdown(); }

  sigtest::SignalTestEnv env_;
  sigtest::ManualClock clock_;
  AVScopePtr<FakeRoomLogic> logic_;
};

TEST_F(RoomStateHandlerTest, RoomLogicIsReachedOnlyWhileItsProxyPointsAtIt) {
  AVScopePtr<PlainHandler> handler;
  handler.Attach(new PlainHandler());
  EXPECT_EQ(EDWKROOM_NONE, handler->GetRoomState());
  ICoreRoomLogic* out = nullptr;
  EXPECT_FALSE(handler->GetRoomLogic(&out));
  EXPECT_EQ(0u, handler->GetRoomID());

  AVScopePtr<CRoomLogicProxy> proxy;
  proxy.Attach(new CRoomLogicProxy(logic_.get()));
  handler->SetRoomLogic(proxy.get());
  ASSERT_TRUE(handler->GetRoomLogic(&out));
  EXPECT_EQ(logic_.get(), out);
  // A successful GetRoomLogic adds a reference that the caller must release.
  out->Release();
  EXPECT_EQ(sigtest::kRoomId, handler->GetRoomID());

  // The room logic went: nothing is reached any more, and `out` is left alone.
  proxy->SetObject(nullptr);
  // `out` still holds the pointer released above. Clearing it first lets the check after the
  // failed call show that nothing was written.
  out = nullptr;
  EXPECT_FALSE(handler->GetRoomLogic(&out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0u, handler->GetRoomID());
  // A null proxy is accepted and unlinks the handler.
  handler->SetRoomLogic(nullptr);
  EXPECT_FALSE(handler->GetRoomLogic(&out));
}

TEST_F(RoomStateHandlerTest, LinkTypeComesFromTheCurrentServerEntry) {
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  // 7 is neither of the values a successful fill writes (0 or 1), so a failed call that touched
  // the field would show.
  option->generalLimit.bTCP = 7;
  EXPECT_FALSE(Util::DWKSDK::FillLinkType(nullptr, option.Get()));
  EXPECT_FALSE(Util::DWKSDK::FillLinkType(logic_.get(), nullptr));
  // No entry in use yet.
  EXPECT_FALSE(Util::DWKSDK::FillLinkType(logic_.get(), option.Get()));
  EXPECT_EQ(7, option->generalLimit.bTCP);

  // The second argument is what FillLinkType later reports: false gives bTCP 0 for the first
  // entry, true gives 1 for the second.
  logic_->AddServer(1, false);
  logic_->AddServer(2, true);
  // With false the first entry comes into use; with true the logic moves on to the next. The third
  // call finds no further entry and fails, leaving the index at 1.
  ASSERT_TRUE(logic_->CreateCsProcessor(false, nullptr));
  EXPECT_TRUE(Util::DWKSDK::FillLinkType(logic_.get(), option.Get()));
  EXPECT_EQ(0, option->generalLimit.bTCP);
  ASSERT_TRUE(logic_->CreateCsProcessor(true, nullptr));
  EXPECT_TRUE(Util::DWKSDK::FillLinkType(logic_.get(), option.Get()));
  EXPECT_EQ(1, option->generalLimit.bTCP);
  // The list is used up: the current entry stays.
  EXPECT_FALSE(logic_->CreateCsProcessor(true, nullptr));
  EXPECT_EQ(1, logic_->ServerIndex());
}

TEST_F(RoomStateHandlerTest, DataDirectoryIsTheLogDirectory) {
  const std::string dir = LogWriter::GetInstance()->GetLogFileDir();
  // Two empty strings would compare equal and prove nothing, so an empty log directory ends the
  // test here.
  ASSERT_FALSE(dir.empty());
  // The data directory is converted to UTF-8 first, so that it can be compared with the log
  // directory byte for byte.
  const nskyz::av::xp::strutf8 back(Util::DWKSDK::GetDataDirectory());
  EXPECT_EQ(dir, std::string(back.c_str()));
}

}  // namespace
