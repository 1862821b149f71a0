// The audio control over a room's audio logic: the room's own switches act whatever the forbid
// flag says while the host's answer 6999; the host's checks in order (thread, room, control, flag,
// audience role); the states read back from the audio logic; the microphone-state report owed by a
// forced sync and kept until it is sent; the chorus accompaniment's failure codes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "audioctrl/av_audio_ctrl_impl.h"
#include "audioctrl/av_audio_ctrl_proxy.h"
#include "foundation/context/av_util.h"
#include "foundation/result/av_result_codes.h"
#include "room/av_room_types.h"
#include "session/audiologic/dwk_audio_logic.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AV_ERR_CONTEXT_NOT_START;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AVAudioCtrlImpl;
using nskyz::av::AVAudioCtrlProxy;
using nskyz::av::AVCoreAudioCtrl;

// A control whose room is the test's: entered or not, with or without an audio logic; the
// microphone reports it would send are journalled and sent or not as the test says.
class TestAudioCtrl : public AVAudioCtrlImpl {
 public:
  bool entered = true;
  AVScopePtr<ICoreAudioLogic> logic;
  bool reportSent = true;
  std::vector<bool> reports;

 protected:
  bool RoomAudioLogic(AVScopePtr<ICoreAudioLogic>& out, bool& roomEntered) override {
    // An entered room without an audio logic leaves roomEntered true, out empty and the result
    // false. The flag has to be told apart from the result, because the switches answer
    // AV_ERR_UNKNOWN for that case and AV_ERR_ROOM_NOT_EXIST when no room is entered.
    roomEntered = entered;
    out = entered ? logic : AVScopePtr<ICoreAudioLogic>();
    return static_cast<bool>(out);
  }
  bool ReportMicStatus(bool micOn, IDWKReportMicStatusCallback* callback) override {
    EXPECT_NE(callback, nullptr);
    // Journalled before the result is given, so a refused attempt counts as much as a sent one.
    reports.push_back(micOn);
    return reportSent;
  }
  ~TestAudioCtrl() override = default;
};

// What the getAudioCtrl hook hands to the facade. It holds no reference: control_ keeps the object
// alive, and the fixture's destructor clears this pointer before it lets the control go.
TestAudioCtrl* g_control = nullptr;
// 2 is an entered room. HostChecksInOrder sets 1, which the facade answers as no room, so the
// constructor puts 2 back for each test.
int32_t g_roomState = 2;

class AudioCtrlOverRoom : public ::testing::Test {
 protected:
  AudioCtrlOverRoom() {
    kyz_test::InitSchedTestProcess();
    control_.Attach(new TestAudioCtrl());
    logic_.Attach(new CDWKAudioLogic());
    // A second scoped pointer to the same logic, so the destructor has to reset this one as well
    // as logic_.
    control_->logic = logic_.get();
    g_control = control_.get();
    g_roomState = 2;
    hooks_.getState = [] { return int32_t{2}; };
    hooks_.getRoomState = [] { return g_roomState; };
    hooks_.getAudioCtrl = []() -> AVCoreAudioCtrl* { return g_control; };
    nskyz::av::util::SetAVCoreContextHooks(&hooks_);
  }
  ~AudioCtrlOverRoom() override {
    // The hooks go first: they are a member of this fixture and they reach g_control, so nothing
    // may ask them once the teardown of either begins.
    nskyz::av::util::SetAVCoreContextHooks(nullptr);
    g_control = nullptr;
    control_->logic.reset();
    // Settled once before the last pointers to the logic and the control are dropped, and again
    // afterwards for whatever dropping them queued.
    kyz_test::SettleMainAndWorker();
    logic_.reset();
    control_.reset();
    kyz_test::SettleMainAndWorker();
  }

  nskyz::av::AVCoreContextHooks hooks_;
  AVScopePtr<TestAudioCtrl> control_;
  AVScopePtr<CDWKAudioLogic> logic_;
  AVAudioCtrlProxy facade_;
};

// The two microphone switches go on and the two speaker switches off, so a switch wired to the
// wrong direction shows up in the logic's own getters.
TEST_F(AudioCtrlOverRoom, SwitchesReachTheAudioLogicAndReadBack) {
  EXPECT_EQ(control_->EnableAudioCaptureDevice(true), 0);
  EXPECT_EQ(control_->EnableAudioSend(true), 0);
  EXPECT_EQ(control_->EnableAudioPlayDevice(false), 0);
  EXPECT_EQ(control_->EnableAudioRecv(false), 0);
  EXPECT_TRUE(logic_->IsRecDeviceEnabled());
  EXPECT_TRUE(logic_->IsRecStreamEnabled());
  EXPECT_FALSE(logic_->IsPlayDeviceEnabled());
  EXPECT_FALSE(logic_->IsPlayStreamEnabled());
  EXPECT_TRUE(control_->IsAudioCaptureDeviceEnabled());
  EXPECT_TRUE(control_->IsAudioSendEnabled());
  EXPECT_FALSE(control_->IsAudioPlayDeviceEnabled());
  EXPECT_FALSE(control_->IsAudioRecvEnabled());
  // The facade keeps no state of its own here: it finds the control through the hooks, and the
  // send state it reads back was set on the control directly.
  EXPECT_EQ(facade_.EnableAudioRecv(true), 0);
  EXPECT_TRUE(facade_.IsAudioRecvEnabled());
  EXPECT_TRUE(facade_.IsAudioSendEnabled());
}

TEST_F(AudioCtrlOverRoom, SwitchesWithoutRoomOrAudioLogic) {
  control_->logic.reset();
  EXPECT_EQ(control_->EnableAudioSend(true), nskyz::av::AV_ERR_UNKNOWN) << "room without an audio logic";
  EXPECT_FALSE(control_->IsAudioSendEnabled());
  control_->entered = false;
  EXPECT_EQ(control_->EnableAudioCaptureDevice(true), nskyz::av::AV_ERR_ROOM_NOT_EXIST);
  EXPECT_EQ(control_->StartChorusVocalAccompaniment("17"), nskyz::av::AV_ERR_ROOM_NOT_EXIST);
  EXPECT_EQ(control_->StopChorusVocalAccompaniment(), nskyz::av::AV_ERR_ROOM_NOT_EXIST);
  control_->entered = true;
  EXPECT_EQ(control_->StartChorusVocalAccompaniment("17"), nskyz::av::AV_ERR_UNKNOWN);
  int offMain = 0;
  // On the main thread this same call has just answered AV_ERR_UNKNOWN, so the thread check comes
  // before the one for the audio logic. The join completes the write to offMain before it is read.
  std::thread([&] { offMain = control_->StartChorusVocalAccompaniment("17"); }).join();
  EXPECT_EQ(offMain, nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD);
}

TEST_F(AudioCtrlOverRoom, ForbidFlagStopsTheHostButNotTheRoom) {
  facade_.setForbidOperator(true);
  EXPECT_TRUE(control_->getForbidOperator());
  EXPECT_TRUE(facade_.getForbidOperator());
  // Both values are tried because the flag refuses switching off as well as switching on.
  for (bool enable : {true, false}) {
    EXPECT_EQ(facade_.EnableAudioCaptureDevice(enable), 6999);
    EXPECT_EQ(facade_.EnableAudioPlayDevice(enable), 6999);
    EXPECT_EQ(facade_.EnableAudioSend(enable), 6999);
    EXPECT_EQ(facade_.EnableAudioRecv(enable), 6999);
  }
  EXPECT_FALSE(logic_->IsRecDeviceEnabled()) << "a refused host call does not act";
  EXPECT_FALSE(logic_->IsRecStreamEnabled());
  // A room-operator request still acts on the forbidden member.
  EXPECT_EQ(control_->EnableAudioCaptureDevice(true), 0);
  // The flag is still set at this point, so it stops the host's switches but not its queries.
  EXPECT_TRUE(facade_.IsAudioCaptureDeviceEnabled());
  control_->setForbidOperator(false);
  EXPECT_EQ(facade_.EnableAudioSend(true), 0);
  EXPECT_TRUE(logic_->IsRecStreamEnabled());
}

TEST_F(AudioCtrlOverRoom, HostChecksInOrder) {
  int offMain = 0;
  std::thread([&] { offMain = facade_.EnableAudioSend(true); }).join();
  EXPECT_EQ(offMain, AV_ERR_NOT_ON_MAIN_THREAD);

  // The role bars only opening the microphone, that is capture and send with true. Closing it and
  // both speaker switches still answer 0.
  facade_.SetAudioMemberRole(AVAudioCtrlProxy::kRoleAudience);
  EXPECT_EQ(facade_.EnableAudioCaptureDevice(true), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade_.EnableAudioSend(true), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(facade_.EnableAudioCaptureDevice(false), 0) << "the audience may close its microphone";
  EXPECT_EQ(facade_.EnableAudioPlayDevice(true), 0);
  EXPECT_EQ(facade_.EnableAudioRecv(true), 0);
  control_->setForbidOperator(true);
  EXPECT_EQ(facade_.EnableAudioSend(true), 6999) << "the forbid flag comes before the role";
  control_->setForbidOperator(false);
  facade_.SetAudioMemberRole(0);

  // The hooks still offer a control here, so the room state alone causes the refusal. Below it is
  // the other way round: room state 2 and no control.
  g_roomState = 1;
  EXPECT_EQ(facade_.EnableAudioSend(true), AV_ERR_ROOM_NOT_EXIST);
  EXPECT_FALSE(facade_.IsAudioPlayDeviceEnabled()) << "no room: the queries answer false";
  g_roomState = 2;
  g_control = nullptr;
  EXPECT_EQ(facade_.EnableAudioSend(true), AV_ERR_CONTEXT_NOT_START);
  EXPECT_FALSE(facade_.IsAudioPlayDeviceEnabled());
  EXPECT_FALSE(facade_.getForbidOperator());
  // This call is dropped, not remembered: once the control is back its flag is still false.
  facade_.setForbidOperator(true);
  g_control = control_.get();
  EXPECT_FALSE(control_->getForbidOperator()) << "nothing to set without a control";
}

// A check sends only while a forced sync is owed. The first one sends false, with the device on
// and the stream off; the next sends nothing though the stream is now on, because the debt is
// paid. Only the second sync brings out true.
TEST_F(AudioCtrlOverRoom, MicStateReportedOnceAfterForcedSync) {
  control_->CheckAudioMicState();
  EXPECT_TRUE(control_->reports.empty()) << "nothing owed";
  control_->ForceSyncMicState();
  control_->EnableAudioCaptureDevice(true);
  control_->CheckAudioMicState();
  control_->EnableAudioSend(true);
  control_->CheckAudioMicState();
  EXPECT_EQ(control_->reports, std::vector<bool>{false}) << "the capture stream was still off";
  control_->ForceSyncMicState();
  control_->CheckAudioMicState();
  EXPECT_EQ(control_->reports, (std::vector<bool>{false, true}));
}

// Four checks leave two entries: the first is journalled and refused, the second has no logic and
// journals nothing, the third is sent, and the fourth finds nothing owed.
TEST_F(AudioCtrlOverRoom, MicStateKeptOwedUntilSent) {
  control_->ForceSyncMicState();
  control_->reportSent = false;
  control_->CheckAudioMicState();
  control_->logic.reset();
  control_->CheckAudioMicState();
  control_->logic = logic_.get();
  control_->reportSent = true;
  control_->CheckAudioMicState();
  control_->CheckAudioMicState();
  EXPECT_EQ(control_->reports, (std::vector<bool>{false, false})) << "refused once, no logic once, then sent";
}

}  // namespace
