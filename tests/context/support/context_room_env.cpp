/*
 * Brings up a context that can enter rooms and takes it down again without leaving work queued for
 * the next test. The constructor wires the two servers together: the application server's enter
 * answer carries the room server's port, so the room server has to be listening first. Start has
 * to succeed before Enter, and both poll until the context reports back. The packet counters read
 * what the room server recorded, and EngineBlock parks the engine's task so that a test can act
 * while an enter is held up.
 */
#include "context/support/context_room_env.h"

#include <set>
#include <utility>

#include "context/support/node_records.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "support/thread_test_support.h"

namespace ctxtest {

namespace {

// A marker queued on the engine's task: when its latch opens, the work queued ahead of it has run.
class Drained : public nskyz::av::AVCallback {
 public:
  void OnComplete(int, const std::string&) override { done.CountDown(); }
  kyz_test::Latch done;
};

}  // namespace

// Two latches make the hold exact: `running` tells the constructor that the task has arrived here,
// `release` keeps it here.
struct ContextRoomEnv::EngineBlock::Blocker : public nskyz::av::AVCallback {
  void OnComplete(int, const std::string&) override {
    running.CountDown();
    release.Wait();
  }
  kyz_test::Latch running;
  kyz_test::Latch release;
};

ContextRoomEnv::EngineBlock::EngineBlock() : m_blocker(new Blocker()) {
  nskyz::av::PyxoSingletonHelper::GetInstance()->OnCheckPyxoInitStatus(0, m_blocker);
  // Returning only once the task is inside the blocker ensures that whatever a test queues next
  // lands behind it.
  EXPECT_TRUE(m_blocker->running.Wait());
}

// The hold ends before the reference is dropped; a task left waiting here would also block the
// drain in ~ContextRoomEnv.
ContextRoomEnv::EngineBlock::~EngineBlock() {
  Release();
  m_blocker->Release();
}

void ContextRoomEnv::EngineBlock::Release() { m_blocker->release.CountDown(); }

nskyz::av::AVCoreRoomMulti::EnterParam ContextRoomEnv::Param(const std::string& room, int roomType) {
  nskyz::av::AVCoreRoomMulti::EnterParam param;
  param.relationId = room;
  param.authBits = ~0ull;
  param.authBuffer = "auth";
  param.roomType = roomType;
  param.bussType = 7;
  param.relationType = 6;
  return param;
}

void ContextRoomEnv::ScriptAppAnswer(nskyz::testservice::EnterScript::Kind kind, uint32_t result,
                                     const std::string& message) {
  nskyz::testservice::EnterScript script;
  script.kind = kind;
  script.result = result;
  script.message = message;
  Server().QueueEnterScript(script);
}

std::string ContextRoomEnv::Errors() {
  std::string out;
  // "rror" catches both "Error" and "error"; the capitals need their own search.
  for (const std::string& m : Messages())
    if (m.find("ERROR") != std::string::npos || m.find("rror") != std::string::npos) out += m + "\n";
  return out;
}

// The worker is flushed on each try because the line may come from a task still queued there. The
// whole log is searched, so a matching line from earlier in the test ends the wait at once.
bool ContextRoomEnv::WaitLog(const std::string& text) {
  return PollMarked([&] {
    FlushWorker();
    return CountContaining(text) > 0;
  });
}

// Members and default answers are installed before the room server starts, so its first packet
// already finds them. The port is passed on only after the start.
ContextRoomEnv::ContextRoomEnv() {
  m_members.Install(nskyz::testservice::MinimalEnterAnswer());
  m_room.SetDefaultScript(nskyz::testservice::RoomServer::AnswerGeneric());
  EXPECT_TRUE(m_room.Start());
  Server().AnswerWithTcpRoom(m_room.TcpPort(), "room-key");
  m_facade = nskyz::av::AVContextProxy::CreateInstance();
}

ContextRoomEnv::~ContextRoomEnv() {
  // A request the server still holds fails now and ends on the worker task, before the context's
  // stop stops that task.
  Server().Stop();
  SettleMainAndWorker();
  m_facade->Stop();
  SettleMainAndWorker();
  nskyz::av::AVContextProxy::DestroyInstance();
  SettleMainAndWorker();
  // What the engine's task still holds runs before the test ends; its device clock thread is joined.
  auto* drained = new Drained();
  nskyz::av::PyxoSingletonHelper::GetInstance()->OnCheckPyxoInitStatus(0, drained);
  EXPECT_TRUE(drained->done.Wait());
  drained->Release();
  // Going through manual mode ends the device's clock thread; the mode found here is then put back
  // for the next test.
  const vad::ClockMode mode = vad::GetClockMode();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetClockMode(mode);
  SettleMainAndWorker();
  // The room server goes last, so it is still there while the context stops.
  m_room.Stop();
}

uint32_t ContextRoomEnv::ServerRoomId() const {
  return nskyz::testservice::MinimalEnterAnswer().roomId.value_or(0);
}

bool ContextRoomEnv::Start() {
  // A return of 0 only means that the start was accepted; state 2 is what shows it finished.
  if (m_facade->Start("1400", kSelf) != 0) return false;
  return PollMarked([&] { return m_facade->GetState() == 2; });
}

bool ContextRoomEnv::Enter(RecordingDelegate* delegate, const std::string& room, int roomType) {
  // The delegate may already hold calls from an earlier room, so index `before` is the first call
  // this enter causes. The expected "enter 0 " ends in a space because the delegate appends the
  // message, empty on success, after one.
  const size_t before = delegate->Count();
  if (m_facade->EnterRoom(room.c_str(), roomType, "auth", 4, delegate) != 0) return false;
  const bool entered = WaitCalls(delegate, before + 1) && delegate->Calls()[before].what == "enter 0 ";
  if (!entered) {
    std::string tail;
    const std::vector<std::string> all = Messages();
    // Only the last 60 log lines are shown: with 75 lines it starts at index 15. The size test
    // keeps the unsigned subtraction from wrapping on a short log.
    for (size_t i = all.size() > 60 ? all.size() - 60 : 0; i < all.size(); ++i) tail += all[i] + "\n";
    ADD_FAILURE() << ::testing::PrintToString(delegate->Lines()) << " state " << Context()->GetState()
                  << " room " << Context()->GetRoomState() << " app requests "
                  << ServiceRequests(nskyz::testservice::kAppServiceName) << " room packets "
                  << m_room.Received().size() << "\n"
                  << tail;
  }
  return entered;
}

bool ContextRoomEnv::WaitCalls(RecordingDelegate* delegate, size_t n) {
  return PollMarked([&] {
    // Looks before flushing, so a call already in costs no flush, and again afterwards for calls
    // the worker has just made.
    if (delegate->Count() >= n) return true;
    FlushWorker();
    return delegate->Count() >= n;
  });
}

size_t ContextRoomEnv::Received(uint32_t subCmd) {
  size_t n = 0;
  for (const auto& p : m_room.Received()) n += p.subCmd == subCmd;
  return n;
}

size_t ContextRoomEnv::Requests(uint32_t subCmd) {
  // The pair of peer and sequence identifies a request: one sent three times by the same peer
  // counts as 1 here and as 3 in Received.
  std::set<std::pair<int, uint32_t>> sent;
  for (const auto& p : m_room.Received())
    if (p.subCmd == subCmd) sent.emplace(p.peer, p.seq);
  return sent.size();
}

std::vector<int> ContextRoomEnv::Nodes(int path) { return RecordedNodes(path); }

}  // namespace ctxtest
