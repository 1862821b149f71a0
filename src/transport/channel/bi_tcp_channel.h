// bi_tcp_channel.h: the request channel over TCP. Packets are framed with a length head (by default
// two bytes, big-endian) and sent through a framed socket; each is sent again every interval until
// the owner cancels it or its tries are used up, then reported as timed out. The connection goes
// through the process-wide proxy settings.
// Threads: create it on the connection's network task; Connect, ForceAllTimeOut, the socket and timer
// callbacks and the destruction run there. SendData and CancelSend may be called from any thread.
// Sink calls are made without the lock and while holding a reference on the channel.
#pragma once

#include <atomic>
#include <memory>

#include "foundation/task/xp_task_base.h"
#include "foundation/timer/xp_timer.h"
#include "transport/channel/bi_channel_sink_holder.h"
#include "transport/channel/bi_i_channel.h"
#include "transport/channel/bi_pending_table.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CBITCPChannel : public CBIITCPChannel,
                      public CXPICombineTCPSocketSink,
                      public CXPITCPCnnSocketSink,
                      public CXPTimer {
 public:
  static constexpr u32 kDefaultMaxPacketBytes = 5120;
  static constexpr u32 kDefaultHeadBytes = 2;
  static constexpr unsigned int kConnectTimeoutMs = 5000;
  static constexpr u32 kTimerPeriodMs = 1000;
  static constexpr u32 kTimerId = 0;

  static int CreateInstance(CBIIChannel** out, CBIITCPChannel** outTcp = nullptr);

  void SetSink(CBIIChannelSink* sink) override;
  void Connect(u32 address, u16 port) override;
  int SendData(u8* data, u32 length, u32& id, u32 tries, u32 interval, u8 bCallTimeOut,
               void* list = nullptr) override;
  int CancelSend(u32 id) override;
  void ForceAllTimeOut(int reason) override;
  long long NativeSocket() override { return m_socket; }
  void SetGetPacketLength(BIGetPacketLenFn fn) override { m_getLen = fn ? fn : xpgetpklenfun; }
  void SetMaxPacketLength(u32 length) override { m_maxPacketLen = length; }
  void SetHeadLength(u32 length) override { m_headLen = length; }

  // The clock of due times (whole seconds of it); tests hand in their own.
  void SetTickSource(TickSource clock) { m_pending.SetTickSource(clock); }
  u32 PendingCount() { return m_pending.Size(); }

  void OnTimer(uint32_t id) override;
  void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char closed) override;
  void OnRecv(const unsigned char* data, unsigned int len, CXPICombineTCPSocket* socket) override;
  void OnSend(CXPICombineTCPSocket* socket) override;
  void OnClose(CXPICombineTCPSocket* socket) override;

 protected:
  CBITCPChannel();
  ~CBITCPChannel() override;

 private:
  // The sending pass, queued by SendData on another thread (the argument is a counted null).
  uint32_t SendOnTask(CRefCountSafe*);
  void ArmAfterQueue();
  // Starts the 1 s timer unless it runs already: it repeats until the channel goes, and a restart
  // per packet would cost a timer entry and a delayed task each time.
  void ArmTimer();
  static CBIPendingTable::SendOutcome SendOne(CBITCPChannel* self, tagsenddata& rec);
  static void LogTimeOut(CBITCPChannel* self, const tagsenddata& rec);

  long long m_socket = -1;
  u32 m_address = 0;
  u16 m_port = 0;
  CXPTaskBase* m_task;          // the network task, one reference held
  CBIChannelSinkHolder m_sink;  // the owner may set it on any thread
  CBIPendingTable m_pending;
  std::unique_ptr<CXPITCPCnnSocket> m_connector;
  std::unique_ptr<CXPICombineTCPSocket> m_dataSocket;
  BIGetPacketLenFn m_getLen = xpgetpklenfun;
  u32 m_maxPacketLen = kDefaultMaxPacketBytes;
  u32 m_headLen = kDefaultHeadBytes;
  std::atomic<bool> m_timerArmed{false};  // set by the first ArmTimer that found a task
};

}  // namespace av
}  // namespace nskyz
