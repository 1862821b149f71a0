// av_ptt_poll_callback.h: how a voice-message result reaches the host: the completion trampolines
// the manager calls (they update the proxy's counters, record the usage task and translate the
// code), the host codes of each kind of request, and the result queue HPollCallback, which calls
// the host's function on the main thread: at once when the result arises there, else in a later
// Poll.
// Each request's function is kept with the request (by its path or file id), so a result goes to
// the function its own request gave, also when a later request of the same kind gave another.
// Threads: the trampolines and the queue's Push operations on any thread; the host's functions
// run on the main thread only. m_lock of each slot guards its pending functions; no lock is held
// while a host function runs.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "foundation/sys/xp_lock.h"
#include "voicemsgmanager/ptt_request_dispatch.h"

namespace nskyz {
namespace av {

// The host's completion functions, one per kind of request.
using PTTRecordCallback = void (*)(int code, const char* filePath);
using PTTUploadCallback = void (*)(int code, const char* filePath, const char* fileId);
using PTTDownloadCallback = void (*)(int code, const char* filePath, const char* fileId,
                                     const char* auditResult);
using PTTPlayCallback = void (*)(int code, const char* filePath);
using PTTSpeechToTextCallback = void (*)(int code, const char* fileId, const char* text,
                                         const char* auditResult, const char* translatedText);
using PTTTranslateCallback = void (*)(int code, const char* translatedText);
using PTTStreamingCallback = void (*)(int code, const char* filePath, const char* fileId, const char* text,
                                      bool final);
using PTTTextToSpeechCallback = void (*)(int code, bool storageFlag, const char* fileId);

// Task types of the usage report.
enum PTTTaskType : int32_t {
  kPTTTaskUpload = 1,
  kPTTTaskDownload = 2,
  kPTTTaskSpeechToText = 3,
  kPTTTaskStreaming = 4,
  kPTTTaskTranslate = 5,
  kPTTTaskTextToSpeech = 6,
};

// Host codes that the translation produces.
constexpr int kPTTHostUploadFileAccessError = 8193;  // VOICE_UPLOAD_FILE_ACCESSERROR
constexpr int kPTTHostUploadFailed = 8197;
constexpr int kPTTHostDownloadFailed = 12294;
constexpr int kPTTHostSpeechToTextFailed = 32769;
constexpr int kPTTHostSpeechToTextNoFileId = 32784;
constexpr int kPTTHostStreamingFailed = 32775;
constexpr int kPTTHostServiceFailed = 7020;

// The code the host sees for a manager's code, per kind of request. Recording and playback
// codes reach the host unchanged.
int UploadHostCode(int code);
// `fileId` decides the codes that depend on it: kept (or the named code) for a file id that,
// lower-cased, begins with "http:" or "https:", 1004 otherwise.
int DownloadHostCode(int code, const char* fileId);
int SpeechToTextHostCode(int code);
int StreamingHostCode(int code);
// Translation and text-to-speech.
int getSdkErrorCode(int code);

// This floor's columns of the request rows (ptt_request_dispatch.h), keyed by the rows' result
// kind: the code the host sees and the usage report's task type.
struct PTTResultRow {
  PTTResultKind result;
  // `fileId` is read by the download's column only.
  int (*hostCode)(int code, const char* fileId);
  PTTTaskType task;
};
// The row of `result`; null for PTTResultKind::kNone.
const PTTResultRow* FindPTTResultRow(PTTResultKind result);

// The manager's completions. Null texts read as empty (the translated text of a translation
// excepted, which reaches the host null).
void OnRecordFileCompete(int code, const char* filePath);
void OnUploadComplete(int code, const char* filePath, const char* fileId, int tokenCost, int storageCost);
void OnDownloadComplete(int code, const char* filePath, const char* fileId, const char* auditResult,
                        int tokenCost, int storageCost);
void OnPlayFileComplete(int code, const char* filePath);
void OnSpeech2TextComplete(int code, const char* fileId, const char* text, const char* auditResult,
                           const char* translatedText, int cost);
void OnTranslateTextComplete(int code, const char* translatedText, int cost);
void OnRecordingWithStreamingRecognition(int code, const char* filePath, const char* fileId, const char* text,
                                         int cost, bool final);
void OnTextToSpeechComplete(int code, bool storageFlag, const char* fileId, int cost);

// One finished task for the usage report: size and duration of the file for a successful task
// other than speech-to-text.
void ReportPttInfo(int code, int taskType, const char* filePath, const char* fileId, int costMs,
                   int storageCostMs);

// The host functions of the requests of one kind that have not yet had their result.
template <typename Fn>
class PTTCompletionSlot {
 public:
  // A request that never gets a result (dropped by the manager) must not keep its function for
  // ever: beyond this many the oldest is forgotten.
  static constexpr size_t kMaxPending = 64;

  void Store(const std::string& key, Fn fn) {
    CXPLockGuard guard(m_lock);
    m_latest = fn;
    m_pending.emplace_back(key, fn);
    if (m_pending.size() > kMaxPending) m_pending.pop_front();
  }
  // The function of the oldest request with `key`, else of the oldest request, else the latest
  // function given; with `finish` the request has had its result.
  Fn Take(const std::string& key, bool finish = true) {
    CXPLockGuard guard(m_lock);
    if (m_pending.empty()) return m_latest;
    auto it = m_pending.begin();
    for (auto at = m_pending.begin(); at != m_pending.end(); ++at) {
      if (at->first == key) {
        it = at;
        break;
      }
    }
    Fn fn = it->second;
    if (finish) m_pending.erase(it);
    return fn;
  }
  // The newest request will have no result (a cancelled recording).
  void DropNewest() {
    CXPLockGuard guard(m_lock);
    if (!m_pending.empty()) m_pending.pop_back();
  }
  size_t Pending() {
    CXPLockGuard guard(m_lock);
    return m_pending.size();
  }

 private:
  CXPLock m_lock;
  Fn m_latest KYZ_GUARDED_BY(m_lock) = nullptr;
  std::deque<std::pair<std::string, Fn>> m_pending KYZ_GUARDED_BY(m_lock);
};

// The result queue. The Push operations call the host's function at once on the main thread and
// carry a copy of the texts to a later Poll from any other thread.
class HPollCallback {
 public:
  static HPollCallback* GetInstance();

  PTTCompletionSlot<PTTRecordCallback> record;        // by file path
  PTTCompletionSlot<PTTUploadCallback> upload;        // by file path
  PTTCompletionSlot<PTTDownloadCallback> download;    // by file path
  PTTCompletionSlot<PTTPlayCallback> play;            // by file path
  PTTCompletionSlot<PTTSpeechToTextCallback> speech;  // by file id
  PTTCompletionSlot<PTTTranslateCallback> translate;  // one key
  PTTCompletionSlot<PTTStreamingCallback> streaming;  // by file path
  PTTCompletionSlot<PTTTextToSpeechCallback> tts;     // one key

  void PushRecordFileCompete(int code, const std::string& filePath);
  void PushUploadComplete(int code, const std::string& filePath, const std::string& fileId);
  void PushDownloadComplete(int code, const std::string& filePath, const std::string& fileId,
                            const std::string& auditResult);
  void PushPlayFileComplete(int code, const std::string& filePath);
  void PushSpeechToTextComplete(int code, const std::string& fileId, const std::string& text,
                                const std::string& auditResult, const std::string& translatedText);
  // `hasText` false: the host's function gets a null text.
  void PushTranslateTextComplete(int code, bool hasText, const std::string& translatedText);
  void PushStreamingSpeechToText(int code, const std::string& filePath, const std::string& fileId,
                                 const std::string& text, bool final);
  void PushTextToSpeech(int code, bool storageFlag, const std::string& fileId);

 private:
  HPollCallback() = default;
};

}  // namespace av
}  // namespace nskyz
