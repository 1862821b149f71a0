// ptt_socket_client.h: PTTSocketClient carries one streaming-recognition session of the voice
// messages to the speech service: a plain TCP connection upgraded to a WebSocket with the request
// line the manager built, the manager's audio chunks as binary messages (big-endian sequence, end
// byte, audio), queued while no connection is open and sent first once one is, a JSON heartbeat,
// reconnections, two time limits, and every result handed back as an OnFinish call.
// Threads:
// - its task "sdk_task_PTT_network": connection attempts, channel events, the timer, the teardown;
// - the recorder's thread (through the manager): setAudioData;
// - any thread: connectSocket, closeSocket, the flags, SetCallback.
// m_lock guards the send queue and the channel reference, so a chunk and a reset never meet
// half-way; the texts of a session are handed to the task through its queue. OnFinish runs on the
// task, or on the caller of setAudioData for the end chunk due before an upgrade.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_io.h"
#include "foundation/timer/xp_timer.h"
#include "transport/asr/av_asr_tcp_channel.h"
#include "transport/channel/bi_i_channel_sink_adapter.h"
#include "transport/websocket/web_socket.h"
#include "voicemsgtransfer/ptt_http_client.h"

namespace nskyz {
namespace av {

class PTTSocketClient : public AVObject, public CAsynCall, public CXPTimer {
 public:
  static constexpr uint32_t kTimerId = 2;
  static constexpr uint32_t kTimerMs = 1000;
  static constexpr uint32_t kQuietBeforeHeartbeatMs = 2000;
  static constexpr uint32_t kReceiveTimeoutMs = 4000;
  static constexpr uint32_t kFinalResultLimitMs = 5000;
  static constexpr uint32_t kReconnectPauseMs = 100;
  static constexpr size_t kMaxReceiveBytes = 64 * 1024;
  static constexpr int kResultConnectFailed = 7004;
  static constexpr int kResultNoChannel = 65536;
  static constexpr int kResultRejected = 30001;
  static constexpr int kResultReceiveTimeout = 1005;
  static constexpr int kEndBeforeUpgrade = 32775;
  static constexpr int kNoFinalResult = 65536;
  // Settings: the service port and the fixed Sec-WebSocket-Key (a GUID-form text).
  static constexpr const char* kPortKey = "PttStream.Port";
  static constexpr int kDefaultPort = 80;
  static constexpr const char* kKeyKey = "PttStream.WebSocketKey";
  static constexpr const char* kDefaultKey = "5f0e2a1c-7b3d-4c8e-9a6f-1d2b3c4e5f60";
  static constexpr const char* kConnectErrorText = "websocket connect error";

  // The process's client, made on first use; Destroy ends it.
  static PTTSocketClient* GetInstance();
  static void Destroy();
  // A client of its own (tests), one reference for the caller; its task is made but not started.
  static PTTSocketClient* Create();

  // The receiver of results (the manager): OnFinish with the partial or final user data, the code,
  // the request line and the result JSON or an error text.
  void SetCallback(IPTTHttpClientEvent* callback) { m_callback.store(callback); }
  bool startNetThread();
  int connectSocket(const std::string& host, const std::string& requestLine,
                    const std::string& partialUserData, const std::string& finalUserData);
  void setAudioData(int16_t sequence, bool end, const char* data, int length);
  void closeSocket();
  bool isWebSocketConnectError() const { return m_connectError.load(); }
  void resetWebSocketConnectError() { m_connectError.store(false); }
  bool isNeedResetSilkHeader() { return m_needResetSilkHeader.exchange(false); }

  // The task's side, each queuing itself to the task when called elsewhere.
  void AsySocketConnectInner(std::string host, std::string requestLine, std::string partialUserData,
                             std::string finalUserData, uint32_t generation);
  void AsyReconnect(uint32_t generation);
  void AsynCloseSocket();
  void AsyRun(std::function<void()> fn);
  void DestroyInternal();

  void Channel_OnConnect(bool ok);
  void Channel_OnRecv(const uint8_t* data, int length);
  void Channel_OnTimeOut(uint32_t id, int code);
  void Channel_OnClose();
  void OnTimer(uint32_t id) override;

  // Tests: the clock (before the task runs), a timer only the test drives, running on the task.
  void SetClock(TickSource clock) { m_clock = clock; }
  void SetManualTimer(bool manual) { m_manualTimer = manual; }
  bool RunOnTask(std::function<void()> fn);
  int LastResultCode();
  size_t QueuedChunks();
  bool HandshakeDone() const { return m_handshake.load(); }

 protected:
  void DeleteObject() override;

 private:
  struct QueuedChunk {
    int16_t sequence;
    uint8_t end;
    std::vector<unsigned char> frame;
  };

  PTTSocketClient();
  ~PTTSocketClient() override;

  void Attempt();
  void resetStatus();
  void FreeQueue() KYZ_REQUIRES(m_lock);
  // Hands the queued frames to the channel, oldest first.
  void ReSendFailData() KYZ_REQUIRES(m_lock);
  bool HandshakeCheck();  // false when the connection closed
  bool ParseFrame();      // true when a frame was consumed
  void HandleText(const std::string& payload);
  void ProtocolError(const char* what);
  void SendOnTask(const unsigned char* bytes, size_t length);
  void Finish(bool final, int code, const std::string& response);
  // The final error of a session whose end chunk went out more than 5 s ago; true when it ended.
  bool EndOverdue();
  uint64_t Now() const { return m_clock.Now(); }
  bool OnTask() const { return m_task && m_task->IsCurrentThread(); }

  CXPTaskIO* m_task;                                   // one reference for the client's life
  CBIIChannelSinkAdapter<PTTSocketClient>* m_adapter;  // one reference
  TickSource m_clock;
  bool m_manualTimer = false;
  WebSocket m_ws;  // makeFrame keeps no state: used from the recorder's thread and the task

  std::atomic<IPTTHttpClientEvent*> m_callback{nullptr};
  std::atomic<bool> m_handshake{false};
  std::atomic<bool> m_connectError{false};
  std::atomic<bool> m_needResetSilkHeader{false};
  std::atomic<bool> m_closed{true};
  std::atomic<uint64_t> m_endSentTick{0};
  std::atomic<int> m_lastResult{0};
  std::atomic<uint32_t> m_generation{0};

  CXPLock m_lock;  // guards the queue, the channel reference and the session texts below
  std::deque<QueuedChunk> m_queue KYZ_GUARDED_BY(m_lock);
  AVASRTcpChannel* m_channel KYZ_GUARDED_BY(m_lock) = nullptr;  // one reference, or none
  std::string m_requestLine KYZ_GUARDED_BY(m_lock);
  std::string m_partialUserData KYZ_GUARDED_BY(m_lock);
  std::string m_finalUserData KYZ_GUARDED_BY(m_lock);

  // Task only.
  uint32_t m_sessionGeneration = 0;  // of the session the task serves
  std::string m_host;
  bool m_retransmit = false;
  std::string m_recv;
  uint64_t m_lastSend = 0;
  uint64_t m_lastRecv = 0;
};

KYZ_AC_CLASS(PTTSocketClient);
KYZ_AC_RECORD(PTTSocketClient, AsySocketConnectInner);
KYZ_AC_RECORD(PTTSocketClient, AsyReconnect);
KYZ_AC_RECORD(PTTSocketClient, AsynCloseSocket);
KYZ_AC_RECORD(PTTSocketClient, AsyRun);
KYZ_AC_RECORD(PTTSocketClient, DestroyInternal);

}  // namespace av
}  // namespace nskyz
