// av_asr_channel.h: the real-time speech-recognition channel of the room's microphone. It opens a
// TCP connection to the region's recognition host, upgrades it to a WebSocket with a request that
// carries the app, user, room, auth buffer and language, sends the microphone as SILK frames in
// binary messages (the voice-file layout: "#!SILK_V3" once per connection, then 20 ms records,
// seven in the first message and six in every later one), reads the service's JSON replies, keeps
// the connection alive, reconnects within a budget and reports every outcome to its result sink.
// Threads:
// - the host's main thread: Connect, Close, setCallBack, setRoomid, setAuthBuffer, setLogging,
//   startNetThread and the diagnostics;
// - any thread (the engine's microphone observer): SendAudioData;
// - the task "sdk_task_ASR_network": everything else. The main-thread setters hand their values
//   over through the task's queue, so the task's fields are touched only there. Close and Connect
//   move a generation counter that every queued attempt carries: an attempt of an earlier session
//   does nothing.
// m_givenLock guards the copies of what the main thread gave, kept for the diagnostics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_io.h"
#include "foundation/timer/xp_timer.h"
#include "silk/pyxo_skp_silk_sdk_api.h"
#include "transport/asr/av_asr_tcp_channel.h"
#include "transport/binary/bi_buffer.h"
#include "transport/channel/bi_i_channel_sink_adapter.h"
#include "transport/websocket/web_socket.h"
#include "voicemsg/hasr_poll_callback.h"

namespace nskyz {
namespace av {

class AVASRChannel : public AVObject, public CAsynCall, public CXPTimer {
 public:
  static constexpr int kReconnectBudget = 5400;
  static constexpr uint32_t kKeepAliveTimerId = 1;
  static constexpr uint32_t kKeepAliveMs = 1000;
  static constexpr uint32_t kQuietBeforePingMs = 2000;
  static constexpr uint32_t kReceiveTimeoutMs = 5000;
  static constexpr uint32_t kReconnectSpacingMs = 2000;
  static constexpr int kSilkRateHz = 16000;
  static constexpr int kSamplesPerFrame = 320;  // 20 ms at 16 kHz
  static constexpr int kFramesInFirstMessage = 7;
  // Received header blocks and frames above this close the connection as a protocol error.
  static constexpr size_t kMaxReceiveBytes = 64 * 1024;
  // The service's ports: settings, since a deployment (or a test) may move them.
  static constexpr const char* kDefaultRegionPortKey = "Asr.Port.DefaultRegion";
  static constexpr int kDefaultRegionPort = 8089;
  static constexpr const char* kOtherRegionPortKey = "Asr.Port.OtherRegion";
  static constexpr int kOtherRegionPort = 80;

  // A new channel with one reference for the caller; its task is made but not started.
  static AVASRChannel* Create();
  // Channels alive in the process (tests: a queued reconnection keeps its channel until it ran).
  static int LiveCount() { return s_live.load(); }

  void setRoomid(const char* roomId);
  void setAuthBuffer(const char* buffer, int length);
  void setLogging(bool on);
  void setCallBack(IAVCoreRoomMultiDelegate* delegate);
  void startNetThread();
  void stopNetThread();
  // Stores host and language and queues a first connection attempt; 0.
  int Connect(const std::string& host, const std::string& language);
  // Ends the session: no reconnection follows, a queued attempt is dropped, an open connection is
  // reset and STOP is reported.
  void Close();
  // One block of 16-bit PCM at its own rate and channel count; copied and queued to the task.
  void SendAudioData(const CBIBuffer& block, int sampleRate, int channels);

  // The task's side; each queues itself to the task when called elsewhere.
  void AsyConnect(AVASRChannel* owner, bool first, uint32_t generation);
  void AsyConnectInner(AVASRChannel* owner, bool first, uint32_t generation);
  void AsySendAudioData(AVASRChannel* owner, CBIBuffer block, int sampleRate, int channels);
  // The per-block work on the task (and in the benchmark): conversion to 16 kHz mono, 20 ms SILK
  // frames appended to the batch, the batch framed and sent once it holds seven (then six) frames.
  void ConvertAndBatch(const unsigned char* pcm, size_t bytes, int sampleRate, int channels);
  void AsynClose(uint32_t generation);
  void AsySetTarget(std::string host, std::string language, uint32_t generation);
  void AsySetRoom(std::string roomId);
  void AsySetAuth(std::string authText);
  void AsyRun(std::function<void()> fn);
  // Resets the connection, stops the task and deletes the channel, on the task.
  void DestroyInternal();

  void Channel_OnConnect(bool ok);
  void Channel_OnRecv(const uint8_t* data, int length);
  void Channel_OnTimeOut(uint32_t id, int code);
  void Channel_OnClose();
  void OnTimer(uint32_t id) override;

  // Diagnostics, any thread: what the main thread gave last, and the connected flag.
  std::string RoomId();
  size_t AuthBufferLength();
  bool Logging() const { return m_logFrames.load(); }
  bool HasReceiver();
  bool Connected() const { return m_connectedShown.load(); }
  std::string Url();
  std::string Language();
  int CloseCount() const { return m_closes.load(); }

  // Tests, before startNetThread: the channel's clock (send and receive times, the spacing of
  // reconnections), and a keep-alive that only runs when the test calls OnTimer (through RunOnTask).
  void SetClock(TickSource clock);
  void SetManualKeepAlive(bool manual) { m_manualKeepAlive = manual; }
  // Tests: runs fn on the task and returns once it ran (false after a bound of seconds).
  bool RunOnTask(std::function<void()> fn);
  CXPTaskIO* Task() { return m_task; }
  // Tests: the reconnect budget, read or set on the task.
  int ReconnectBudget();
  void SetReconnectBudget(int budget);

  // The upgrade request for the given values (exposed for tests). Every value is percent-encoded;
  // empty when one of them holds CR or LF.
  static std::string BuildUpgradeRequest(const std::string& appId, const std::string& openId,
                                         const std::string& authText, const std::string& connectionId,
                                         const std::string& language, const std::string& version,
                                         const std::string& roomId, const std::string& host);

 protected:
  void DeleteObject() override;

 private:
  AVASRChannel();
  ~AVASRChannel() override;

  void resetStatus();
  void Report(int event, int code, const std::string& result, const std::string& info);
  // False when the channel had to close (the buffer is gone then).
  bool parseHandleShake();
  // True when a frame was consumed.
  bool parseFrame();
  void HandleReply(const std::string& payload);
  void ProtocolError(const char* what);
  void SendBytes(const unsigned char* bytes, size_t length);
  void SendControl(int type);
  void EncodeFrame(const int16_t* samples);
  void SendBatch();
  uint64_t Now() const { return m_clock.Now(); }
  bool OnTask() const { return m_task && m_task->IsCurrentThread(); }

  static std::atomic<int> s_live;

  CXPTaskIO* m_task;                                // one reference, for the channel's life
  CBIIChannelSinkAdapter<AVASRChannel>* m_adapter;  // one reference
  // The result sink: destroyed with the channel's last reference, on that caller's thread (or
  // queued to the main thread), so the delegate it holds goes at once; reports check it under the
  // lock.
  CXPLock m_sinkLock;
  HASRPollCallback* m_sink KYZ_GUARDED_BY(m_sinkLock);
  TickSource m_clock;  // set before the task runs
  bool m_manualKeepAlive = false;
  std::atomic<bool> m_logFrames{false};
  std::atomic<uint32_t> m_generation{0};
  std::atomic<bool> m_connectedShown{false};
  std::atomic<int> m_closes{0};

  CXPLock m_givenLock;  // guards the copies below
  std::string m_givenRoomId KYZ_GUARDED_BY(m_givenLock);
  size_t m_givenAuthLength KYZ_GUARDED_BY(m_givenLock) = 0;
  std::string m_givenHost KYZ_GUARDED_BY(m_givenLock);
  std::string m_givenLanguage KYZ_GUARDED_BY(m_givenLock);

  // Task only from here on.
  AVASRTcpChannel* m_tcp = nullptr;  // one reference, or none between attempts
  uint32_t m_sessionGeneration = 0;
  std::string m_host;
  std::string m_language;
  std::string m_roomId;
  std::string m_authText;
  std::string m_connectionId;
  bool m_connected = false;
  uint32_t m_messagesSent = 0;
  int m_framesInBatch = 0;
  void* m_pcmConvert = nullptr;
  int m_convertRate = 0;
  int m_convertChannels = 0;
  std::vector<unsigned char> m_converted;  // one converted block; grows by the rate ratio
  std::vector<int16_t> m_frame;            // samples of the 20 ms frame being collected
  size_t m_frameFill = 0;
  std::vector<unsigned char> m_encoded;   // one SILK packet
  std::vector<unsigned char> m_batch;     // records waiting to be sent
  std::vector<unsigned char> m_frameOut;  // the framed batch
  std::vector<unsigned char> m_encState;
  PYXO_SKP_SILK_SDK_EncControlStruct m_encControl;
  bool m_encoderReady = false;
  std::string m_recv;
  WebSocket m_ws;
  uint64_t m_lastSend = 0;
  uint64_t m_lastRecv = 0;
  bool m_firstReply = true;
  int m_budget = 0;
  int m_lastError = -1;
  uint64_t m_lastReconnect = 0;
};

KYZ_AC_CLASS(AVASRChannel);
KYZ_AC_RECORD(AVASRChannel, AsyConnect);
KYZ_AC_RECORD(AVASRChannel, AsyConnectInner);
KYZ_AC_RECORD(AVASRChannel, AsySendAudioData);
KYZ_AC_RECORD(AVASRChannel, AsynClose);
KYZ_AC_RECORD(AVASRChannel, AsySetTarget);
KYZ_AC_RECORD(AVASRChannel, AsySetRoom);
KYZ_AC_RECORD(AVASRChannel, AsySetAuth);
KYZ_AC_RECORD(AVASRChannel, AsyRun);
KYZ_AC_RECORD(AVASRChannel, DestroyInternal);

}  // namespace av
}  // namespace nskyz
