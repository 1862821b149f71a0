#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include <functional>

#include "api/support/host_room_env.h"
#include "foundation/result/av_result_codes.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/thread_test_support.h"
#include "tools/testservice/room/room_operator_peer.h"
#include "tools/testservice/room/room_peer_relay.h"

namespace {

using hosttest::Event;
using hosttest::HostRoomEnv;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;

TEST(RoomEntered, GetRoomIdCopiesTheIdWithoutANulOnlyWhenItFits) {
  HostRoomEnv env;
  IZKWRoom* room = env.Context()->GetRoom();
  char buffer[16];
  ASSERT_TRUE(env.Start());
  EXPECT_EQ(room->GetRoomID(buffer, 16), 0) << "outside a room";
  ASSERT_TRUE(env.Enter());
  EXPECT_TRUE(env.Context()->IsRoomEntered());

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(room->GetRoomID(buffer, 8), 8);
  EXPECT_EQ(std::string(buffer, 9), "room-one#") << "no NUL after the id";
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(room->GetRoomID(buffer, 7), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(room->GetRoomID(buffer, 16), 8);

  EXPECT_EQ(env.Context()->ExitRoom(), 0);
  auto exited = [&] {
    for (const Event& e : env.Delegate().Events())
      if (e.id == 2) return true;
    return false;
  };
  ASSERT_TRUE(kyz_test::PollMarked([&] {
    kyz_test::FlushWorker();
    return exited();
  }));
  // The engine's audio-ready event comes when the engine is up, which a loaded machine may bring
  // after the enter; it is no answer of this test's calls.
  std::vector<Event> events = env.Delegate().Take();
  events.erase(std::remove_if(events.begin(), events.end(),
                              [](const Event& e) { return e.id == IZKW_EVENTID_AUDIO_READY; }),
               events.end());
  EXPECT_EQ(events, (std::vector<Event>{{2, "{\"error_info\":\"\",\"result\":0}\n"}}));
}

TEST(RoomEntered, TheMicAndSpeakerSwitchCaptureAndSendingPlaybackAndReceiving) {
  HostRoomEnv env;
  ASSERT_TRUE(env.Start());
  IZKWAudioCtrl* audio = env.Context()->GetAudioCtrl();
  EXPECT_EQ(audio->EnableMic(true), AV_ERR_ROOM_NOT_EXIST) << "outside a room";
  IZKWAudioCtrl::ZKWAudioDeviceInfo current{"x", "y"};
  EXPECT_EQ(audio->GetCurrentMic(current), AV_ERR_ROOM_NOT_EXIST);
  EXPECT_STREQ(current.pDeviceID, "");
  EXPECT_STREQ(current.pDeviceName, "");
  ASSERT_TRUE(env.Enter());

  EXPECT_EQ(audio->EnableMic(true), 0);
  EXPECT_TRUE(audio->IsAudioCaptureDeviceEnabled());
  EXPECT_TRUE(audio->IsAudioSendEnabled());
  EXPECT_EQ(audio->GetMicState(), 1);
  EXPECT_EQ(audio->EnableAudioSend(false), 0);
  EXPECT_EQ(audio->GetMicState(), 0) << "capturing, not sending";
  EXPECT_EQ(audio->EnableMic(false), 0);
  EXPECT_FALSE(audio->IsAudioCaptureDeviceEnabled());
  EXPECT_EQ(audio->GetMicState(), 0);

  EXPECT_EQ(audio->EnableSpeaker(true), 0);
  EXPECT_TRUE(audio->IsAudioPlayDeviceEnabled());
  EXPECT_TRUE(audio->IsAudioRecvEnabled());
  EXPECT_EQ(audio->GetSpeakerState(), 1);
  EXPECT_EQ(audio->EnableSpeaker(false), 0);
  EXPECT_EQ(audio->GetSpeakerState(), 0);

  EXPECT_EQ(env.Context()->SetAudioRole(IZKW_AUDIO_MEMBER_ROLE_AUDIENCE), 0);
  EXPECT_EQ(audio->EnableMic(true), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(audio->EnableAudioSend(true), AV_ERR_INVALID_ARGUMENT);
  EXPECT_FALSE(audio->IsAudioCaptureDeviceEnabled());
  EXPECT_EQ(audio->EnableMic(false), 0) << "closing stays allowed";
  EXPECT_EQ(env.Context()->SetAudioRole(IZKW_AUDIO_MEMBER_ROLE_ANCHOR), 0);

  EXPECT_EQ(audio->GetCurrentMic(current), 0);
  EXPECT_STREQ(current.pDeviceName, vad::kDefaultInputName);
}

TEST(RoomEntered, DeviceListsAndDeviceChangesReachTheHost) {
  vad::DeviceConfig mic;
  mic.name = "Second Mic";
  mic.inputChannels = 1;
  const AudioObjectID second = vad::AddDevice(mic);
  HostRoomEnv env;
  ASSERT_TRUE(env.Start());
  IZKWAudioCtrl* audio = env.Context()->GetAudioCtrl();

  EXPECT_EQ(audio->GetMicListCount(), 2);
  IZKWAudioCtrl::ZKWAudioDeviceInfo list[5];
  for (auto& entry : list) entry = {"untouched", "untouched"};
  EXPECT_EQ(audio->GetMicList(list, 5), 0);
  EXPECT_STREQ(list[0].pDeviceName, vad::kDefaultInputName);
  EXPECT_STREQ(list[1].pDeviceName, "Second Mic");
  EXPECT_STREQ(list[1].pDeviceID, std::to_string(second).c_str());
  EXPECT_STREQ(list[2].pDeviceName, "untouched");
  EXPECT_STREQ(list[4].pDeviceID, "untouched");
  EXPECT_EQ(audio->GetMicList(list, 0), 0);
  EXPECT_EQ(audio->SelectMic(std::to_string(second).c_str()), 0);
  EXPECT_EQ(audio->SelectMic(nullptr), AV_ERR_INVALID_ARGUMENT)
      << "a null id is the empty text, which names no device";

  vad::RemoveDevice(second);
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollMarked([&] { return env.Delegate().Count() >= 1; }));
  const std::string expected = "{\"deviceID\":\"" + std::to_string(second) +
                               "\",\"deviceName\":\"Second Mic\",\"error_info\":\"\",\"isNewDevice\":false,"
                               "\"isUsedDevice\":true,\"result\":0}\n";
  EXPECT_EQ(env.Delegate().Take(), (std::vector<Event>{{1012, expected}}));

  vad::DeviceConfig speaker;
  speaker.name = "Dock";
  speaker.outputChannels = 2;
  const AudioObjectID dock = vad::AddDevice(speaker);
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollMarked([&] { return env.Delegate().Count() >= 1; }));
  env.Delegate().Take();
  ASSERT_TRUE(vad::SetDefaultOutput(dock));
  vad::FlushNotifications();
  ASSERT_TRUE(kyz_test::PollMarked([&] { return env.Delegate().Count() >= 1; }));
  const std::vector<Event> events = env.Delegate().Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 1008);
  EXPECT_NE(events[0].text.find("\"deviceName\":\"Dock\""), std::string::npos) << events[0].text;
  EXPECT_EQ(audio->CheckDeviceMuteState(), 0);
  kyz_test::PollAll();
  EXPECT_EQ(env.Delegate().Count(), 0u) << "no mute-switch event on this platform";
  vad::Reset();
}

void OnFrame(AUDIO_DATA_TYPE, nskyz::av::KYZAudioFrame*, void*) {}

TEST(RoomEntered, AudioDataCallbacksRegisterOnlyInARoomAndForAKnownType) {
  HostRoomEnv env;
  ASSERT_TRUE(env.Start());
  int user = 0;
  EXPECT_EQ(ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_MIC, &OnFrame, &user), AV_ERR_ROOM_NOT_EXIST)
      << "outside a room";
  ASSERT_TRUE(env.Enter());
  EXPECT_EQ(ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_MIC, &OnFrame, &user), 0);
  EXPECT_EQ(ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_PLAY, &OnFrame, &user), 0);
  EXPECT_EQ(ZKWSetAudioDataCallback(static_cast<AUDIO_DATA_TYPE>(9), &OnFrame, &user),
            AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_MIC, nullptr, nullptr), 0);
  EXPECT_EQ(ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_PLAY, nullptr, nullptr), 0);
}

TEST(RoomEntered, TheRoomManagerSendsItsRequestsButNeverOpensEveryonesMic) {
  HostRoomEnv env;
  env.Room().SetScript(0x199, nskyz::testservice::RelayPeerData());
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter());
  IZKWRoomManager* manager = env.Context()->GetRoomManager();
  EXPECT_EQ(manager->EnableMic(true, "ALL"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(manager->EnableAudioCaptureDevice(true, "ALL"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(manager->EnableAudioSend(true, "ALL"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(manager->EnableMic(false, HostRoomEnv::kSelf), AV_ERR_INVALID_ARGUMENT);
  EXPECT_GE(env.CountContaining("EnableMic:true receiverID:ALL is forbidded"), 1);

  // One peer-data request at a time: each goes once the server has taken the one before.
  const std::function<int()> requests[] = {[&] { return manager->EnableMic(false, "ALL"); },
                                           [&] { return manager->EnableSpeaker(true, "ALL"); },
                                           [&] { return manager->GetMicState("178"); }};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i](), 0) << i;
    ASSERT_TRUE(kyz_test::PollMarked([&] {
      kyz_test::FlushWorker();
      return nskyz::testservice::PeerDataReceived(env.Room()).size() > i &&
             env.CountContaining("CDWKC2CDATACallback_OnCallback") > int(i);
    })) << i;
  }
  const std::vector<Json::Value> sent = nskyz::testservice::PeerDataReceived(env.Room());
  ASSERT_EQ(sent.size(), 3u) << "nothing for the refused calls";
  struct Want {
    int type;
    bool value;
    const char* receiver;
  };
  const Want wants[] = {{4, false, "ALL"}, {5, true, "ALL"}, {6, true, "178"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i]["OperateType"].asInt(), wants[i].type) << i;
    EXPECT_EQ(sent[i]["OperateValue"].asBool(), wants[i].value) << i;
    EXPECT_EQ(sent[i]["ReceiverID"].asString(), wants[i].receiver) << i;
    EXPECT_FALSE(sent[i]["isACK"].asBool()) << i;
  }
}

}  // namespace
