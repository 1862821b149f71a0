/*
 * Drives a room network processor from a test and records what comes back. The peer class reaches
 * the processor's internals, either by queueing a closure on its task or by taking the lock that
 * guards the data. RecordingSink and RecordingCallback turn events into journal lines, and the
 * rig's waits are predicates over those lines. A test calls Create, then Connect, then sends;
 * Destroy has to end the processor's thread while the clock and the sink still exist.
 */
#include "signalling/support/processor_rig.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/support/hex.h"
#include "signalling/support/records.h"
#include "support/loopback.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

// Queues fn on the processor's task and blocks on a future that the closure fulfils after fn
// returns. The promise is shared with the closure, so it still exists if the turn comes after the
// 20 second wait has given up. Calling this from the task's own thread would block the very turn
// it waits for.
bool NetworkImplTestPeer::RunOnTaskAndWait(NetworkImpl* p, std::function<void(NetworkImpl&)> fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  p->RunOnTask("test", [fn = std::move(fn), done](NetworkImpl& self) {
    fn(self);
    done->set_value();
  });
  return ran.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

bool NetworkImplTestPeer::SendDatagram(NetworkImpl* p, const std::vector<uint8_t>& bytes) {
  bool sent = false;
  // The && reads sent only after the task has run the closure, so a run that timed out answers
  // false.
  return RunOnTaskAndWait(p,
                          [&](NetworkImpl& self) {
                            auto* block = static_cast<uint8_t*>(malloc(bytes.size()));
                            memcpy(block, bytes.data(), bytes.size());
                            sent = self.SendDatagram(block, static_cast<uint32_t>(bytes.size()));
                          }) &&
         sent;
}

// The flag is read in a turn of the task; false is also the answer when that turn did not come in
// time.
bool NetworkImplTestPeer::CheckTimerRunning(NetworkImpl* p) {
  bool running = false;
  RunOnTaskAndWait(p, [&](NetworkImpl& self) { running = self.m_bCheckTimerRunning; });
  return running;
}

size_t NetworkImplTestPeer::StreamCount(NetworkImpl* p) {
  size_t n = 0;
  RunOnTaskAndWait(p, [&](NetworkImpl& self) { n = self.m_recvTable.StreamCount(); });
  return n;
}

size_t NetworkImplTestPeer::PendingCount(NetworkImpl* p) {
  // The command map has its own lock, so it is read on the calling thread without a turn of the
  // task.
  nskyz::av::CXPLockGuard g(p->m_cmdLock);
  return p->m_mapCmd.size();
}

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz

namespace sigtest {

namespace {

std::string Hex16(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", v);
  return text;
}

}  // namespace

// A count kept beside the base class's own, starting at 1 for the creator's reference, so that
// Destroy can see when the others have gone.
int32_t RecordingSink::AddRef() {
  m_refs.fetch_add(1);
  return IDWKCsSink::AddRef();
}

int32_t RecordingSink::Release() {
  // Counted down first: the base Release may delete the object, and m_refs could not be touched
  // after that.
  m_refs.fetch_sub(1);
  return IDWKCsSink::Release();
}

void RecordingSink::OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) {
  journal.Add("state " + std::to_string(oldState) + ">" + std::to_string(newState));
}

// The processor is stored as a plain pointer without a reference, so it must outlive the pushes
// answered through it. Null turns the answers off again.
void RecordingSink::AcknowledgeWith(IDWKCsProcessor* processor, std::vector<uint8_t> body) {
  std::lock_guard<std::mutex> g(m_mu);
  m_ackProcessor = processor;
  m_ackBody = std::move(body);
}

void RecordingSink::ForwardPushesTo(IDWKCsSink* next) {
  // Declared before the guard and so destroyed after it: the previous sink is released with m_mu
  // already unlocked.
  AVScopePtr<IDWKCsSink> old;
  std::lock_guard<std::mutex> g(m_mu);
  old = std::move(m_forward);
  m_forward = next;
}

AVScopePtr<IDWKCsSink> RecordingSink::Forward() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_forward;
}

void RecordingSink::OnRecvScPush(tagScPushPacketRecv* push) {
  journal.Add("push " + Hex16(push->wSubCmd) + " seq " + std::to_string(push->dwSeq) + " body " +
              ToHex(push->bufBody));
  // Forwarding takes the place of the acknowledgement. Forward returns a counted reference, so the
  // next sink is called without holding m_mu.
  if (AVScopePtr<IDWKCsSink> next = Forward()) return next->OnRecvScPush(push);
  std::lock_guard<std::mutex> g(m_mu);
  if (m_ackProcessor == nullptr) return;
  auto ack = Make<tagScPushDataReply>();
  // A push 0x62 is answered as 0x63.
  ack->wSubCmd = static_cast<uint16_t>(push->wSubCmd + 1);
  ack->dwResult = 1;
  ack->bufRawBody.assign(m_ackBody.data(), static_cast<int>(m_ackBody.size()));
  journal.Add(m_ackProcessor->ReplyScPush(push, ack.Get(), nullptr) ? "acked" : "ack refused");
}

void RecordingSink::OnRecvScPBPush(tagPBCmdPacket* push) {
  journal.Add("pbpush " + Hex16(push->dwSubCmd) + " seq " + std::to_string(push->dwSeq) + " body " +
              ToHex(push->bufBody));
  if (AVScopePtr<IDWKCsSink> next = Forward()) return next->OnRecvScPBPush(push);
  std::lock_guard<std::mutex> g(m_mu);
  if (m_ackProcessor == nullptr) return;
  auto ack = Make<tagScPushDataReply>();
  // The sum is cut to the record's 16 bits: 0x14F is answered as 0x150.
  ack->wSubCmd = static_cast<uint16_t>(push->dwSubCmd + 1);
  ack->dwResult = 1;
  ack->bufRawBody.assign(m_ackBody.data(), static_cast<int>(m_ackBody.size()));
  journal.Add(m_ackProcessor->ReplyScPBPush(push, ack.Get(), nullptr) ? "acked" : "ack refused");
}

void RecordingSink::OnRecvStream(tagStreamPacket* packet, int* audioDelay) {
  // The type follows the four bytes of time stamp; a body of four bytes or fewer is journaled as
  // type 0.
  const uint8_t type = packet->bufBody.len > 4 ? packet->bufBody.data[4] : 0;
  char text[96];
  // StreamLine in media_helpers.h builds the same text for comparison, so the two formats have to
  // change together.
  snprintf(text, sizeof text, "stream 0x%llX type %u seq %u %s",
           static_cast<unsigned long long>(packet->ddwTinyId), type, packet->dwSeq,
           audioDelay != nullptr ? "audio" : "queued");
  journal.Add(text);
}

void RecordingCallback::OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataSend*, tagCsCmdDataReply* reply) {
  {
    // The thread is stored before the line is journaled, so a test that has waited for the line
    // finds this call's thread in LastThread.
    std::lock_guard<std::mutex> g(m_mu);
    m_thread = std::this_thread::get_id();
  }
  std::string line = "result " + std::to_string(result);
  if (reply == nullptr) {
    line += " reply none";
  } else {
    line += " reply " + Hex16(reply->wSubCmd) + " ret " + std::to_string(reply->dwResult) + " body " +
            ToHex(reply->bufRawBody);
  }
  journal.Add(line);
}

std::thread::id RecordingCallback::LastThread() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_thread;
}

AVScopePtr<RecordingCallback> NewCallback() {
  AVScopePtr<RecordingCallback> callback;
  callback.Attach(new RecordingCallback());
  return callback;
}

nskyz::av::CScopePtr<tagCsCmdDataSend> MakeSend(uint16_t sub, uint16_t replySub, std::vector<uint8_t> body,
                                                uint32_t tries) {
  auto send = Make<tagCsCmdDataSend>();
  send->wSubCmd = sub;
  send->wReplySubCmd = replySub;
  send->dwTryCount = tries;
  send->dwResendIntervalMs = 1000;
  send->bufRawBody.assign(body.data(), static_cast<int>(body.size()));
  return send;
}

ProcessorRig::ProcessorRig() : room(MakeTestRoom()), sink(new RecordingSink()) {
  // The clock is declared ahead of the room, so it exists before the room reads it and is
  // destroyed after the room.
  room.room->SetTickSource(Ticks(clock));
}

ProcessorRig::~ProcessorRig() {
  // Destroy watches the sink's count, so the rig's own reference is given up only afterwards.
  Destroy();
  sink->Release();
}

bool ProcessorRig::Create(uint16_t port, bool tcp) {
  tagRoomSvrInfo server;
  // The address is in network byte order, while the port below stays in host order.
  server.dwIp = htonl(INADDR_LOOPBACK);
  server.wPort = port;
  server.bTcp = tcp ? 1 : 0;
  ICoreCsProcessor* raw = nullptr;
  if (!ICoreCsProcessor::CreateInstance(room.room.Get(), &server, sink, &raw)) return false;
  processor.Attach(raw);
  return true;
}

// Either way out of state 1 ends the wait, so a refused connection fails at once rather than after
// the time-out. The state is then asked for, because the journal line alone does not say which way
// it went.
bool ProcessorRig::Connect() {
  processor->Connect();
  return sink->journal.WaitFor([](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      if (l == "state 1>2" || l == "state 1>0") return true;
    }
    return false;
  }) && processor->GetCsState() == EDWKCS_STATE_CONNECTED;
}

bool ProcessorRig::Send(uint16_t sub, uint16_t replySub, std::vector<uint8_t> body, bool pb, bool safe,
                        RecordingCallback* callback, uint32_t tries) {
  auto send = MakeSend(sub, replySub, std::move(body), tries);
  auto* codec = new Cs0xXX_0xXX::CCmdCodec();
  const bool accepted = pb ? processor->SendPBCsCmd(send.Get(), codec, safe, callback)
                           : processor->SendCsCmd(send.Get(), codec, safe, callback);
  // An accepted codec belongs to the processor; a refused one is still ours to delete.
  if (!accepted) delete codec;
  return accepted;
}

bool ProcessorRig::RoundTrip() {
  auto marker = NewCallback();
  return Send(0x0D, 0x0E, {9}, false, false, marker.get()) &&
         marker->journal.WaitFor([](const std::vector<std::string>& lines) {
           // Only the start of the line is compared, so the reply's body may be anything.
           return !lines.empty() && lines[0].rfind("result 0 reply 0xE ret 0", 0) == 0;
         });
}

void ProcessorRig::Advance(uint64_t ms) {
  // An empty closure serves as a barrier: it runs only after the turn in progress has ended.
  NetworkImplTestPeer::RunOnTaskAndWait(Impl(), [](NetworkImpl&) {});
  clock.Advance(ms);
}

void ProcessorRig::Destroy() {
  // A test may call Destroy itself; the destructor's second call then ends here.
  if (!processor) return;
  // The task's thread reads the room's clock to its last turn: it is joined before the clock goes.
  nskyz::av::CXPTaskIO* task = NetworkImplTestPeer::Task(Impl());
  // The rig takes its own reference because the reset below may drop the processor's, and Join
  // still needs the task.
  task->AddRef();
  task->KeepThreadForJoin();
  processor.reset();
  // The processor lets its sink go when its task ends it; a safe completion still queued for the
  // main thread holds it until a poll has run it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // One reference is the rig's own. A test that still holds another keeps this loop going for the
  // full 20 seconds.
  while (sink->Refs() > 1 && std::chrono::steady_clock::now() < deadline) {
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    std::this_thread::yield();
  }
  task->Join();
  task->Release();
}

uint16_t ClosedPort() {
  // Held for the process: a port let go could be taken by another test's listener at once.
  static auto* held = new std::vector<std::unique_ptr<kyztest::RefusingPort>>();
  held->push_back(std::make_unique<kyztest::RefusingPort>());
  return held->back()->Port();
}

bool WaitForSubCmd(const nskyz::testservice::RoomServer& server, uint32_t sub, size_t count) {
  return server.WaitFor([&](const std::vector<nskyz::testservice::RoomPacket>& got,
                            const std::vector<nskyz::testservice::RoomPeerEvent>&) {
    size_t n = 0;
    // The comparison adds 0 or 1. The server's whole record is counted, so count is a total and
    // not the number of new packets.
    for (const auto& p : got) n += p.subCmd == sub;
    return n >= count;
  });
}

size_t CountSubCmd(const nskyz::testservice::RoomServer& server, uint32_t sub) {
  size_t n = 0;
  for (const auto& p : server.Received()) n += p.subCmd == sub;
  return n;
}

}  // namespace sigtest
