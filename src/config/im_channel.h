// im_channel.h: the process-wide channel through which the library sends commands to the service's
// application server and to its configuration and report services over HTTPS. Every request is one
// SSO packet posted by one request unit; the channel chooses the service name, the URL, the "Host"
// header and the time-out, and wraps the caller's callback so that the outcome reaches the caller on
// the host's main thread (the report requests' AVCallback completes on the worker task). None of the
// request operations returns a result; every outcome arrives through the callback.
// Threads: every operation may be called from any thread; application-server requests are prepared
// on the channel's task "sdk_task_httpChannel", the others on the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/adapter/av_callback.h"
#include "foundation/obj/av_object.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

// Completion of the local identifier conversions: the key of the request and the (tiny id,
// identifier) pairs.
class IdToIdCallback : public AVObject {
 public:
  virtual void OnComplete(int key, const std::vector<std::pair<uint64_t, std::string>>& pairs) = 0;

 protected:
  ~IdToIdCallback() override = default;
};

class IMChannel : public AVObject {
 public:
  // The context's identifier read as an unsigned 64-bit number; 0 when it does not read.
  virtual uint64_t GetSelfTinyId() = 0;
  // Pairs of every identifier that reads as a number, in order; done locally. The first three
  // arguments and the key pointer are not used.
  virtual void IdentifierToTinyId(int, const std::string&, const std::string&,
                                  const std::vector<std::string>& identifiers, IdToIdCallback* callback,
                                  int* key) = 0;
  // Pairs of every tiny id with its decimal text; done locally.
  virtual void TinyIdToIdentifier(const std::vector<uint64_t>& tinyIds, IdToIdCallback* callback, int* key,
                                  int) = 0;
  // The application-server command (service 0), attempt n of the caller's: attempt 0 to the
  // application-server host without "Host" and with 10 s, others with "Host" and 4 s, attempt 3 to
  // the retry host after resolving its name (at most about 2 s). The keep-alive object is held until
  // the request is prepared; the flag is not used.
  virtual void MultiVideoAppRequest(AVObject* keepAlive, const CBIBuffer& payload,
                                    MultiVideoCsCmdCallback* callback, unsigned int attempt, bool flag) = 0;
  // Sends nothing and never calls back.
  virtual void MultiVideoInfoRequest(const CBIBuffer& payload, MultiVideoCsCmdCallback* callback) = 0;
  // Service 2 to "https://" and the application-server host, 10 s.
  virtual void MultiVideoConfigRequest(const CBIBuffer& payload, MultiVideoCsCmdCallback* callback) = 0;
  // Service 3: the data wrapped as a quality-report request body.
  virtual void QualityReportRequest(int type, const CBIBuffer& data, AVCallback* callback) = 0;
  // Services 9 and 10.
  virtual void QualityPTTReportRequest(const CBIBuffer& payload, AVCallback* callback) = 0;
  virtual void KYZFuncReportRequest(const CBIBuffer& payload, AVCallback* callback) = 0;

  static bool CreateInstance(IMChannel** out);
  // The channel of singleton slot 0 with one reference for the caller; false once the registry is gone.
  static bool GetInstance(IMChannel** out);
  // "%s(im_code=%d)" of the message, or of "Connect unknown error" when it is empty, and the code.
  static void CombineErrorInfo(int code, const std::string& message, std::string& out);

 protected:
  ~IMChannel() override = default;
};

}  // namespace av
}  // namespace nskyz
