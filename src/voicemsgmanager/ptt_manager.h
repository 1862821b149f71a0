// ptt_manager.h: PTTManager, the process's voice-message manager: the account sent with every
// service request, the audio engine that records and plays voice files, the completions the proxy
// gives, the recording limits and speech settings, the service URLs and the road of every finished
// request.
// Threads: the proxy calls StartRecord, StopRecord, StartPlay and StopPlay on the worker task and
// everything else on the host's call thread. Engine events arrive on the voice thread (records, the
// maximum time, a recording's end) and the main thread (a playback's end); the maximum time is
// carried to the main thread before it stops the recording. Completions are called on the thread
// of the event; the proxy's trampolines take them to the host. m_lock guards the account and the
// texts; the rest is atomic. No lock is held while a completion or the engine runs.
// Uploads and downloads (ptt_manager_transfer.cpp) carry what each step needs in the request's user
// data, so several may be under way at once; each ends in at most one completion, called on the
// thread the transfer client reports on. Speech requests are in ptt_manager_speech.cpp. Streaming
// recognition (ptt_manager_stream.cpp): records fed while the recording runs, under the stream
// lock, cut into chunks for the WebSocket client or, after the service refused the upgrade, for
// streamed HTTP posts; results come back through OnFinish on the client's task or the transfer
// client's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/sys/xp_lock.h"
#include "voicemsgmanager/av_ptt_audio_engine.h"
#include "voicemsgmanager/ptt_app_info.h"
#include "voicemsgmanager/ptt_request_dispatch.h"
#include "voicemsgmanager/ptt_socket_client.h"
#include "voicemsgtransfer/ptt_http_client.h"

namespace nskyz {
namespace av {

class PTTInterruptionHandler;

class PTTManager : public IPTTHttpClientEvent, public SilkAudioManagerEvent, public PTTRequestHandlers {
 public:
  using RecordCompletion = void (*)(int code, const char* filePath);
  using PlayCompletion = void (*)(int code, const char* filePath);
  // Costs in milliseconds: signature request to transfer start, transfer start to its end.
  using UploadCompletion = void (*)(int code, const char* filePath, const char* fileId, int tokenCost,
                                    int storageCost);
  using DownloadCompletion = void (*)(int code, const char* filePath, const char* fileId,
                                      const char* auditResult, int tokenCost, int storageCost);
  using StreamCompletion = void (*)(int code, const char* filePath, const char* fileId, const char* text,
                                    int costMs, bool isFinal);
  // One streamed-audio post of the HTTP road: URL, chunk, end flag, the request's user data.
  using StreamPost = std::function<void(const std::string& url, const unsigned char* data, int length,
                                        bool end, const std::string& userData)>;
  static constexpr int kStreamBufferBytes = 4000;
  static constexpr int kHttpStreamThreshold = 2000;

  static constexpr int kDefaultMaxMessageMs = 58000;
  static constexpr int kDefaultStreamThreshold = 200;
  static constexpr int kDefaultStreamTimeoutS = 60;
  static constexpr const char* kDefaultSourceLanguage = "cmn-Hans-CN";

  // The process's manager, made on the first call; it lives until the process ends.
  static PTTManager* GetInstance();
  // A manager of its own pausing through `handler` (null: the process's handler); for tests.
  explicit PTTManager(PTTInterruptionHandler* handler = nullptr);
  ~PTTManager();
  PTTManager(const PTTManager&) = delete;
  PTTManager& operator=(const PTTManager&) = delete;

  // 0. Also makes the manager the engine's event sink.
  int SetAppInfo(const char* appId, const char* openId);
  // 0; the `length` bytes (zero bytes included); null or a negative length empties it.
  int SetAuthBuffer(const char* buffer, int length);

  int StartRecord(const std::string& filePath, RecordCompletion completion);
  int StopRecord();
  int CancelRecord();
  int PauseRecording();
  int ResumeRecording();
  int SetRecordingGain(int gain);
  int SetPlayingGain(int gain);
  int GetRecordingGain();
  int GetPlayingGain();
  int GetRecordingLevel();
  int GetPlayingLevel();
  int StartPlay(const std::string& filePath, int audioCategory, int voiceType, PlayCompletion completion);
  int StopPlay();
  int GetVoiceFileDuration(const std::string& filePath);
  int GetVoiceFileSize(const std::string& filePath);
  void SetMaxMessageLength(int ms);
  int SetRecordMintimeOut(int ms);
  void SetStreamingRecTimeOut(int seconds);
  // 0, or -1 (language kept) for none.
  int SetPTTSourceLanguage(const char* language);
  int SetPTTHotWorldList(const char* list);
  bool IsRecording();

  // Stores the completion and starts the upload; a refusal (1004, 8193, 8200, 65536) is also
  // reported through the completion before the call returns.
  int UploadRecordedFile(const std::string& filePath, UploadCompletion completion);
  // 0 once the signature request is under way, else the refusal; nothing is sent then.
  int UploadRecordedFile(const std::string& filePath);
  // Stores the completion; without an auth buffer completes at once with 12297.
  void DownloadBlbFile(const std::string& filePath, const std::string& fileId, DownloadCompletion completion);
  void DownloadBlbFile(const std::string& filePath, const std::string& fileId);
  // Hand one transfer to the upload or download client.
  void UploadFileToBlb(const std::string& filePath, const std::string& url, const std::string& token,
                       uint64_t startTime, bool audit);
  void UploadFileToS3(const std::string& filePath, const std::string& url, const PTTHeaderMap& s3,
                      uint64_t startTime);
  void DownloadFileFromBlb(const std::string& filePath, const std::string& url, const std::string& token,
                           const std::string& fileId, const std::string& auditResult, uint64_t startTime);
  void DownloadFileFromS3(const std::string& filePath, const std::string& url, const PTTHeaderMap& s3,
                          const std::string& fileId, uint64_t startTime);

  int MaxMessageLength() const { return m_maxMessageMs; }
  int StreamingRecTimeOut() const { return m_streamTimeoutS; }
  std::string SourceLanguage();
  std::string HotWorldList();
  PTTAppInfo AppInfo();
  AVPTTAudioEngine& Engine() { return m_engine; }

  // The service URLs of the account (hosts from the region's table).
  std::string getUrl(const std::string& host, const std::string& command);
  std::string getAuditReportUrl(const std::string& host, const std::string& command);
  std::string getStreamUrl(const std::string& fileName, int32_t seq, bool end,
                           const std::string& sourceLanguage, const std::string& targetLanguage);

  // Speech requests (ptt_manager_speech.cpp), each one post to the speech host through a client of
  // its own. Without an auth buffer the given completion is called at once with 32774 and cost 0,
  // and the stored one is kept; otherwise the given one replaces the stored one, and the reply
  // calls the one stored when it is handled (on the client's completion thread).
  using SpeechToTextCompletion = void (*)(int32_t code, const char* fileId, const char* text,
                                          const char* audit, const char* translated, int32_t cost);
  // `result` is null on every failure.
  using TranslateTextCompletion = void (*)(int32_t code, const char* result, int32_t cost);
  using TextToSpeechCompletion = void (*)(int32_t code, bool isBlb, const char* fileId, int32_t cost);
  void SpeechToText(const char* fileId, const char* speechLanguage, const char* translateLanguage,
                    SpeechToTextCompletion completion);
  void SpeechToText(const std::string& fileId, const std::string& speechLanguage,
                    const std::string& translateLanguage);
  void TranslateText(const char* text, const char* sourceLanguage, const char* targetLanguages,
                     TranslateTextCompletion completion);
  void TranslateText(const std::string& text, const char* sourceLanguage, const std::string& targetLanguages);
  void TextToSpeech(const char* text, const char* voiceName, const char* languageCode, float rate,
                    TextToSpeechCompletion completion);
  void TextToSpeech(const std::string& text, const char* voiceName, const char* languageCode, float rate);
  // The tick source of the speech requests' costs (null: the system's); for tests.
  void SetSpeechClock(uint64_t (*clock)());

  // IPTTHttpClientEvent: the completion of every HTTP request and recognition result.
  void OnFinish(const std::string& userData, int code, const std::string& url,
                const std::string& reply) override;

  // Streaming recognition. The start runs on the worker task (the proxy posts it); its failures
  // reach the completion at once, every later result from the transports' threads.
  int StartRecordWithStreamingRecognition(const char* filePath, const char* language,
                                          const char* translateLanguage, StreamCompletion completion);
  // The upgrade's request line without its protocol version; every value percent-encoded, empty
  // when one holds CR or LF.
  std::string GetPttSocketConParam(const std::string& fileName, const std::string& language,
                                   const std::string& translateLanguage);
  bool IsStreaming() const { return m_streaming; }
  int StreamThreshold() const { return m_streamThreshold; }
  // Tests: the WebSocket client (null: the process's) and the streamed post (null: the stream
  // HTTP client's PostStreamAudioData).
  void SetStreamSocketClient(PTTSocketClient* client) { m_socketClient = client; }
  void SetStreamPost(StreamPost post);

  // SilkAudioManagerEvent
  void OnRecordComplete(int code, bool flag, const std::string& filePath) override;
  void OnPlayComplete(bool flag1, bool flag2, const std::string& filePath) override;
  void OnCaptureMaxTime(bool flag, const std::string& filePath, int elapsedMs) override;
  void OnCaptureData(const void* data, int length) override;

  // PTTRequestHandlers: uploads and downloads (ptt_manager_transfer.cpp).
  void HandleGetUploadSig(const std::string& unused, int code, const std::string& path,
                          const std::string& reply, uint64_t startTime) override;
  void HandleGetS3UploadSig(const std::string& unused, int code, const std::string& path,
                            const std::string& reply, uint64_t startTime) override;
  void HandleUploadBlb(const std::string& command, int code, const std::string& path,
                       const std::string& reply, uint64_t startTime, uint64_t blbStartTime) override;
  void HandleUploadS3(const std::string& unused, int code, const std::string& path, const std::string& url,
                      uint64_t startTime, uint64_t blbStartTime) override;
  void HandleGetDownloadSig(const std::string& fileId, int code, const std::string& path,
                            const std::string& reply, uint64_t startTime) override;
  void HandleGetS3DownloadSig(const std::string& fileId, int code, const std::string& path,
                              const std::string& reply, uint64_t startTime) override;
  void HandleDownloadBlb(const std::string& unused, int code, const std::string& path,
                         const std::string& fileId, const std::string& auditResult, uint64_t startTime,
                         uint64_t blbStartTime) override;
  // PTTRequestHandlers: speech requests (ptt_manager_speech.cpp), streaming (ptt_manager_stream.cpp).
  void HandleTranslateSpeech(const std::string&, int, const std::string&, const std::string&,
                             uint64_t) override;
  void HandleTranslateText(const std::string&, int, const std::string&, uint64_t) override;
  void HandleTextToSpeech(const std::string&, int, const std::string&, uint64_t) override;
  void HandleStreamTotext(const std::string&, int, const std::string&, const std::string&, bool) override;
  void EndStreamingBeforeFinalResult() override;

 private:
  PTTInterruptionHandler* Handler();
  PTTSocketClient* StreamClient();
  // The chunk in the stream buffer over the road in use; under the stream lock.
  void SendStreamChunk(bool end) KYZ_REQUIRES(m_streamLock);
  void PostStream(const std::string& url, bool end, const std::string& userData) KYZ_REQUIRES(m_streamLock);
  void StreamRecordComplete(int code, const std::string& filePath);
  // The maximum time reached, on the main thread: the recording stops and ends normally.
  void StopForMaxTime();
  static void Unhandled(const char* handler, int code);
  // The two signature replies of each road, read alike.
  void HandleUploadSig(bool s3, int code, const std::string& path, const std::string& reply,
                       uint64_t startTime);
  void HandleDownloadSig(bool s3, const std::string& fileId, int code, const std::string& path,
                         const std::string& reply, uint64_t startTime);
  void CompleteUpload(int code, const std::string& path, const std::string& fileId, int tokenCost,
                      int storageCost);
  void CompleteDownload(int code, const std::string& path, const std::string& fileId,
                        const std::string& audit, int tokenCost, int storageCost);
  // "https://" (or "http://") and the region's voice-message host, respectively speech host, with
  // its "/".
  static std::string ServiceHost();
  static std::string SpeechHost();
  uint64_t SpeechTick();
  // Hands a request of the kind `command` to the client as its row says: the URL of the row's host
  // (or `args.url`), the row's body and the row's members of `record` as user data. False when the
  // URL cannot be built (nothing is sent); without a client nothing is sent (true).
  bool Send(const char* command, const PTTRequestArgs& args, const PTTRequestFields& record);
  // One transfer to or from the storage at `url` (a signature reply's; S3 with `s3` headers); its
  // record's storage start is now.
  void Transfer(const char* command, const std::string& url, const std::string& filePath,
                const std::string& token, const PTTHeaderMap& s3, PTTRequestFields record);

  std::atomic<PTTInterruptionHandler*> m_handler;
  AVPTTAudioEngine m_engine;

  // The transfer client of every service request kind, made with the manager and reporting to it
  // (each request carries its kind in its user data); when it could not be made it stays null and
  // requests do nothing.
  IPTTHttpClient* m_httpClient = nullptr;

  CXPLock m_lock;  // guards the fields below
  PTTAppInfo m_appInfo KYZ_GUARDED_BY(m_lock);
  std::string m_sourceLanguage KYZ_GUARDED_BY(m_lock) = kDefaultSourceLanguage;
  std::string m_hotWords KYZ_GUARDED_BY(m_lock);
  std::string m_uploadPath KYZ_GUARDED_BY(m_lock);    // of the last upload asked for
  std::string m_downloadPath KYZ_GUARDED_BY(m_lock);  // of the last download asked for

  std::atomic<RecordCompletion> m_recordCompletion{nullptr};
  std::atomic<PlayCompletion> m_playCompletion{nullptr};
  std::atomic<UploadCompletion> m_uploadCompletion{nullptr};
  std::atomic<DownloadCompletion> m_downloadCompletion{nullptr};
  std::atomic<int> m_maxMessageMs{kDefaultMaxMessageMs};
  std::atomic<int> m_streamTimeoutS{kDefaultStreamTimeoutS};
  std::atomic<int> m_streamThreshold{kDefaultStreamThreshold};
  // Set while a streaming recognition runs.
  std::atomic<bool> m_streaming{false};

  std::atomic<PTTSocketClient*> m_socketClient{nullptr};
  std::atomic<StreamCompletion> m_streamCompletion{nullptr};
  std::atomic<int> m_streamResult{0};
  std::atomic<uint64_t> m_lastStreamSendTick{0};
  CXPLock m_streamLock;  // guards the buffer, its length, the sequence, the session texts and every hand-over
  unsigned char m_streamBuffer[kStreamBufferBytes] KYZ_GUARDED_BY(m_streamLock);
  int m_streamLength KYZ_GUARDED_BY(m_streamLock) = 0;
  int32_t m_chunkSequence KYZ_GUARDED_BY(m_streamLock) = 0;
  std::string m_streamFileName KYZ_GUARDED_BY(m_streamLock);
  std::string m_streamPath KYZ_GUARDED_BY(m_streamLock);
  std::string m_streamLanguage KYZ_GUARDED_BY(m_streamLock);
  std::string m_streamTranslate KYZ_GUARDED_BY(m_streamLock);
  std::string m_partialUserData KYZ_GUARDED_BY(m_streamLock);
  std::string m_finalUserData KYZ_GUARDED_BY(m_streamLock);
  StreamPost m_streamPost KYZ_GUARDED_BY(m_streamLock);
  std::atomic<SpeechToTextCompletion> m_speechToTextCompletion{nullptr};
  std::atomic<TranslateTextCompletion> m_translateCompletion{nullptr};
  std::atomic<TextToSpeechCompletion> m_textToSpeechCompletion{nullptr};
  std::atomic<uint64_t (*)()> m_speechClock{nullptr};  // null: the system's ticks
};

}  // namespace av
}  // namespace nskyz
