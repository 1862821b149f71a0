#include "voicemsg/av_ptt_poll_callback.h"

#include <cctype>
#include <climits>
#include <functional>
#include <utility>

#include "foundation/log/log_writer.h"
#include "voicemsg/av_ptt_data_report_proxy.h"
#include "voicemsg/av_ptt_proxy.h"
#include "voicemsg/ptt_api_log.h"
#include "voicemsgmanager/ptt_main_thread.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kKept = INT_MIN;  // the received code passes unchanged

// One row of the host-code table: the received codes it covers and what each kind makes of them.
// The download column applies the file-id rule unless `downloadPlain`.
struct CodeRow {
  int from;
  int to;
  int upload;
  int download;
  bool downloadPlain;
  int speech;
  int streaming;
  int service;  // translation and text-to-speech
};

// Rows in the table's order; the first that covers a code decides. A code no row covers takes
// kOtherRow.
// clang-format off
constexpr CodeRow kCodeRows[] = {
    {0, 0, 0, 0, true, 0, 0, 0},
    {-1, -1, 8197, 12294, false, 32769, 32785, 32785},
    {1000, 1000, 8197, 12294, false, 32769, 32775, 7019},
    {1004, 1004, 8193, 12294, false, 32769, 32775, 7020},
    {4001, 4001, 8197, 12294, false, 32769, 32775, 1005},
    {4097, 4104, 8197, 12294, false, 32769, kKept, kKept},
    {7000, 7000, 8197, 12294, false, 32769, 32775, 7021},
    {8193, 8196, kKept, 12294, false, 32769, 32775, 7020},
    {8198, 8198, kKept, 12294, false, 32769, 32775, 7020},
    {8200, 8200, kKept, 12294, false, 32769, 32775, 7020},
    {10002, 10002, 7012, 7012, true, 7012, 7012, 7012},
    {10010, 10011, 7012, 7012, true, 7012, 7012, 7012},
    {10003, 10003, 8194, 12290, true, 32776, 32776, 32776},
    {10004, 10004, 8197, 12294, false, 32769, 32777, 32777},
    {10009, 10009, 8197, 12294, false, 32769, 32777, 32777},
    {10005, 10008, 8197, 12294, false, 32769, 32775, 32775},
    {10012, 10012, 8197, 12294, false, 32769, 32775, 32775},
    {12289, 12290, 8197, kKept, true, 32769, 32775, 7020},
    {12297, 12297, 8197, kKept, true, 32769, 32775, 7020},
    {12291, 12293, 8197, kKept, false, 32769, 32775, 7020},
    {12295, 12295, 8197, kKept, false, 32769, 32775, 7020},
    {20003, 20003, 7005, 7005, true, 7005, 7005, 7005},
    {20004, 20005, 1004, 1004, true, 1004, 1004, 1004},
    {30001, 30001, 8197, 12294, false, 32769, 32775, 1004},
    {30002, 30002, 8197, 12294, false, 32769, 32775, 7022},
    {32769, 32770, 8197, 12294, false, kKept, kKept, kKept},
    {32772, 32772, 8197, 12294, false, kKept, kKept, kKept},
    {32774, 32777, 8197, 12294, false, kKept, kKept, kKept},
    {32784, 32786, 8197, 12294, false, kKept, kKept, kKept},
    {32787, 32788, 8197, 12294, false, kKept, 32775, 7020},
    {40000, 40000, 8197, 12294, false, 32789, 32775, 7020},
    {50012, 50012, 8197, 12294, false, 32769, kKept, kKept},
    {200014, 200015, 8197, 12294, false, 32769, 32775, 1004},
    {200020, 200020, 8197, 12294, false, 32769, 32775, 1004},
};
constexpr CodeRow kOtherRow = {0, 0, 8197, 12294, false, 32769, 32775, 7020};
// clang-format on

const CodeRow& RowOf(int code) {
  for (const CodeRow& row : kCodeRows) {
    if (code >= row.from && code <= row.to) return row;
  }
  return kOtherRow;
}

int Pick(int column, int code) { return column == kKept ? code : column; }

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  }
  return true;
}

std::string Text(const char* text) { return text ? text : ""; }

void LogPathOutcome(int code, const std::string& filePath) {
  if (code == 0) {
    KYZ_PTT_API_LOG("[API]OK.");
  } else {
    KYZ_PTT_API_ERROR("[API]code=%d, filepath=%s", code, filePath.c_str());
  }
}

// At once on the main thread, else in a later Poll.
void Deliver(std::function<void()> call) { RunOnHostMainThread(std::move(call)); }

}  // namespace

int UploadHostCode(int code) { return Pick(RowOf(code).upload, code); }

int DownloadHostCode(int code, const char* fileId) {
  const CodeRow& row = RowOf(code);
  const int named = Pick(row.download, code);
  if (row.downloadPlain) return named;
  const char* id = fileId ? fileId : "";
  if (StartsWithNoCase(id, "http:") || StartsWithNoCase(id, "https:")) return named;
  return 1004;
}

int SpeechToTextHostCode(int code) { return Pick(RowOf(code).speech, code); }
int StreamingHostCode(int code) { return Pick(RowOf(code).streaming, code); }
int getSdkErrorCode(int code) { return Pick(RowOf(code).service, code); }

namespace {

int UploadColumn(int code, const char*) { return UploadHostCode(code); }
int SpeechColumn(int code, const char*) { return SpeechToTextHostCode(code); }
int StreamingColumn(int code, const char*) { return StreamingHostCode(code); }
int ServiceColumn(int code, const char*) { return getSdkErrorCode(code); }

constexpr PTTResultRow kResultRows[] = {
    {PTTResultKind::kUpload, UploadColumn, kPTTTaskUpload},
    {PTTResultKind::kDownload, DownloadHostCode, kPTTTaskDownload},
    {PTTResultKind::kSpeechToText, SpeechColumn, kPTTTaskSpeechToText},
    {PTTResultKind::kStreaming, StreamingColumn, kPTTTaskStreaming},
    {PTTResultKind::kTranslate, ServiceColumn, kPTTTaskTranslate},
    {PTTResultKind::kTextToSpeech, ServiceColumn, kPTTTaskTextToSpeech},
};

const PTTResultRow& RowFor(PTTResultKind result) { return *FindPTTResultRow(result); }

}  // namespace

const PTTResultRow* FindPTTResultRow(PTTResultKind result) {
  for (const PTTResultRow& row : kResultRows)
    if (row.result == result) return &row;
  return nullptr;
}

HPollCallback* HPollCallback::GetInstance() {
  static HPollCallback* instance = new HPollCallback();  // lives until unload
  return instance;
}

void HPollCallback::PushRecordFileCompete(int code, const std::string& filePath) {
  PTTRecordCallback fn = record.Take(filePath);
  Deliver([fn, code, filePath] {
    LogPathOutcome(code, filePath);
    if (fn) fn(code, filePath.c_str());
  });
}

void HPollCallback::PushUploadComplete(int code, const std::string& filePath, const std::string& fileId) {
  PTTUploadCallback fn = upload.Take(filePath);
  Deliver([fn, code, filePath, fileId] {
    LogPathOutcome(code, filePath);
    if (fn) fn(code, filePath.c_str(), fileId.c_str());
  });
}

void HPollCallback::PushDownloadComplete(int code, const std::string& filePath, const std::string& fileId,
                                         const std::string& auditResult) {
  PTTDownloadCallback fn = download.Take(filePath);
  Deliver([fn, code, filePath, fileId, auditResult] {
    if (code == 0) {
      KYZ_PTT_API_LOG("[API]OK.");
    } else {
      KYZ_PTT_API_ERROR("[API]code=%d, filepath=%s, fileid=%s, auditresult = %s", code, filePath.c_str(),
                        fileId.c_str(), auditResult.c_str());
    }
    if (fn) fn(code, filePath.c_str(), fileId.c_str(), auditResult.c_str());
  });
}

void HPollCallback::PushPlayFileComplete(int code, const std::string& filePath) {
  PTTPlayCallback fn = play.Take(filePath);
  Deliver([fn, code, filePath] {
    LogPathOutcome(code, filePath);
    if (fn) fn(code, filePath.c_str());
  });
}

void HPollCallback::PushSpeechToTextComplete(int code, const std::string& fileId, const std::string& text,
                                             const std::string& auditResult,
                                             const std::string& translatedText) {
  PTTSpeechToTextCallback fn = speech.Take(fileId);
  Deliver([fn, code, fileId, text, auditResult, translatedText] {
    if (code == 0) {
      KYZ_PTT_API_LOG("[API]code=%d, fileid=%s, text=%s, targetText = %s", code, fileId.c_str(), text.c_str(),
                      translatedText.c_str());
    } else {
      KYZ_PTT_API_ERROR("[API]code=%d, fileid=%s", code, fileId.c_str());
    }
    if (fn) fn(code, fileId.c_str(), text.c_str(), auditResult.c_str(), translatedText.c_str());
  });
}

void HPollCallback::PushTranslateTextComplete(int code, bool hasText, const std::string& translatedText) {
  PTTTranslateCallback fn = translate.Take("");
  Deliver([fn, code, hasText, translatedText] {
    const char* text = hasText ? translatedText.c_str() : nullptr;
    if (code == 0) {
      KYZ_PTT_API_LOG("[API]code=%d, targetText=%s", code, hasText ? text : "(null)");
    } else {
      KYZ_PTT_API_ERROR("[API]code=%d, targetText=%s", code, hasText ? text : "(null)");
    }
    if (fn) fn(code, text);
  });
}

void HPollCallback::PushStreamingSpeechToText(int code, const std::string& filePath,
                                              const std::string& fileId, const std::string& text,
                                              bool final) {
  // An intermediate result leaves the request waiting for its final one.
  PTTStreamingCallback fn = streaming.Take(filePath, final);
  Deliver([fn, code, filePath, fileId, text, final] {
    if (code == 0) {
      KYZ_PTT_API_LOG("[API]code=%d, text=%s", code, text.c_str());
    } else {
      KYZ_PTT_API_ERROR("[API]code=%d, filepath=%s, fileid=%s", code, filePath.c_str(), fileId.c_str());
    }
    if (fn) fn(code, filePath.c_str(), fileId.c_str(), text.c_str(), final);
  });
}

void HPollCallback::PushTextToSpeech(int code, bool storageFlag, const std::string& fileId) {
  PTTTextToSpeechCallback fn = tts.Take("");
  Deliver([fn, code, storageFlag, fileId] {
    if (code == 0) {
      KYZ_PTT_API_LOG("[API]code=%d, fileId=%s", code, fileId.c_str());
    } else {
      KYZ_PTT_API_ERROR("[API]code=%d, fileId=%s", code, fileId.c_str());
    }
    if (fn) fn(code, storageFlag, fileId.c_str());
  });
}

void ReportPttInfo(int code, int taskType, const char* filePath, const char* fileId, int costMs,
                   int storageCostMs) {
  PttTaskInfo info;
  info.taskType = static_cast<uint32_t>(taskType);
  info.resultCode = static_cast<uint32_t>(code);
  info.costMs = static_cast<uint32_t>(costMs);
  info.fileId = Text(fileId);
  info.storageCostMs = static_cast<uint32_t>(storageCostMs);
  if (code == 0 && taskType != kPTTTaskSpeechToText) {
    AVPTTProxy* proxy = AVPTTProxy::GetInstance();
    info.fileSize = static_cast<uint32_t>(proxy->GetFileSize(filePath));
    info.voiceDurationMs = static_cast<uint32_t>(proxy->GetVoiceFileDuration(filePath));
  }
  AVPTTDataProxy::GetInstance()->setPtttask(info);
}

void OnRecordFileCompete(int code, const char* filePath) {
  const std::string path = Text(filePath);
  KYZ_PTT_API_ROUTINE("[API]code =%d  filePath:%s", code, path.c_str());
  // Every start was counted, a second one refused with 4099 too: its refusal takes its own count
  // back and leaves the recording under way counted.
  AVPTTProxy::GetInstance()->SetRecordingState(false);
  HPollCallback::GetInstance()->PushRecordFileCompete(code, path);
}

void OnUploadComplete(int code, const char* filePath, const char* fileId, int tokenCost, int storageCost) {
  const std::string path = Text(filePath);
  const std::string id = Text(fileId);
  KYZ_PTT_API_ROUTINE("[API]code=%d, filepath=%s ,fileid =%s,tokenCost=%dms ,blbCost=%dms", code,
                      path.c_str(), id.c_str(), tokenCost, storageCost);
  const PTTResultRow& row = RowFor(PTTResultKind::kUpload);
  ReportPttInfo(code, row.task, path.c_str(), id.c_str(), tokenCost, storageCost);
  HPollCallback::GetInstance()->PushUploadComplete(row.hostCode(code, id.c_str()), path, id);
}

void OnDownloadComplete(int code, const char* filePath, const char* fileId, const char* auditResult,
                        int tokenCost, int storageCost) {
  const std::string path = Text(filePath);
  const std::string id = Text(fileId);
  // A result without an audit result still reaches the host, with an empty one.
  if (auditResult == nullptr) KYZ_PTT_API_ERROR("auditResult is NULL");
  const std::string audit = Text(auditResult);
  KYZ_PTT_API_ROUTINE("[API]code=%d, filepath=%s ,fileid =%s,tokenCost=%d ms ,blbCost=%d ms, auditRsult = %s",
                      code, path.c_str(), id.c_str(), tokenCost, storageCost, audit.c_str());
  const PTTResultRow& row = RowFor(PTTResultKind::kDownload);
  ReportPttInfo(code, row.task, path.c_str(), id.c_str(), tokenCost, storageCost);
  HPollCallback::GetInstance()->PushDownloadComplete(row.hostCode(code, id.c_str()), path, id, audit);
}

void OnPlayFileComplete(int code, const char* filePath) {
  const std::string path = Text(filePath);
  KYZ_PTT_API_ROUTINE("[API]code = %d filePath :%s", code, path.c_str());
  AVPTTProxy::GetInstance()->SetPlayState(false);
  HPollCallback::GetInstance()->PushPlayFileComplete(code, path);
}

void OnSpeech2TextComplete(int code, const char* fileId, const char* text, const char* auditResult,
                           const char* translatedText, int cost) {
  const std::string id = Text(fileId);
  const std::string result = Text(text);
  const std::string target = Text(translatedText);
  if (auditResult == nullptr) KYZ_PTT_API_ERROR("auditResult is NULL");
  const std::string audit = Text(auditResult);
  KYZ_PTT_API_ERROR("[API]code=%d,fileid =%s, result=%s, cost=%d ms, auditResult = %s,targetText = %s", code,
                    id.c_str(), result.c_str(), cost, audit.c_str(), target.c_str());
  const PTTResultRow& row = RowFor(PTTResultKind::kSpeechToText);
  ReportPttInfo(code, row.task, "", id.c_str(), cost, 0);
  HPollCallback::GetInstance()->PushSpeechToTextComplete(row.hostCode(code, id.c_str()), id, result, audit,
                                                         target);
}

void OnTranslateTextComplete(int code, const char* translatedText, int cost) {
  KYZ_PTT_API_ERROR("[API]code=%d,targetText =%s,cost=%d ms", code,
                    translatedText ? translatedText : "(null)", cost);
  const PTTResultRow& row = RowFor(PTTResultKind::kTranslate);
  ReportPttInfo(code, row.task, "", "", cost, 0);
  HPollCallback::GetInstance()->PushTranslateTextComplete(row.hostCode(code, ""), translatedText != nullptr,
                                                          Text(translatedText));
}

void OnRecordingWithStreamingRecognition(int code, const char* filePath, const char* fileId, const char* text,
                                         int cost, bool final) {
  const std::string path = Text(filePath);
  const std::string id = Text(fileId);
  const std::string result = Text(text);
  const PTTResultRow& row = RowFor(PTTResultKind::kStreaming);
  if (final) {
    KYZ_PTT_API_ERROR("[API]code=%d,fileid =%s,cost=%d ms  filePath = %s ,result = %s", code, id.c_str(),
                      cost, path.c_str(), result.c_str());
    AVPTTProxy::GetInstance()->SetRecordingState(false);
    ReportPttInfo(code, row.task, "", id.c_str(), cost, 0);
  }
  HPollCallback::GetInstance()->PushStreamingSpeechToText(row.hostCode(code, id.c_str()), path, id, result,
                                                          final);
}

void OnTextToSpeechComplete(int code, bool storageFlag, const char* fileId, int cost) {
  const std::string id = Text(fileId);
  KYZ_PTT_API_ERROR("[API]code=%d, fileId = %s cost=%d ms", code, id.c_str(), cost);
  const PTTResultRow& row = RowFor(PTTResultKind::kTextToSpeech);
  ReportPttInfo(code, row.task, "", id.c_str(), cost, 0);
  HPollCallback::GetInstance()->PushTextToSpeech(row.hostCode(code, id.c_str()), storageFlag, id);
}

}  // namespace av
}  // namespace nskyz
