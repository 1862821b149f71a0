#include "voicemsg/av_asr_channel.h"

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "config/host_manager.h"
#include "engine/observer/pcm_convert_api.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_every.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/version/version_help.h"
#include "json/json_reader.h"
#include "pttutil/ptt_util.h"
#include "voicemsgmanager/ptt_url.h"
#include "voicemsgmanager/speech_host_cache.h"
#include "voicemsgmanager/ws_client_io.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char kSilkMagic[] = "#!SILK_V3";
constexpr size_t kSilkMagicBytes = 9;
constexpr int kSilkMaxInternalRateHz = 24000;
constexpr int kSilkBitRate = 15000;
constexpr int kSilkComplexity = 2;
constexpr int kMaxPacketBytes = 1024;
constexpr int kControlFrameBytes = 50;
constexpr int kFrameSlackBytes = 50;
constexpr int kUuidBytes = 256;
constexpr const char* kTranslateLanguage = "cmn-Hans-CN";
constexpr const char* kPlatform = "MAC";

uint32_t Since(uint64_t now, uint64_t then) {
  return static_cast<uint32_t>(now) - static_cast<uint32_t>(then);
}

}  // namespace

std::atomic<int> AVASRChannel::s_live{0};

AVASRChannel* AVASRChannel::Create() { return new AVASRChannel(); }

AVASRChannel::AVASRChannel()
    : m_task(new CXPTaskIO("sdk_task_ASR_network", 1, ethread_priority_middle)),
      m_adapter(new CBIIChannelSinkAdapter<AVASRChannel>()),
      m_sink(new HASRPollCallback()) {
  s_live++;
  SetTimerTask(m_task);
  m_ws.setMaxPayloadBytes(kMaxReceiveBytes);
  m_frame.resize(kSamplesPerFrame);
  m_encoded.resize(kMaxPacketBytes);
  SKP_int32 size = 0;
  PYXO_SKP_Silk_SDK_Get_Encoder_Size(&size);
  m_encState.assign(static_cast<size_t>(size), 0);
  memset(&m_encControl, 0, sizeof m_encControl);
  if (size > 0 && PYXO_SKP_Silk_SDK_InitEncoder(m_encState.data(), &m_encControl) == 0) {
    m_encControl.API_sampleRate = kSilkRateHz;
    m_encControl.maxInternalSampleRate = kSilkMaxInternalRateHz;
    m_encControl.packetSize = kSamplesPerFrame;
    m_encControl.bitRate = kSilkBitRate;
    m_encControl.complexity = kSilkComplexity;
    m_encoderReady = true;
  } else {
    KYZ_LOGE("ASR SILK encoder init failed");
  }
}

AVASRChannel::~AVASRChannel() {
  if (m_pcmConvert) DestroyCPCMFormatConvert(m_pcmConvert);
  m_adapter->Release();
  s_live--;
}

void AVASRChannel::DeleteObject() {
  HASRPollCallback* sink = nullptr;
  {
    CXPLockGuard g(m_sinkLock);
    sink = m_sink;
    m_sink = nullptr;
  }
  if (sink) sink->Destroy();
  // The TCP channel and the timers belong to the task: the channel goes there to die.
  if (m_task->IsStarted() && !m_task->IsCurrentThread() &&
      CXPTaskBase::PushTask(m_task,
                            MakeAsynCall<tag_ac_AVASRChannelDestroyInternal>(this, "DestroyInternal")) != 0) {
    return;
  }
  DestroyInternal();
}

void AVASRChannel::DestroyInternal() {
  resetStatus();
  KillTimer(kAllTimers);
  CXPTaskIO* task = m_task;
  m_task = nullptr;
  delete this;
  task->Stop();  // on the task itself this only ends its loop after this call
  task->Release();
}

void AVASRChannel::SetClock(TickSource clock) { m_clock = clock; }

bool AVASRChannel::RunOnTask(std::function<void()> fn) {
  return RunAndWait([this](std::function<void()> f) { AsyRun(std::move(f)); }, std::move(fn));
}

void AVASRChannel::AsyRun(std::function<void()> fn) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_AVASRChannelAsyRun>(this, "AsyRun", fn));
    return;
  }
  fn();
}

// ---- main thread ----

void AVASRChannel::setRoomid(const char* roomId) {
  const std::string id = roomId ? roomId : "";
  KYZ_LOGI("setRoomid :%s", id.c_str());
  {
    CXPLockGuard g(m_givenLock);
    m_givenRoomId = id;
  }
  AsySetRoom(id);
}

void AVASRChannel::setAuthBuffer(const char* buffer, int length) {
  KYZ_LOGI("setAuthBuffer");
  const std::string bytes = (buffer && length > 0) ? std::string(buffer, static_cast<size_t>(length)) : "";
  {
    CXPLockGuard g(m_givenLock);
    m_givenAuthLength = bytes.size();
  }
  // Base64 and percent-encoded; a buffer whose Base64 form passes 1023 characters leaves it empty.
  AsySetAuth(PTTAuthValue(bytes));
}

void AVASRChannel::setLogging(bool on) { m_logFrames.store(on); }

void AVASRChannel::setCallBack(IAVCoreRoomMultiDelegate* delegate) {
  CXPLockGuard g(m_sinkLock);
  if (m_sink) m_sink->SetDelegate(delegate);
}

bool AVASRChannel::HasReceiver() {
  CXPLockGuard g(m_sinkLock);
  return m_sink && m_sink->HasDelegate();
}

void AVASRChannel::startNetThread() {
  if (!m_task->IsStarted()) m_task->Start();
}

void AVASRChannel::stopNetThread() { m_task->Stop(); }

int AVASRChannel::Connect(const std::string& host, const std::string& language) {
  KYZ_LOGI("start connect :%s language:%s", host.c_str(), language.c_str());
  {
    CXPLockGuard g(m_givenLock);
    m_givenHost = host;
    m_givenLanguage = language;
  }
  const uint32_t generation = ++m_generation;
  AsySetTarget(host, language, generation);
  AsyConnect(this, true, generation);
  return 0;
}

void AVASRChannel::Close() {
  KYZ_LOGI("ASR Close");
  m_closes++;
  // Attempts queued before this point carry an older generation and do nothing.
  AsynClose(++m_generation);
}

void AVASRChannel::SendAudioData(const CBIBuffer& block, int sampleRate, int channels) {
  AsySendAudioData(this, block, sampleRate, channels);
}

std::string AVASRChannel::RoomId() {
  CXPLockGuard g(m_givenLock);
  return m_givenRoomId;
}

size_t AVASRChannel::AuthBufferLength() {
  CXPLockGuard g(m_givenLock);
  return m_givenAuthLength;
}

std::string AVASRChannel::Url() {
  CXPLockGuard g(m_givenLock);
  return m_givenHost;
}

std::string AVASRChannel::Language() {
  CXPLockGuard g(m_givenLock);
  return m_givenLanguage;
}

// ---- hand-overs to the task ----

void AVASRChannel::AsySetTarget(std::string host, std::string language, uint32_t generation) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_AVASRChannelAsySetTarget>(this, "AsySetTarget", host,
                                                                                language, generation));
    return;
  }
  m_host = host;
  m_language = language;
  m_sessionGeneration = generation;
}

void AVASRChannel::AsySetRoom(std::string roomId) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_AVASRChannelAsySetRoom>(this, "AsySetRoom", roomId));
    return;
  }
  m_roomId = roomId;
}

void AVASRChannel::AsySetAuth(std::string authText) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_AVASRChannelAsySetAuth>(this, "AsySetAuth", authText));
    return;
  }
  m_authText = authText;
}

// ---- connection ----

void AVASRChannel::AsyConnect(AVASRChannel* owner, bool first, uint32_t generation) {
  CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_AVASRChannelAsyConnectInner>(this, "AsyConnectInner",
                                                                                 owner, first, generation));
}

void AVASRChannel::AsyConnectInner(AVASRChannel* owner, bool first, uint32_t generation) {
  if (!OnTask()) {
    AsyConnect(owner, first, generation);
    return;
  }
  if (generation != m_generation.load()) {
    KYZ_LOGI("AsyConnect of a closed session dropped");
    return;
  }
  KYZ_LOGI("AsyConnect");
  if (m_tcp) {
    KYZ_LOGI("tcp connect alreadystart");
    Report(HBN_ASR_EVENT_START, 1003, "", "tcp connect already start");
    return;
  }
  if (first) {
    m_budget = kReconnectBudget;
    m_lastError = -1;
  }
  const std::string appId = AVContextInfo::appIdAt3rd();
  const std::string openId = AVContextInfo::selfOpenID();
  if (HoldsLineBreak(appId) || HoldsLineBreak(openId) || HoldsLineBreak(m_language) ||
      HoldsLineBreak(m_roomId) || HoldsLineBreak(m_host)) {
    // Such a value would change the upgrade request; nothing is sent and nothing retried.
    KYZ_LOGE("ASR request value holds CR or LF: refused");
    m_budget = 0;
    m_lastError = AV_ERR_INVALID_ARGUMENT;
    Report(HBN_ASR_EVENT_START, AV_ERR_INVALID_ARGUMENT, "", "invalid request value");
    return;
  }
  AVASRTcpChannel* tcp = nullptr;
  if (AVASRTcpChannel::CreateInstance(&tcp)) m_tcp = tcp;

  bool fresh = false;
  const xpnet_hostaddrs addrs = SpeechHostCache::Instance().Resolve(m_host, &fresh);
  if (fresh) {
    KYZ_LOGI("xpnet_gethostbyname_ex end  %u", addrs.count);
  } else {
    KYZ_LOGI("DNS Resolution already has success");
  }
  char uuid[kUuidBytes] = {0};
  if (!PTTUtil::GenerateUUID(uuid, sizeof uuid)) {
    resetStatus();
    KYZ_LOGE("GenerateUUID failed");
    Report(HBN_ASR_EVENT_START, 65536, "", "unknown error");
    uuid[0] = '\0';
  }
  m_connectionId = uuid;

  if (addrs.count == 0) {
    m_lastError = 7004;
  } else if (m_tcp) {
    m_adapter->SetAdapterHost(this);
    m_tcp->SetSink(m_adapter);
    char ip[32];
    KYZ_LOGI("Connect :%s", xpnet_iptostr(addrs.addrs[0], ip, sizeof ip));
    UserConfigManager* settings = UserConfigManager::GetInstance();
    const int port = HostManager::GetInstance()->isDefaultRegion()
                         ? settings->GetValue(kDefaultRegionPortKey, kDefaultRegionPort)
                         : settings->GetValue(kOtherRegionPortKey, kOtherRegionPort);
    m_tcp->Connect(addrs.addrs[0], static_cast<u16>(port));
    return;
  } else {
    KYZ_LOGE("DNS Resulotion failed");
    m_lastError = 65536;
  }
  const bool hadChannel = m_tcp != nullptr;
  Channel_OnClose();
  KYZ_LOGI("connect failed ip count :%u channel NULL:%s ", addrs.count, hadChannel ? "true" : "false");
}

std::string AVASRChannel::BuildUpgradeRequest(const std::string& appId, const std::string& openId,
                                              const std::string& authText, const std::string& connectionId,
                                              const std::string& language, const std::string& version,
                                              const std::string& roomId, const std::string& host) {
  for (const std::string* v :
       {&appId, &openId, &authText, &connectionId, &language, &version, &roomId, &host}) {
    if (HoldsLineBreak(*v)) return std::string();
  }
  std::string r;
  r.reserve(512 + authText.size() + 3 * (appId.size() + openId.size() + roomId.size() + language.size()));
  r += "GET /realtime/asr?sdkappid=" + url_encode(appId);
  r += "&identifier=" + url_encode(openId);
  r += "&authbuffer=" + authText;  // already Base64 and percent-encoded
  r += "&voice_filename=" + url_encode(connectionId);
  r += "&srclanguage=" + url_encode(language);
  r += std::string("&translateLanguage=") + kTranslateLanguage;
  r += std::string("&platform=") + kPlatform;
  r += "&version=" + url_encode(version);
  r += "&roomid=" + url_encode(roomId);
  r += " HTTP/1.1\r\nHost:" + host;
  r += "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ";
  r += connectionId + "\r\n\r\n";
  return r;
}

void AVASRChannel::Channel_OnConnect(bool ok) {
  KYZ_LOGI("socket OnConnect isSuccess :%s", ok ? "true" : "false");
  if (!ok) {
    Channel_OnClose();
    return;
  }
  const xp::strutf8* version = VersionHelp::GetVersionText();
  const std::string request =
      BuildUpgradeRequest(AVContextInfo::appIdAt3rd(), AVContextInfo::selfOpenID(), m_authText,
                          m_connectionId, m_language, version ? version->c_str() : "", m_roomId, m_host);
  SendBytes(reinterpret_cast<const unsigned char*>(request.data()), request.size());
  KYZ_LOGI("start handle shake");
}

void AVASRChannel::SendBytes(const unsigned char* bytes, size_t length) {
  if (!m_tcp || length == 0) return;
  m_lastSend = Now();
  auto* copy = static_cast<unsigned char*>(malloc(length));
  if (!copy) return;
  memcpy(copy, bytes, length);
  u32 id = 0;
  m_tcp->SendData(copy, static_cast<u32>(length), id, 1, 0, 0);
}

void AVASRChannel::SendControl(int type) {
  unsigned char frame[kControlFrameBytes];
  const int n = m_ws.makeFrame(type, nullptr, 0, frame, sizeof frame);
  if (n > 0) SendBytes(frame, static_cast<size_t>(n));
}

// ---- receiving ----

void AVASRChannel::Channel_OnRecv(const uint8_t* data, int length) {
  if (!data || length <= 0) return;
  m_recv.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  // The upgrade reply is told by its first 4 bytes; a frame is read once its header is in (2 bytes
  // for an empty ping).
  while (!m_recv.empty()) {
    if (!m_connected && m_recv.size() < 4) return;
    if (!parseHandleShake()) return;
    m_lastRecv = Now();
    if (!parseFrame()) break;
  }
}

bool AVASRChannel::parseHandleShake() {
  if (m_connected) return true;
  std::string header;
  switch (ReadUpgradeReply(m_recv, kMaxReceiveBytes, &header)) {
    case UpgradeReply::kIncomplete:
      return true;
    case UpgradeReply::kNotHttp:
      m_lastError = 7004;
      Channel_OnClose();
      return false;
    case UpgradeReply::kTooLong:
      ProtocolError("upgrade reply header too long");
      return false;
    case UpgradeReply::kRefused:
      m_lastError = 65536;
      KYZ_LOGE("web socket connect failed :%s", Upper(header).c_str());
      Channel_OnClose();
      return false;
    case UpgradeReply::kAccepted:
      break;
  }
  m_framesInBatch = 0;
  m_batch.clear();
  m_frameFill = 0;
  KYZ_LOGI("on HandShake success  result: %s", header.c_str());
  m_connected = true;
  m_connectedShown.store(true);
  if (!m_manualKeepAlive) SetTimer(kKeepAliveMs, kKeepAliveTimerId, 0);
  return true;
}

bool AVASRChannel::parseFrame() {
  if (!m_connected) return false;
  std::string payload;
  WebSocketFrameType type = ERROR_FRAME;
  const char* fault = "";
  const FrameRead read = TakeFrame(m_ws, m_recv, &type, &payload, &fault);
  if (m_logFrames.load() && !payload.empty()) KYZ_LOGI("parseFrame :%s", payload.c_str());
  if (read == FrameRead::kIncomplete) return false;
  if (read == FrameRead::kFault) {
    ProtocolError(fault);
    return false;
  }
  if (type == BINARY_FRAME) {
    HandleReply(payload);
  } else if (type == PING_FRAME) {
    SendControl(0x8A);
  }
  return true;
}

void AVASRChannel::ProtocolError(const char* what) {
  KYZ_LOGE("ASR protocol error: %s", what);
  m_lastError = 65536;
  Channel_OnClose();
}

void AVASRChannel::HandleReply(const std::string& payload) {
  Json::Value reply;
  const JsonReadResult read = ReadJson(payload, &reply);
  if (read != JsonReadResult::kOk || !reply.isObject() || !reply["code"].isInt()) {
    KYZ_LOGE("ASR reply dropped: %s",
             read != JsonReadResult::kOk ? JsonReadResultName(read) : "no integer code");
    return;
  }
  const bool wasFirst = m_firstReply;
  m_firstReply = false;
  const int code = reply["code"].asInt();
  if (code != 0) {
    m_lastError = code;
    KYZ_LOGE("ASR errorCode is %d", code);
  }
  switch (code) {
    case 0:
      if (wasFirst) {
        m_lastError = 0;
        KYZ_LOGI("asr connect success retryCout: %d", m_budget);
        if (m_budget == kReconnectBudget) Report(HBN_ASR_EVENT_START, 0, "", "");
        m_budget = kReconnectBudget - 1;
      }
      if (reply.isMember("result") && !reply["result"].isNull()) Report(HBN_ASR_EVENT_RESULT, 0, payload, "");
      break;
    case 111:
      resetStatus();
      m_budget = 0;
      Report(HBN_ASR_EVENT_START, 7006, "", "authbuffer check failed");
      break;
    case 110:
      resetStatus();
      m_budget = 0;
      Report(HBN_ASR_EVENT_START, 7012, "", "server not opened.");
      break;
    case 120:
      resetStatus();
      m_budget = 0;
      Report(HBN_ASR_EVENT_START, 1004, "", "Language parameter error");
      break;
    case 112:
      Channel_OnClose();
      break;
    default:
      break;
  }
}

// ---- audio ----

void AVASRChannel::AsySendAudioData(AVASRChannel* owner, CBIBuffer block, int sampleRate, int channels) {
  if (!OnTask()) {
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_AVASRChannelAsySendAudioData>(
                                      this, "AsySendAudioData", owner, block, sampleRate, channels));
    return;
  }
  if (!m_connected) return;  // nothing is kept for a later connection
  ConvertAndBatch(block.GetNativeBuf(), block.GetSize(), sampleRate, channels);
}

void AVASRChannel::ConvertAndBatch(const unsigned char* pcm, size_t bytes, int sampleRate, int channels) {
  if (!pcm || bytes == 0 || sampleRate <= 0 || channels <= 0) return;
  if (!m_pcmConvert) m_pcmConvert = CreatePCMFormatConvert();
  if (!m_pcmConvert) return;
  if (sampleRate != m_convertRate || channels != m_convertChannels) {
    if (SetConvertFormat(m_pcmConvert, sampleRate, channels, kSilkRateHz, 1) != 0) {
      static LogEvery every(100);
      if (every.Due()) KYZ_LOGE("ASR cannot convert %d Hz x %d", sampleRate, channels);
      return;
    }
    m_convertRate = sampleRate;
    m_convertChannels = channels;
  }
  // Sized by the rate ratio, so an 8 kHz block that doubles loses nothing.
  const uint64_t inFrames = bytes / 2 / static_cast<uint32_t>(channels);
  const size_t need = static_cast<size_t>((inFrames * kSilkRateHz + sampleRate - 1) / sampleRate) * 2 + 64;
  if (m_converted.size() < need) m_converted.resize(need);
  int converted = ConvertProcess(m_pcmConvert, pcm, static_cast<int>(bytes), m_converted.data(),
                                 static_cast<int>(m_converted.size()));
  if (converted < 0) converted = 0;
  const auto* samples = reinterpret_cast<const int16_t*>(m_converted.data());
  size_t count = static_cast<size_t>(converted) / 2;
  size_t at = 0;
  while (at < count) {
    const size_t take = std::min(count - at, static_cast<size_t>(kSamplesPerFrame) - m_frameFill);
    memcpy(&m_frame[m_frameFill], samples + at, take * sizeof(int16_t));
    m_frameFill += take;
    at += take;
    if (m_frameFill == static_cast<size_t>(kSamplesPerFrame)) {
      m_frameFill = 0;
      EncodeFrame(m_frame.data());
    }
  }
}

void AVASRChannel::EncodeFrame(const int16_t* samples) {
  if (!m_encoderReady) return;
  SKP_int16 n = static_cast<SKP_int16>(m_encoded.size() - 2);
  if (PYXO_SKP_Silk_SDK_Encode(m_encState.data(), &m_encControl, samples, kSamplesPerFrame, m_encoded.data(),
                               &n) != 0 ||
      n <= 0) {
    return;
  }
  if (m_messagesSent == 0 && m_framesInBatch == 0)
    m_batch.insert(m_batch.end(), kSilkMagic, kSilkMagic + kSilkMagicBytes);
  m_batch.push_back(static_cast<unsigned char>(n & 0xFF));
  m_batch.push_back(static_cast<unsigned char>((n >> 8) & 0xFF));
  m_batch.insert(m_batch.end(), m_encoded.begin(), m_encoded.begin() + n);
  // Connected implies a TCP channel: the batch never outgrows one message.
  if (m_framesInBatch >= kFramesInFirstMessage - 1) SendBatch();
  m_framesInBatch++;
}

void AVASRChannel::SendBatch() {
  m_framesInBatch = 0;
  const size_t need = m_batch.size() + kFrameSlackBytes;
  if (m_frameOut.size() < need) m_frameOut.resize(need);
  const int n = m_ws.makeFrame(0x82, m_batch.data(), static_cast<int>(m_batch.size()), m_frameOut.data(),
                               static_cast<int>(m_frameOut.size()));
  if (n > 0) SendBytes(m_frameOut.data(), static_cast<size_t>(n));
  m_batch.clear();
  m_lastSend = Now();
  m_messagesSent++;
}

// ---- keep-alive, close, reset ----

void AVASRChannel::OnTimer(uint32_t id) {
  if (id != kKeepAliveTimerId) return;
  const uint64_t now = Now();
  const uint32_t sinceSend = Since(now, m_lastSend);
  const uint32_t sinceRecv = Since(now, m_lastRecv);
  if (m_lastSend != 0 && m_connected) {
    if (sinceSend <= kQuietBeforePingMs && sinceRecv <= kQuietBeforePingMs) return;
    SendControl(0x89);
    KYZ_LOGI("on hello send");
  }
  if (sinceRecv > kReceiveTimeoutMs) {
    KYZ_LOGI("onRecv time out call Channel_Onclose");
    Channel_OnClose();
  }
}

void AVASRChannel::Channel_OnClose() {
  KYZ_LOGI("socket close");
  resetStatus();
  m_budget--;
  char info[512];
  snprintf(info, sizeof info, "ASR error code:%d", m_lastError);
  KYZ_LOGI("errorInfo:%s", info);
  if (m_budget < 1 || m_lastError == 110 || m_lastError == 111 || m_lastError == -1) {
    KYZ_LOGI("Channel_OnClose callback");
    if (m_lastError == -1) {
      Report(HBN_ASR_EVENT_START, 7004, "", "");
    } else {
      Report(HBN_ASR_EVENT_STOP, 0, "", info);
    }
    return;
  }
  // The pause between attempts is a delayed call, not a sleep: the task keeps serving its queue.
  const uint64_t now = Now();
  int64_t delay = 0;
  if (m_lastReconnect != 0 && Since(now, m_lastReconnect) < kReconnectSpacingMs) {
    KYZ_LOGI("reconnect need sleep 2000ms");
    delay = kReconnectSpacingMs;
  }
  m_lastReconnect = now + static_cast<uint64_t>(delay);
  // The attempt belongs to this session: a Close made meanwhile has moved the counter on. It holds
  // no reference: a channel its owners let go takes no further attempt.
  AVASRChannel* const noOwner = nullptr;
  const CScopeCall call = MakeAsynCall<tag_ac_AVASRChannelAsyConnectInner>(this, "AsyConnectInner", noOwner,
                                                                           false, m_sessionGeneration);
  if (delay > 0) {
    CXPTaskBase::PushDelayTask(m_task, call, delay, ETASK_MODE_ONCE);
  } else {
    CXPTaskBase::PushTask(m_task, call);
  }
}

int AVASRChannel::ReconnectBudget() {
  int budget = 0;
  RunOnTask([&] { budget = m_budget; });
  return budget;
}

void AVASRChannel::SetReconnectBudget(int budget) {
  RunOnTask([&] { m_budget = budget; });
}

void AVASRChannel::Channel_OnTimeOut(uint32_t id, int code) {
  KYZ_LOGI("on timer Out id=%u code=%d", id, code);
  resetStatus();
  Report(HBN_ASR_EVENT_START, 7004, "", "");
}

void AVASRChannel::AsynClose(uint32_t generation) {
  if (!OnTask()) {
    if (!m_task->IsStarted()) return;  // nothing was ever connected
    CXPTaskBase::PushTask(m_task, MakeAsynCall<tag_ac_AVASRChannelAsynClose>(this, "AsynClose", generation));
    return;
  }
  m_budget = 0;
  KYZ_LOGI("ASR AsynClose");
  if (!m_tcp) return;
  KYZ_LOGI("ASR AsynClose do start");
  resetStatus();
  Report(HBN_ASR_EVENT_STOP, 0, "", "");
}

void AVASRChannel::resetStatus() {
  KYZ_LOGI("resetStatus");
  if (m_task) KillTimer(kKeepAliveTimerId);
  if (m_tcp) {
    m_tcp->SetSink(nullptr);
    m_tcp->Close();
    m_tcp->Release();
    m_tcp = nullptr;
  }
  m_recv.clear();
  m_lastSend = 0;
  m_lastRecv = 0;
  m_firstReply = true;
  m_connectionId.clear();
  m_connected = false;
  m_connectedShown.store(false);
  m_messagesSent = 0;
}

void AVASRChannel::Report(int event, int code, const std::string& result, const std::string& info) {
  CXPLockGuard g(m_sinkLock);
  if (m_sink) m_sink->HAudioASROnfinishCallback(event, code, result, info);
}

}  // namespace av
}  // namespace nskyz
