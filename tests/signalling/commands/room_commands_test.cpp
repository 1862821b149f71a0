// The in-room protocol-message commands against the loopback room server: the request bodies byte
// for byte (and once through python3-protobuf), the replies each job hands its caller, the tries
// of each command, the ability change's frame-skip tables, the black list, and the peer signal
// with its JSON completion and its relay to another member.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "foundation/mainthread/main_thread_help.h"
#include "signalling/commands/cs0x129_0x12a.h"
#include "signalling/commands/cs0x12b_0x12c.h"
#include "signalling/commands/cs0x187_0x188.h"
#include "signalling/commands/cs0x199_0x200.h"
#include "signalling/commands/cs0x1b9_0x1ba.h"
#include "signalling/commands/cs0x209_0x20a.h"
#include "signalling/commands/cs0x20b_0x20c.h"
#include "signalling/commands/cs0x387_0x388.h"
#include "signalling/commands/cs0x403_0x404.h"
#include "signalling/commands/cs0x7b9_0x7ba.h"
#include "signalling/support/hex.h"
#include "signalling/support/pb_peer.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/push_room.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_command_answers.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "transport/rudp/runtime/udt_inside_param.h"

namespace {

using nskyz::av::AVContextInfo;
using nskyz::av::AVContextInfoInternal;
using nskyz::testservice::AnswerRoomCommands;
using nskyz::testservice::AnswerSignalTransfer;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomReply;
using nskyz::testservice::RoomServer;
using nskyz::testservice::RoomSignalAnswer;
using sigtest::Hex;
using sigtest::ToHex;

// Turns a completion into one line of text, so a test can compare the result, the reply
// sub-command and the reply code with a single string. A null reply prints as "reply none", which
// keeps a failure without a reply apart from a reply with an error code. The longest line is 51
// characters, so the 64-byte buffer does not cut it.
std::string ReplyText(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  char text[64];
  if (reply == nullptr) {
    snprintf(text, sizeof text, "result %d reply none", result);
  } else {
    snprintf(text, sizeof text, "result %d reply 0x%X ret %d", result, reply->wSubCmd,
             static_cast<int>(reply->dwResult));
  }
  return text;
}

// The callers' completions, journaled.
template <class Interface>
class ReplyRecorder : public Interface {
 public:
  // Formats the reply while the call is still running, so the recorder keeps text and no pointer
  // to the reply.
  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) override {
    journal.Add(ReplyText(result, reply));
  }
  kyztest::Journal journal;
};

class MicRecorder : public IDWKReportMicStatusCallback {
 public:
  // The bool prints as 0 or 1, as in "result 0 mic 1"; this interface hands over no reply
  // structure, so a failed reply shows only in the result.
  void OnCallback(EDWKCALLBACK_RESULT result, bool mic) override {
    journal.Add("result " + std::to_string(result) + " mic " + std::to_string(mic));
  }
  kyztest::Journal journal;
};

class TeamRecorder : public IDWKChangeTeamIDCallBack {
 public:
  // The text stands in quotes so that an empty one still shows, as in "result 0 ret 0 text '' team
  // 9".
  void OnCallback(EDWKCALLBACK_RESULT result, int32_t ret, const std::string& text, int64_t team) override {
    journal.Add("result " + std::to_string(result) + " ret " + std::to_string(ret) + " text '" + text +
                "' team " + std::to_string(team));
  }
  kyztest::Journal journal;
};

class GameRecorder : public IDWKGameReportCallback {
 public:
  // Joins the reply text and the four numbers in parameter order. The numbers are those of the
  // request: after GameReport(7, -8, 9, 10) they come back as "values 7 -8 9 10" even when no
  // reply arrived.
  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, int32_t a, int32_t b, int32_t c,
                  uint32_t d) override {
    journal.Add(ReplyText(result, reply) + " values " + std::to_string(a) + " " + std::to_string(b) + " " +
                std::to_string(c) + " " + std::to_string(d));
  }
  kyztest::Journal journal;
};

class SignalRecorder : public IDWKC2CDATACallback {
 public:
  // The JSON comes last because it can end in a newline, which then also ends the journal line.
  void OnCallback(int eventId, EDWKCALLBACK_RESULT result, int ret, const std::string& json) override {
    journal.Add("event " + std::to_string(eventId) + " result " + std::to_string(result) + " ret " +
                std::to_string(ret) + " json " + json);
  }
  kyztest::Journal journal;
};

// Hands a new object to a scope pointer that is its sole owner. The weak-pointer checks in
// GameReportKeepsItsCallbackAfterACompletion build on that: once the test resets its pointer, only
// a job's reference can keep the recorder alive.
template <class T>
AVScopePtr<T> New() {
  AVScopePtr<T> p;
  p.Attach(new T());
  return p;
}

using RoomTypeRecorder = ReplyRecorder<IDWKChangeRoomTypeCallback>;
using AbilityRecorder = ReplyRecorder<IDWKChangeAVAbilityCallback>;
using SharingRecorder = ReplyRecorder<IDWKRoomSharingCallback>;
using AudioModeRecorder = ReplyRecorder<IDWKChangeGameAudioModeCallback>;
using BlackListRecorder = ReplyRecorder<IDWKChangeAudioBlackListCallback>;

// Every in-room command answered as the room server does, binary markers generically.
void AnswerAll(RoomReply& r) {
  // The peer signal is tested first because it has an answerer of its own; the general one below
  // takes the other protocol messages.
  if (r.packet().kind == RoomPacketKind::kPB && r.packet().subCmd == 0x199) {
    AnswerSignalTransfer()(r);
  } else if (r.packet().kind == RoomPacketKind::kPB) {
    AnswerRoomCommands()(r);
  } else {
    // Packets that are not protocol messages must be answered too. The test of the tries keeps
    // this branch in its own default script while it leaves the commands unanswered.
    RoomServer::AnswerGeneric(0, {1, 2, 3, 4})(r);
  }
}

// The two entries differ in both account and flag (10 with 1, 11 with 0), so a swapped order or a
// mixed-up flag shows in the encoded bytes.
tagBlackListAction TwoReceivers() {
  tagBlackListAction a;
  a.uint64_src_account = 1;
  a.cover_flag = 2;
  a.recvList = {{10, 1}, {11, 0}};
  return a;
}

// Gives each test a running server and a rig already connected to it. Members are destroyed in
// reverse order, so the rig goes before the server it talks to, and the environment goes last.
class RoomCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    sigtest::ReportRecorder::Install();
    // The own id is process-wide. It is saved ahead of the first ASSERT because TearDown runs even
    // when SetUp fails, and would otherwise restore 0.
    oldTinyId_ = AVContextInfo::selfTinyId();
    AVContextInfoInternal::SetSelfTinyId(sigtest::kSelfTinyId);
    // The script is in place before the server starts, so the first packet of the connection
    // already finds an answer. A test replaces it for one sub-command with SetScript.
    server_.SetDefaultScript(AnswerAll);
    ASSERT_TRUE(server_.Start());
    // The port is asked for after Start has succeeded, and the rig is connected last, so test
    // bodies can send at once.
    ASSERT_TRUE(rig_.Create(server_.TcpPort(), true));
    ASSERT_TRUE(rig_.Connect());
  }
  void TearDown() override {
    // Runs what is still queued for the main thread while the rig exists, since several tests end
    // without waiting for their completions.
    kyz_test::PollAll();
    rig_.Destroy();
    AVContextInfoInternal::SetSelfTinyId(oldTinyId_);
  }
  // Makes a job that can send: without a processor a job refuses its request, as the orphan at the
  // end of APeerSignalThatIsNotSentSaysSo shows.
  template <class Job>
  AVScopePtr<Job> NewJob() {
    AVScopePtr<Job> job = New<Job>();
    job->SetCsProcessor(rig_.processor.get());
    return job;
  }
  // The journal's first line once it came on the main thread.
  std::string Completion(kyztest::Journal& journal) {
    // Polling on the test's own thread is what lets the completion run. The result is the first
    // line only, so a recorder that already holds a line would hand back the old one; tests
    // therefore use a fresh recorder, or one proved empty, for each completion.
    EXPECT_TRUE(kyz_test::PollUntil([&] { return !journal.Lines().empty(); }));
    const std::vector<std::string> lines = journal.Lines();
    // On a timeout the empty string makes the caller's comparison fail with a readable message,
    // where indexing an empty vector would be undefined.
    return lines.empty() ? "" : lines[0];
  }
  // The last packet of sub-command `sub` the server received, once it came.
  RoomPacket Sent(uint32_t sub) {
    // Waits for one packet only. If a test sends the same sub-command twice, this can return the
    // first before the second has come in; the callers here send each sub-command once.
    EXPECT_TRUE(sigtest::WaitForSubCmd(server_, sub, 1));
    RoomPacket last;
    for (const RoomPacket& p : server_.Received()) {
      // Later matches overwrite earlier ones, and if none came the caller gets a default packet
      // after the failed expectation above.
      if (p.subCmd == sub) last = p;
    }
    return last;
  }

  sigtest::SignalTestEnv env_;
  uint64_t oldTinyId_ = 0;
  RoomServer server_;
  sigtest::ProcessorRig rig_;
};

// Each body is a single length-delimited field whose number belongs to the command, with the
// command's own fields inside. Comparing bytes also catches zero values that are left out, which a
// decoding reader could not tell from defaults.
TEST_F(RoomCommandsTest, RequestBodiesByteForByte) {
  auto mic = NewJob<Cs0x403_0x404::CCsCmdJob>();
  auto micCb = New<MicRecorder>();
  ASSERT_TRUE(mic->ReportMicStatus(false, micCb.get()));
  // C2 02 is the tag 322, which is field 40 with wire type 2. Then come the length 2 and 08 00,
  // field 1 with the value 0: false is written out, not skipped.
  EXPECT_EQ("C2 02 02 08 00", ToHex(Sent(0x403).body));
  EXPECT_EQ(1, env_.CountLog("ReportMicStatus Request(micStatus=0)"));

  auto roomType = NewJob<Cs0x7B9_0x7BA::CCsCmdJob>();
  // The recorder is a temporary that dies at the end of this statement, so a completion that comes
  // later depends on a reference held by the job.
  ASSERT_TRUE(roomType->ChangeRoomType(2, 1, New<RoomTypeRecorder>().get()));
  EXPECT_EQ("9A 02 04 08 02 10 01", ToHex(Sent(0x7B9).body));

  auto team = NewJob<Cs0x387_0x388::CCsCmdJob>();
  ASSERT_TRUE(team->ChangeTeamID(9, New<TeamRecorder>().get()));
  EXPECT_EQ("B2 02 02 08 09", ToHex(Sent(0x387).body));

  auto game = NewJob<Cs0x12B_0x12C::CCsCmdJob>();
  ASSERT_TRUE(game->GameReport(-1, 2, 3, 4, New<GameRecorder>().get()));
  // A negative number is sign-extended to 64 bits and takes ten varint bytes. The length 0x11 is
  // therefore 17: eleven bytes for field 1 with -1, and two for each of the fields 2 to 4.
  EXPECT_EQ("92 02 11 08 FF FF FF FF FF FF FF FF FF 01 10 02 18 03 20 04", ToHex(Sent(0x12B).body));

  auto mode = NewJob<Cs0x129_0x12A::CCsCmdJob>();
  ASSERT_TRUE(mode->ChangeGameAudioMode(0, nullptr));
  EXPECT_EQ("8A 02 02 08 00", ToHex(Sent(0x129).body));

  auto stop = NewJob<Cs0x20B_0x20C::CCsCmdJob>();
  ASSERT_TRUE(stop->StopRoomSharing(New<SharingRecorder>().get()));
  // The command has no parameters, but its field 23 is still sent with length 0, which is how the
  // body names the command.
  EXPECT_EQ("BA 01 00", ToHex(Sent(0x20B).body));

  // A start with an empty buffer still sends field 3, empty.
  auto start = NewJob<Cs0x209_0x20A::CCsCmdJob>();
  tagReqRoomConnAction link;
  link.nRoomId = 5;
  link.u64UserId = 6;
  ASSERT_TRUE(start->StartRoomSharing(link, New<SharingRecorder>().get()));
  EXPECT_EQ("B2 01 06 08 05 10 06 1A 00", ToHex(Sent(0x209).body));

  // Two receive members: two entries in field 3, none in 6, fields 5 and 7 written as 0.
  auto black = NewJob<Cs0x187_0x188::CCsCmdJob>();
  tagBlackListAction action = TwoReceivers();
  ASSERT_TRUE(black->ChangeBlackList(action, New<BlackListRecorder>().get()));
  // The length 0x16 is 22: four bytes for fields 1 and 2, six for each of the two entries, and six
  // for the zeros in fields 4, 5 and 7.
  EXPECT_EQ("A2 02 16 08 01 10 02 1A 04 08 0A 10 01 1A 04 08 0B 10 00 20 00 28 00 38 00",
            ToHex(Sent(0x187).body));
}

// Reads the requests with a second protobuf implementation, so a mistake shared by the encoder and
// the expected bytes above cannot go unseen. It also gives the inner fields their names.
TEST_F(RoomCommandsTest, AnIndependentReaderSeesTheRequestBodies) {
  auto mic = NewJob<Cs0x403_0x404::CCsCmdJob>();
  ASSERT_TRUE(mic->ReportMicStatus(false, New<MicRecorder>().get()));
  auto start = NewJob<Cs0x209_0x20A::CCsCmdJob>();
  tagReqRoomConnAction link;
  link.nRoomId = 5;
  link.u64UserId = 6;
  ASSERT_TRUE(start->StartRoomSharing(link, New<SharingRecorder>().get()));
  auto black = NewJob<Cs0x187_0x188::CCsCmdJob>();
  tagBlackListAction action = TwoReceivers();
  ASSERT_TRUE(black->ChangeBlackList(action, New<BlackListRecorder>().get()));
  auto signal = NewJob<Cs0x199_0x200::CCsCmdJob>();
  std::list<uint64_t> nobody;
  // The empty receiver list is deliberate: the checks below want the receiver field to be absent,
  // not present and empty.
  ASSERT_TRUE(signal->SendC2Cdata(2, nobody, "hi", New<SignalRecorder>().get()));
  auto ability = NewJob<Cs0x1B9_0x1BA::CCsCmdJob>();
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  ASSERT_TRUE(ability->ChangeAVAbility(option.Get(), New<AbilityRecorder>().get()));

  std::vector<std::string> lines;
  // The order of this list fixes the indexes of `seen` below, whatever order the commands were
  // sent in.
  for (uint32_t sub : {0x403u, 0x209u, 0x187u, 0x199u, 0x1B9u})
    lines.push_back("GroupVideoBodyReq " + ToHex(Sent(sub).raw));
  const std::vector<std::string> seen = sigtest::RunPeer(lines);
  // Must be an ASSERT: the lines below index `seen` up to 4.
  ASSERT_EQ(5u, seen.size());
  // Looks for a part of the line, so the other fields of the message may vary without breaking the
  // test.
  EXPECT_NE(std::string::npos, seen[0].find("body_msg=c2s_mic_status_req { mic_status: false }")) << seen[0];
  EXPECT_NE(std::string::npos,
            seen[1].find("body_msg=conn_room_req { target_room_id: 5 target_tiny_id: 6 auth_buffer: \"\" }"))
      << seen[1];
  EXPECT_NE(
      std::string::npos,
      seen[2].find("body_msg=c2s_audio_ban_or_on_req { uint64_src_account: 1 cover_flag: 2 "
                   "recv_list { tiny_id: 10 flag: 1 } recv_list { tiny_id: 11 flag: 0 } uint32_opr_all: 0 "
                   "uint32_send_flag: 0 uint32_send_all_flag: 0 }"))
      << seen[2];
  // No receivers: field 3 is left out; field 5 is never written.
  const std::string& s = seen[3];
  // The search stops at "send_time: " because the value differs from run to run; the random number
  // further down is checked by name only for the same reason.
  EXPECT_NE(std::string::npos, s.find("body_msg=c2c_signal_transfer_req { event_id: 2 src_tiny_id: " +
                                      std::to_string(sigtest::kSelfTinyId) + " send_time: "))
      << s;
  EXPECT_EQ(std::string::npos, s.find("dst_tiny_ids")) << s;
  EXPECT_EQ(std::string::npos, s.find("field_5")) << s;
  EXPECT_NE(std::string::npos, s.find(" random: ")) << s;
  EXPECT_NE(std::string::npos, s.find(" payload: \"hi\" }")) << s;
  EXPECT_NE(std::string::npos, seen[4].find("body_msg=change_ability_req { ability_option { ")) << seen[4];
}

// Sends commands and compares what reaches the callback, first with the usual answers and then
// with scripted replies. SetScript applies from the next request on, so each script is set before
// the call it is meant for.
TEST_F(RoomCommandsTest, RepliesAsTheCallersReceiveThem) {
  // The reply packet carries the request's sequence and the reply sub-command.
  auto stop = NewJob<Cs0x20B_0x20C::CCsCmdJob>();
  auto stopCb = New<SharingRecorder>();
  ASSERT_TRUE(stop->StopRoomSharing(stopCb.get()));
  EXPECT_EQ("result 0 reply 0x20C ret 0", Completion(stopCb->journal));

  auto mic = NewJob<Cs0x403_0x404::CCsCmdJob>();
  auto micCb = New<MicRecorder>();
  ASSERT_TRUE(mic->ReportMicStatus(true, micCb.get()));
  EXPECT_EQ("result 0 mic 0", Completion(micCb->journal));  // the reply has no field 1
  // The same field 40 as in the request, now with field 1 set to 1, so the callback's bool is seen
  // to come from the reply and not from the request, which was true both times.
  server_.SetScript(0x403, RoomServer::AnswerGeneric(0, Hex("C2 02 02 08 01")));
  auto micOn = New<MicRecorder>();
  ASSERT_TRUE(mic->ReportMicStatus(true, micOn.get()));
  EXPECT_EQ("result 0 mic 1", Completion(micOn->journal));
  EXPECT_EQ(1, env_.CountLog("ReportMicStatus Callback(eResult=0, nRetCode=0 micStatus=1)"));

  auto team = NewJob<Cs0x387_0x388::CCsCmdJob>();
  auto teamCb = New<TeamRecorder>();
  ASSERT_TRUE(team->ChangeTeamID(9, teamCb.get()));
  EXPECT_EQ("result 0 ret 0 text '' team 9", Completion(teamCb->journal));
  // Field 38 is present but empty. With no team in it the job reports a failure with code 1,
  // although the server's own code was 0, and hands over team 0 instead of the requested 9.
  server_.SetScript(0x387, RoomServer::AnswerGeneric(0, Hex("B2 02 00")));
  auto noTeam = New<TeamRecorder>();
  ASSERT_TRUE(team->ChangeTeamID(9, noTeam.get()));
  EXPECT_EQ("result -1 ret 1 text '' team 0", Completion(noTeam->journal));
  // The server's code 5 reaches the caller as ret, while the result becomes -1. The team in the
  // body is still read, so the caller sees 4 and not the 9 it asked for.
  server_.SetScript(0x387, RoomServer::AnswerGeneric(5, Hex("B2 02 02 08 04")));
  auto refused = New<TeamRecorder>();
  ASSERT_TRUE(team->ChangeTeamID(9, refused.get()));
  EXPECT_EQ("result -1 ret 5 text '' team 4", Completion(refused->journal));

  // A reply without the command's field fails without a reply.
  server_.SetScript(0x7B9, RoomServer::AnswerGeneric(0, Hex("22 00")));
  auto roomType = NewJob<Cs0x7B9_0x7BA::CCsCmdJob>();
  auto roomTypeCb = New<RoomTypeRecorder>();
  ASSERT_TRUE(roomType->ChangeRoomType(1, 0, roomTypeCb.get()));
  EXPECT_EQ("result -1 reply none", Completion(roomTypeCb->journal));
  EXPECT_EQ(1, env_.CountLog("change room type Callback(eResult=-1, nRetCode=1)"));

  // Without a callback the game audio mode completes and calls nothing.
  auto mode = NewJob<Cs0x129_0x12A::CCsCmdJob>();
  ASSERT_TRUE(mode->ChangeGameAudioMode(1, nullptr));
  // With no callback there is no journal to wait on, so the log line is the only sign that the
  // request completed.
  EXPECT_TRUE(kyz_test::PollUntil(
      [&] { return env_.CountLog("ChangeAudioMode Callback(eResult=0, nRetCode=0)") == 1; }));
}

// Leaves every command unanswered and counts how often it is sent before its caller hears of the
// timeout.
TEST_F(RoomCommandsTest, MicStatusAndGameReportAreSentOnceTheOthersThreeTimes) {
  // Only protocol messages go unanswered. The other packets still get their reply, so the
  // connection does not fail for a reason that has nothing to do with the commands.
  server_.SetDefaultScript([](RoomReply& r) {
    if (r.packet().kind != RoomPacketKind::kPB) RoomServer::AnswerGeneric(0, {1, 2, 3, 4})(r);
  });
  struct Case {
    uint32_t sub;
    size_t tries;
    std::function<bool(kyztest::Journal**)> send;
  };
  // Each case holds its job and callback.
  auto replyJob = [&](auto job, auto callback, auto call) {
    // The processor is set here because the table below makes its jobs with New and not with
    // NewJob.
    job->SetCsProcessor(rig_.processor.get());
    // Job and callback are captured by value, so the std::function owns both, and the journal
    // pointer it gives out stays valid as long as `cases` does.
    return [job, callback, call](kyztest::Journal** journal) {
      *journal = &callback->journal;
      return call(job.get(), callback.get());
    };
  };
  std::vector<Case> cases = {
      {0x403, 1,
       replyJob(New<Cs0x403_0x404::CCsCmdJob>(), New<MicRecorder>(),
                [](Cs0x403_0x404::CCsCmdJob* j, MicRecorder* c) { return j->ReportMicStatus(true, c); })},
      {0x12B, 1,
       replyJob(New<Cs0x12B_0x12C::CCsCmdJob>(), New<GameRecorder>(),
                [](Cs0x12B_0x12C::CCsCmdJob* j, GameRecorder* c) { return j->GameReport(1, 2, 3, 4, c); })},
      {0x7B9, 3,
       replyJob(New<Cs0x7B9_0x7BA::CCsCmdJob>(), New<RoomTypeRecorder>(),
                [](Cs0x7B9_0x7BA::CCsCmdJob* j, RoomTypeRecorder* c) { return j->ChangeRoomType(1, 1, c); })},
      {0x387, 3,
       replyJob(New<Cs0x387_0x388::CCsCmdJob>(), New<TeamRecorder>(),
                [](Cs0x387_0x388::CCsCmdJob* j, TeamRecorder* c) { return j->ChangeTeamID(3, c); })},
      {0x1B9, 3,
       replyJob(New<Cs0x1B9_0x1BA::CCsCmdJob>(), New<AbilityRecorder>(),
                [](Cs0x1B9_0x1BA::CCsCmdJob* j, AbilityRecorder* c) {
                  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
                  option.Attach(new tagDWKAbilityOption());
                  return j->ChangeAVAbility(option.Get(), c);
                })},
      {0x209, 3,
       replyJob(New<Cs0x209_0x20A::CCsCmdJob>(), New<SharingRecorder>(),
                [](Cs0x209_0x20A::CCsCmdJob* j, SharingRecorder* c) {
                  tagReqRoomConnAction link;
                  return j->StartRoomSharing(link, c);
                })},
      {0x20B, 3,
       replyJob(New<Cs0x20B_0x20C::CCsCmdJob>(), New<SharingRecorder>(),
                [](Cs0x20B_0x20C::CCsCmdJob* j, SharingRecorder* c) { return j->StopRoomSharing(c); })},
      {0x129, 3,
       replyJob(
           New<Cs0x129_0x12A::CCsCmdJob>(), New<AudioModeRecorder>(),
           [](Cs0x129_0x12A::CCsCmdJob* j, AudioModeRecorder* c) { return j->ChangeGameAudioMode(2, c); })},
      {0x187, 3,
       replyJob(New<Cs0x187_0x188::CCsCmdJob>(), New<BlackListRecorder>(),
                [](Cs0x187_0x188::CCsCmdJob* j, BlackListRecorder* c) {
                  tagBlackListAction a;
                  return j->ChangeBlackList(a, c);
                })},
      {0x199, 3,
       replyJob(New<Cs0x199_0x200::CCsCmdJob>(), New<SignalRecorder>(),
                [](Cs0x199_0x200::CCsCmdJob* j, SignalRecorder* c) {
                  std::list<uint64_t> to = {7};
                  return j->SendC2Cdata(1, to, "x", c);
                })},
  };
  // The cases share one connection but have different sub-commands, so the counts do not mix.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    kyztest::Journal* journal = nullptr;
    ASSERT_TRUE(c.send(&journal));
    for (size_t tries = 1; tries <= c.tries; ++tries) {
      // Waits for the packet before moving the clock, so that each step runs out a try that was
      // really sent. For 0x7B9 this gives packet, 1000, packet, 1000, packet, 1000, and the last
      // step brings the completion instead of a fourth packet.
      ASSERT_TRUE(sigtest::WaitForSubCmd(server_, c.sub, tries));
      rig_.Advance(1000);
    }
    const std::string line = Completion(*journal);
    // Looks for the result alone because the recorders word their lines differently; the signal's
    // line, for one, starts with the event.
    EXPECT_NE(std::string::npos, line.find("result -2")) << line;
    // The waits above prove at least this many packets; this line proves that there were no more.
    EXPECT_EQ(c.tries, sigtest::CountSubCmd(server_, c.sub));
  }
}

// Follows the lifetime of the callbacks with weak pointers: the game report's callback outlives
// its completion, while that of the room sharing stop does not.
TEST_F(RoomCommandsTest, GameReportKeepsItsCallbackAfterACompletion) {
  server_.SetScript(0x12B, RoomServer::Withhold());
  auto game = NewJob<Cs0x12B_0x12C::CCsCmdJob>();
  auto callback = New<GameRecorder>();
  AVWeakPtr<GameRecorder> watch = callback->GetWeakPtr<GameRecorder>();
  ASSERT_TRUE(game->GameReport(7, -8, 9, 10, callback.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x12B, 1));
  // One step is enough, since the game report is sent only once.
  rig_.Advance(1000);
  EXPECT_EQ("result -2 reply none values 7 -8 9 10", Completion(callback->journal));
  // Drops the test's own reference, so from here on only the job can keep the recorder alive.
  callback.reset();
  AVScopePtr<GameRecorder> alive;
  EXPECT_TRUE(watch.GetScopePtr(alive));  // the job still holds it
  // The successful GetScopePtr took a reference of its own. Without this reset the recorder would
  // survive the next request and the check below would fail.
  alive.reset();
  // The next accepted request stores its own callback (here none): the old one goes.
  server_.SetScript(0x12B, AnswerRoomCommands());
  ASSERT_TRUE(game->GameReport(1, 1, 1, 1, nullptr));
  // Checked before the completion is awaited: the old callback goes when the new request is
  // accepted, not when it is answered.
  EXPECT_FALSE(watch.GetScopePtr(alive));
  EXPECT_TRUE(kyz_test::PollUntil(
      [&] { return env_.CountLog("GameReportReq Callback(eResult=0, nRetCode=0)") == 1; }));

  // A one-shot job lets its callback go with the completion.
  auto stop = NewJob<Cs0x20B_0x20C::CCsCmdJob>();
  auto stopCb = New<SharingRecorder>();
  AVWeakPtr<SharingRecorder> stopWatch = stopCb->GetWeakPtr<SharingRecorder>();
  ASSERT_TRUE(stop->StopRoomSharing(stopCb.get()));
  EXPECT_EQ("result 0 reply 0x20C ret 0", Completion(stopCb->journal));
  stopCb.reset();
  AVScopePtr<SharingRecorder> stopAlive;
  EXPECT_FALSE(stopWatch.GetScopePtr(stopAlive));
}

TEST_F(RoomCommandsTest, AbilityChangeHandsOnOnlyTheSkipTablesTheResultHolds) {
  auto ability = NewJob<Cs0x1B9_0x1BA::CCsCmdJob>();
  auto callback = New<AbilityRecorder>();
  // A null option is refused at once with a log line, and the same recorder can be used below
  // because nothing was written to it.
  EXPECT_FALSE(ability->ChangeAVAbility(nullptr, callback.get()));
  EXPECT_EQ(1, env_.CountLog("ChangeAVAbility Param Error"));

  tagUDTSkipInfo kept[1] = {{4321u, 1u, 1u}};
  // The last argument picks the table, 0 here and 1 further down. The tables sit in a process-wide
  // object, so the test fills them with values it can recognise before each request.
  CUDTInsideParam::GetInstance()->SetSkipInfoTable(kept, 1, 0);
  // The reply holds an ability result with an empty first list and one entry in the second. Table
  // 0 must then keep its 4321, and table 1 must take the 60.
  server_.SetScript(0x1B9, RoomServer::AnswerGeneric(0, nskyz::testservice::EncodeChangeAbilityReplyBody(
                                                            true, {}, {{60u, 1u, 2u}})));
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  // The mask is the number that both log lines below print as dwFlags.
  option->dwMask = 5;
  ASSERT_TRUE(ability->ChangeAVAbility(option.Get(), callback.get()));
  EXPECT_EQ("result 0 reply 0x1BA ret 0", Completion(callback->journal));
  CUDTInsideParam* udt = CUDTInsideParam::GetInstance();
  ASSERT_EQ(1u, udt->GetSkipInfoTableLen(0));
  EXPECT_EQ(4321u, udt->GetSkipInfoTable(0)[0].DataLen);
  ASSERT_EQ(1u, udt->GetSkipInfoTableLen(1));
  EXPECT_EQ(60u, udt->GetSkipInfoTable(1)[0].DataLen);
  EXPECT_EQ(1, env_.CountLog("ChangeAVAbility Start(dwFlags=5)"));
  EXPECT_EQ(1, env_.CountLog("Cs0x1B9_0x1BA::CCsCmdJob::HandleReplyData come in"));
  EXPECT_EQ(1, env_.CountLog("ChangeAVAbility Callback(eResult=0, nRetCode=0, dwFlags=5)"));

  // A reply without an ability result succeeds and hands over nothing.
  tagUDTSkipInfo mic[1] = {{777u, 1u, 1u}};
  // Overwrites the 60 with 777, so a reply that touched table 1 again would be noticed.
  CUDTInsideParam::GetInstance()->SetSkipInfoTable(mic, 1, 1);
  server_.SetScript(0x1B9, AnswerRoomCommands());
  auto plain = New<AbilityRecorder>();
  ASSERT_TRUE(ability->ChangeAVAbility(option.Get(), plain.get()));
  EXPECT_EQ("result 0 reply 0x1BA ret 0", Completion(plain->journal));
  EXPECT_EQ(777u, udt->GetSkipInfoTable(1)[0].DataLen);
  EXPECT_EQ(4321u, udt->GetSkipInfoTable(0)[0].DataLen);
}

TEST_F(RoomCommandsTest, BlackListIsOneAtATimeAndNeedsItsReplyField) {
  // Holds the answer back until ReleaseHeld, which keeps the first request open while the second
  // is tried.
  server_.SetScript(0x187, RoomServer::Delay(AnswerRoomCommands()));
  auto black = NewJob<Cs0x187_0x188::CCsCmdJob>();
  auto first = New<BlackListRecorder>();
  auto second = New<BlackListRecorder>();
  tagBlackListAction action = TwoReceivers();
  ASSERT_TRUE(black->ChangeBlackList(action, first.get()));
  // A job with a request under way refuses another one. The return value is the only sign: the
  // checks below show that no second packet is sent and that the refused callback is not called.
  EXPECT_FALSE(black->ChangeBlackList(action, second.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x187, 1));
  EXPECT_EQ(1u, server_.ReleaseHeld());
  EXPECT_EQ("result 0 reply 0x188 ret 0", Completion(first->journal));
  EXPECT_EQ(1u, sigtest::CountSubCmd(server_, 0x187));
  EXPECT_TRUE(second->journal.Lines().empty());

  // C2 01 is field 24, not the black list's 36, so the caller gets a failure with no reply. The
  // job takes this request because the first one has completed.
  server_.SetScript(0x187, RoomServer::AnswerGeneric(0, Hex("C2 01 00")));
  ASSERT_TRUE(black->ChangeBlackList(action, second.get()));
  EXPECT_EQ("result -1 reply none", Completion(second->journal));
  // Here field 36 is present, though empty, and the server's code is 3. The result is -1 again,
  // but this time the reply is handed over with its code.
  server_.SetScript(0x187, RoomServer::AnswerGeneric(3, Hex("A2 02 00")));
  auto refused = New<BlackListRecorder>();
  ASSERT_TRUE(black->ChangeBlackList(action, refused.get()));
  EXPECT_EQ("result -1 reply 0x188 ret 3", Completion(refused->journal));
}

TEST_F(RoomCommandsTest, PeerSignalCompletesWithTheReplyAsJson) {
  RoomSignalAnswer answer;
  answer.nextTimestamp = 100;
  answer.random = 7;
  server_.SetScript(0x199, AnswerSignalTransfer(answer));
  auto signal = NewJob<Cs0x199_0x200::CCsCmdJob>();
  auto callback = New<SignalRecorder>();
  // The event in the completion comes from this member of the callback, not from the event 1 that
  // is sent. The later recorders leave it unset and report event 0.
  callback->m_nEventId = 405;
  std::list<uint64_t> to = {0x99};
  ASSERT_TRUE(signal->SendC2Cdata(1, to, "{}", callback.get()));
  EXPECT_EQ(
      "event 405 result 0 ret 0 json {\"int32_ret\":0,\"uint32_next_timestamp\":100,\"uint64_random\":7}\n",
      Completion(callback->journal));

  // Sent as a signed number, as peers read it.
  answer.nextTimestamp = 0xFFFFFFFF;
  // This -3 lies inside the signal's own reply and appears only in the JSON. The callback's result
  // and ret both stay 0, so a caller has to read int32_ret to learn of it.
  answer.ret = -3;
  // The largest 64-bit value shows that the random number is printed unsigned and in full, unlike
  // the timestamp beside it.
  answer.random = 0xFFFFFFFFFFFFFFFFull;
  server_.SetScript(0x199, AnswerSignalTransfer(answer));
  auto wide = New<SignalRecorder>();
  ASSERT_TRUE(signal->SendC2Cdata(1, to, "{}", wide.get()));
  EXPECT_EQ(
      "event 0 result 0 ret 0 json "
      "{\"int32_ret\":-3,\"uint32_next_timestamp\":-1,\"uint64_random\":18446744073709551615}\n",
      Completion(wide->journal));

  // A reply without its field 4 does not decode.
  server_.SetScript(0x199, RoomServer::AnswerGeneric(0, Hex("AA 02 04 08 00 18 07")));
  auto cut = New<SignalRecorder>();
  ASSERT_TRUE(signal->SendC2Cdata(1, to, "{}", cut.get()));
  EXPECT_EQ("event 0 result -1 ret 1 json ", Completion(cut->journal));
  EXPECT_EQ(1, env_.CountLog("SendC2Cdata Callback(eResult=-1, nRetCode=1)"));
}

TEST_F(RoomCommandsTest, APeerSignalThatIsNotSentSaysSo) {
  server_.SetScript(0x199, RoomServer::Delay(AnswerSignalTransfer()));
  auto signal = NewJob<Cs0x199_0x200::CCsCmdJob>();
  auto first = New<SignalRecorder>();
  auto second = New<SignalRecorder>();
  std::list<uint64_t> to = {0x99};
  ASSERT_TRUE(signal->SendC2Cdata(1, to, "a", first.get()));
  EXPECT_FALSE(signal->SendC2Cdata(1, to, "b", second.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x199, 1));
  // A count of 1 shows that the refused second signal did not reach the server.
  EXPECT_EQ(1u, server_.ReleaseHeld());
  EXPECT_NE(std::string::npos, Completion(first->journal).find("result 0"));
  EXPECT_TRUE(second->journal.Lines().empty());
  // Made with New, so it has no processor, and the call returns false instead of sending.
  auto orphan = New<Cs0x199_0x200::CCsCmdJob>();
  EXPECT_FALSE(orphan->SendC2Cdata(1, to, "c", second.get()));
}

// Puts a second member on the same server and follows a signal from the fixture's rig through the
// server to that member's room.
TEST_F(RoomCommandsTest, TheServerRelaysAPeerSignalToItsReceivers) {
  constexpr uint64_t kOther = 0x99;
  sigtest::ProcessorRig other;
  // The id is set before the connection is made, so the commands of this rig carry 0x99, the
  // address the signal is sent to.
  other.room.room->SetSelfTinyId(kOther);
  ASSERT_TRUE(other.Create(server_.TcpPort(), true));
  auto room = sigtest::NewPushRoom();
  room->SetProcessor(other.processor.get());
  // Connected to the sink ahead of Connect, so no push can arrive before the room listens.
  other.sink->ForwardPushesTo(room.get());
  ASSERT_TRUE(other.Connect());
  // The other member names itself to the server with a command of its own.
  ASSERT_TRUE(other.RoundTrip());

  auto signal = NewJob<Cs0x199_0x200::CCsCmdJob>();
  auto callback = New<SignalRecorder>();
  std::list<uint64_t> to = {kOther};
  ASSERT_TRUE(signal->SendC2Cdata(1, to, "{\"eventID\":1}", callback.get()));
  EXPECT_NE(std::string::npos, Completion(callback->journal).find("result 0"));
  // The sender's completion says nothing about the delivery, which comes over the other
  // connection, so the relay needs a wait of its own.
  ASSERT_TRUE(room->journal.WaitFor([](const std::vector<std::string>& l) { return !l.empty(); }));
  const std::string line = room->journal.Lines()[0];
  // Compares the line only up to the time, which changes from run to run; the payload behind it is
  // checked separately.
  EXPECT_EQ(0u, line.find("c2c 1 0 flag 1 from 0x1122334455667788 to 0x99 value5 0 time ")) << line;
  EXPECT_NE(std::string::npos,
            line.find(" data " + ToHex(reinterpret_cast<const uint8_t*>("{\"eventID\":1}"), 13)))
      << line;
  other.Destroy();
  // `room` is declared after `other` and is therefore destroyed first, so the sink must let go of
  // its pointer before the test returns.
  other.sink->ForwardPushesTo(nullptr);
}

}  // namespace
