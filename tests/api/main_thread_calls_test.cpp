/*
 * Checks that calls which change state are refused when they come from a thread other than the
 * main one. OffMain runs a call on a short-lived thread and hands back its answer, while the test
 * body itself stays on the main thread. Most calls answer 1007 at once; EnterRoom answers 0 and
 * brings 1007 in its completion event, which EnterCompletion polls for. Each test ends with the
 * same kind of call from the main thread, to show that the refusals left the context usable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/support/host_room_env.h"
#include "context/av_context_proxy.h"
#include "foundation/result/av_result_codes.h"
#include "support/sched_test_support.h"

namespace {

using hosttest::Event;
using hosttest::HostRoomEnv;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;

// Runs `call` on a thread of its own and gives its answer.
template <class F>
int OffMain(F call) {
  int answer = -1;
  // Joining before the return keeps the captured references valid and makes the answer visible to
  // this thread.
  std::thread([&] { answer = call(); }).join();
  return answer;
}

// The enter's completion, once a poll has delivered it ("" when none came).
std::string EnterCompletion(HostRoomEnv& env) {
  // Events are read without being taken, so the caller can still inspect them afterwards.
  std::string text;
  kyz_test::PollMarked([&] {
    for (const Event& e : env.Delegate().Events()) {
      if (e.id == IZKW_EVENTID_ENTER_ROOM) {
        text = e.text;
        return true;
      }
    }
    // Lets the worker finish what it has queued, so that anything it posts to the main thread is
    // there for the next poll.
    kyz_test::FlushWorker();
    return false;
  });
  return text;
}

// Right after Init the start is still pending, and an enter waits for it: one from another thread
// must not wait and then go on as if the main thread had called it.
TEST(MainThreadCalls, AnEnterFromAnotherThreadCompletesWith1007OnTheMainThreadAndEntersNoRoom) {
  HostRoomEnv env;
  IZKWContext* context = env.Context();
  // No poll follows on purpose: the start must still be pending when the other thread calls
  // EnterRoom.
  ASSERT_EQ(context->Init("1400", HostRoomEnv::kSelf), 0);
  EXPECT_EQ(
      OffMain([&] { return context->EnterRoom(HostRoomEnv::kRoom, IZKW_ROOM_TYPE_FLUENCY, "auth", 4); }), 0)
      << "the enter's outcome comes as its completion";
  // A poll on another thread runs none of the main thread's work: the completion waits.
  EXPECT_EQ(OffMain([&] { return context->Poll(); }), AV_ERR_NOT_ON_MAIN_THREAD);
  EXPECT_EQ(env.Delegate().Count(), 0u);
  const std::string completion = EnterCompletion(env);
  EXPECT_EQ(completion, "{\"error_info\":\"not on the main thread\",\"result\":1007}\n");
  for (const Event& e : env.Delegate().Events()) EXPECT_TRUE(e.onMain && e.inPoll) << e.id;
  // Later polls bring no enter: none was held back.
  ASSERT_TRUE(
      kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; }));
  // Twenty rounds of worker and main-thread work give a wrongly kept enter its chance to run
  // before the room is checked.
  for (int i = 0; i < 20; ++i) {
    kyz_test::FlushWorker();
    context->Poll();
  }
  EXPECT_FALSE(context->IsRoomEntered());
  // Drops the refused enter's completion, so that it cannot be mistaken for that of the enter
  // below.
  env.Delegate().Take();
  // The main thread's enter goes on as before.
  ASSERT_TRUE(env.Enter());
}

TEST(MainThreadCalls, StateChangingCallsFromAnotherThreadAnswer1007AndChangeNothing) {
  HostRoomEnv env;
  ASSERT_TRUE(env.Start());
  ASSERT_TRUE(env.Enter());
  IZKWContext* context = env.Context();
  IZKWAudioCtrl* audio = context->GetAudioCtrl();
  IZKWRoom* room = context->GetRoom();
  struct Row {
    const char* name;
    // The lambdas capture the test's local pointers by reference; this holds because each call is
    // joined before the test goes on.
    std::function<int()> call;
  };
  // The arguments are meant not to be the cause of a refusal: SetAdvanceParams, for one, gets a
  // real key, since a null key answers AV_ERR_INVALID_ARGUMENT on the main thread.
  const std::vector<Row> rows = {
      {"ExitRoom", [&] { return context->ExitRoom(); }},
      {"EnableMic", [&] { return audio->EnableMic(true); }},
      {"EnableSpeaker", [&] { return audio->EnableSpeaker(true); }},
      {"SetRangeAudioTeamID", [&] { return context->SetRangeAudioTeamID(7); }},
      {"ChangeRoomType", [&] { return room->ChangeRoomType(IZKW_ROOM_TYPE_STANDARD); }},
      {"GetRoomManager()->EnableMic", [&] { return context->GetRoomManager()->EnableMic(true, "ALL"); }},
      {"StartRealTimeASR", [&] { return context->StartRealTimeASR("en-US"); }},
      {"StopRealTimeASR", [&] { return context->StopRealTimeASR(); }},
      {"SetRangeAudioMode", [&] { return context->SetRangeAudioMode(IZKW_RANGE_AUDIO_MODE_TEAM); }},
      {"SetAdvanceParams", [&] { return context->SetAdvanceParams("ForbidOperatorRoom", "1"); }},
      {"Init", [&] { return context->Init("1400", HostRoomEnv::kSelf); }},
      {"Uninit", [&] { return context->Uninit(); }},
      {"Poll", [&] { return context->Poll(); }},
      {"SelectMic", [&] { return audio->SelectMic("0"); }},
      {"UpdateAudioRecvRange", [&] { return room->UpdateAudioRecvRange(100); }},
      {"StartChorusWithOpenID", [&] { return room->StartChorusWithOpenID("42"); }},
      {"SwitchRoom", [&] { return room->SwitchRoom("switch-room", "auth", 4); }},
      {"EnableAudioCaptureDevice", [&] { return audio->EnableAudioCaptureDevice(true); }},
      {"EnableAudioPlayDevice", [&] { return audio->EnableAudioPlayDevice(true); }},
      {"EnableAudioSend", [&] { return audio->EnableAudioSend(true); }},
      {"EnableAudioRecv", [&] { return audio->EnableAudioRecv(true); }},
      {"GetMicList",
       [&] {
         // The list lives on the calling thread's stack and has room for four entries, though a
         // count of 1 is passed.
         IZKWAudioCtrl::ZKWAudioDeviceInfo list[4];
         return audio->GetMicList(list, 1);
       }},
      {"SetServerAudioRoute",
       [&] {
         return room->SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE_ALL, nullptr, 0,
                                          IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE_ALL, nullptr, 0);
       }},
      {"SetVoiceType",
       [&] { return context->GetAudioEffectCtrl()->SetVoiceType(IZKW_VOICE_TYPE_ORIGINAL_SOUND); }},
  };
  // The rows run one after another against the same entered room, each on a new thread. A failing
  // row is reported by name and the rest still run.
  for (const Row& row : rows) EXPECT_EQ(OffMain(row.call), AV_ERR_NOT_ON_MAIN_THREAD) << row.name;
  EXPECT_TRUE(context->IsRoomEntered()) << "the exit from another thread left the room";
  // Rows above asked for both devices to be enabled, so finding them off shows that the calls were
  // refused before taking effect.
  EXPECT_FALSE(audio->IsAudioCaptureDeviceEnabled());
  EXPECT_FALSE(audio->IsAudioPlayDeviceEnabled());
  // The answer 0 also proves that the room was still there, since leaving without a room answers
  // AV_ERR_HAS_IN_THE_STATE.
  EXPECT_EQ(context->ExitRoom(), 0);
}

}  // namespace
