// A room network processor against the loopback room server, for the processor and job tests: a
// room record on a clock the test moves, a sink and command callbacks that write what reaches
// them into journals, and the waits around the server's records.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "signalling/network/multi_room_network_impl.h"
#include "signalling/support/room_clock.h"
#include "signalling/support/test_room.h"
#include "support/io_task.h"
#include "tools/testservice/room/room_server.h"
#include "transport/rudp/sender/dwk_udt_send.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

// The tests' way to what the processor keeps to itself.
class NetworkImplTestPeer {
 public:
  static CBIIChannel* Channel(NetworkImpl* p) { return p->m_pChannel.load(); }
  static CXPTaskIO* Task(NetworkImpl* p) { return p->m_pTask; }
  static bool RaiseRecvBuffer(long long socket) { return NetworkImpl::RaiseRecvBuffer(socket); }
  // SendDatagram on the processor's task; its answer.
  static bool SendDatagram(NetworkImpl* p, const std::vector<uint8_t>& bytes);
  // Runs fn in a turn of the processor's task and waits for it; false when it did not run.
  static bool RunOnTaskAndWait(NetworkImpl* p, std::function<void(NetworkImpl&)> fn);
  static CNetEmulationManage* Emulation(NetworkImpl* p) { return p->m_pNetEmulation.get(); }
  static size_t PendingCount(NetworkImpl* p);
  // The reliable-UDP sender, or null.
  static CDWKUdtSend* Sender(NetworkImpl* p) {
    nskyz::av::CXPLockGuard g(p->m_udtLock);
    return static_cast<CDWKUdtSend*>(p->m_pUDTSend);
  }
  static uint32_t SmoothRTT(NetworkImpl* p) {
    nskyz::av::CXPLockGuard g(p->m_udtLock);
    return p->m_dwSmoothRTT;
  }
  // Whether the delivery timer runs, and how many streams the table holds, read on the task.
  static bool CheckTimerRunning(NetworkImpl* p);
  static size_t StreamCount(NetworkImpl* p);
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz

namespace sigtest {

using nskyz::av::multi::room::NetworkImpl;
using nskyz::av::multi::room::NetworkImplTestPeer;

// Journals "state 0>1", "push 0x62 seq 65537", "pbpush 0x14F seq 65537", "stream 0x77 type 1 seq 9
// audio" (the speaker's tiny id; "audio" when the call carried a delay to report, else "queued"), ...;
// with acknowledge
// set it answers every push (binary with sub-command + 1, protocol-message with its reply
// sub-command), result 1, body as given.
class RecordingSink : public IDWKCsSink {
 public:
  void OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) override;
  void OnRecvScPush(tagScPushPacketRecv* push) override;
  void OnRecvScPBPush(tagPBCmdPacket* push) override;
  void OnRecvStream(tagStreamPacket* packet, int* audioDelay) override;
  void OnRoomEvent(int, int, void*) override {}

  void AcknowledgeWith(IDWKCsProcessor* processor, std::vector<uint8_t> body);
  // Pushes of both framings go on to `next` after they were journaled (instead of being
  // acknowledged here); null stops that.
  void ForwardPushesTo(IDWKCsSink* next);
  // References held on the sink; the processor's goes when it has ended.
  int32_t AddRef() override;
  int32_t Release() override;
  int Refs() const { return m_refs.load(); }

  kyztest::Journal journal;

 private:
  // The sink pushes go on to, with a reference; null for none.
  AVScopePtr<IDWKCsSink> Forward();

  std::mutex m_mu;  // guards m_ackProcessor, m_ackBody and m_forward
  IDWKCsProcessor* m_ackProcessor = nullptr;
  AVScopePtr<IDWKCsSink> m_forward;
  std::vector<uint8_t> m_ackBody;
  std::atomic<int> m_refs{1};
};

// Journals "result -2 reply none", "result 0 reply 0x404 ret 0 body C2 02 00"; `thread` says
// where the last call ran.
class RecordingCallback : public IDWKCsCmdCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataSend* send, tagCsCmdDataReply* reply) override;
  std::thread::id LastThread();

  kyztest::Journal journal;

 private:
  std::mutex m_mu;  // guards m_thread
  std::thread::id m_thread;
};

// A callback held by its one reference (the processor may hold it past the test's scope).
AVScopePtr<RecordingCallback> NewCallback();

// A fresh send record with sub-commands, three tries of 1000 ms and a raw body.
nskyz::av::CScopePtr<tagCsCmdDataSend> MakeSend(uint16_t sub, uint16_t replySub, std::vector<uint8_t> body,
                                                uint32_t tries = 3);

class ProcessorRig {
 public:
  ProcessorRig();
  ~ProcessorRig();

  // Creates the processor for 127.0.0.1:port over TCP or UDP.
  bool Create(uint16_t port, bool tcp);
  // Connect, then wait for state 2.
  bool Connect();
  // Sends raw body through the pass-through codec; binary or protocol-message framing.
  bool Send(uint16_t sub, uint16_t replySub, std::vector<uint8_t> body, bool pb, bool safe,
            RecordingCallback* callback, uint32_t tries = 3);
  // One command (0x0D, answered by the server's generic script) completed: what the processor sent
  // before has reached the server, and what the server sent before its answer has been through the
  // processor's receive path.
  bool RoundTrip();
  // Releases the processor and waits until its task has ended it and its thread is gone.
  void Destroy();
  NetworkImpl* Impl() { return static_cast<NetworkImpl*>(processor.get()); }
  // Moves the clock once the network task has finished the turn it is in: a repeating timer that
  // fired in that turn has been armed again from the clock before the move.
  void Advance(uint64_t ms);

  ManualClock clock;
  TestRoom room;
  RecordingSink* sink;  // one reference held
  AVScopePtr<ICoreCsProcessor> processor;
};

// A TCP port on 127.0.0.1 where nothing listens, kept so for the rest of the process (test thread).
uint16_t ClosedPort();

// Waits until the server has recorded `count` packets of sub-command `sub`.
bool WaitForSubCmd(const nskyz::testservice::RoomServer& server, uint32_t sub, size_t count);
size_t CountSubCmd(const nskyz::testservice::RoomServer& server, uint32_t sub);

}  // namespace sigtest
