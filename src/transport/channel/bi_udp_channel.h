// bi_udp_channel.h: the request channel over UDP. Each packet goes out as one datagram at once when
// queued (once bound) and again on every 1 s tick while due; only datagrams from the server's address
// and port reach the sink. A send failing because the socket or the route is gone re-creates the
// socket (at most once per second), which the owner hears as a new successful OnConnect.
// Threads: create it on the connection's network task; Connect, ForceAllTimeOut, the socket and timer
// callbacks and the destruction run there. SendData and CancelSend may be called from any thread.
// Sink calls are made without the lock and while holding a reference on the channel.
#pragma once

#include <memory>

#include "foundation/task/xp_task_base.h"
#include "foundation/timer/xp_timer.h"
#include "transport/channel/bi_channel_sink_holder.h"
#include "transport/channel/bi_i_channel.h"
#include "transport/channel/bi_pending_table.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CBIUDPChannel : public CBIIChannel, public CXPIUDPSocketSink, public CXPTimer {
 public:
  static constexpr unsigned int kCreateTimeoutMs = 5000;
  static constexpr u32 kTimerPeriodMs = 1000;
  static constexpr u32 kTimerId = 0;
  static constexpr uint64_t kRecreateSpacingMs = 1000;

  static int CreateInstance(CBIIChannel** out);

  void SetSink(CBIIChannelSink* sink) override;
  void Connect(u32 address, u16 port) override;
  int SendData(u8* data, u32 length, u32& id, u32 tries, u32 interval, u8 bCallTimeOut,
               void* list = nullptr) override;
  int CancelSend(u32 id) override;
  void ForceAllTimeOut(int reason) override;
  long long NativeSocket() override { return m_socket ? m_socket->NativeSocket() : -1; }

  // The clock of due times and of the re-creation spacing; tests hand in their own.
  void SetTickSource(TickSource clock) { m_pending.SetTickSource(clock); }
  u32 PendingCount() { return m_pending.Size(); }

  void OnTimer(uint32_t id) override;
  void OnBind(unsigned char result, unsigned int ip, unsigned short port, CXPIUDPSocket* socket) override;
  void OnRecv(const unsigned char* data, unsigned int len, unsigned int ip, unsigned short port,
              CXPIUDPSocket* socket) override;

 protected:
  CBIUDPChannel();
  ~CBIUDPChannel() override;

 private:
  uint32_t CheckDataOnTask(CRefCountSafe*);
  void CheckData();
  static CBIPendingTable::SendOutcome SendOne(CBIUDPChannel* self, tagsenddata& rec);
  static void LogTimeOut(CBIUDPChannel* self, const tagsenddata& rec);
  // Re-creates the socket after a socket-level send error (inside a sending pass).
  void Recreate(tagsenddata& rec, int error);

  u32 m_address = 0;
  u16 m_port = 0;
  uint64_t m_lastRecreateMs = 0;
  CXPTaskBase* m_task;          // the network task, one reference held
  CBIChannelSinkHolder m_sink;  // the owner may set it on any thread
  CBIPendingTable m_pending;
  u8 m_waitingForBind = 1;
  std::unique_ptr<CXPIUDPSocket> m_socket;
  u8 m_recreating = 0;
  bool m_reconnected = false;  // a re-creation in this pass, reported after the pass
};

}  // namespace av
}  // namespace nskyz
