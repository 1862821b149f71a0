// open_id_manager.h: the process-wide mapping between the host's open ids and the service's 64-bit
// tiny ids. In numeric mode the tiny id is the open id read as a number. In string-open-id mode (the
// core context's IsStringOpenID) the tiny id is a hash of the open id's text and every pair is kept
// in both directions; the open ids of other members, known only by tiny id, are looked up at the
// application server ("/getOpenIdString") in batches of at most 20, one batch on the wire at a time.
// Threads: every member may be called from any thread. m_cacheLock guards the two maps and the mode
// source; m_requestLock guards the batch queue, its counters, the wire flag and the room key, and may
// be held while m_cacheLock is taken, never the other way round. Neither is held while a callback
// runs or a request is started. Look-up callbacks run on the worker task "sdk_task_default".
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/av_https_client.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

struct OpenIDInfo {
  unsigned long long tinyId = 0;
  std::string openId;
};

// Completion of one RequestOpenID call. Counted: the manager holds a reference while the call's
// batches wait, so the receiver stays valid until its callback has run or the batches are dropped.
class IOpenIDCallback : public AVRefCount {
 public:
  // Called once per RequestOpenID call, on the worker task, with no lock of the manager held:
  // after the reply to the call's last batch (the result of that reply), or when one of its
  // batches failed at the HTTP level (kOpenIDResultHttpFailed). `infos` holds the pairs of every
  // batch of the call answered so far.
  virtual void OnOpenIDCallback(int result, unsigned int seq, std::vector<OpenIDInfo>& infos,
                                void* userData) = 0;

 protected:
  ~IOpenIDCallback() override = default;
};

// What the mapping reads of the core context, which implements it.
class IOpenIDModeSource {
 public:
  virtual ~IOpenIDModeSource() = default;
  // Read at every conversion, on any thread, under the manager's cache lock: it must only read a
  // flag (take no lock, call nothing back).
  virtual bool IsStringOpenID() = 0;
};

// Results of the look-up callback beside the reply's own "code".
constexpr int kOpenIDResultInvalidReply = 1004;  // the reply is not the expected JSON
constexpr int kOpenIDResultHttpFailed = 10001;   // transport failure or an HTTP status not 200/206/304
// At most this many tiny ids go into one look-up request.
constexpr size_t kOpenIDBatchSize = 20;

struct OpenIDReqData {
  bool isLast = false;  // this batch ends the id list of one RequestOpenID call
  AVScopePtr<IOpenIDCallback> callback;
  void* userData = nullptr;
  std::vector<unsigned long long> tinyIds;  // 1 to 20, in the caller's order
  std::vector<OpenIDInfo> infos;            // results gathered so far for the call
};

class OpenIDManager : public IOpenIDManager, public IHttpClientSink {
 public:
  // The process's manager, made on the first call and installed as the process's IOpenIDManager
  // (util::SetOpenIDManager). It lives until DestroyInstance, which nothing but tests calls.
  static OpenIDManager* GetInstance();
  // Uninstalls and deletes the process's manager; the next GetInstance makes a new one.
  static void DestroyInstance();

  // A manager of its own (tests); it is not installed anywhere.
  OpenIDManager();
  ~OpenIDManager() override;
  OpenIDManager(const OpenIDManager&) = delete;
  OpenIDManager& operator=(const OpenIDManager&) = delete;

  // Installs the context that says which mode is on; null (the default) means numeric mode. The
  // source must stay valid until it is replaced; this call waits for a reading in progress.
  void SetModeSource(IOpenIDModeSource* source);
  bool IsStringOpenIDMode();

  unsigned long long GetTinyID(const std::string& openId) override;
  std::string GetStringTinyID(const std::string& openId) override;
  std::string GetOpenID(unsigned long long tinyId) override;
  std::string GetOpenID(const std::string& tinyIdText) override;
  void UpdateTinyID(unsigned long long tinyId, const std::string& openId) override;
  void UpdateRoomKey(const char* key) override;

  // Forgets the members that left (tiny ids not known are skipped).
  void RemoveUser(const std::vector<unsigned long long>& tinyIds);
  // Forgets every pair and every queued batch; numbering restarts at 0, a reply on the wire is
  // dropped without a callback. The room key stays.
  void Clear();
  // Queues a look-up of the tiny ids in batches of 20 and sends the next batch when none is on the
  // wire. An empty list returns 0 and leaves `seq` alone; otherwise `seq` receives the number the
  // callback will carry, and the result is 1 when a batch was sent or waits behind the one on the
  // wire, 0 when the HTTPS client refused to start (the batch stays queued for the next call).
  int RequestOpenID(const std::vector<unsigned long long>& tinyIds, IOpenIDCallback* callback, void* userData,
                    unsigned int& seq);
  // Removes the queued batch with that number, if any.
  void CancelRequest(unsigned int seq);

  // The HTTPS client's completion (the client argument is not used).
  void OnDownloadComplete(IHttpClient* client, unsigned int code) override;

  // Reads a look-up reply into `infos`, storing each good pair in both maps: 0, the reply's
  // non-zero "code", or kOpenIDResultInvalidReply.
  int ParseResult(const std::string& body, std::vector<OpenIDInfo>& infos);

  // Numbers the tests read.
  size_t QueuedBatchCount();
  bool IsRequesting();

 private:
  // Sends the batch numbered m_seqReply unless one is on the wire; the result as RequestOpenID's.
  int _RequestOpenID();
  // The tiny id of an open id in string-open-id mode; caller holds m_cacheLock.
  unsigned long long StringTinyIDLocked(const std::string& openId) KYZ_REQUIRES(m_cacheLock);
  void LogMissingBatchLocked() KYZ_REQUIRES(m_requestLock);
  // Records each pair in both maps and moves it to `infos`.
  void StorePairs(std::vector<OpenIDInfo>& pairs, std::vector<OpenIDInfo>& infos);
  void UpdateTinyIDLocked(unsigned long long tinyId, const std::string& openId) KYZ_REQUIRES(m_cacheLock);
  bool IsStringOpenIDLocked() KYZ_REQUIRES(m_cacheLock);

  AVHttpsClient* m_httpClient = nullptr;  // one reference; its sink is this manager

  CXPLock m_cacheLock;
  IOpenIDModeSource* m_modeSource KYZ_GUARDED_BY(m_cacheLock) = nullptr;
  std::unordered_map<unsigned long long, std::string> m_tinyIdToOpenId KYZ_GUARDED_BY(m_cacheLock);
  std::unordered_map<std::string, unsigned long long> m_openIdToTinyId KYZ_GUARDED_BY(m_cacheLock);

  CXPLock m_requestLock;
  unsigned int m_seqRequest KYZ_GUARDED_BY(m_requestLock) = 0;
  unsigned int m_seqReply KYZ_GUARDED_BY(m_requestLock) = 0;
  bool m_requesting KYZ_GUARDED_BY(m_requestLock) = false;
  // Clear came while a request was on the wire: its reply is dropped, and nothing is sent before it.
  bool m_clearedOnWire KYZ_GUARDED_BY(m_requestLock) = false;
  std::string m_roomKey KYZ_GUARDED_BY(m_requestLock);
  std::map<unsigned int, OpenIDReqData> m_requests KYZ_GUARDED_BY(m_requestLock);
};

}  // namespace av
}  // namespace nskyz
