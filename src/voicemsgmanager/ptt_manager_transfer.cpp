// The manager's uploads and downloads: the signature request to the voice-message service, the
// transfer to or from the object storage of the region's road (BLB, or S3 in the "AWS" regions), and
// on the BLB road the audit report the service may ask for. Signature replies hold storage tokens:
// no line here logs one.
#include <memory>

#include "config/host_manager.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_time.h"
#include "pttutil/ptt_util.h"
#include "voicemsgmanager/ptt_manager.h"
#include "voicemsgmanager/ptt_result_codes.h"
#include "voicemsgmanager/ptt_transfer_replies.h"
#include "voicemsgmanager/ptt_url.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kUUIDBufferBytes = 256;

// Milliseconds between two ticks, as the difference of their low 32 bits.
int Cost(uint64_t from, uint64_t to) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

}  // namespace

void PTTManager::Transfer(const char* command, const std::string& url, const std::string& filePath,
                          const std::string& token, const PTTHeaderMap& s3, PTTRequestFields record) {
  PTTRequestArgs args;
  args.url = url;
  args.filePath = filePath;
  args.token = token;
  args.s3 = s3;
  record.blbStart = xp_gettickcount();
  Send(command, args, record);
}

void PTTManager::CompleteUpload(int code, const std::string& path, const std::string& fileId, int tokenCost,
                                int storageCost) {
  if (UploadCompletion done = m_uploadCompletion)
    done(code, path.c_str(), fileId.c_str(), tokenCost, storageCost);
}

void PTTManager::CompleteDownload(int code, const std::string& path, const std::string& fileId,
                                  const std::string& audit, int tokenCost, int storageCost) {
  if (DownloadCompletion done = m_downloadCompletion)
    done(code, path.c_str(), fileId.c_str(), audit.c_str(), tokenCost, storageCost);
}

int PTTManager::UploadRecordedFile(const std::string& filePath, UploadCompletion completion) {
  KYZ_LOGE_ROUTINE("UploadRecordedFile, strFilePath=%s", filePath.c_str());
  m_uploadCompletion = completion;
  const int result = UploadRecordedFile(filePath);
  if (result != 0) CompleteUpload(result, filePath, std::string(), 0, 0);
  return result;
}

int PTTManager::UploadRecordedFile(const std::string& filePath) {
  if (filePath.empty()) {
    KYZ_LOGE("AV_ERR_INVALID_ARGUMENT");
    return kPTTErrInvalidArgument;
  }
  {
    CXPLockGuard hold(m_lock);
    m_uploadPath = filePath;
  }
  if (!PTTUtil::PathFileExit(filePath)) {
    KYZ_LOGE("VOICE_UPLOAD_FILE_ACCESSERROR");
    return kPTTErrUploadFileAccess;
  }
  if (AppInfo().authBuffer.empty()) {
    KYZ_LOGE("SDK is not install");
    return kPTTErrUploadNotInstalled;
  }
  char uuid[kUUIDBufferBytes] = {};
  if (!PTTUtil::GenerateUUID(uuid, sizeof(uuid))) {
    KYZ_LOGE("GenerateUUID error");
    return kPTTErrUploadNoUUID;
  }
  PTTRequestArgs args;
  args.uuid = uuid;
  PTTRequestFields record;
  record.path = filePath;
  record.start = xp_gettickcount();
  const char* kind = HostManager::GetInstance()->isAwsRegion() ? kCmdGetS3UploadUrl : kCmdGetUploadUrl;
  if (!Send(kind, args, record)) return kPTTErrInvalidArgument;  // an account value the query cannot carry
  return 0;
}

void PTTManager::HandleGetUploadSig(const std::string&, int code, const std::string& path,
                                    const std::string& reply, uint64_t startTime) {
  HandleUploadSig(false, code, path, reply, startTime);
}

void PTTManager::HandleGetS3UploadSig(const std::string&, int code, const std::string& path,
                                      const std::string& reply, uint64_t startTime) {
  HandleUploadSig(true, code, path, reply, startTime);
}

void PTTManager::HandleUploadSig(bool s3, int code, const std::string& path, const std::string& reply,
                                 uint64_t startTime) {
  if (code != 0 || reply.empty()) {
    KYZ_LOGE("VOICE_UPLOAD_GET_TOKEN_NETWORK_FAIL");
    CompleteUpload(kPTTErrUploadGetTokenNetwork, path, std::string(), 0, 0);
    return;
  }
  PTTUploadSignature sig;
  int errorCode = 0;
  switch (ReadUploadSignature(reply, s3, &sig, &errorCode)) {
    case PTTReplyRead::kOk:
      break;
    case PTTReplyRead::kRefused:
      KYZ_LOGE("read json context failed, nErrorCode=%d, strResponse=%s", errorCode,
               "(signature reply withheld)");
      CompleteUpload(errorCode, path, std::string(), 0, 0);
      return;
    case PTTReplyRead::kNotAnObject:
      KYZ_LOGE("SetDefaultParam invalid json content");
      KYZ_LOGE("VOICE_UPLOAD_RSP_DATA_DECODE_FAIL");
      CompleteUpload(kPTTErrUploadRspDataDecode, path, std::string(), 0, 0);
      return;
    case PTTReplyRead::kBadMember:
      KYZ_LOGE("VOICE_UPLOAD_RSP_DATA_DECODE_FAIL");
      CompleteUpload(kPTTErrUploadRspDataDecode, path, std::string(), 0, 0);
      return;
  }
  if (s3) {
    UploadFileToS3(path, sig.url, sig.s3, startTime);
  } else {
    UploadFileToBlb(path, sig.url, sig.token, startTime, sig.audit);
  }
}

void PTTManager::UploadFileToBlb(const std::string& filePath, const std::string& url,
                                 const std::string& token, uint64_t startTime, bool audit) {
  KYZ_LOGI("UploadFileToBlb strLocalFilePath = %s, strURL = %s ", filePath.c_str(),
           UrlWithoutQuery(url).c_str());
  PTTRequestFields record;
  record.path = filePath;
  record.start = startTime;
  Transfer(audit ? kCmdUploadBlbAudioCheck : kCmdUploadBlb, url, filePath, token, PTTHeaderMap(), record);
}

void PTTManager::UploadFileToS3(const std::string& filePath, const std::string& url, const PTTHeaderMap& s3,
                                uint64_t startTime) {
  KYZ_LOGI("UploadFileToS3 strLocalFilePath = %s, strURL = %s ", filePath.c_str(),
           UrlWithoutQuery(url).c_str());
  PTTRequestFields record;
  record.path = filePath;
  record.start = startTime;
  Transfer(kCmdUploadToS3, url, filePath, std::string(), s3, record);
}

void PTTManager::HandleUploadBlb(const std::string& command, int code, const std::string& path,
                                 const std::string& reply, uint64_t startTime, uint64_t blbStartTime) {
  const uint64_t now = xp_gettickcount();
  const int tokenCost = Cost(startTime, blbStartTime);
  const int storageCost = Cost(blbStartTime, now);
  if (code != 0 || reply.empty()) {
    KYZ_LOGE("VOICE_UPLOAD_BLB_INTERNAL_FAIL");
    CompleteUpload(kPTTErrUploadBlbInternal, path, std::string(), tokenCost, storageCost);
    return;
  }
  std::string fileId;
  int storageCode = 0;
  switch (ReadBlbUploadReply(reply, &fileId, &storageCode)) {
    case PTTReplyRead::kOk:
      break;
    case PTTReplyRead::kRefused:
      KYZ_LOGE("read json context failed, nErrorCode=%d, strResponse=%s", storageCode, reply.c_str());
      KYZ_LOGE("VOICE_UPLOAD_BLB_INTERNAL_FAIL");
      CompleteUpload(kPTTErrUploadBlbInternal, path, std::string(), tokenCost, storageCost);
      return;
    case PTTReplyRead::kNotAnObject:
      KYZ_LOGE("SetDefaultParam invalid json content");
      CompleteUpload(kPTTErrUploadBlbInternal, path, std::string(), tokenCost, storageCost);
      return;
    case PTTReplyRead::kBadMember:
      KYZ_LOGE("VOICE_UPLOAD_BLB_INTERNAL_FAIL");
      CompleteUpload(kPTTErrUploadBlbInternal, path, std::string(), tokenCost, storageCost);
      return;
  }
  if (command == kCmdUploadBlbAudioCheck && m_httpClient) {
    // The service checks the message once it is in place; a failed report changes nothing.
    PTTRequestArgs args;
    args.fileId = fileId;
    args.language = SourceLanguage();
    Send(kCmdReportEvent, args, PTTRequestFields());
  }
  CompleteUpload(0, path, fileId, tokenCost, storageCost);
}

void PTTManager::HandleUploadS3(const std::string&, int code, const std::string& path, const std::string& url,
                                uint64_t startTime, uint64_t blbStartTime) {
  const uint64_t now = xp_gettickcount();
  CompleteUpload(code, path, code == 0 ? url : std::string(), Cost(startTime, blbStartTime),
                 Cost(blbStartTime, now));
}

void PTTManager::DownloadBlbFile(const std::string& filePath, const std::string& fileId,
                                 DownloadCompletion completion) {
  m_downloadCompletion = completion;
  if (AppInfo().authBuffer.empty()) {
    KYZ_LOGE("SDK is not install");
    CompleteDownload(kPTTErrDownloadNotInstalled, filePath, fileId, std::string(), 0, 0);
    return;
  }
  DownloadBlbFile(filePath, fileId);
}

void PTTManager::DownloadBlbFile(const std::string& filePath, const std::string& fileId) {
  KYZ_LOGE_ROUTINE("DownloadBlbFile strFilePath = %s strBlbURL =%s", filePath.c_str(), fileId.c_str());
  std::string path;
  {
    CXPLockGuard hold(m_lock);
    m_downloadPath = filePath;
    path = m_downloadPath;
  }
  PTTRequestArgs args;
  args.fileId = fileId;
  PTTRequestFields record;
  record.path = path;
  record.fileId = fileId;
  record.start = xp_gettickcount();
  const char* kind =
      HostManager::GetInstance()->isAwsRegion() ? kCmdGetS3DownloadToken : kCmdGetDownloadToken;
  if (!Send(kind, args, record)) {
    // An account value the query cannot carry: the request is refused as a failed signature.
    CompleteDownload(kPTTErrDownloadGetSignNetwork, path, fileId, std::string(), 0, 0);
  }
}

void PTTManager::HandleGetDownloadSig(const std::string& fileId, int code, const std::string& path,
                                      const std::string& reply, uint64_t startTime) {
  HandleDownloadSig(false, fileId, code, path, reply, startTime);
}

void PTTManager::HandleGetS3DownloadSig(const std::string& fileId, int code, const std::string& path,
                                        const std::string& reply, uint64_t startTime) {
  HandleDownloadSig(true, fileId, code, path, reply, startTime);
}

void PTTManager::HandleDownloadSig(bool s3, const std::string& fileId, int code, const std::string& path,
                                   const std::string& reply, uint64_t startTime) {
  if (code != 0 || reply.empty()) {
    KYZ_LOGE("VOICE_DOWNLOAD_GET_SIGN_NETWORK_FAIL strFilePath = %s", path.c_str());
    CompleteDownload(kPTTErrDownloadGetSignNetwork, path, fileId, std::string(), 0, 0);
    return;
  }
  PTTDownloadSignature sig;
  int errorCode = 0;
  switch (ReadDownloadSignature(reply, s3, &sig, &errorCode)) {
    case PTTReplyRead::kOk:
      break;
    case PTTReplyRead::kRefused:
      KYZ_LOGE("read json context failed, nErrorCode=%d, strResponse=%s", errorCode,
               "(signature reply withheld)");
      CompleteDownload(errorCode, path, fileId, std::string(), 0, 0);
      return;
    case PTTReplyRead::kNotAnObject:
    case PTTReplyRead::kBadMember:
      KYZ_LOGE("SetDefaultParam invalid json content");
      CompleteDownload(kPTTErrDownloadRspDataDecode, path, fileId, std::string(), 0, 0);
      return;
  }
  if (s3) {
    DownloadFileFromS3(path, sig.url, sig.s3, fileId, startTime);
  } else {
    DownloadFileFromBlb(path, sig.url, sig.token, fileId, sig.auditResult, startTime);
  }
}

void PTTManager::DownloadFileFromBlb(const std::string& filePath, const std::string& url,
                                     const std::string& token, const std::string& fileId,
                                     const std::string& auditResult, uint64_t startTime) {
  KYZ_LOGI("DownloadFileFromBlb strLocalFilePath = %s strURL = %s  originalFileid = %s ", filePath.c_str(),
           UrlWithoutQuery(url).c_str(), fileId.c_str());
  PTTRequestFields record;
  record.fileId = fileId;
  record.audit = auditResult;
  record.start = startTime;
  Transfer(kCmdDownloadBlb, url, filePath, token, PTTHeaderMap(), record);
}

void PTTManager::DownloadFileFromS3(const std::string& filePath, const std::string& url,
                                    const PTTHeaderMap& s3, const std::string& fileId, uint64_t startTime) {
  PTTRequestFields record;
  record.fileId = fileId;
  record.start = startTime;
  Transfer(kCmdDownloadBlb, url, filePath, std::string(), s3, record);
}

void PTTManager::HandleDownloadBlb(const std::string&, int code, const std::string& path,
                                   const std::string& fileId, const std::string& auditResult,
                                   uint64_t startTime, uint64_t blbStartTime) {
  const uint64_t now = xp_gettickcount();
  CompleteDownload(code, path, fileId, auditResult, Cost(startTime, blbStartTime), Cost(blbStartTime, now));
}

}  // namespace av
}  // namespace nskyz
