/*
 * Gates, stores and forwards the host's voice-message calls. A typical request checks m_started,
 * validates its arguments, stores the host's function in its HPollCallback slot and only then
 * calls the manager with a trampoline, because the result may come back through that slot.
 * Recordings and playbacks also raise a counter first and reach the manager through RunOnWorker;
 * the service requests call it on the caller's thread. m_lock covers settings, counters and the
 * worker, while m_startLock covers the tickets that let CancelRecording drop a queued start.
 * m_startLock is not taken here while m_lock is held; keep that order.
 */
#include "voicemsg/av_ptt_proxy.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/task/xp_task_base.h"
#include "report/av_func_report_proxy.h"
#include "voicemsg/av_ptt_data_report_proxy.h"
#include "voicemsg/ptt_api_log.h"
#include "voicemsgaudio/voice_changer_plugin.h"
#include "voicemsgmanager/ptt_main_thread.h"
#include "voicemsgmanager/ptt_manager.h"

namespace nskyz {
namespace av {

namespace {

PTTManager* Manager() { return PTTManager::GetInstance(); }
// Turns a null C string into an empty one, since building a std::string from null is undefined. It
// also makes an owned copy, so closures queued for the worker do not depend on the host's buffer.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

// The function-local static is built once even when several threads arrive together. The instance
// is not deleted, which is what lets queued closures capture `this` without holding a reference.
AVPTTProxy* AVPTTProxy::GetInstance() {
  static AVPTTProxy* instance = [] {
    KYZ_LOGI("create ptt proxy.");
    return new AVPTTProxy();  // lives until unload
  }();
  return instance;
}

// Returns the code itself, so a caller can write `if (int ret = CheckStartedLocked(...)) return
// ret;`. It is for callers that already hold m_lock and go on to change or read fields under it,
// so that a concurrent stop cannot come between the check and that use.
int AVPTTProxy::CheckStartedLocked(const char* operation) const {
  if (m_started) return 0;
  KYZ_PTT_API_ERROR("[API]%s failed ptt is Uninitialize", operation);
  return AV_ERR_CONTEXT_NOT_START;
}

// Reads the atomic flag without m_lock, so the answer may be out of date by the time the caller
// acts on it. The gain and level getters use it as a plain yes or no.
int AVPTTProxy::CheckStarted(const char* operation) {
  if (m_started) return 0;
  KYZ_PTT_API_LOG("[API]%s failed ptt is Uninitialize", operation);
  return AV_ERR_CONTEXT_NOT_START;
}

// The flag, the worker and the copies of the account are handled in one locked step, and the
// manager is called with the copies after the lock is released. An account given before the start
// is therefore picked up here; without one the manager receives two empty strings.
void AVPTTProxy::start() {
  KYZ_PTT_API_ROUTINE("[API]");
  AVPTTDataProxy::GetInstance()->AsyInit();
  AVFuncReportProxy::GetInstance()->AsyInit();
  auto worker = std::make_shared<CXPTaskShared>(0);
  std::string appId, openId;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    m_started = true;
    m_worker = std::move(worker);
    appId = m_appId;
    openId = m_openId;
  }
  // The manager takes the audio engine's results once it has an account: a host that records
  // without ever naming one still gets its record and play results.
  Manager()->SetAppInfo(appId.c_str(), openId.c_str());
}

// StopPlayFile and CancelRecording both refuse once m_started is false, so they must run before
// the locked block clears it. The settings for language, hot words, message length and timeouts
// survive a stop, while account, ticket and gains do not: a host that starts again has to name its
// account and ticket anew.
void AVPTTProxy::stop() {
  KYZ_PTT_API_ROUTINE("[API]");
  // Off the main thread the gain setters refuse: the stop puts the gains back whatever thread it is on.
  Manager()->SetRecordingGain(kFullGain);
  Manager()->SetPlayingGain(kFullGain);
  StopPlayFile();
  CancelRecording();
  std::shared_ptr<CXPTaskShared> worker;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    m_recordingGain = kFullGain;
    m_playingGain = kFullGain;
    m_started = false;
    m_appId.clear();
    m_openId.clear();
    m_authBuffer.clear();
    // Moving the task into a local takes it away from RunOnWorker at once but delays giving up
    // this reference until the function returns, outside m_lock.
    worker = std::move(m_worker);
  }
  Manager()->SetAppInfo("", "");
  // Goes straight to the manager because ApplyAuthBuffer refuses a null buffer.
  Manager()->SetAuthBuffer(nullptr, 0);
  AVPTTDataProxy::GetInstance()->AsyUnInit();
}

// Callers must be ready for `work` to run before this returns: that happens without a task, on the
// worker itself, or when posting fails. They must therefore not hold a lock that `work` takes.
void AVPTTProxy::RunOnWorker(std::function<void()> work) {
  CXPTaskBase* task = nullptr;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (m_worker) task = m_worker->GetTask();
  }
  // The tests run left to right, so a null task is never dereferenced. `work` is passed without a
  // move because it is still needed for the direct call when PostToTask returns false.
  if (task == nullptr || task->IsCurrentThread() || !PostToTask(task, work)) work();
}

// Numbers each start so that a cancel can mark it as dropped without searching the worker's queue.
// For example, a start with ticket 5 is queued and a cancel sets m_droppedUpTo to 5: the closure
// finds 5 <= 5 and returns, while the next start gets ticket 6 and runs. The first lock scope ends
// before RunOnWorker because the closure may run inline and takes m_startLock again.
void AVPTTProxy::QueueRecordStart(std::function<void()> start) {
  uint64_t ticket = 0;
  {
    nskyz::av::CXPLockGuard hold(m_startLock);
    ticket = ++m_startTicket;
    ++m_queuedStarts;
  }
  RunOnWorker([this, ticket, start = std::move(start)] {
    nskyz::av::CXPLockGuard hold(m_startLock);
    // Counted down before the ticket test, so a dropped start also leaves the queue count.
    --m_queuedStarts;
    if (ticket <= m_droppedUpTo) {
      KYZ_PTT_API_LOG("[API]a recording cancelled before it started is not started");
      return;
    }
    // Runs with m_startLock held: a cancel on another thread waits until the manager has taken the
    // start, and then cancels a recording the manager knows about.
    start();
  });
}

// The flag follows a count because starts may overlap. Two starts give 2; the first completion
// leaves 1 and the flag stays set, the second gives 0 and clears it. A surplus false would give
// -1, which is reset to 0 so that the next start counts as 1 again.
void AVPTTProxy::SetRecordingState(bool on) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (on) {
    ++m_recordCount;
    m_recording = true;
  } else if (--m_recordCount <= 0) {
    m_recordCount = 0;
    m_recording = false;
  }
}

// Counts as SetRecordingState does, with its own pair of fields, so a playback and a recording do
// not affect each other's state.
void AVPTTProxy::SetPlayState(bool on) {
  nskyz::av::CXPLockGuard guard(m_lock);
  if (on) {
    ++m_playCount;
    m_playing = true;
  } else if (--m_playCount <= 0) {
    m_playCount = 0;
    m_playing = false;
  }
}

bool AVPTTProxy::IsRecordingState() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_recording;
}

bool AVPTTProxy::IsPlayingState() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_playing;
}

// Returns 0 even when the manager later refuses the start, since that code arises in the closure
// and is only logged there. While stopped it returns before storing anything, so no function or
// count is left behind.
int AVPTTProxy::StartRecording(const char* filePath, RecordCallback completion) {
  const std::string path = Text(filePath);
  KYZ_PTT_API_LOG("[API]filepath=%s, callback=%p", path.c_str(), reinterpret_cast<void*>(completion));
  if (!IsStarted()) {
    KYZ_PTT_API_ERROR("[API]startrecording failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  // The completion and the count stand before the manager may answer through them.
  HPollCallback::GetInstance()->record.Store(path, completion);
  SetRecordingState(true);
  // The path is captured by value because the closure can run after the host has released its
  // string.
  QueueRecordStart([path] {
    const int ret = Manager()->StartRecord(path, &OnRecordFileCompete);
    if (ret != 0) KYZ_PTT_API_ERROR("[API]ret=%d", ret);
  });
  return 0;
}

// Shares the recording counter and the start tickets with StartRecording, so StopRecording and
// CancelRecording act on both kinds. Its function goes into the streaming slot, which keeps it
// apart from plain recordings.
int AVPTTProxy::StartRecordingWithStreamingRecognition(const char* filePath, const char* language,
                                                       const char* translateLanguage,
                                                       PTTStreamingCallback completion) {
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]StartRecordingWithStreamingRecognition failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  const std::string path = Text(filePath);
  const std::string speech = language ? language : kDefaultLanguage;
  const std::string target = translateLanguage ? translateLanguage : kDefaultLanguage;
  HPollCallback::GetInstance()->streaming.Store(path, completion);
  KYZ_PTT_API_LOG("[API]filepath=%s, language=%s,translatelanguage=%s callback=%p", path.c_str(),
                  speech.c_str(), target.c_str(), reinterpret_cast<void*>(completion));
  SetRecordingState(true);
  QueueRecordStart([path, speech, target] {
    const int ret = Manager()->StartRecordWithStreamingRecognition(
        path.c_str(), speech.c_str(), target.c_str(), &OnRecordingWithStreamingRecognition);
    if (ret != 0) KYZ_PTT_API_ERROR("[API]ret=%d", ret);
  });
  return 0;
}

// Calls the manager directly on the caller's thread, unlike the starts and stops, and returns the
// manager's code to the host.
int AVPTTProxy::PauseRecording() {
  KYZ_PTT_API_ERROR("[API]PauseRecording:");
  if (!IsStarted()) {
    KYZ_PTT_API_ERROR("[API]PauseRecording failed . ptt  Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  return Manager()->PauseRecording();
}

int AVPTTProxy::ResumeRecording() {
  KYZ_PTT_API_ERROR("[API]ResumeRecording");
  if (!IsStarted()) {
    KYZ_PTT_API_ERROR("[API]ResumeRecording failed . ptt  Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  return Manager()->ResumeRecording();
}

// Argument errors are returned directly and before Store, so a refused playback leaves neither a
// pending function nor a raised play count.
int AVPTTProxy::PlayRecordedFile(const char* filePath, int voiceType, PlayCallback completion) {
  const std::string path = Text(filePath);
  KYZ_PTT_API_LOG("[API]filepath=%s, voicetype=%d callback=%p", path.c_str(), voiceType,
                  reinterpret_cast<void*>(completion));
  if (!IsStarted()) {
    KYZ_PTT_API_ERROR("[API]ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  // The unsigned comparison covers both ends of the range: -1 becomes 4294967295, which is above
  // 12, so negative types are refused by the same test.
  if (static_cast<unsigned>(voiceType) > static_cast<unsigned>(kMaxVoiceType)) return AV_ERR_INVALID_ARGUMENT;
  if (voiceType != 0 && !KYZ_libVoiceChanger_CanCreate()) return AV_ERR_PLUGIN_NOT_AVAILABLE;
  HPollCallback::GetInstance()->play.Store(path, completion);
  SetPlayState(true);
  RunOnWorker([this, path, voiceType] {
    int category = 0;
    {
      nskyz::av::CXPLockGuard guard(m_lock);
      // Read when the closure runs, not when the host calls, so a device type or category changed
      // in between still applies. Device type 1 overrides the category: with type 1 and category 0
      // the manager gets 200, with type 0 and category 1 it gets 1.
      category = m_playDeviceType == 1 ? kPlayCategoryDeviceType1 : m_audioCategory;
    }
    const int ret = Manager()->StartPlay(path, category, voiceType, &OnPlayFileComplete);
    if (ret != 0) KYZ_PTT_API_ERROR("[API]ret=%d", ret);
  });
  return 0;
}

int AVPTTProxy::GetFileSize(const char* filePath) {
  // While stopped the size is 0, never a code a caller would read as bytes.
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]GetFileSize failed ptt is Uninitialize");
    return 0;
  }
  KYZ_PTT_API_LOG("[API]filepath=%s", Text(filePath).c_str());
  return Manager()->GetVoiceFileSize(Text(filePath));
}

int AVPTTProxy::GetVoiceFileDuration(const char* filePath) {
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]GetVoiceFileDuration failed ptt is Uninitialize");
    return 0;
  }
  KYZ_PTT_API_LOG("[API]filepath=%s", Text(filePath).c_str());
  return Manager()->GetVoiceFileDuration(Text(filePath));
}

int AVPTTProxy::UploadRecordedFile(const char* filePath, PTTUploadCallback completion) {
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]UploadRecordedFile failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  const std::string path = Text(filePath);
  KYZ_PTT_API_LOG("[API]filepath=%s, callback=%p", path.c_str(), reinterpret_cast<void*>(completion));
  // Stored before the manager is called, because the completion looks the function up by this path
  // and may come before the call returns. The manager's code is logged but not returned.
  HPollCallback::GetInstance()->upload.Store(path, completion);
  const int ret = Manager()->UploadRecordedFile(path, &OnUploadComplete);
  if (ret != 0) KYZ_PTT_API_ERROR("[API]ret=%d", ret);
  return 0;
}

int AVPTTProxy::DownloadRecordedFile(const char* fileId, const char* filePath,
                                     PTTDownloadCallback completion) {
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]DownloadRecordedFile failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  const std::string id = Text(fileId);
  const std::string path = Text(filePath);
  KYZ_PTT_API_LOG("[API]fileid=%s, filepath=%s, callback=%p", id.c_str(), path.c_str(),
                  reinterpret_cast<void*>(completion));
  const bool refused = id.empty() || path.empty();
  // A refusal completes with empty texts: its function is kept under the empty path it reports.
  HPollCallback::GetInstance()->download.Store(refused ? std::string() : path, completion);
  if (refused) {
    OnDownloadComplete(AV_ERR_INVALID_ARGUMENT, "", "", "", 0, 0);
  } else {
    Manager()->DownloadBlbFile(path, id, &OnDownloadComplete);
  }
  return 0;
}

int AVPTTProxy::SpeechToText(const char* fileId, const char* language, const char* translateLanguage,
                             PTTSpeechToTextCallback completion) {
  const std::string id = Text(fileId);
  KYZ_PTT_API_LOG("[API]fileID=%s", id.c_str());
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]SpeechToText failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  // Stored before the empty-id test, so the refusal below finds its function under the same empty
  // key it reports.
  HPollCallback::GetInstance()->speech.Store(id, completion);
  if (id.empty()) {
    OnSpeech2TextComplete(kPTTHostSpeechToTextNoFileId, "", "", "", "", 0);
    return 0;
  }
  const char* speech = language ? language : kDefaultLanguage;
  const char* target = translateLanguage ? translateLanguage : kDefaultLanguage;
  KYZ_PTT_API_LOG("[API]fileid=%s, language=%s, translateLanguage=%s, callback=%p", id.c_str(), speech,
                  target, reinterpret_cast<void*>(completion));
  Manager()->SpeechToText(id.c_str(), speech, target, &OnSpeech2TextComplete);
  return 0;
}

int AVPTTProxy::TranslateText(const char* text, const char* sourceLanguage, const char* translateLanguage,
                              PTTTranslateCallback completion) {
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]TranslateText failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  // Both limits and the empty checks are applied before Store, so a refused text leaves no pending
  // function. strlen counts bytes, not characters: 5120 bytes pass and 5121 are refused. The
  // source language is not checked and may reach the manager as null.
  if (!text || !*text || std::strlen(text) > kMaxTranslateBytes || !translateLanguage ||
      !*translateLanguage) {
    KYZ_PTT_API_LOG("[API]TranslateText invalid atgument");
    return AV_ERR_INVALID_ARGUMENT;
  }
  // Translations carry no path or id, so they share the empty key. Take then returns the oldest
  // pending function, which pairs results with requests in the order they were made.
  HPollCallback::GetInstance()->translate.Store("", completion);
  KYZ_PTT_API_LOG("[API]TranslateText, sourceLanguage=%s, translateLanguage=%s, callback=%p",
                  sourceLanguage ? sourceLanguage : "(null)", translateLanguage,
                  reinterpret_cast<void*>(completion));
  Manager()->TranslateText(text, sourceLanguage, translateLanguage, &OnTranslateTextComplete);
  return 0;
}

int AVPTTProxy::TextToSpeech(const char* text, const char* voiceName, const char* languageCode,
                             float speakingRate, PTTTextToSpeechCallback completion) {
  if (!IsStarted()) {
    KYZ_PTT_API_LOG("[API]TextToSpeech failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  // The rate test is written as a negated range so that NaN is refused too: every comparison with
  // NaN is false, so the negation is true. Testing for below the minimum or above the maximum
  // would let it through.
  if (!text || !*text || !languageCode || !*languageCode || std::strlen(text) > kMaxSpeechTextBytes ||
      !(speakingRate >= kMinSpeakingRate && speakingRate <= kMaxSpeakingRate)) {
    return AV_ERR_INVALID_ARGUMENT;
  }
  KYZ_PTT_API_LOG("[API]TextToSpeech text=%s, voiceName=%s, languageCode=%s, speakingRate=%f, callback=%p",
                  text, voiceName ? voiceName : "(null)", languageCode, static_cast<double>(speakingRate),
                  reinterpret_cast<void*>(completion));
  HPollCallback::GetInstance()->tts.Store("", completion);
  Manager()->TextToSpeech(text, voiceName, languageCode, speakingRate, &OnTextToSpeechComplete);
  return 0;
}

bool AVPTTProxy::IsStarted() { return m_started; }

// Has no started check: an account named while stopped is kept, and start() hands it to the
// manager again. An empty string is accepted; only null is refused.
int AVPTTProxy::SetAppInfo(const char* appId, const char* openId) {
  KYZ_PTT_API_LOG("[API]appid=%s, openid=%s", Text(appId).c_str(), Text(openId).c_str());
  if (!appId || !openId) return AV_ERR_INVALID_ARGUMENT;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_appId = appId;
  m_openId = openId;
  const int ret = Manager()->SetAppInfo(appId, openId);
  if (ret != 0) KYZ_PTT_API_ERROR("[API]ret=%d", ret);
  return ret;
}

int AVPTTProxy::ApplyAuthBuffer(const char* buffer, int length) {
  KYZ_PTT_API_LOG("[API]len=%d", length);
  // A ticket is at most what a request URL carries; nothing longer is copied or kept. An empty one
  // clears the ticket.
  if (!buffer || length < 0 || length > kMaxAuthBufferBytes) {
    KYZ_LOGE("ApplyAuthBuffer: a ticket of %d bytes refused", length);
    return AV_ERR_INVALID_ARGUMENT;
  }
  nskyz::av::CXPLockGuard guard(m_lock);
  // The cast to size_t relies on the check above having refused negative lengths. The explicit
  // length also means that the ticket may contain zero bytes and needs no terminator.
  m_authBuffer.assign(buffer, static_cast<size_t>(length));
  return Manager()->SetAuthBuffer(buffer, length);
}

int AVPTTProxy::SetMaxMessageLength(int ms) {
  KYZ_PTT_API_LOG("[API]time=%d", ms);
  nskyz::av::CXPLockGuard guard(m_lock);
  if (int ret = CheckStartedLocked("SetMaxMessageLength")) return ret;
  // Out-of-range values are refused instead of clamped: 999 returns an error and leaves the
  // previous limit in force, while 1000 and 180000 are both accepted.
  if (ms < kMinMessageLengthMs || ms > kMaxMessageLengthMs) return AV_ERR_INVALID_ARGUMENT;
  m_maxMessageMs = ms;
  Manager()->SetMaxMessageLength(ms);
  return 0;
}

// A null language gives -1, not the AV_ERR_INVALID_ARGUMENT that SetPTTHotWorldList returns. Both
// setters work while stopped.
int AVPTTProxy::SetPTTSourceLanguage(const char* language) {
  if (!language) return -1;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_language = language;
  return Manager()->SetPTTSourceLanguage(language);
}

int AVPTTProxy::SetPTTHotWorldList(const char* list) {
  if (!list) return AV_ERR_INVALID_ARGUMENT;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_hotWords = list;
  return Manager()->SetPTTHotWorldList(m_hotWords.c_str());
}

int AVPTTProxy::SetStreamingRecTimeOut(int seconds) {
  KYZ_PTT_API_ERROR("[API]SetStreamingRecTimeOut:%d", seconds);
  // Raises low values and cuts high ones: 1 becomes 2, 45 becomes 30 and 10 stays. The clamped
  // value is what is stored and what the manager receives.
  const int clamped = std::min(std::max(seconds, kMinStreamTimeoutS), kMaxStreamTimeoutS);
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (!m_started) {
      KYZ_PTT_API_ERROR("[API]SetStreamingRecTimeOut failed . ptt  Uninitialize");
      return AV_ERR_CONTEXT_NOT_START;
    }
    m_streamingTimeoutS = clamped;
  }
  Manager()->SetStreamingRecTimeOut(clamped);
  return 0;
}

int AVPTTProxy::SetMinRecordTime(int ms) {
  KYZ_PTT_API_ROUTINE("[API]SetMinRecordTime:%d", ms);
  // A negative time becomes 0 and 200000 becomes 180000, so no value is refused for its size.
  const int clamped = std::min(std::max(ms, 0), kMaxRecordMinTimeMs);
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (!m_started) {
      KYZ_PTT_API_ERROR("[API]SetMinRecordTime failed . ptt  Uninitialize");
      return AV_ERR_CONTEXT_NOT_START;
    }
    m_minRecordMs = clamped;
  }
  Manager()->SetRecordMintimeOut(clamped);
  return 0;
}

// Only stores the value; PlayRecordedFile's closure hands it to the manager, so it affects
// playbacks whose closure has yet to run, not one already started.
int AVPTTProxy::SetAudioCategory(int category) {
  KYZ_PTT_API_ERROR("[API]Category = %d", category);
  if (category != 0 && category != 1) return AV_ERR_INVALID_ARGUMENT;
  nskyz::av::CXPLockGuard guard(m_lock);
  m_audioCategory = category;
  return 0;
}

int AVPTTProxy::GetAudioCategory() {
  nskyz::av::CXPLockGuard guard(m_lock);
  KYZ_PTT_API_ERROR("[API]Current AudioCategory is %d", m_audioCategory);
  return m_audioCategory;
}

// Accepts any number, but only 1 changes how a file is played; other values leave the choice to
// the audio category.
void AVPTTProxy::SetPlayVoiceMessageDeviceType(int type) {
  KYZ_PTT_API_ERROR("[API]SetPlayVoiceMessageDeviceType = %d", type);
  nskyz::av::CXPLockGuard guard(m_lock);
  m_playDeviceType = type;
}

int AVPTTProxy::GetPlayVoiceMessageDeviceType() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_playDeviceType;
}

// Tests the started state first, so a stopped proxy reports that even off the main thread. The
// gain is then clamped, not refused: 250 becomes 200 and -10 becomes 0.
int AVPTTProxy::SetRecordingGain(int gain) {
  KYZ_PTT_API_LOG("[API]vol :%d", gain);
  nskyz::av::CXPLockGuard guard(m_lock);
  if (!m_started) {
    KYZ_PTT_API_LOG("[API]SetRecordingGain failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  if (!util::IsOnMainThreadNow()) {
    KYZ_PTT_API_LOG("[API]SetRecordingGain AV_ERR_NOT_ON_MAIN_THREAD");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  m_recordingGain = std::min(std::max(gain, 0), kMaxGain);
  return Manager()->SetRecordingGain(m_recordingGain);
}

int AVPTTProxy::SetPlayingGain(int gain) {
  KYZ_PTT_API_LOG("[API]vol :%d", gain);
  nskyz::av::CXPLockGuard guard(m_lock);
  if (!m_started) {
    KYZ_PTT_API_LOG("[API]SetPlayingGain failed ptt is Uninitialize");
    return AV_ERR_CONTEXT_NOT_START;
  }
  if (!util::IsOnMainThreadNow()) {
    KYZ_PTT_API_LOG("[API]SetPlayingGain AV_ERR_NOT_ON_MAIN_THREAD");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  m_playingGain = std::min(std::max(gain, 0), kMaxGain);
  return Manager()->SetPlayingGain(m_playingGain);
}

// Asks the manager instead of returning m_recordingGain. A stopped proxy gives 0, because an error
// code could be mistaken for a gain; 0 can therefore also mean a gain of zero.
int AVPTTProxy::GetRecordingGain() {
  if (CheckStarted("GetRecordingGain")) return 0;
  return Manager()->GetRecordingGain();
}

int AVPTTProxy::GetPlayingGain() {
  if (CheckStarted("GetPlayingGain")) return 0;
  return Manager()->GetPlayingGain();
}

int AVPTTProxy::GetRecordingLevel() {
  if (CheckStarted("GetRecordingLevel")) return 0;
  return Manager()->GetRecordingLevel();
}

int AVPTTProxy::GetPlayingLevel() {
  if (CheckStarted("GetPlayingLevel")) return 0;
  return Manager()->GetPlayingLevel();
}

// The stop is sent to the manager even when no playback is counted; the return code then tells the
// host that nothing was playing. The count is not lowered here, so IsPlayingState can stay true
// after this returns.
int AVPTTProxy::StopPlayFile() {
  KYZ_PTT_API_LOG("[API]");
  bool playing = false;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (int ret = CheckStartedLocked("StopPlayFile")) return ret;
    // Taken before RunOnWorker, which may run the stop inline: a completion arriving during it
    // could clear the flag, and a real stop would be reported as not started.
    playing = m_playing;
  }
  RunOnWorker([] {
    const int ret = Manager()->StopPlay();
    if (ret != 0) KYZ_PTT_API_ERROR("[API]ret=%d", ret);
  });
  if (playing) return 0;
  KYZ_PTT_API_LOG("[API]StopPlayFile failed VOICE_PLAY_NOT_START");
  return AV_ERR_VOICE_PLAY_NOT_START;
}

// Follows StopPlayFile: the flag is read first, the stop goes through the worker regardless, and
// the code reflects the state before the stop. A start still queued is not dropped by it; that is
// left to CancelRecording.
int AVPTTProxy::StopRecording() {
  KYZ_PTT_API_LOG("[API]");
  bool recording = false;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (!m_started) {
      KYZ_PTT_API_ERROR("[API]AV_ERR_CONTEXT_NOT_START");
      return AV_ERR_CONTEXT_NOT_START;
    }
    recording = m_recording;
  }
  RunOnWorker([] {
    const int ret = Manager()->StopRecord();
    if (ret != 0) KYZ_PTT_API_ERROR("[API]ret=%d", ret);
  });
  if (recording) return 0;
  KYZ_PTT_API_ERROR("[API]VOICE_RECORD_NOT_START");
  return AV_ERR_VOICE_RECORD_NOT_START;
}

// Calls the manager on the caller's thread instead of queueing behind the start it is meant to
// cancel. Two views are combined: the manager's answer, and the proxy's own flag, which is set as
// soon as a start is accepted.
int AVPTTProxy::CancelRecording() {
  KYZ_PTT_API_LOG("[API]");
  if (!IsStarted()) {
    KYZ_PTT_API_ERROR("[API]AV_ERR_CONTEXT_NOT_START");
    return AV_ERR_CONTEXT_NOT_START;
  }
  int result = 0;
  {
    // A start still queued is dropped: the recording the host cancels never begins.
    nskyz::av::CXPLockGuard hold(m_startLock);
    const bool dropped = m_queuedStarts > 0;
    m_droppedUpTo = m_startTicket;
    result = Manager()->CancelRecord();
    // With the start still queued, the manager has nothing to cancel and says so, yet the cancel
    // did its work by dropping the start; that answer becomes 0. Other codes are kept.
    if (dropped && result == AV_ERR_VOICE_RECORD_NOT_START) result = 0;
  }
  // Without a counted recording the result is AV_ERR_VOICE_RECORD_NOT_START, whatever the manager
  // answered.
  if (!IsRecordingState()) {
    KYZ_PTT_API_ROUTINE("[API]VOICE_RECORD_NOT_START");
    result = AV_ERR_VOICE_RECORD_NOT_START;
  } else {
    SetRecordingState(false);
    // A cancelled recording has no result: its completion is not kept for a later one.
    HPollCallback::GetInstance()->record.DropNewest();
  }
  if (result != 0) KYZ_PTT_API_ROUTINE("[API]ret=%d", result);
  return result;
}

// Returned by value: the copy is made under m_lock, so the caller holds no reference to a string
// that SetAppInfo or stop may change.
std::string AVPTTProxy::AppId() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_appId;
}

std::string AVPTTProxy::OpenId() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_openId;
}

size_t AVPTTProxy::AuthBufferLength() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_authBuffer.size();
}

// Gives the stored limit, 58000 until SetMaxMessageLength accepts another, and can be read while
// stopped.
int AVPTTProxy::MaxMessageLengthMs() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_maxMessageMs;
}

std::string AVPTTProxy::SourceLanguage() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_language;
}

}  // namespace av
}  // namespace nskyz
