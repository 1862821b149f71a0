// Room-operator requests on the real audio control: another member forbids the local member, whose
// own device and stream calls then answer 6999 while the other member's requests still act; lifting
// the ban gives the host its calls back.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "audioctrl/av_audio_ctrl_impl.h"
#include "audioctrl/av_audio_ctrl_proxy.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "room/multi/av_room_operator_manager.h"
#include "session/audiologic/dwk_audio_logic.h"
#include "signalling/records/kyz_c2c_data.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVAudioCtrlImpl;
using nskyz::av::AVCoreAudioCtrl;
using nskyz::av::IMManager;

constexpr uint64_t kSelf = 161;
constexpr uint64_t kPeer = 178;
constexpr uint32_t kServerRoom = 9;

// An audio control over the test's audio logic, in an entered room.
class RoomAudioCtrl : public AVAudioCtrlImpl {
 public:
  AVScopePtr<ICoreAudioLogic> logic;

 protected:
  bool RoomAudioLogic(AVScopePtr<ICoreAudioLogic>& out, bool& roomEntered) override {
    roomEntered = true;
    out = logic;
    return static_cast<bool>(out);
  }
  ~RoomAudioCtrl() override = default;
};

RoomAudioCtrl* g_control = nullptr;

class AudioCtrlOperator : public ::testing::Test {
 protected:
  AudioCtrlOperator() {
    kyz_test::InitSchedTestProcess();
    control_.Attach(new RoomAudioCtrl());
    logic_.Attach(new CDWKAudioLogic());
    control_->logic = logic_.get();
    g_control = control_.get();
    hooks_.getState = [] { return int32_t{2}; };
    hooks_.getRoomState = [] { return int32_t{2}; };
    hooks_.getAudioCtrl = []() -> AVCoreAudioCtrl* { return g_control; };
    hooks_.acquireAudioCtrl = []() -> AVCoreAudioCtrl* {
      if (g_control != nullptr) g_control->AddRef();
      return g_control;
    };
    nskyz::av::util::SetAVCoreContextHooks(&hooks_);
    nskyz::av::AVContextStartParam param;
    param.identifier = std::to_string(kSelf);
    nskyz::av::AVContextInfoInternal::SetStartParam(param);
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(kSelf);
    IMManager::GetInstance()->SetServerRoomID(kServerRoom);
    IMManager::GetInstance()->SetAllowRemoteOperation(true);
    EXPECT_EQ(0, IMManager::GetInstance()->EnterGroup("room"));
  }
  ~AudioCtrlOperator() override {
    IMManager::GetInstance()->QuiteGroup();
    IMManager::GetInstance()->SetAllowRemoteOperation(false);
    nskyz::av::util::SetAVCoreContextHooks(nullptr);
    g_control = nullptr;
    control_->logic.reset();
    kyz_test::SettleMainAndWorker();
    logic_.reset();
    control_.reset();
    kyz_test::SettleMainAndWorker();
  }

  // The other member's request, handed in as the room object does, then the main thread's turn.
  void Request(int type, bool value) {
    Json::Value m(Json::objectValue);
    m["OperateType"] = type;
    m["SenderID"] = std::to_string(kPeer);
    m["ReceiverID"] = std::to_string(kSelf);
    m["OperateValue"] = value;
    m["VoiceRoomID"] = kServerRoom;
    m["Result"] = 0;
    m["isACK"] = false;
    m["UUID"] = "U-" + std::to_string(++stamp_);
    m["eventID"] = 1;
    nskyz::av::KYZ_C2CDATA data;
    data.flag = 1;
    data.u64SrcUin = kPeer;
    data.dstUins = {kSelf};
    data.u64Value5 = stamp_;
    IMManager::GetInstance()->OnRecC2CMessage(data, m);
    kyz_test::PollAll();
  }

  nskyz::av::AVCoreContextHooks hooks_;
  AVScopePtr<RoomAudioCtrl> control_;
  AVScopePtr<CDWKAudioLogic> logic_;
  nskyz::av::AVAudioCtrlProxy facade_;
  uint64_t stamp_ = 100;
};

TEST_F(AudioCtrlOperator, AForbiddenMembersOwnCallsAnswer6999) {
  ASSERT_EQ(0, facade_.EnableAudioCaptureDevice(true));
  ASSERT_EQ(0, facade_.EnableAudioSend(true));
  Request(8, true);
  EXPECT_TRUE(facade_.getForbidOperator());
  EXPECT_EQ(6999, facade_.EnableAudioCaptureDevice(false));
  EXPECT_EQ(6999, facade_.EnableAudioSend(false));
  EXPECT_EQ(6999, facade_.EnableAudioPlayDevice(true));
  EXPECT_EQ(6999, facade_.EnableAudioRecv(true));
  EXPECT_TRUE(logic_->IsRecDeviceEnabled()) << "the refused calls did not act";
  // The other member's own requests still act, and the ban stays.
  Request(4, false);
  EXPECT_FALSE(logic_->IsRecDeviceEnabled());
  EXPECT_FALSE(logic_->IsRecStreamEnabled());
  EXPECT_TRUE(facade_.getForbidOperator());
  Request(8, false);
  EXPECT_FALSE(facade_.getForbidOperator());
  EXPECT_EQ(0, facade_.EnableAudioCaptureDevice(true));
  EXPECT_TRUE(logic_->IsRecDeviceEnabled());
}

}  // namespace
