/*
 * Drives real network processors through a list of loopback servers and stands in for the room
 * logic that the enter and quit handlers talk to. Enter and Quit install a handler; the
 * processor's states come in through a sink made for each server entry and go on to that handler,
 * which answers through the proxy with state changes, a next processor or a completion.
 * Completions are carried to the main thread, where the recorders journal them. One mutex guards
 * the shared members and is let go before handlers are called or journal lines added. Shutdown has
 * to run at the end, since it alone joins the task threads.
 */
#include "signalling/support/fake_room_logic.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_weak_ptr.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/test_room.h"

namespace sigtest {

namespace {

// A reply with sub-command 0x12 and result 0 gives "0x12 ret 0"; the sub-command is in hex and the
// result in signed decimal, so error codes below zero stay readable.
std::string ReplyText(tagCsCmdDataReply* reply) {
  if (reply == nullptr) return "none";
  char text[48];
  snprintf(text, sizeof text, "0x%X ret %d", reply->wSubCmd, static_cast<int>(reply->dwResult));
  return text;
}

// Runs f on the main thread: at once there, otherwise in a later poll.
void OnMain(std::function<void()> f) {
  nskyz::av::MainThreadHelp* main = nskyz::av::MainThreadHelp::GetInstance();
  if (main->IsMainThread()) {
    f();
    return;
  }
  main->PushTask(kyz_test::MakeVoidCall(std::move(f)));
}

}  // namespace

void RequestRecorder::OnCallback(IDWKRoomRequestCallback*, EDWKCALLBACK_RESULT result,
                                 tagCsCmdDataReply* reply, uint32_t roomId, bool newRoom,
                                 uint32_t exSdkRoomId, int roomType) {
  {
    // The thread is stored before the journal line is added, so a test that has waited for the
    // line finds the matching thread in LastThread.
    std::lock_guard<std::mutex> g(m_mu);
    m_thread = std::this_thread::get_id();
  }
  std::string ret = reply == nullptr ? "none" : std::to_string(static_cast<int>(reply->dwResult));
  journal.Add("result " + std::to_string(result) + " ret " + ret + " room " + std::to_string(roomId) +
              " new " + std::to_string(newRoom ? 1 : 0) + " exsdk " + std::to_string(exSdkRoomId) + " type " +
              std::to_string(roomType));
}

std::thread::id RequestRecorder::LastThread() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_thread;
}

void QuitRecorder::OnCallback(IDWKRoomQuitCallback*, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_thread = std::this_thread::get_id();
  }
  journal.Add("result " + std::to_string(result) + " reply " + ReplyText(reply));
}

std::thread::id QuitRecorder::LastThread() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_thread;
}

AVScopePtr<RequestRecorder> NewRequestRecorder() {
  AVScopePtr<RequestRecorder> p;
  // Attach takes over the reference the new object starts with; adding another would leave the
  // recorder with one that nobody releases.
  p.Attach(new RequestRecorder());
  return p;
}

AVScopePtr<QuitRecorder> NewQuitRecorder() {
  AVScopePtr<QuitRecorder> p;
  p.Attach(new QuitRecorder());
  return p;
}

// The sink of the processor of one entry: it holds the room logic weakly and says which entry.
class FakeRoomLogic::ProcessorSink : public IDWKCsSink {
 public:
  ProcessorSink(FakeRoomLogic* logic, int index)
      : m_logic(logic->GetWeakPtr<FakeRoomLogic>()), m_index(index) {}
  // The weak pointer is turned into a strong one for the length of the call, so the room logic
  // cannot go away in the middle; if it is already gone, the state is dropped.
  void OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) override {
    AVScopePtr<FakeRoomLogic> logic;
    if (m_logic.GetScopePtr(logic)) logic->CsStateChanged(m_index, oldState, newState);
  }
  void OnRecvScPush(tagScPushPacketRecv*) override {}
  void OnRecvScPBPush(tagPBCmdPacket*) override {}
  void OnRecvStream(tagStreamPacket*, int*) override {}
  void OnRoomEvent(int, int, void*) override {}
  int32_t AddRef() override {
    m_refs.fetch_add(1);
    return IDWKCsSink::AddRef();
  }
  int32_t Release() override {
    // The own count goes down first because the base Release may delete this object, after which
    // m_refs must not be touched.
    m_refs.fetch_sub(1);
    return IDWKCsSink::Release();
  }
  int Refs() const { return m_refs.load(); }

 private:
  AVWeakPtr<FakeRoomLogic> m_logic;
  const int m_index;
  // Mirrors the reference count, starting at 1 for the creator, so that Shutdown can see when the
  // processor has let its sink go.
  std::atomic<int> m_refs{1};
};

FakeRoomLogic::FakeRoomLogic(ManualClock& c) : clock(c), room(MakeTestRoom().room) {
  room->SetTickSource(Ticks(clock));
  // Handlers are given this proxy and not the room logic itself, which lets Shutdown cut them all
  // off in one place.
  m_proxy.Attach(new CRoomLogicProxy(this));
}

void FakeRoomLogic::AddServer(uint16_t port, bool tcp) {
  tagRoomSvrInfo server;
  // The address is stored in network byte order, while the port is kept just as the caller passed
  // it.
  server.dwIp = htonl(INADDR_LOOPBACK);
  server.wPort = port;
  server.bTcp = tcp ? 1 : 0;
  std::lock_guard<std::mutex> g(m_mu);
  m_servers.push_back(server);
}

// The pointers are copied under the lock and used after it, because SetStateHandler takes the same
// non-recursive mutex. Installing comes last: from then on a connection state may reach the
// handler from another thread, so it must already have its proxy and processor. The processor may
// be null if none was made.
template <class Handler>
AVScopePtr<Handler> FakeRoomLogic::NewInstalledHandler() {
  AVScopePtr<Handler> handler;
  handler.Attach(new Handler());
  AVScopePtr<CRoomLogicProxy> proxy;
  AVScopePtr<ICoreCsProcessor> processor;
  {
    std::lock_guard<std::mutex> g(m_mu);
    proxy = m_proxy;
    processor = m_processor;
  }
  handler->SetRoomLogic(proxy.get());
  handler->SetCsProcessor(processor.get());
  SetStateHandler(handler.get());
  return handler;
}

bool FakeRoomLogic::Enter(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback, int scene,
                          int roomType, long teamId, int gameAudioMode) {
  SetRoomState(EDWKROOM_REQUESTING);
  // A processor left by ConnectFirst is kept; otherwise entry 0 is made here, and an empty server
  // list makes the enter fail before a handler exists.
  if (!Current() && !CreateCsProcessor(false, nullptr)) return false;
  // This local reference keeps the handler alive until Enter returns, even if Request leads to
  // SetStateHandler(nullptr) and the installed reference is dropped.
  auto handler = NewInstalledHandler<CRoomPBRequestHandler>();
  if (handler->Request(room.Get(), option, callback, scene, teamId, gameAudioMode, roomType)) return true;
  SetStateHandler(nullptr);
  return false;
}

bool FakeRoomLogic::ConnectFirst() {
  SetRoomState(EDWKROOM_REQUESTING);
  if (!CreateCsProcessor(false, nullptr)) return false;
  AVScopePtr<ICoreCsProcessor> processor = Current();
  processor->Connect();
  // Both outcomes end the wait, so a refused connection does not have to run into the time limit;
  // the state check after it tells them apart. The lines name entry 0, so this works only while no
  // processor has been made before.
  return journal.WaitFor([](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      if (l == "cs 0 1>2" || l == "cs 0 1>0") return true;
    }
    return false;
  }) && processor->GetCsState() == EDWKCS_STATE_CONNECTED;
}

bool FakeRoomLogic::Quit(QUIT_REASON reason, IDWKRoomQuitCallback* callback) {
  auto handler = NewInstalledHandler<CRoomQuitHandler>();
  if (handler->Quit(room.Get(), reason, callback)) return true;
  SetStateHandler(nullptr);
  return false;
}

uint32_t FakeRoomLogic::GetRoomID() { return room->GetRoomID(); }

bool FakeRoomLogic::GetServerInfo(tagRoomSvrInfo* out) {
  std::lock_guard<std::mutex> g(m_mu);
  // m_index is -1 until the first processor is made. Afterwards it is a valid index, because
  // CreateCsProcessor stops before moving it past the end and the list only grows.
  if (out == nullptr || m_index < 0) return false;
  *out = m_servers[static_cast<size_t>(m_index)];
  return true;
}

EDWKROOM_STATE FakeRoomLogic::GetRoomState() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_state;
}

EDWKROOM_STATE FakeRoomLogic::SetRoomState(EDWKROOM_STATE state) {
  EDWKROOM_STATE old;
  {
    std::lock_guard<std::mutex> g(m_mu);
    old = m_state;
    // Setting the same state again adds no journal line and leaves the recorded thread alone, so
    // Enter after ConnectFirst does not journal the requesting state twice.
    if (old == state) return old;
    m_state = state;
    m_stateThread = std::this_thread::get_id();
  }
  journal.Add("room " + std::to_string(old) + ">" + std::to_string(state));
  return old;
}

void FakeRoomLogic::SetStateHandler(CRoomStateHandler* handler) {
  // Declared outside the locked block so that the replaced handler is released after the mutex is
  // free; its destruction may then call back into this object.
  AVScopePtr<CRoomStateHandler> old;
  {
    std::lock_guard<std::mutex> g(m_mu);
    old = std::move(m_handler);
    m_handler = handler;
  }
  journal.Add(handler != nullptr ? "handler set" : "handler none");
}

bool FakeRoomLogic::CreateCsProcessor(bool afterTimeOut, IDWKCsProcessor** out) {
  AVScopePtr<ICoreCsProcessor> old;
  AVScopePtr<ICoreCsProcessor> made;
  int next = 0;
  {
    std::lock_guard<std::mutex> g(m_mu);
    next = m_index + 1;
    // With two entries the calls make processors 0 and 1, and the third finds next equal to 2 and
    // fails, leaving the current processor and index as they were.
    if (next >= static_cast<int>(m_servers.size())) return false;
    old = std::move(m_processor);
    // The index moves while the lock is held, so a late state of the old processor is seen as
    // belonging to another entry. It stays moved if CreateInstance fails; the next call then tries
    // the entry after this one.
    m_index = next;
    AVScopePtr<ProcessorSink> sink;
    sink.Attach(new ProcessorSink(this, next));
    ICoreCsProcessor* raw = nullptr;
    if (!ICoreCsProcessor::CreateInstance(room.Get(), &m_servers[static_cast<size_t>(next)], sink.get(),
                                          &raw))
      return false;
    made.Attach(raw);
    nskyz::av::CXPTaskIO* task = NetworkImplTestPeer::Task(static_cast<NetworkImpl*>(raw));
    // The extra reference keeps the task usable after its processor has ended, so that Shutdown
    // can still join its thread.
    task->AddRef();
    task->KeepThreadForJoin();
    m_tasks.push_back(task);
    m_sinks.push_back(sink);
    m_processor = made;
  }
  journal.Add("processor " + std::to_string(next) + " after-time-out " +
              std::to_string(afterTimeOut ? 1 : 0));
  if (out != nullptr) {
    // The caller gets a reference of its own and has to release it.
    made->AddRef();
    *out = made.get();
  }
  return true;
}

void FakeRoomLogic::CsStateChanged(int index, EDWKCS_STATE oldState, EDWKCS_STATE newState) {
  // Journalled before the index check, so states of a replaced processor still show up in the
  // journal although they no longer reach the handler.
  journal.Add("cs " + std::to_string(index) + " " + std::to_string(oldState) + ">" +
              std::to_string(newState));
  AVScopePtr<CRoomStateHandler> handler;
  {
    std::lock_guard<std::mutex> g(m_mu);
    if (index != m_index) return;  // a processor let go
    handler = m_handler;
  }
  // Called without the lock, because the handler may come back with SetRoomState, SetStateHandler
  // or CreateCsProcessor, which take it. The local reference keeps the handler alive if it removes
  // itself on the way.
  if (handler) handler->OnCsStateChanged(oldState, newState);
}

void FakeRoomLogic::Request_AsynCallback(AVObject* self, IDWKRoomRequestCallback* callback,
                                         EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                                         uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) {
  AVScopePtr<AVObject> sender(self);
  AVScopePtr<IDWKRoomRequestCallback> cb(callback);
  nskyz::av::CScopePtr<tagCsCmdDataReply> held(reply);
  // The captures hold the sender, the callback and the reply until the task has run, which may be
  // in a later poll, long after the caller's raw pointers have gone. The sender is captured for
  // its lifetime alone.
  OnMain([sender, cb, held, result, roomId, newRoom, exSdkRoomId, roomType] {
    if (cb) cb->OnCallback(cb.get(), result, held.Get(), roomId, newRoom, exSdkRoomId, roomType);
  });
}

void FakeRoomLogic::Quit_AsynCallback(AVObject* self, IDWKRoomQuitCallback* callback,
                                      EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) {
  AVScopePtr<AVObject> sender(self);
  AVScopePtr<IDWKRoomQuitCallback> cb(callback);
  nskyz::av::CScopePtr<tagCsCmdDataReply> held(reply);
  OnMain([sender, cb, held, result] {
    if (cb) cb->OnCallback(cb.get(), result, held.Get());
  });
}

AVScopePtr<ICoreCsProcessor> FakeRoomLogic::Current() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_processor;
}

int FakeRoomLogic::ServerIndex() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_index;
}

bool FakeRoomLogic::HasHandler() {
  std::lock_guard<std::mutex> g(m_mu);
  return static_cast<bool>(m_handler);
}

AVScopePtr<CRoomStateHandler> FakeRoomLogic::Handler() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_handler;
}

std::thread::id FakeRoomLogic::LastStateThread() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_stateThread;
}

void FakeRoomLogic::Advance(uint64_t ms) {
  AVScopePtr<ICoreCsProcessor> processor = Current();
  // An empty function is run on the task and waited for, so work already under way there still
  // sees the old time. Without a processor the clock moves at once.
  if (processor)
    NetworkImplTestPeer::RunOnTaskAndWait(static_cast<NetworkImpl*>(processor.get()), [](NetworkImpl&) {});
  clock.Advance(ms);
}

void FakeRoomLogic::Shutdown() {
  // Comes first, so that handlers ending during the teardown can no longer ask for a new processor
  // or change the state.
  m_proxy->SetObject(nullptr);
  AVScopePtr<CRoomStateHandler> handler;
  AVScopePtr<ICoreCsProcessor> processor;
  std::vector<AVScopePtr<ProcessorSink>> sinks;
  std::vector<nskyz::av::CXPTaskIO*> tasks;
  {
    std::lock_guard<std::mutex> g(m_mu);
    handler = std::move(m_handler);
    processor = std::move(m_processor);
    sinks.swap(m_sinks);
    tasks.swap(m_tasks);
  }
  // Released outside the lock, since letting go of a handler or processor may lead back into
  // methods that take it. A state that still arrives passes the index check but finds no handler.
  handler.reset();
  processor.reset();
  // A processor lets its sink go when its task has ended it; a completion still queued for the main
  // thread holds it until a poll has run it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (const auto& sink : sinks) {
    // The one reference left is that of the local list. Polling inside the loop is needed because
    // queued completions would otherwise never run and never let go. The 20 seconds are shared by
    // all sinks, not given to each.
    while (sink->Refs() > 1 && std::chrono::steady_clock::now() < deadline) {
      nskyz::av::MainThreadHelp::GetInstance()->Poll();
      std::this_thread::yield();
    }
  }
  for (nskyz::av::CXPTaskIO* task : tasks) {
    // Join comes before Release, so the task object outlives its thread.
    task->Join();
    task->Release();
  }
}

}  // namespace sigtest
