// The room session's media path and ability option on the loopback room server: the send and
// receive length limits, the custom stream callback, audio of black-listed members counted but not
// played, the custom stream rate kept for the next proxy, the QoS push's reliable-UDP switch, the
// engine's retransmission requests as 0x1A5, the ability option of the 0x109 the server received
// (read back with protoc), and the room switch's interception of received audio.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/result/av_result_codes.h"
#include "platform/sysinfo/client_info.h"
#include "session/support/session_rig.h"
#include "signalling/framing/stream_packet.h"
#include "signalling/records/net_control.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using sessiontest::MediaBody;
using sessiontest::SessionRig;
using sessiontest::StreamPacket;

// The remote member most receive tests use as sender. The black-list test adds member 12 beside
// it, to show that the other members stay audible.
constexpr uint64_t kOther = 11;

// Each test starts inside an entered room. If Enter fails, the ASSERT in SetUp keeps the test body
// from running, so the bodies can use the proxy without checking for it.
class SessionMedia : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig_.Enter()); }

  // Plays the engine handing one packet to the session and returns what the session wrote into the
  // sent flag. The head's first four bytes, read with the lowest first, give 0x04030201, the same
  // value as the number passed beside it.
  bool Send(uint32_t length) {
    const uint8_t head[6] = {1, 2, 3, 4, 1, 1};
    const std::vector<uint8_t> data(length, 0x33);
    // Starts as true, so a false result proves that the session wrote the refusal itself and did
    // not simply return early.
    bool sent = true;
    rig_.session->OnMESendStreamData(head, 6, data.data(), static_cast<int>(length), 0x04030201, &sent);
    return sent;
  }
  // Calls the session's receive handler directly on the test's thread, without the server, so the
  // effects can be checked right after the call. The packet stays owned by the scope pointer here,
  // and the delay the handler may write is ignored.
  void Receive(uint64_t sender, const std::vector<uint8_t>& body) {
    AVScopePtr<tagStreamPacket> packet = StreamPacket(sender, body);
    int delay = 0;
    rig_.session->RoomLogic_OnRecvStream(nullptr, packet.get(), &delay);
  }
  // Counts the bridge's journal entries for one sender and one length. The length is that of the
  // whole body, six bytes more than the payload given to MediaBody: a payload of 20 is looked up
  // as 26.
  size_t Played(uint64_t sender, uint32_t length) {
    return rig_.session->bridge->journal.Count("recv " + std::to_string(sender) + " " +
                                               std::to_string(length));
  }
  // Turns reliable UDP on the way a server does, with a pushed QoS body. The push arrives
  // asynchronously, so the helper waits until the room logic shows both switches on. The logic is
  // fetched anew at each poll and may be null.
  void SwitchUdtOn() {
    rig_.PushPB(0x11B, sessiontest::QosBody(1));
    ASSERT_TRUE(kyz_test::PollUntil([&] {
      AVScopePtr<CDWKRoomLogic> logic = rig_.Logic();
      return logic && logic->IsUdtSendEnabled() && logic->IsEnableUDT();
    }));
  }

  // A new rig for each test, since gtest builds the fixture anew, so journals and packet counts do
  // not carry over from one test to the next.
  SessionRig rig_;
};

// Tests both sides of the length limit: five bytes are refused, six are sent.
TEST_F(SessionMedia, SendsOfFiveBytesOrLessAreUnsentAndSixBytesGo) {
  EXPECT_FALSE(Send(5));
  EXPECT_FALSE(Send(0));
  EXPECT_TRUE(Send(6));
  // The server receives on its own time, hence the poll. The count is then taken again from the
  // packet list, where a refused send that had gone out after all would make it more than one.
  ASSERT_TRUE(kyz_test::PollUntil([&] { return rig_.CountSubCmd(0x17) == 1; }));
  std::vector<RoomPacket> media = rig_.Packets(0x17);
  ASSERT_EQ(1u, media.size());
  EXPECT_EQ(RoomPacketKind::kStream, media[0].kind);
}

// Leaving the room takes the proxy away. Twenty bytes are well above the length limit, so the
// refusal here can come only from the missing proxy.
TEST_F(SessionMedia, WithoutAProxyEveryPacketIsUnsent) {
  ASSERT_TRUE(rig_.Leave());
  EXPECT_FALSE(Send(20));
  EXPECT_EQ(0u, rig_.CountSubCmd(0x17));
}

TEST_F(SessionMedia, ASixByteBodyIsIgnoredAndSevenBytesReachTheEngine) {
  // MediaBody puts six bytes before the payload, so a payload of 0 makes the six-byte body and a
  // payload of 1 the seven-byte one.
  Receive(kOther, MediaBody(100, 1, 0));
  Receive(kOther, MediaBody(100, 1, 1));
  Receive(kOther, MediaBody(100, 7, 20));  // neither audio nor custom stream
  EXPECT_EQ(0u, Played(kOther, 6));
  EXPECT_EQ(1u, Played(kOther, 7));
  EXPECT_EQ(1u, rig_.session->ReceivedAudioPackets());
  // The byte count includes the six leading bytes. The total of 7 also shows that neither the
  // six-byte body nor the 26-byte body of kind 7 was added.
  EXPECT_EQ(7u, rig_.session->ReceivedAudioBytes());
}

// What the callback received. The three lists grow together, so one index means the same frame in
// all of them.
struct Frames {
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint64_t> senders;
  std::vector<uint64_t> stamps;
};

// The user pointer is the Frames object given at registration. The bytes are copied out, so the
// checks do not depend on how long the frame's buffer lives after the callback returns.
void OnFrame(_tag_KYZCustomStreamFrame* frame, void* user) {
  auto* frames = static_cast<Frames*>(user);
  frames->data.emplace_back(frame->data, frame->data + frame->size);
  frames->senders.push_back(frame->userId);
  frames->stamps.push_back(frame->timeStamp);
}

TEST_F(SessionMedia, ASevenByteCustomStreamGivesTheCallbackAOneByteFrame) {
  // The stamp 4000000000 is above 2147483647, the largest signed 32-bit value, so a signed
  // conversion on the way to the 64-bit frame stamp would show up in the comparison below.
  Receive(kOther, MediaBody(4000000000u, 9, 1, 0x42));  // dropped: no callback yet
  Frames frames;
  EXPECT_EQ(0, rig_.session->SetCustomStreamDataCallback(&OnFrame, &frames));
  Receive(kOther, MediaBody(4000000000u, 9, 1, 0x42));
  // A body without payload yields no frame. With the one dropped before registration, this leaves
  // one frame out of three packets, which also shows that the early packet is not delivered late.
  Receive(kOther, MediaBody(7, 9, 0));
  ASSERT_EQ(1u, frames.data.size());
  EXPECT_EQ(std::vector<uint8_t>{0x42}, frames.data[0]);
  EXPECT_EQ(kOther, frames.senders[0]);
  EXPECT_EQ(4000000000u, frames.stamps[0]);
  // Custom stream data is not audio: nothing played, nothing counted.
  EXPECT_EQ(0u, rig_.session->ReceivedAudioPackets());
}

TEST_F(SessionMedia, AudioOfABlackListedMemberIsCountedButNotPlayed) {
  ICoreAudioLogic* logic = nullptr;
  // The query hands out a reference, which the Release below gives back once the list is no longer
  // needed.
  ASSERT_TRUE(rig_.session->QueryCoreAudioLogic(&logic));
  logic->Blacklist_Add(kOther);
  Receive(kOther, MediaBody(100, 1, 20));
  // The control case: a member who is not on the list is played while the other one is silenced.
  Receive(12, MediaBody(100, 1, 20));
  logic->Blacklist_Remove(kOther);
  Receive(kOther, MediaBody(100, 1, 20));
  logic->Release();
  // One of this sender's two packets was played, the one after the removal. All three packets, the
  // silenced one included, are in the count below.
  EXPECT_EQ(1u, Played(kOther, 26));
  EXPECT_EQ(1u, Played(12, 26));
  EXPECT_EQ(3u, rig_.session->ReceivedAudioPackets());
}

TEST_F(SessionMedia, ARoomSwitchInterceptsReceivedAudioUntilItIsReset) {
  // Resetting when nothing is being intercepted is no error and returns true.
  EXPECT_TRUE(rig_.session->ResetInterceptReceiveDataState());
  // Quitting before a switch does two things: it turns interception on and has the bridge reset
  // its jitter state once.
  ASSERT_TRUE(rig_.session->QuitRoomBeforeRoomSwitch());
  EXPECT_TRUE(rig_.session->IsInterceptingReceiveData());
  EXPECT_EQ(1u, rig_.session->bridge->journal.Count("reset jitter"));
  Receive(kOther, MediaBody(100, 1, 20));
  EXPECT_EQ(0u, Played(kOther, 26));
  // An intercepted packet still enters the received count, like a packet from a black-listed
  // member; it is just not handed to the bridge.
  EXPECT_EQ(1u, rig_.session->ReceivedAudioPackets());
  EXPECT_TRUE(rig_.session->ResetInterceptReceiveDataState());
  Receive(kOther, MediaBody(100, 1, 20));
  // One, not two: playing resumes with new packets, and the packet intercepted earlier is not
  // replayed.
  EXPECT_EQ(1u, Played(kOther, 26));
}

TEST_F(SessionMedia, AQosPushWithANetworkControlSetsTheBridgesUdtSwitch) {
  SwitchUdtOn();
  // Polled separately, because the room logic's switches can be seen on before the bridge has been
  // told.
  EXPECT_TRUE(kyz_test::PollUntil([&] { return rig_.session->bridge->journal.Count("udt 1") == 1; }));
  // A default-made network control means reliable UDP off, which the bridge must hear as "udt 0".
  tagNetControl off;
  rig_.session->RoomLogic_OnRecvQosPush(nullptr, nullptr, nullptr, &off);
  // A push without a network control leaves the bridge alone, so the count of "udt 0" stays at
  // one.
  rig_.session->RoomLogic_OnRecvQosPush(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(1u, rig_.session->bridge->journal.Count("udt 0"));
}

TEST_F(SessionMedia, TheEnginesRetransmissionRequestsReachTheServerAs0x1A5) {
  SwitchUdtOn();
  // The test takes the engine's part here: it calls the sink the bridge holds, as the engine does
  // when packets are missing. The 2 in the call is the number of entries in seqs.
  AVScopePtr<nskyz::av::IMediaEngineSink> sink = rig_.session->bridge->Sink();
  uint32_t seqs[] = {40, 41};
  sink->OnMEArqRequest(kOther, 2, seqs, 0);
  // At least one is enough, so a repeated request does not fail the test.
  EXPECT_TRUE(kyz_test::PollUntil([&] { return rig_.CountSubCmd(0x1A5) >= 1; }));
}

TEST_F(SessionMedia, TheHeartbeatOfTheRoomIsStartedWhenItIsEntered) {
  EXPECT_EQ(1u, rig_.sink->journal.Count("state 1>3"));
  // The timers are set on the worker task: only then does the moved clock make them due.
  ASSERT_TRUE(rig_.Flush());
  kyz_test::SharedTaskClock().Advance(2000);
  // The first flush made sure the timers were set; this one follows the clock's advance, so the
  // worker can run what has become due.
  ASSERT_TRUE(rig_.Flush());
  EXPECT_TRUE(kyz_test::PollUntil([&] { return rig_.CountSubCmd(0x115) >= 1; }));
}

TEST(SessionCustom, TheCustomStreamRateIsKeptForTheNextProxy) {
  SessionRig rig;
  // The error code reports the missing room, yet the rate is not lost: 10 turns up in the proxy
  // made by Enter below. The sending calls that follow just fail.
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, rig.session->SetCustomStreamDataFps(10));
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, rig.session->SendCustomData("x", 1, 1));
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, rig.session->StopSendCustomData());
  EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, rig.session->SendCustomStreamData("x", 1));
  ASSERT_TRUE(rig.Enter());
  EXPECT_EQ(10u, rig.session->GetRoomLogicProxy()->GetCustomStreamDataFps());
  // With a live proxy the new rate goes straight through to it and the call returns 0.
  EXPECT_EQ(0, rig.session->SetCustomStreamDataFps(30));
  EXPECT_EQ(30u, rig.session->GetRoomLogicProxy()->GetCustomStreamDataFps());
  EXPECT_EQ(0, rig.session->SendCustomData("hello", 5, 1));
}

// ---- the ability option, as the server received it

std::string ProtocDecode(const std::vector<uint8_t>& body) {
  // Decodes with the external protoc tool and the schema, not with the session's own codec, so an
  // encoding mistake cannot cancel itself out. Returns the text form, or an empty string if the
  // command fails.
  const std::string dir = std::string(KYZ_BINARY_DIR) + "/src/protocol/gen/protocol";
  // The process id in both names keeps test processes running at the same time from overwriting
  // each other's files.
  const std::string in = testing::TempDir() + "session_enter_body_" + std::to_string(getpid()) + ".bin";
  const std::string out = testing::TempDir() + "session_enter_body_" + std::to_string(getpid()) + ".txt";
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // before protoc reads it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), body.size());
  const std::string cmd =
      "protoc --proto_path=" + dir +
      " --decode=nskyz.im.groupvideo.access.GroupVideoBodyReq groupvideo_access/groupvideo_access.proto < " +
      in + " > " + out + " 2>&1";
  // Error output is redirected into the result file as well; on a failed command that file is not
  // read, and the caller sees an empty string.
  if (std::system(cmd.c_str()) != 0) return "";
  std::ifstream f(out);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(SessionAbility, The0x109CarriesTheGeneralCpuAndAudioLimits) {
  SessionRig rig;
  // The room type is set before entering because the ability option travels inside the 0x109 that
  // Enter sends.
  rig.session->SetRoomType(2);
  ASSERT_TRUE(rig.Enter(2));
  std::vector<RoomPacket> enter = rig.Packets(0x109);
  ASSERT_EQ(1u, enter.size());
  const std::string text = ProtocDecode(enter[0].body);
  ASSERT_FALSE(text.empty());
  const ClientInfo* info = ClientInfo::GetInstance();
  // The general limit: network type 1, the terminal type, "<os> <version>" (lower case on the wire),
  // the OS type number and the role type of room type 2 for a speaker.
  EXPECT_NE(std::string::npos, text.find("peer: 1\n")) << text;
  // The line break at the end of the searched text matters: without it a longer number with the
  // same first digits would match too.
  EXPECT_NE(std::string::npos,
            text.find("client_type: " + std::to_string(nskyz::av::AVContextInfo::terminalType()) + "\n"));
  EXPECT_NE(std::string::npos, text.find("device: " + std::to_string(info->getOSType()) + "\n"));
  std::string os = info->getOSTypeString() + " " + info->getOSVersion();
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  for (char& c : os) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(std::string::npos, text.find("os: \"" + os + "\"")) << text;
  EXPECT_NE(std::string::npos, text.find("general_role_type: 2\n"));
  // The CPU limit from the engine's table, the device name in its third text.
  EXPECT_NE(std::string::npos, text.find("mhz: 2400\n"));
  EXPECT_NE(std::string::npos, text.find("count: 8\n"));
  EXPECT_NE(std::string::npos, text.find("device_name: \"mac_device\""));
  // The audio limit the audio logic decoded from the engine's capability.
  EXPECT_NE(std::string::npos, text.find("audio_limit {"));
  // Presence is enough here; the decoded value itself is not compared.
  EXPECT_NE(std::string::npos, text.find("buf_decode: "));
}

TEST(SessionAbility, FillAbilityOptionFailsWithoutAnEngineOrAnOption) {
  // A rig made without an engine: the whole option cannot be filled, but the general limit still
  // can, as the calls further down show.
  SessionRig rig(false);
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  EXPECT_FALSE(rig.session->FillAbilityOption(option.Get()));
  EXPECT_FALSE(rig.session->FillAbilityOption(nullptr));
  stMediaEngineAbilityDef table;
  EXPECT_FALSE(rig.session->FillGeneralLimit(&table, nullptr));
  ASSERT_TRUE(rig.session->FillGeneralLimit(&table, option.Get()));
  // With a default table the peer and client type bits are the only ones set, so a reader of the
  // mask is not told of fields that were left empty.
  EXPECT_EQ(tagDWKAbilityOption::kMaskPeer | tagDWKAbilityOption::kMaskClientType, option->dwMask);
  EXPECT_EQ(1, option->generalLimit.cPeer);
}

// ---- switch and redirect without a proxy

TEST(SessionSwitch, WithoutAProxySwitchAndRedirectAreRefusedAndTheFlagStaysOff) {
  SessionRig rig;
  // A refused quit has to leave interception off; otherwise received audio would be held back
  // although no switch is under way.
  EXPECT_FALSE(rig.session->QuitRoomBeforeRoomSwitch());
  EXPECT_FALSE(rig.session->IsInterceptingReceiveData());
  EXPECT_EQ(1, rig.CountLog("Switch Room RoomLogicProxy == NULL."));
  tagRoomSvrInfo servers[] = {rig.Server()};
  const uint8_t sig[] = {0xAB};
  EXPECT_FALSE(rig.session->RoomSwitch(7, servers, 1, nullptr, sig, 1));
  EXPECT_FALSE(rig.session->AVRoomIPRedirect(0, servers, 1, nullptr, sig, 1));
  EXPECT_FALSE(rig.session->IsRoomSwitching());
  EXPECT_FALSE(rig.session->IsRoomRedirecting());
}

TEST(SessionSwitch, TheProxysFailureToQuitClearsTheFlagAndSwitchingIsTheProxysSwitch) {
  SessionRig rig;
  ASSERT_TRUE(rig.Enter());
  ASSERT_TRUE(rig.session->QuitRoomBeforeRoomSwitch());
  // Quitting alone is not switching yet: the state is read from the proxy, which starts its switch
  // logic with RoomSwitch below.
  EXPECT_FALSE(rig.session->IsRoomSwitching());
  tagRoomSvrInfo servers[] = {rig.Server()};
  const uint8_t sig[] = {0xAB, 0xCD};
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  // The first argument is not passed on; the proxy now runs a switch logic.
  ASSERT_TRUE(rig.session->RoomSwitch(12345, servers, 1, option.Get(), sig, sizeof sig));
  EXPECT_TRUE(rig.session->IsRoomSwitching());
  EXPECT_FALSE(rig.session->IsRoomRedirecting());
  // A second quit while that switch runs is refused by the proxy: the flag goes back off.
  EXPECT_FALSE(rig.session->QuitRoomBeforeRoomSwitch());
  // The first quit had turned the flag on, so finding it off shows that the failure cleared it.
  EXPECT_FALSE(rig.session->IsInterceptingReceiveData());
  EXPECT_EQ(1, rig.CountLog("Room Switch QuitRoomBeforeRoomSwitch failed. m_bInterceptReceiveData == false"));
  // Still one, from the first quit: a refused quit does not reset the jitter state again.
  EXPECT_EQ(1u, rig.session->bridge->journal.Count("reset jitter"));
}

}  // namespace
