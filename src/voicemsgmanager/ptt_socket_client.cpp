/*
 * Runs a streaming speech recognition session over a websocket spoken directly on a TCP channel.
 * connectSocket stores the session's texts and moves to the client's task, where Attempt connects,
 * Channel_OnConnect sends the upgrade request and Channel_OnRecv splits the incoming bytes into
 * frames; results leave through Finish to the callback. setAudioData sends chunks at once, or
 * queues them while no upgraded connection exists. A lost connection is retried after a pause
 * unless the session is closed, refused or overdue, and m_generation tells stale posted steps from
 * current ones. m_lock guards the channel, the queue and the session's texts.
 */
#include "voicemsgmanager/ptt_socket_client.h"

#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "json/json_reader.h"
#include "voicemsgmanager/ptt_url.h"
#include "voicemsgmanager/speech_host_cache.h"
#include "voicemsgmanager/ws_client_io.h"

namespace nskyz {
namespace av {

namespace {

// Room for the websocket frame header, which takes at most 14 bytes: 2 fixed, up to 8 of extended
// length and 4 of mask.
constexpr int kFrameSlackBytes = 50;
constexpr int kControlFrameBytes = 50;

std::mutex g_instanceMu;  // guards g_instance
PTTSocketClient* g_instance = nullptr;

// Works modulo 2^32, so the result stays right when the low half wraps: then 0xFFFFFFF0 and now
// 0x100000010 give 32. The later time must come first; the other way round a gap of 1 becomes
// 4294967295.
uint32_t Since(uint64_t now, uint64_t then) {
  return static_cast<uint32_t>(now) - static_cast<uint32_t>(then);
}

}  // namespace

PTTSocketClient* PTTSocketClient::GetInstance() {
  std::lock_guard<std::mutex> g(g_instanceMu);
  if (!g_instance) g_instance = new PTTSocketClient();
  return g_instance;
}

void PTTSocketClient::Destroy() {
  PTTSocketClient* client = nullptr;
  {
    // The pointer is taken out under the lock but closed and released outside it, so the teardown
    // does not hold up GetInstance and a second Destroy finds null.
    std::lock_guard<std::mutex> g(g_instanceMu);
    client = g_instance;
    g_instance = nullptr;
  }
  if (!client) return;
  if (!client->m_closed.load()) client->closeSocket();
  client->Release();
}

PTTSocketClient* PTTSocketClient::Create() { return new PTTSocketClient(); }

PTTSocketClient::PTTSocketClient()
    : m_task(new CXPTaskIO("sdk_task_PTT_network", 1, ethread_priority_middle)),
      m_adapter(new CBIIChannelSinkAdapter<PTTSocketClient>()) {
  SetTimerTask(m_task);
  m_ws.setMaxPayloadBytes(kMaxReceiveBytes);
}

PTTSocketClient::~PTTSocketClient() {
  m_adapter->Release();
  CXPLockGuard g(m_lock);
  FreeQueue();
}

// Teardown is moved to the network thread, where the connection's state is used. It runs in place
// when that thread is not started, is the current one, or the push fails with a non-zero result.
void PTTSocketClient::DeleteObject() {
  if (m_task->IsStarted() && !m_task->IsCurrentThread() &&
      CXPTaskBase::PushTask(
          m_task, MakeAsynCall<tag_ac_PTTSocketClientDestroyInternal>(this, "DestroyInternal")) != 0) {
    return;
  }
  DestroyInternal();
}

void PTTSocketClient::DestroyInternal() {
  resetStatus();
  KillTimer(kAllTimers);
  // Kept in a local because no member may be touched after the delete below, while the task still
  // has to be stopped and released.
  CXPTaskIO* task = m_task;
  m_task = nullptr;
  delete this;
  task->Stop();
  task->Release();
}

// False also when the thread already runs, so false alone does not mean that the start failed.
bool PTTSocketClient::startNetThread() {
  if (m_task->IsStarted()) {
    KYZ_LOGI("PTTSocketClient net thread already started");
    return false;
  }
  return m_task->Start();
}

bool PTTSocketClient::RunOnTask(std::function<void()> fn) {
  return RunAndWait([this](std::function<void()> f) { AsyRun(std::move(f)); }, std::move(fn));
}

// The pattern of the posted methods here: off the task the method posts a call of itself and
// returns; on the task that second entry passes the check and does the work at once.
void PTTSocketClient::AsyRun(std::function<void()> fn) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_PTTSocketClientAsyRun>(this, "AsyRun", fn));
    return;
  }
  fn();
}

int PTTSocketClient::LastResultCode() { return m_lastResult.load(); }

size_t PTTSocketClient::QueuedChunks() {
  CXPLockGuard g(m_lock);
  return m_queue.size();
}

// ---- session ----

int PTTSocketClient::connectSocket(const std::string& host, const std::string& requestLine,
                                   const std::string& partialUserData, const std::string& finalUserData) {
  {
    CXPLockGuard g(m_lock);
    m_requestLine = requestLine;
    m_partialUserData = partialUserData;
    m_finalUserData = finalUserData;
  }
  // A kResultRejected left from the session before would make Channel_OnClose give up this one at
  // its first lost connection.
  m_lastResult.store(0);
  m_closed.store(false);
  // Connect and reconnect steps still waiting for an earlier session become stale with this. The 0
  // returned below tells that the attempt was handed over, not that a connection exists.
  const uint32_t generation = ++m_generation;
  AsySocketConnectInner(host, requestLine, partialUserData, finalUserData, generation);
  return 0;
}

void PTTSocketClient::AsySocketConnectInner(std::string host, std::string requestLine,
                                            std::string partialUserData, std::string finalUserData,
                                            uint32_t generation) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_PTTSocketClientAsySocketConnectInner>(
                                      this, "AsySocketConnectInner", host, requestLine, partialUserData,
                                      finalUserData, generation));
    return;
  }
  if (generation != m_generation.load() || m_closed.load()) return;
  m_sessionGeneration = generation;
  m_host = host;
  // The first upgrade request of a session says is_retransmit=0. AsyReconnect leaves the flag
  // alone, so the requests after it say 1.
  m_retransmit = false;
  Attempt();
}

void PTTSocketClient::AsyReconnect(uint32_t generation) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task,
                          MakeAsynCall<tag_ac_PTTSocketClientAsyReconnect>(this, "AsyReconnect", generation));
    return;
  }
  // A session closed (or replaced) meanwhile takes no attempt.
  if (generation != m_generation.load() || m_closed.load()) return;
  KYZ_LOGI("start reconnect........");
  Attempt();
}

namespace {

// "name:port" and "[v6]:port" without their port; anything else as it is.
std::string HostNameOf(const std::string& host) {
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos || colon + 1 == host.size()) return host;
  for (size_t i = colon + 1; i < host.size(); ++i) {
    if (host[i] < '0' || host[i] > '9') return host;
  }
  // For "[::1]:80" the last colon is at index 5, so substr(1, 3) gives "::1" without the brackets.
  // With no closing bracket right before the colon the text stays whole.
  if (host[0] == '[') return colon >= 2 && host[colon - 1] == ']' ? host.substr(1, colon - 2) : host;
  // A bare IPv6 address holds more than one colon; its last group is no port.
  if (host.find(':') != colon) return host;
  return host.substr(0, colon);
}

}  // namespace

void PTTSocketClient::Attempt() {
  {
    CXPLockGuard g(m_lock);
    if (m_channel) return;
  }
  AVASRTcpChannel* channel = nullptr;
  AVASRTcpChannel::CreateInstance(&channel);
  int failure = 0;
  xpnet_hostaddrs addrs;
  memset(&addrs, 0, sizeof addrs);
  if (!channel) {
    KYZ_LOGE("DNS Resulotion failed");
    failure = kResultNoChannel;
  } else {
    bool fresh = false;
    KYZ_LOGI("PTTSocketClient xpnet_gethostbyname_ex start");
    // The voice host may carry its HTTP port ("host:port", as SetHost takes it); the socket goes to
    // that machine on the stream port, so only the name is looked up.
    addrs = SpeechHostCache::Instance().Resolve(HostNameOf(m_host), &fresh);
    if (fresh) {
      KYZ_LOGI("xpnet_gethostbyname_ex end  %u", addrs.count);
    } else {
      KYZ_LOGI("DNS Resolution already has success");
    }
    if (addrs.count == 0) {
      channel->Release();
      channel = nullptr;
      failure = kResultConnectFailed;
    }
  }
  if (failure != 0) {
    // Stored before Channel_OnClose, which reads it to choose between giving up and a delayed
    // retry.
    m_lastResult.store(failure);
    Channel_OnClose();
    KYZ_LOGI("connect failed ip count :%u channel NULL:%s ", addrs.count, channel ? "false" : "true");
    return;
  }
  {
    // Published before Connect, so that a connect callback or a closeSocket on another thread
    // finds the channel.
    CXPLockGuard g(m_lock);
    m_channel = channel;
  }
  m_adapter->SetAdapterHost(this);
  channel->SetSink(m_adapter);
  char ip[32];
  KYZ_LOGI("Connect :%s", xpnet_iptostr(addrs.addrs[0], ip, sizeof ip));
  const int port = UserConfigManager::GetInstance()->GetValue(kPortKey, kDefaultPort);
  channel->Connect(addrs.addrs[0], static_cast<u16>(port));
}

void PTTSocketClient::Channel_OnConnect(bool ok) {
  if (!ok) {
    resetStatus();
    m_lastResult.store(kResultConnectFailed);
    Channel_OnClose();
    return;
  }
  std::string request;
  {
    CXPLockGuard g(m_lock);
    request = m_requestLine;
  }
  // Continues the query of m_requestLine, so that line must already hold a "?" part and must not
  // end in the HTTP version, which is added below.
  request += m_retransmit ? "&is_retransmit=1" : "&is_retransmit=0";
  m_retransmit = true;
  const std::string key = UserConfigManager::GetInstance()->GetValue(kKeyKey, kDefaultKey);
  if (HoldsLineBreak(request) || HoldsLineBreak(m_host) || HoldsLineBreak(key)) {
    // Such a value would add header lines to the upgrade; the session gets no connection.
    KYZ_LOGE("PTTSocketClient request holds CR or LF: refused");
    m_lastResult.store(kResultRejected);
    Channel_OnClose();
    return;
  }
  const std::string text = request + " HTTP/1.1\r\nHost:" + m_host +
                           "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                           "Sec-WebSocket-Key: " +
                           key + "\r\n\r\n";
  // The query carries the auth buffer: only the path is logged.
  KYZ_LOGI("Buf: %d, %s", static_cast<int>(text.size()), UrlWithoutQuery(request).c_str());
  SendOnTask(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  KYZ_LOGI("send socket protocol");
}

// The bytes go out in a malloc copy that is handed to the channel and not freed here. Holding
// m_lock keeps resetStatus from detaching the channel during the send. With no channel the bytes
// are dropped.
void PTTSocketClient::SendOnTask(const unsigned char* bytes, size_t length) {
  CXPLockGuard g(m_lock);
  if (!m_channel || length == 0) return;
  auto* copy = static_cast<unsigned char*>(malloc(length));
  if (!copy) return;
  memcpy(copy, bytes, length);
  u32 id = 0;
  m_channel->SendData(copy, static_cast<u32>(length), id, 1, 0, 0);
  m_lastSend = Now();
}

// ---- receiving ----

void PTTSocketClient::Channel_OnRecv(const uint8_t* data, int length) {
  if (!data || length <= 0) return;
  // TCP keeps no message borders: one call can bring half a frame or several. The bytes collect in
  // m_recv, and the loop below takes out the frames that are whole.
  m_recv.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  // The upgrade reply is told by its first 4 bytes; a frame is read once its header is in (2 bytes
  // for an empty ping).
  while (!m_recv.empty()) {
    if (!m_handshake.load() && (m_recv.size() < 4 || !HandshakeCheck())) return;
    m_lastRecv = Now();
    if (!ParseFrame()) break;
  }
}

// True means go on reading, not that the upgrade is done: an incomplete reply gives true too, and
// ParseFrame then stops the loop because m_handshake is still false. False means the connection
// was reset and m_recv emptied.
bool PTTSocketClient::HandshakeCheck() {
  std::string header;
  switch (ReadUpgradeReply(m_recv, kMaxReceiveBytes, &header)) {
    case UpgradeReply::kIncomplete:
      return true;
    case UpgradeReply::kNotHttp:
      m_lastResult.store(kResultConnectFailed);
      Channel_OnClose();
      return false;
    case UpgradeReply::kTooLong:
      ProtocolError("upgrade reply header too long");
      return false;
    case UpgradeReply::kRefused:
      // This result makes Channel_OnClose drop the queue and schedule no retry, whereas a reply
      // that is not HTTP leaves the session open to another attempt.
      m_lastResult.store(kResultRejected);
      KYZ_LOGE("websocket connect failed :%s", header.c_str());
      Channel_OnClose();
      m_connectError.store(true);
      m_needResetSilkHeader.store(true);
      return false;
    case UpgradeReply::kAccepted:
      break;
  }
  KYZ_LOGI("on HandShake success  result: %s", header.c_str());
  // Queued chunks do not go out here; the next setAudioData sends them ahead of its own.
  m_handshake.store(true);
  if (!m_manualTimer) SetTimer(kTimerMs, kTimerId, 0);
  return true;
}

// True means a frame was taken off m_recv and the loop may look for another. Frames other than
// text and ping are taken and ignored.
bool PTTSocketClient::ParseFrame() {
  if (!m_handshake.load()) return false;
  std::string payload;
  WebSocketFrameType type = ERROR_FRAME;
  const char* fault = "";
  switch (TakeFrame(m_ws, m_recv, &type, &payload, &fault)) {
    case FrameRead::kIncomplete:
      return false;
    case FrameRead::kFault:
      ProtocolError(fault);
      return false;
    case FrameRead::kFrame:
      break;
  }
  if (type == TEXT_FRAME) {
    HandleText(payload);
  } else if (type == PING_FRAME) {
    unsigned char pong[kControlFrameBytes];
    const int n = m_ws.makeFrame(0x8A, reinterpret_cast<const unsigned char*>(payload.data()),
                                 static_cast<int>(payload.size()), pong, sizeof pong);
    if (n > 0) SendOnTask(pong, static_cast<size_t>(n));
  }
  return true;
}

void PTTSocketClient::ProtocolError(const char* what) {
  KYZ_LOGE("PTTSocketClient protocol error: %s", what);
  // After a bad frame the start of the next one is unknown, so the whole connection is dropped and
  // Channel_OnClose decides on a new attempt.
  resetStatus();
  m_lastResult.store(kResultConnectFailed);
  Channel_OnClose();
}

void PTTSocketClient::HandleText(const std::string& payload) {
  Json::Value msg;
  const JsonReadResult read = ReadJson(payload, &msg);
  if (read != JsonReadResult::kOk || !msg.isObject()) {
    KYZ_LOGE("PTTSocketClient message dropped: %s",
             read != JsonReadResult::kOk ? JsonReadResultName(read) : "no object");
    return;
  }
  const std::string event = msg["event"].isString() ? msg["event"].asString() : "";
  const int code = msg["code"].isInt() ? msg["code"].asInt() : 0;
  m_lastResult.store(code);
  if (!m_callback.load() || event != "asr") return;
  const int end = msg["end"].isInt() ? msg["end"].asInt() : 0;
  // For {"event":"asr","code":0,"text":"hi","end":1,"download_url":"u"} the callback gets
  // ErrorCode 0, an empty ErrorInfo, text "hi" and voice_url "u" with the final user data. With
  // end 0 the voice_url is empty and the partial user data goes along.
  Json::Value result(Json::objectValue);
  result["ErrorCode"] = code;
  result["ErrorInfo"] = msg["code_msg"].isString() ? msg["code_msg"].asString() : "";
  result["text"] = msg["text"].isString() ? msg["text"].asString() : "";
  result["voice_url"] = (end != 0 && msg["download_url"].isString()) ? msg["download_url"].asString() : "";
  Finish(end != 0, code, Json::FastWriter().write(result));
}

// ---- sending ----

void PTTSocketClient::setAudioData(int16_t sequence, bool end, const char* data, int length) {
  if (length < 0 || (length > 0 && !data)) return;
  const auto seq = static_cast<uint16_t>(sequence);
  KYZ_LOGI("setAudioData: bEnd: %d, len: %d", end ? 1 : 0, length);
  // An end chunk is not queued: without an upgraded connection the failure is reported at once as
  // the final result.
  if (end && !m_handshake.load()) {
    Finish(true, kEndBeforeUpgrade, kConnectErrorText);
    return;
  }
  std::vector<unsigned char> payload(3 + static_cast<size_t>(length));
  // Big-endian sequence number, end flag, then the audio: sequence 258 starts with the bytes 1 and
  // 2, and -1 with 255 and 255. A chunk without audio is 3 bytes long.
  payload[0] = static_cast<unsigned char>(seq >> 8);
  payload[1] = static_cast<unsigned char>(seq & 0xFF);
  payload[2] = end ? 1 : 0;
  if (length > 0) memcpy(&payload[3], data, static_cast<size_t>(length));
  std::vector<unsigned char> frame(payload.size() + kFrameSlackBytes);
  const int n = m_ws.makeFrame(0x82, payload.data(), static_cast<int>(payload.size()), frame.data(),
                               static_cast<int>(frame.size()));
  if (n <= 0) return;
  frame.resize(static_cast<size_t>(n));
  // The check and the hand-over happen under the lock a reset also takes.
  bool lost = false;
  {
    CXPLockGuard g(m_lock);
    if (m_channel && m_handshake.load()) {
      ReSendFailData();
      if (end) m_endSentTick.store(Now());
      auto* copy = static_cast<unsigned char*>(malloc(frame.size()));
      if (!copy) return;
      memcpy(copy, frame.data(), frame.size());
      u32 id = 0;
      m_channel->SendData(copy, static_cast<u32>(frame.size()), id, 1, 0, 0);
      return;
    }
    if (end) {
      lost = true;  // the connection went between the check above and here
    } else {
      m_queue.push_back(QueuedChunk{sequence, 0, std::move(frame)});
    }
  }
  // Reported after the lock is released, because Finish takes m_lock itself and then runs the
  // callback.
  if (lost) Finish(true, kEndBeforeUpgrade, kConnectErrorText);
}

// The caller holds m_lock. The queue holds finished frames, so they go out as they are, oldest
// first and ahead of the caller's own chunk.
void PTTSocketClient::ReSendFailData() {
  while (!m_queue.empty() && m_channel) {
    QueuedChunk& c = m_queue.front();
    auto* copy = static_cast<unsigned char*>(malloc(c.frame.size()));
    if (copy) {
      memcpy(copy, c.frame.data(), c.frame.size());
      u32 id = 0;
      m_channel->SendData(copy, static_cast<u32>(c.frame.size()), id, 1, 0, 0);
    }
    m_queue.pop_front();
  }
}

void PTTSocketClient::FreeQueue() {
  for (size_t i = 0; i < m_queue.size(); ++i) KYZ_LOGI("m_queueStreamData size: %d", static_cast<int>(i));
  m_queue.clear();
}

// The flag picks which user data goes back, by which the dispatch finds the handler. The texts are
// copied under the lock and the callback runs outside it, as it may close the socket.
void PTTSocketClient::Finish(bool final, int code, const std::string& response) {
  IPTTHttpClientEvent* callback = m_callback.load();
  if (!callback) return;
  std::string userData, requestLine;
  {
    CXPLockGuard g(m_lock);
    userData = final ? m_finalUserData : m_partialUserData;
    requestLine = m_requestLine;
  }
  callback->OnFinish(userData, code, requestLine, response);
}

// ---- time limits, close, reset ----

bool PTTSocketClient::EndOverdue() {
  // 0 means that no end chunk has gone out since the last close. The tick is read before Now() so
  // that the later time is the first operand of Since.
  const uint64_t sent = m_endSentTick.load();
  if (sent == 0 || Since(Now(), sent) <= kFinalResultLimitMs) return false;
  Finish(true, kNoFinalResult, kConnectErrorText);
  // Clears the tick and marks the session closed, so the timeout is reported once and no retry
  // follows.
  closeSocket();
  return true;
}

void PTTSocketClient::OnTimer(uint32_t id) {
  if (id != kTimerId) return;
  // Tested first, since a connection that still carries heartbeats can lack its final result.
  // After true the session is over and nothing more may be sent.
  if (EndOverdue()) return;
  if (m_lastSend == 0 || !m_handshake.load()) return;
  const uint64_t now = Now();
  if (Since(now, m_lastSend) <= kQuietBeforeHeartbeatMs && Since(now, m_lastRecv) <= kQuietBeforeHeartbeatMs)
    return;
  Json::Value hello(Json::objectValue);
  hello["event"] = "heartbeat";
  const std::string text = Json::FastWriter().write(hello);
  unsigned char frame[kControlFrameBytes];
  const int n = m_ws.makeFrame(0x81, reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()), frame, sizeof frame);
  if (n > 0) SendOnTask(frame, static_cast<size_t>(n));
  KYZ_LOGI("on hello send");
  if (Since(now, m_lastRecv) > kReceiveTimeoutMs) {
    KYZ_LOGI("onRecv time out call Channel_Onclose");
    resetStatus();
    m_lastResult.store(kResultReceiveTimeout);
    Channel_OnClose();
  }
}

// Both endings go through resetStatus, since Attempt does nothing while m_channel is set. A
// refused or closed session drops its queue; otherwise the queue stays for the next connection.
void PTTSocketClient::Channel_OnClose() {
  KYZ_LOGI("websocket close");
  if (m_lastResult.load() == kResultRejected || m_closed.load()) {
    resetStatus();
    CXPLockGuard g(m_lock);
    FreeQueue();
    KYZ_LOGI("Channel_OnClose callback");
    return;
  }
  resetStatus();
  // The timer runs only while a connection is open: a session whose end chunk went out is ended
  // here too once its final result is overdue.
  if (EndOverdue()) return;
  // The attempt belongs to this session: a close or a new session made meanwhile moved the counter.
  CXPTaskBase::PushDelayTask(
      m_task, MakeAsynCall<tag_ac_PTTSocketClientAsyReconnect>(this, "AsyReconnect", m_sessionGeneration),
      kReconnectPauseMs, ETASK_MODE_ONCE);
}

void PTTSocketClient::Channel_OnTimeOut(uint32_t id, int code) {
  KYZ_LOGI("on timer Out id=%u code=%d", id, code);
  resetStatus();
}

// m_closed is set first, so a connect or retry already waiting on the task gives up when it runs.
// Off the task the channel is closed later by a posted call; on the task it is gone on return.
void PTTSocketClient::closeSocket() {
  KYZ_LOGI("ptt closeSocket");
  m_closed.store(true);
  m_endSentTick.store(0);
  bool hasChannel = false;
  {
    CXPLockGuard g(m_lock);
    FreeQueue();
    hasChannel = m_channel != nullptr;
  }
  if (hasChannel) AsynCloseSocket();
}

void PTTSocketClient::AsynCloseSocket() {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task,
                          MakeAsynCall<tag_ac_PTTSocketClientAsynCloseSocket>(this, "AsynCloseSocket"));
    return;
  }
  KYZ_LOGI("ptt AsynClose");
  bool hasChannel = false;
  {
    CXPLockGuard g(m_lock);
    hasChannel = m_channel != nullptr;
  }
  if (!hasChannel) return;
  KYZ_LOGI("ptt AsynClose do start");
  resetStatus();
}

// Ends the connection, not the session: the request line, the user data, the queue and
// m_retransmit stay for the next attempt. Calling it again without a channel does no harm to them.
void PTTSocketClient::resetStatus() {
  KYZ_LOGI("PTTSocketClient resetStatus");
  if (m_task) KillTimer(kTimerId);
  AVASRTcpChannel* channel = nullptr;
  {
    // The channel is detached and m_handshake cleared in one locked step, so setAudioData cannot
    // pick up a channel that is being closed.
    CXPLockGuard g(m_lock);
    channel = m_channel;
    m_channel = nullptr;
    m_handshake.store(false);
  }
  if (channel) {
    // The sink goes first so that this Close is not reported back as a lost connection, which
    // would lead to a retry.
    channel->SetSink(nullptr);
    channel->Close();
    channel->Release();
  }
  m_lastSend = 0;
  // Leftover bytes would be read as the start of the next connection's upgrade reply.
  m_recv.clear();
  m_lastRecv = 0;
}

}  // namespace av
}  // namespace nskyz
