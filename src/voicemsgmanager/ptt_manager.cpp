/*
 * Joins the engine, the transfer client and the interruption handler behind one object. A
 * recording or playback first takes a use from the handler, then starts the engine; the use goes
 * back on a failed start or at the end event. Service requests go out through Send, which packs
 * their context into user data, and return through OnFinish, which dispatches on that data. The
 * account and texts are copied out under m_lock, so URLs are built and callbacks run without it.
 */
#include "voicemsgmanager/ptt_manager.h"

#include "config/host_manager.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/version/version_help.h"
#include "voicemsgmanager/ptt_audio_device_linux.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/ptt_main_thread.h"
#include "voicemsgmanager/ptt_result_codes.h"
#include "voicemsgmanager/ptt_url.h"

namespace nskyz {
namespace av {

namespace {

// Read afresh for each URL, so a change of the HTTPS setting shows in the next one. With no
// version text the context keeps its default version.
PTTUrlContext UrlContext() {
  PTTUrlContext context;
  const xp::strutf8* version = VersionHelp::GetVersionText();
  if (version) context.version = version->c_str();
  context.useHttps = util::IsUseHttps();
  return context;
}

}  // namespace

// The local static is initialised once even when several threads make the first call.
PTTManager* PTTManager::GetInstance() {
  static PTTManager* manager = new PTTManager();  // lives until the process ends
  return manager;
}

// The stored stop captures this manager, so the destructor has to clear it. A handler holds one
// stop: a second manager on the same handler replaces the first one's.
PTTManager::PTTManager(PTTInterruptionHandler* handler) : m_handler(handler) {
  // Starting a recording stops a voice message that plays.
  Handler()->SetStopPlayback([this] { StopPlay(); });
  m_httpClient = IPTTHttpClient::Create();
  if (m_httpClient) m_httpClient->SetCallback(this);
}

PTTManager::~PTTManager() {
  // Requests still under way end without reaching the manager.
  IPTTHttpClient::Destroy(m_httpClient);
  // What can still call into the manager is taken away while its members exist: first the client,
  // then the stop that captures it, then the engine that reports to it.
  m_httpClient = nullptr;
  Handler()->SetStopPlayback(nullptr);
  m_engine.Destroy();
}

// A null m_handler stands for the process's handler and is resolved here on each use.
PTTInterruptionHandler* PTTManager::Handler() {
  PTTInterruptionHandler* handler = m_handler;
  return handler ? handler : PTTInterruptionHandler::getInstance();
}

// Null ids become empty strings, and one id fills both application fields. The account is stored
// before the engine is initialised, and each call sets the stream threshold back to its default.
int PTTManager::SetAppInfo(const char* appId, const char* openId) {
  const std::string app = appId ? appId : "";
  const std::string open = openId ? openId : "";
  KYZ_LOGI("SetAppInfo appid = %s openid = %s", app.c_str(), open.c_str());
  {
    CXPLockGuard hold(m_lock);
    m_appInfo.appId = app;
    m_appInfo.externalAppId = app;
    m_appInfo.identifier = open;
  }
  m_streamThreshold = kDefaultStreamThreshold;
  m_engine.SetInterruptionHandler(m_handler);
  m_engine.Init(this);
  return 0;
}

int PTTManager::SetAuthBuffer(const char* buffer, int length) {
  CXPLockGuard hold(m_lock);
  if (buffer == nullptr || length <= 0)
    m_appInfo.authBuffer.clear();
  else
    m_appInfo.authBuffer.assign(buffer, static_cast<size_t>(length));
  return 0;
}

// Returns a copy, so callers can build a URL from it without holding the lock.
PTTAppInfo PTTManager::AppInfo() {
  CXPLockGuard hold(m_lock);
  return m_appInfo;
}

// The completion is stored before the engine starts because the end event arrives on another
// thread and may come early. A failed start is told twice, through the completion and the return
// value, and gives back the use that PauseAudio took.
int PTTManager::StartRecord(const std::string& filePath, RecordCompletion completion) {
  KYZ_LOGI("StartRecord :%s", filePath.c_str());
  m_recordCompletion = completion;
  Handler()->PauseAudio();
  const int result = m_engine.RecordToFile(filePath, m_maxMessageMs);
  if (result != 0) {
    KYZ_LOGE("StartRecord :%s", filePath.c_str());
    Handler()->ResumeAudio();
    if (RecordCompletion done = m_recordCompletion) done(result, filePath.c_str());
  }
  return result;
}

int PTTManager::StopRecord() {
  KYZ_LOGI("StopRecord");
  return m_engine.StopRecord(false);
}

int PTTManager::CancelRecord() {
  KYZ_LOGI("CancelRecord");
  const int result = m_engine.StopRecord(true);
  // The exchange lets just one of several cancels close the socket; the others see false.
  if (m_streaming.exchange(false)) StreamClient()->closeSocket();  // no completion for the session
  return result;
}

int PTTManager::PauseRecording() {
  KYZ_LOGI("PauseRecording");
  if (m_streaming) return kPTTErrStreamingRuns;
  return m_engine.PauseRecording();
}

int PTTManager::ResumeRecording() {
  KYZ_LOGI("ResumeRecording");
  if (m_streaming) return kPTTErrStreamingRuns;
  return m_engine.ResumeRecording();
}

int PTTManager::SetRecordingGain(int gain) {
  KYZ_LOGI("RecordingGain:%d", gain);
  return m_engine.SetRecordingGain(gain);
}

int PTTManager::SetPlayingGain(int gain) {
  KYZ_LOGI("PlayGain = %d", gain);
  return m_engine.SetPlayingGain(gain);
}

int PTTManager::GetRecordingGain() { return m_engine.GetRecordingGain(); }
int PTTManager::GetPlayingGain() { return m_engine.GetPlayingGain(); }
int PTTManager::GetRecordingLevel() { return m_engine.GetRecordingLevel(); }
int PTTManager::GetPlayingLevel() { return m_engine.GetPlayingLevel(); }

// A running recording refuses the playback before anything changes: no use is taken and the stored
// completion stays, so the given one is called directly. If the engine then refuses, the use is
// given back here, since no end event is counted on to do it.
int PTTManager::StartPlay(const std::string& filePath, int audioCategory, int voiceType,
                          PlayCompletion completion) {
  KYZ_LOGE_ROUTINE("play silk file, path=%s  voicetype = %d", filePath.c_str(), voiceType);
  if (m_engine.IsRecording()) {
    if (completion) completion(kPTTErrPlayFailed, filePath.c_str());
    return kPTTErrPlayFailed;
  }
  m_playCompletion = completion;
  // PauseAudio would not do here: it also runs the playback stop, which is for recordings.
  Handler()->PausePYXO();
  const int result = m_engine.StartPlayback(filePath, audioCategory, voiceType);
  if (result != 0) {
    KYZ_LOGE("play silk file, nPlayRet=%d, path=%s", result, filePath.c_str());
    Handler()->ResumeAudio();
    if (completion) completion(result, filePath.c_str());
  }
  return result;
}

// Does not give back the use that StartPlay took; OnPlayComplete does that when the end is
// reported.
int PTTManager::StopPlay() {
  KYZ_LOGE_ROUTINE("PTTManager StopPlay");
  return m_engine.StopPlayback();
}

int PTTManager::GetVoiceFileDuration(const std::string& filePath) {
  KYZ_LOGI("GetVoiceFileDuration FileDir = %s", filePath.c_str());
  return m_engine.GetVoiceFileDuration(filePath);
}

int PTTManager::GetVoiceFileSize(const std::string& filePath) {
  KYZ_LOGI("GetVoiceFileSize FileDir = %s", filePath.c_str());
  return m_engine.GetVoiceFileSize(filePath);
}

void PTTManager::SetMaxMessageLength(int ms) {
  KYZ_LOGE("nMsTime = %d", ms);
  // StartRecord reads the limit as it starts, so a change applies from the next recording.
  m_maxMessageMs = ms;
}

int PTTManager::SetRecordMintimeOut(int ms) { return m_engine.SetMinRecordTime(ms); }

void PTTManager::SetStreamingRecTimeOut(int seconds) {
  m_streamTimeoutS = seconds;
  // Without a client the value is still stored, and StreamingRecTimeOut returns it.
  if (m_httpClient) m_httpClient->SetStreamRecTimeOutInSec(seconds);
}

int PTTManager::SetPTTSourceLanguage(const char* language) {
  if (language == nullptr) {
    KYZ_LOGE("SetPTTSourceLanguage sourceLanguage param is NULL");
    return -1;
  }
  KYZ_LOGE("SetPTTSourceLanguage sourceLanguage = %s", language);
  CXPLockGuard hold(m_lock);
  m_sourceLanguage = language;
  return 0;
}

// Null empties the list, whereas a null source language is refused and the old one kept.
int PTTManager::SetPTTHotWorldList(const char* list) {
  CXPLockGuard hold(m_lock);
  m_hotWords = list ? list : "";
  return 0;
}

std::string PTTManager::SourceLanguage() {
  CXPLockGuard hold(m_lock);
  return m_sourceLanguage;
}

std::string PTTManager::HotWorldList() {
  CXPLockGuard hold(m_lock);
  return m_hotWords;
}

bool PTTManager::IsRecording() { return m_engine.IsRecording(); }

std::string PTTManager::getUrl(const std::string& host, const std::string& command) {
  return BuildPTTUrl(AppInfo(), host, command, UrlContext());
}

// Gives the same URL as getUrl for the same host and command.
std::string PTTManager::getAuditReportUrl(const std::string& host, const std::string& command) {
  return BuildPTTUrl(AppInfo(), host, command, UrlContext());
}

std::string PTTManager::getStreamUrl(const std::string& fileName, int32_t seq, bool end,
                                     const std::string& sourceLanguage, const std::string& targetLanguage) {
  // This host goes in without a scheme, unlike those of ServiceHost and SpeechHost; the context
  // carries the HTTPS choice.
  return BuildPTTStreamUrl(AppInfo(), HostManager::GetInstance()->getPTTUrl_Stream_Host(), fileName, seq, end,
                           sourceLanguage, targetLanguage, UrlContext());
}

std::string PTTManager::ServiceHost() {
  return std::string(util::IsUseHttps() ? "https://" : "http://") +
         HostManager::GetInstance()->getPTTUrl_Host();
}

std::string PTTManager::SpeechHost() {
  return std::string(util::IsUseHttps() ? "https://" : "http://") +
         HostManager::GetInstance()->getPTTUrl_Stream_Host();
}

// True does not mean that something was sent: an unknown kind and a missing client also answer
// true, after a log line.
bool PTTManager::Send(const char* command, const PTTRequestArgs& args, const PTTRequestFields& record) {
  const PTTRequestKind* kind = FindPTTRequestKind(command);
  if (kind == nullptr) {
    KYZ_LOGE("%s: no such request kind, nothing is sent", command);
    return true;
  }
  std::string url = args.url;
  // A row with a given host uses args.url as it stands, without the check for an empty URL.
  if (kind->host != PTTRequestHost::kGiven) {
    url = getUrl(kind->host == PTTRequestHost::kSpeech ? SpeechHost() : ServiceHost(), kind->urlCommand);
    if (url.empty()) return false;  // a value of the account cannot stand in a URL (logged there)
  }
  IPTTHttpClient* client = m_httpClient;
  if (client == nullptr) {
    KYZ_LOGE("%s: no client, nothing is sent", command);
    return true;
  }
  // The manager keeps no table of open requests: this text comes back in OnFinish and has to hold
  // all that the reply's handler needs.
  const std::string userData = WritePTTUserData(*kind, record);
  const std::string body = kind->body ? kind->body(args) : std::string();
  switch (kind->call) {
    case PTTClientCall::kPostText:
      client->PostTextToURL(url, body, std::string(), userData);
      break;
    case PTTClientCall::kUploadBlb:
      client->UploadFileToBlb(url, args.filePath, args.token, userData);
      break;
    case PTTClientCall::kUploadS3:
      client->UploadFileToS3(url, args.filePath, args.s3, userData);
      break;
    case PTTClientCall::kDownload:
      // The header map picks the road: with any S3 header the token is ignored, with none the
      // token is used.
      if (args.s3.empty()) {
        client->DownloadFileFromBlb(url, args.filePath, args.token, userData);
      } else {
        client->DownloadFileFromS3(url, args.filePath, args.s3, userData);
      }
      break;
    case PTTClientCall::kPostStream:
      client->PostStreamAudioData(url, args.data, args.length, args.end, userData);
      break;
  }
  return true;
}

void PTTManager::OnFinish(const std::string& userData, int code, const std::string& url,
                          const std::string& reply) {
  DispatchPTTRequest(userData, code, url, reply, this);
}

void PTTManager::OnRecordComplete(int code, bool, const std::string& filePath) {
  // In a streaming session the end goes to the stream's own handling, and the file recording's
  // completion is not called here.
  if (m_streaming) {
    StreamRecordComplete(code, filePath);
    return;
  }
  // The engine resumed the room once already when the device ended the recording: one resume for
  // the one pause of the start, so none here.
  if (RecordCompletion done = m_recordCompletion) done(code, filePath.c_str());
}

void PTTManager::OnPlayComplete(bool, bool, const std::string& filePath) {
  KYZ_LOGE_ROUTINE("PTTManager OnPlayComplete");
  // The use is given back before the completion runs, so a completion that starts the next
  // playback takes a new use instead of adding to the old one.
  Handler()->ResumeAudio();
  if (PlayCompletion done = m_playCompletion) done(0, filePath.c_str());
}

void PTTManager::OnCaptureMaxTime(bool, const std::string&, int) {
  MainThreadHelp* main = MainThreadHelp::GetInstance();
  if (main->GetMainThreadId() == 0) return;  // no main thread: the host stops it
  if (main->IsMainThread()) {
    StopForMaxTime();
    return;
  }
  // The queued task holds a bare pointer to the manager, which therefore has to outlive it, as the
  // process's manager does.
  PostToHostMainThread([this] { StopForMaxTime(); });
}

// Passes false to the engine as StopRecord does, not true as CancelRecord does, so reaching the
// limit does not count as a cancel.
void PTTManager::StopForMaxTime() {
  // Several may be queued before the first runs; a repeated stop only repeats the device stop.
  m_engine.StopRecord(false);
}

void PTTManager::Unhandled(const char* handler, int code) {
  KYZ_LOGE("%s: the request's feature is not built, completion %d dropped", handler, code);
}

}  // namespace av
}  // namespace nskyz
