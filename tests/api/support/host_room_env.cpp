#include "api/support/host_room_env.h"

#include <cstdio>

#include "context/av_context_proxy.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "support/thread_test_support.h"

namespace hosttest {

namespace {

class Drained : public nskyz::av::AVCallback {
 public:
  void OnComplete(int, const std::string&) override { done.CountDown(); }
  kyz_test::Latch done;
};

}  // namespace

HostRoomEnv::HostRoomEnv() {
  m_members.Install(nskyz::testservice::MinimalEnterAnswer());
  m_room.SetDefaultScript(nskyz::testservice::RoomServer::AnswerGeneric());
  EXPECT_TRUE(m_room.Start());
  Server().AnswerWithTcpRoom(m_room.TcpPort(), "room-key");
}

HostRoomEnv::~HostRoomEnv() {
  // The room is left first, its completion heard here: nothing of this room reaches the next test.
  if (Context()->ExitRoom() == 0) {
    EXPECT_TRUE(kyz_test::PollMarked([] {
      kyz_test::FlushWorker();
      nskyz::av::AVCoreContext* context = nskyz::av::AVContextProxy::GetContext();
      return !context || context->GetRoomState() == 0;
    }));
  }
  Context()->Uninit();
  kyz_test::SettleMainAndWorker();
  nskyz::av::AVContextProxy::DestroyInstance();
  kyz_test::SettleMainAndWorker();
  // What the engine's task still holds runs before the test ends; its device clock thread is joined.
  auto* drained = new Drained();
  nskyz::av::PyxoSingletonHelper::GetInstance()->OnCheckPyxoInitStatus(0, drained);
  EXPECT_TRUE(drained->done.Wait());
  drained->Release();
  const vad::ClockMode mode = vad::GetClockMode();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetClockMode(mode);
  kyz_test::SettleMainAndWorker();
  m_room.Stop();
}

bool HostRoomEnv::Start() {
  if (Context()->Init("1400", kSelf) != 0) return false;
  return kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; });
}

bool HostRoomEnv::Enter(const std::string& room) {
  if (Context()->EnterRoom(room.c_str(), IZKW_ROOM_TYPE_FLUENCY, "auth", 4) != 0) return false;
  bool entered = false;
  const bool done = kyz_test::PollMarked([&] {
    for (const Event& e : Delegate().Events()) {
      if (e.id == IZKW_EVENTID_ENTER_ROOM) {
        entered = e.text == "{\"error_info\":\"\",\"result\":0}\n";
        return true;
      }
    }
    kyz_test::FlushWorker();
    return false;
  });
  const std::vector<Event> events = Delegate().Take();
  if (!done || !entered) {
    ADD_FAILURE() << "no successful enter: " << ::testing::PrintToString(events);
    for (const std::string& m : Messages()) std::printf("LOG %s\n", m.c_str());
  }
  return done && entered;
}

}  // namespace hosttest
