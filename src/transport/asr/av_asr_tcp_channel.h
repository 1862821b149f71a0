// av_asr_tcp_channel.h: the byte-stream request channel of the speech-recognition clients. They hand
// it whole WebSocket frames to send and receive the raw stream in chunks of at most 512 bytes. It
// keeps the pending table, ids, tries and time-out reports of the TCP request channel, on a plain TCP
// socket polled from a 10 ms timer. A frame the socket takes only in part keeps its rest, which goes
// out before anything else when the socket is writable again, so frames are never cut.
// Threads: create it on the clients' task; Connect, Close, ForceAllTimeOut, the socket and timer
// callbacks and the destruction run there. SendData and CancelSend may be called from any thread.
// Sink calls are made without the lock and while holding a reference on the channel.
#pragma once

#include <memory>
#include <vector>

#include "foundation/obj/ref_count.h"
#include "foundation/task/xp_task_base.h"
#include "foundation/timer/xp_timer.h"
#include "transport/channel/bi_channel_sink_holder.h"
#include "transport/channel/bi_i_channel.h"
#include "transport/channel/bi_pending_table.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class AVASRTcpChannel : public CXPTimer,
                        public CXPITCPCnnSocketSink,
                        public CRefCountSafe,
                        public CXPITCPSocketSink {
 public:
  static constexpr unsigned int kConnectTimeoutMs = 5000;
  static constexpr u32 kTimerPeriodMs = 10;
  static constexpr u32 kTimerId = 0;
  static constexpr unsigned int kRecvChunkBytes = 512;
  static constexpr int kMinSendBufferBytes = 1024;
  static constexpr int kMinRecvBufferBytes = 512;

  static int CreateInstance(AVASRTcpChannel** out);

  void OnTimer(uint32_t id) override;
  virtual void SetSink(CBIIChannelSink* sink);
  virtual void Connect(u32 address, u16 port);
  virtual int SendData(u8* data, u32 length, u32& id, u32 tries, u32 interval, u8 bCallTimeOut,
                       void* list = nullptr);
  virtual int CancelSend(u32 id);
  virtual void ForceAllTimeOut(int reason);
  virtual long long NativeSocket() { return m_socket; }
  void Close();

  void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char closed) override;
  void OnRecv(CXPITCPSocket* socket) override;
  void OnSend(CXPITCPSocket* socket) override;
  void OnClose(CXPITCPSocket* socket) override;

  void SetTickSource(TickSource clock) { m_pending.SetTickSource(clock); }
  u32 PendingCount() { return m_pending.Size(); }

 protected:
  AVASRTcpChannel();
  ~AVASRTcpChannel() override;

 private:
  uint32_t ArmOnTask(CRefCountSafe*);
  // Sends more of a cut frame's rest; true when nothing of it is left.
  bool FlushRest();
  static CBIPendingTable::SendOutcome SendOne(AVASRTcpChannel* self, tagsenddata& rec);
  static void LogTimeOut(AVASRTcpChannel* self, const tagsenddata& rec);

  long long m_socket = -1;
  u16 m_port = 0;
  CXPTaskBase* m_task;          // the clients' task, one reference held
  CBIChannelSinkHolder m_sink;  // the owner may set it on any thread
  CBIPendingTable m_pending;
  std::unique_ptr<CXPITCPCnnSocket> m_connector;
  std::unique_ptr<CXPITCPSocket> m_dataSocket;
  std::unique_ptr<unsigned char[]> m_recvBuf;
  std::vector<unsigned char> m_rest;  // task thread only: the unsent tail of the frame being written
  size_t m_restSent = 0;
};

}  // namespace av
}  // namespace nskyz
