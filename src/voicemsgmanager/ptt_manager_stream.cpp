// The manager's streaming recognition: the start and its checks, the stream buffer cut into chunks
// for the road in use, the end of the recording and the results.
#include <json/json.h>

#include <cstring>

#include "config/host_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/sys/xp_time.h"
#include "foundation/version/version_help.h"
#include "json/json_reader.h"
#include "pttutil/ptt_util.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/ptt_result_codes.h"
#include "voicemsgmanager/ptt_url.h"
#include "voicemsgmanager/ws_client_io.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char kSilkMagic[] = "#!SILK_V3";
constexpr int kSilkMagicBytes = 9;
constexpr int kNoCompletion = 65536;
constexpr int kStreamRuns = 32786;
constexpr int kStartRefused = 1003;
constexpr int kNoAuthBuffer = 32774;
constexpr int kNoUuid = 32769;
constexpr int kStreamNotConnected = 32775;
constexpr int kStreamBadReply = 32772;
constexpr int kStreamFailed = 32770;
constexpr int kUuidBytes = 256;

std::string UserData(const char* command, const std::string& path) {
  PTTRequestFields record;
  record.path = path;
  return WritePTTUserData(*FindPTTRequestKind(command), record);
}

}  // namespace

PTTSocketClient* PTTManager::StreamClient() {
  PTTSocketClient* client = m_socketClient;
  return client ? client : PTTSocketClient::GetInstance();
}

void PTTManager::SetStreamPost(StreamPost post) {
  CXPLockGuard hold(m_streamLock);
  m_streamPost = std::move(post);
}

std::string PTTManager::GetPttSocketConParam(const std::string& fileName, const std::string& language,
                                             const std::string& translateLanguage) {
  const PTTAppInfo info = AppInfo();
  const std::string hotWords = HotWorldList();
  const xp::strutf8* versionText = VersionHelp::GetVersionText();
  const std::string version = versionText ? versionText->c_str() : "";
  for (const std::string* v :
       {&info.appId, &info.identifier, &fileName, &language, &translateLanguage, &hotWords}) {
    if (HoldsLineBreak(*v)) {
      KYZ_LOGE("GetPttSocketConParam: a value holds a line break, refused");
      return std::string();
    }
  }
  std::string line = "GET /ptt_ws/asr_stream?sdkappid=" + url_encode(info.appId);
  line += "&identifier=" + url_encode(info.identifier);
  line += "&authbuffer=" + PTTAuthValue(info.authBuffer);
  line += "&voice_filename=" + url_encode(fileName);
  line += "&srclanguage=" + url_encode(language);
  line += "&translateLanguage=" + url_encode(translateLanguage);
  if (!hotWords.empty()) line += "&hotword_list=" + url_encode(hotWords);
  line += "&platform=MAC";
  line += "&version=" + url_encode(version);
  return line;
}

int PTTManager::StartRecordWithStreamingRecognition(const char* filePath, const char* language,
                                                    const char* translateLanguage,
                                                    StreamCompletion completion) {
  const std::string path = filePath ? filePath : "";
  const std::string lang = language ? language : kDefaultSourceLanguage;
  const std::string target = translateLanguage ? translateLanguage : kDefaultSourceLanguage;
  if (!completion) return kNoCompletion;
  auto fail = [&](int code) { completion(code, path.c_str(), "", "", 0, true); };
  if (m_streaming) {
    fail(kStreamRuns);
    KYZ_LOGE("Streaming Recognition is Runing");
    return kStartRefused;
  }
  if (AppInfo().authBuffer.empty()) {
    fail(kNoAuthBuffer);
    KYZ_LOGE("SDK is not install");
    return kNoCompletion;
  }
  if (path.empty()) {
    fail(kPTTErrRecordPathEmpty);
    return kPTTErrRecordPathEmpty;
  }
  KYZ_LOGI("Streaming filePath = %s,language = %s,translateLanguage = %s", path.c_str(), lang.c_str(),
           target.c_str());
  m_streaming = true;
  m_streamResult = 0;
  m_streamCompletion = completion;
  char uuid[kUuidBytes] = {0};
  if (!PTTUtil::GenerateUUID(uuid, sizeof uuid)) {
    m_streaming = false;
    fail(kNoUuid);
    return kNoCompletion;
  }
  const std::string partial = UserData(kCmdStreamRunning, path);
  const std::string final = UserData(kCmdStreamToText, path);
  {
    CXPLockGuard hold(m_streamLock);
    memcpy(m_streamBuffer, kSilkMagic, kSilkMagicBytes);
    m_streamLength = kSilkMagicBytes;
    m_streamFileName = uuid;
    m_streamPath = path;
    m_streamLanguage = lang;
    m_streamTranslate = target;
    m_chunkSequence = 0;
    m_partialUserData = partial;
    m_finalUserData = final;
  }
  PTTSocketClient* client = StreamClient();
  client->SetCallback(this);
  if (!client->isWebSocketConnectError()) {
    const std::string line = GetPttSocketConParam(uuid, lang, target);
    if (line.empty()) {
      // A value that would change the request line: nothing is sent.
      m_streaming = false;
      fail(AV_ERR_INVALID_ARGUMENT);
      return AV_ERR_INVALID_ARGUMENT;
    }
    client->startNetThread();
    client->connectSocket(HostManager::GetInstance()->getPTTUrl_Stream_Socket_Host(), line, partial, final);
  }
  Handler()->PauseAudio();
  const int result = m_engine.RecordToFile(path, m_maxMessageMs, kRecordModelFileAndStream);
  if (result == 0) return 0;
  KYZ_LOGE("Start Streaming failed nErrCode=%d", result);
  m_streaming = false;
  client->closeSocket();
  Handler()->ResumeAudio();
  fail(result);
  return result;
}

void PTTManager::OnCaptureData(const void* data, int length) {
  if (!m_streaming || !data || length <= 0) return;
  PTTSocketClient* client = StreamClient();
  CXPLockGuard hold(m_streamLock);
  if (m_streamLength + length < kStreamBufferBytes) {
    memcpy(m_streamBuffer + m_streamLength, data, static_cast<size_t>(length));
    m_streamLength += length;
  }
  int threshold = m_streamThreshold;
  const bool httpRoad = client->isWebSocketConnectError();
  if (httpRoad) {
    m_streamThreshold = kHttpStreamThreshold;
    threshold = kHttpStreamThreshold;
  }
  if (m_streamLength <= threshold) return;
  if (httpRoad && client->isNeedResetSilkHeader()) {
    // The service refused the upgrade: the HTTP road starts its own stream with the newest record.
    memcpy(m_streamBuffer, kSilkMagic, kSilkMagicBytes);
    m_streamLength = kSilkMagicBytes;
    if (length < kStreamBufferBytes - kSilkMagicBytes) {
      memcpy(m_streamBuffer + kSilkMagicBytes, data, static_cast<size_t>(length));
      m_streamLength += length;
    }
    m_chunkSequence = 0;
  }
  SendStreamChunk(false);
}

void PTTManager::SendStreamChunk(bool end) {
  PTTSocketClient* client = StreamClient();
  m_lastStreamSendTick = xp_gettickcount();
  const int32_t sequence = m_chunkSequence++;
  if (client->isWebSocketConnectError()) {
    const std::string url =
        getStreamUrl(m_streamFileName, sequence, end, m_streamLanguage, m_streamTranslate);
    PostStream(url, end, end ? m_finalUserData : m_partialUserData);
    if (end) client->resetWebSocketConnectError();
  } else {
    client->setAudioData(static_cast<int16_t>(sequence), end, reinterpret_cast<const char*>(m_streamBuffer),
                         m_streamLength);
  }
  m_streamLength = 0;
}

void PTTManager::PostStream(const std::string& url, bool end, const std::string& userData) {
  if (m_streamPost) {
    m_streamPost(url, m_streamBuffer, m_streamLength, end, userData);
    return;
  }
  PTTRequestArgs args;
  args.url = url;
  args.data = m_streamBuffer;
  args.length = m_streamLength;
  args.end = end;
  PTTRequestFields record;
  record.path = m_streamPath;
  Send(end ? kCmdStreamToText : kCmdStreamRunning, args, record);
}

void PTTManager::StreamRecordComplete(int code, const std::string& filePath) {
  KYZ_LOGI("isRunningStream OnRecordComplete %d", code);
  {
    CXPLockGuard hold(m_streamLock);
    m_streamResult = code;
    if (code != kPTTErrRecordTooShort) SendStreamChunk(true);
    m_streamLength = 0;
  }
  if (code != kPTTErrRecordTooShort) return;
  m_streaming = false;
  KYZ_LOGI("record too short");
  StreamClient()->closeSocket();
  if (StreamCompletion done = m_streamCompletion) done(code, filePath.c_str(), "", "", 0, true);
}

void PTTManager::EndStreamingBeforeFinalResult() {
  StreamClient()->closeSocket();
  m_streaming = false;
}

void PTTManager::HandleStreamTotext(const std::string&, int code, const std::string& voicePath,
                                    const std::string& response, bool isFinal) {
  const int cost = static_cast<int>(static_cast<uint32_t>(xp_gettickcount()) -
                                    static_cast<uint32_t>(m_lastStreamSendTick.load()));
  StreamCompletion done = m_streamCompletion;
  if (!done) return;
  const int streamResult = m_streamResult;
  if (code == kStreamNotConnected) {
    KYZ_LOGE("HandleStreamTotext error  Code = %d ", code);
    done(code, voicePath.c_str(), "", "", cost, isFinal);
    return;
  }
  if (code == 0 && !response.empty()) {
    Json::Value reply;
    if (!ReadJsonObject(response, &reply)) {
      done(streamResult != 0 ? streamResult : kStreamBadReply, voicePath.c_str(), "", "", cost, isFinal);
      return;
    }
    const int errorCode = reply["ErrorCode"].isInt() ? reply["ErrorCode"].asInt() : 0;
    const std::string fileId = reply["voice_url"].isString() ? reply["voice_url"].asString() : "";
    const std::string text = reply["text"].isString() ? reply["text"].asString() : "";
    done(errorCode, voicePath.c_str(), fileId.c_str(), text.c_str(), cost, isFinal);
    return;
  }
  KYZ_LOGE("HandleStreamTotext error  Code = %d ", code);
  done(streamResult != 0 ? streamResult : kStreamFailed, voicePath.c_str(), "", "", cost, isFinal);
}

}  // namespace av
}  // namespace nskyz
