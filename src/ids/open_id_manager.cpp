/*
 * Translates between open ids and tiny ids and asks the server for pairs it does not know. In
 * string mode two maps under m_cacheLock hold the pairs; in numeric mode an id is just its own
 * number and the maps are not consulted. RequestOpenID cuts a call into numbered batches,
 * _RequestOpenID uploads one at a time, and OnDownloadComplete stores the reply, tells the
 * callback after the last batch and starts the next upload. The queue, its counters and the room
 * key belong to m_requestLock.
 */
#include "ids/open_id_manager.h"

#include <utility>

#include "config/av_config_value_json.h"
#include "config/host_manager.h"
#include "foundation/context/av_context_info.h"
#include "foundation/hash/murmur3.h"
#include "foundation/log/log_writer.h"
#include "foundation/str/xp_number_text.h"
#include "foundation/version/version_help.h"
#include "ids/open_id_reply.h"
#include "platform/sysinfo/client_info.h"

namespace nskyz {
namespace av {

namespace {

// Read as numeric open ids are: the value of the digits before a stray character.
unsigned long long ReadNumber(const std::string& text) {
  unsigned long long value = 0;
  xp_str2uint64(text.c_str(), &value);
  return value;
}

// Guards the pointer, not the use of the manager: a pointer from GetInstance must not be used
// after DestroyInstance.
CXPLock g_instanceLock;
OpenIDManager* g_instance KYZ_GUARDED_BY(g_instanceLock) = nullptr;

// One call's completion, taken out of the queue so that it runs with no lock held.
struct Completion {
  AVScopePtr<IOpenIDCallback> callback;
  int result = 0;
  unsigned int seq = 0;
  void* userData = nullptr;
  std::vector<OpenIDInfo> infos;

  void Deliver() {
    if (callback) callback->OnOpenIDCallback(result, seq, infos, userData);
  }
};

}  // namespace

OpenIDManager* OpenIDManager::GetInstance() {
  CXPLockGuard g(g_instanceLock);
  if (!g_instance) {
    g_instance = new OpenIDManager();
    // Registered under the same lock, so the utility's pointer and g_instance change together.
    util::SetOpenIDManager(g_instance);
  }
  return g_instance;
}

void OpenIDManager::DestroyInstance() {
  OpenIDManager* instance = nullptr;
  {
    CXPLockGuard g(g_instanceLock);
    instance = g_instance;
    g_instance = nullptr;
    if (instance) util::SetOpenIDManager(nullptr);
  }
  // Deleted outside the lock, because the destructor waits for a completion in progress, and a
  // callback run by it may call GetInstance.
  delete instance;
}

OpenIDManager::OpenIDManager() {
  if (av_create_httpsclient(&m_httpClient) && m_httpClient) {
    m_httpClient->SetSink(this);
  } else {
    m_httpClient = nullptr;
    // Without a client the conversions still work; uploads then count as not started.
    KYZ_LOGE("OpenIDManager has no HTTPS client");
  }
}

OpenIDManager::~OpenIDManager() {
  if (m_httpClient) {
    // Waits for a completion being told to this manager on the worker task.
    m_httpClient->SetSink(nullptr);
    // Cancelled after the sink is gone, so the cancellation cannot report into a manager being
    // destroyed.
    m_httpClient->CancelDownload();
    m_httpClient->Release();
  }
}

void OpenIDManager::SetModeSource(IOpenIDModeSource* source) {
  CXPLockGuard g(m_cacheLock);
  // Kept as a plain pointer and called under m_cacheLock, so the source must stay alive until it
  // is replaced. Null means numeric mode.
  m_modeSource = source;
}

bool OpenIDManager::IsStringOpenIDMode() {
  CXPLockGuard g(m_cacheLock);
  return IsStringOpenIDLocked();
}

bool OpenIDManager::IsStringOpenIDLocked() { return m_modeSource && m_modeSource->IsStringOpenID(); }

// The caller holds m_cacheLock. A stored pair, including one learnt from the server, wins over the
// hash; a new hash is stored both ways, because GetOpenID could not turn it back into text
// otherwise.
unsigned long long OpenIDManager::StringTinyIDLocked(const std::string& openId) {
  auto it = m_openIdToTinyId.find(openId);
  if (it != m_openIdToTinyId.end()) return it->second;
  const unsigned long long tinyId = murmur3_hash(openId.data(), openId.size());
  UpdateTinyIDLocked(tinyId, openId);
  return tinyId;
}

// The caller holds m_cacheLock. In each map a later pair replaces the earlier value under the same
// key.
void OpenIDManager::UpdateTinyIDLocked(unsigned long long tinyId, const std::string& openId) {
  m_tinyIdToOpenId[tinyId] = openId;
  m_openIdToTinyId[openId] = tinyId;
}

// In string mode an unseen open id is hashed and remembered; in numeric mode "12345" simply
// becomes 12345, which needs no lock.
unsigned long long OpenIDManager::GetTinyID(const std::string& openId) {
  {
    CXPLockGuard g(m_cacheLock);
    if (IsStringOpenIDLocked()) return StringTinyIDLocked(openId);
  }
  return ReadNumber(openId);
}

std::string OpenIDManager::GetStringTinyID(const std::string& openId) {
  {
    CXPLockGuard g(m_cacheLock);
    // Empty text stays empty here and is not hashed into an id.
    if (IsStringOpenIDLocked())
      return openId.empty() ? std::string() : std::to_string(StringTinyIDLocked(openId));
  }
  return openId;
}

// Looks only at what is stored: in string mode an unknown id gives an empty string and sends no
// request. In numeric mode 42 gives "42".
std::string OpenIDManager::GetOpenID(unsigned long long tinyId) {
  {
    CXPLockGuard g(m_cacheLock);
    if (IsStringOpenIDLocked()) {
      auto it = m_tinyIdToOpenId.find(tinyId);
      return it == m_tinyIdToOpenId.end() ? std::string() : it->second;
    }
  }
  return std::to_string(tinyId);
}

std::string OpenIDManager::GetOpenID(const std::string& tinyIdText) {
  return GetOpenID(ReadNumber(tinyIdText));
}

void OpenIDManager::UpdateTinyID(unsigned long long tinyId, const std::string& openId) {
  CXPLockGuard g(m_cacheLock);
  UpdateTinyIDLocked(tinyId, openId);
}

void OpenIDManager::UpdateRoomKey(const char* key) {
  // The request lock, not the cache lock, since the key is read while a request body is built.
  CXPLockGuard g(m_requestLock);
  m_roomKey = key ? key : "";
}

void OpenIDManager::RemoveUser(const std::vector<unsigned long long>& tinyIds) {
  CXPLockGuard g(m_cacheLock);
  for (unsigned long long tinyId : tinyIds) {
    auto it = m_tinyIdToOpenId.find(tinyId);
    if (it == m_tinyIdToOpenId.end()) continue;
    // Goes first, because it->second is destroyed when the other entry is erased.
    m_openIdToTinyId.erase(it->second);
    m_tinyIdToOpenId.erase(it);
  }
}

void OpenIDManager::Clear() {
  {
    CXPLockGuard g(m_cacheLock);
    m_tinyIdToOpenId.clear();
    m_openIdToTinyId.clear();
  }
  std::map<unsigned int, OpenIDReqData> dropped;  // their callbacks are released with no lock held
  // Declared after the dropped batches, so on return the lock is released before they are
  // destroyed.
  CXPLockGuard g(m_requestLock);
  m_seqRequest = 0;
  m_seqReply = 0;
  dropped.swap(m_requests);
  // A reply still to come belongs to none of the batches queued from now on.
  m_clearedOnWire = m_clearedOnWire || m_requesting;
  // Together with the flag above, this makes new batches wait until the old reply has come in. A
  // second Clear meanwhile finds this false, which is why the flag keeps its own earlier value.
  m_requesting = false;
}

// Removes one batch only. RequestOpenID gives its caller the number of the last batch, the one
// that carries the completion, so cancelling it means the callback is not called. Earlier batches
// of that call remain queued. An unknown number changes nothing.
void OpenIDManager::CancelRequest(unsigned int seq) {
  OpenIDReqData dropped;  // released with no lock held
  CXPLockGuard g(m_requestLock);
  auto it = m_requests.find(seq);
  if (it == m_requests.end()) return;
  dropped = std::move(it->second);
  m_requests.erase(it);
}

int OpenIDManager::RequestOpenID(const std::vector<unsigned long long>& tinyIds, IOpenIDCallback* callback,
                                 void* userData, unsigned int& seq) {
  // Nothing is queued and seq is left untouched.
  if (tinyIds.empty()) return 0;
  {
    CXPLockGuard g(m_requestLock);
    // With a batch size of B, 2B + 1 ids make batches of B, B and 1, numbered k, k + 1 and k + 2,
    // and seq ends as k + 2. One hold of the lock keeps the numbers of a call consecutive, which
    // the handover of results to the next number depends on.
    for (size_t begin = 0; begin < tinyIds.size(); begin += kOpenIDBatchSize) {
      const size_t end = std::min(tinyIds.size(), begin + kOpenIDBatchSize);
      OpenIDReqData& batch = m_requests[m_seqRequest];
      batch = OpenIDReqData();
      batch.isLast = end == tinyIds.size();
      batch.callback = callback;
      batch.userData = userData;
      batch.tinyIds.assign(tinyIds.begin() + static_cast<std::ptrdiff_t>(begin),
                           tinyIds.begin() + static_cast<std::ptrdiff_t>(end));
      seq = m_seqRequest++;
    }
  }
  return _RequestOpenID();
}

void OpenIDManager::LogMissingBatchLocked() {
  KYZ_LOGE("can not find request. m_seqRequest=%d, m_seqReply=%d, map size=%zu", m_seqRequest, m_seqReply,
           m_requests.size());
}

// Sends the batch numbered m_seqReply unless one is already on the wire. Returns 1 also when there
// is nothing to do or the batch has to wait, since the pending completion calls here again; 0
// means the upload did not start.
int OpenIDManager::_RequestOpenID() {
  Json::Value request(::Json::objectValue);
  {
    CXPLockGuard g(m_requestLock);
    for (;;) {
      if (m_requesting || m_clearedOnWire || m_seqRequest <= m_seqReply) return 1;
      // All outstanding batches were cancelled, so the numbering starts again at 0.
      if (m_requests.empty()) {
        m_seqRequest = 0;
        m_seqReply = 0;
        return 1;
      }
      if (m_requests.count(m_seqReply)) break;
      LogMissingBatchLocked();
      // Steps over a cancelled number: with batches 4 and 5 queued and 3 cancelled, m_seqReply
      // goes from 3 to 4.
      ++m_seqReply;
    }
    const xp::strutf8* version = VersionHelp::GetVersionText();
    request["sdk_version"] = version && version->c_str() ? version->c_str() : "";
    request["sdk_appid"] = Json::Value(static_cast<::Json::UInt>(AVContextInfo::sdkAppId()));
    request["system_type"] = ClientInfo::GetInstance()->getOSTypeString();
    request["system_version"] = ClientInfo::GetInstance()->getOSVersion();
    request["skey"] = m_roomKey;
    Json::Value& ids = request["tinyids"] = Json::Value(::Json::arrayValue);
    // The reference stays valid because the lock is held until the ids are copied into the
    // request.
    const OpenIDReqData& batch = m_requests[m_seqReply];
    for (unsigned long long tinyId : batch.tinyIds)
      ids.append(Json::Value(static_cast<::Json::UInt64>(tinyId)));
    KYZ_LOGI("RequestOpenID seq=%u, tiny ids=%zu", m_seqReply, batch.tinyIds.size());
    // Set before the lock is released, so another thread cannot send the same batch while the
    // upload is being started.
    m_requesting = true;
  }
  // The body carries the room key: it is never logged.
  const std::string body = Json::WriteCompactJson(request);
  const std::string url = HostManager::GetInstance()->getTinyID2OpenIDUrl();
  const bool started =
      m_httpClient &&
      m_httpClient->Upload(xp::strutf8(url.c_str()), reinterpret_cast<const unsigned char*>(body.data()),
                           static_cast<unsigned int>(body.size()));
  if (!started) {
    KYZ_LOGE("RequestOpenID upload not started");
    CXPLockGuard g(m_requestLock);
    // The batch stays queued and m_seqReply is unchanged, so the next call tries it again.
    m_requesting = false;
    m_clearedOnWire = false;  // nothing of ours is on the wire
    return 0;
  }
  return 1;
}

int OpenIDManager::ParseResult(const std::string& body, std::vector<OpenIDInfo>& infos) {
  std::vector<OpenIDInfo> pairs;
  const int result = ParseOpenIDReply(body, pairs);
  // Stores whatever pairs the parser delivered, even with a result other than 0.
  StorePairs(pairs, infos);
  return result;
}

// Takes m_cacheLock for each pair, and OnDownloadComplete calls it with m_requestLock held. The
// lock order is therefore request, then cache; taking m_requestLock under m_cacheLock could
// deadlock.
void OpenIDManager::StorePairs(std::vector<OpenIDInfo>& pairs, std::vector<OpenIDInfo>& infos) {
  for (OpenIDInfo& pair : pairs) {
    {
      CXPLockGuard g(m_cacheLock);
      UpdateTinyIDLocked(pair.tinyId, pair.openId);
    }
    // Moved only after the cache has copied it, as the move may leave the open id empty.
    infos.push_back(std::move(pair));
  }
}

void OpenIDManager::OnDownloadComplete(IHttpClient* client, unsigned int code) {
  (void)client;
  const bool failed = code >= kHttpsResultFailure;
  std::string body;
  if (failed) {
    KYZ_LOGE("get log info failed. dwErrorCode %d , dwStatusCode %d.", static_cast<int>(code),
             m_httpClient ? m_httpClient->GetStatusCode() : 0);
  } else if (m_httpClient) {
    unsigned char* data = nullptr;
    unsigned int size = 0;
    if (m_httpClient->GetDownloadedBuffer(&data, &size) && data)
      body.assign(reinterpret_cast<char*>(data), size);
  }

  // Parsed before the queue is locked; stored only when the reply still has its batch.
  std::vector<OpenIDInfo> pairs;
  const int parsed = failed ? kOpenIDResultHttpFailed : ParseOpenIDReply(body, pairs);

  Completion done;
  bool deliver = false;
  std::map<unsigned int, OpenIDReqData> finished;  // released with no lock held
  {
    CXPLockGuard g(m_requestLock);
    if (m_clearedOnWire || !m_requesting) {
      // The reply of a request that a Clear forgot: the batches queued since are not its own.
      m_clearedOnWire = false;
      LogMissingBatchLocked();
    } else {
      auto it = m_requests.find(m_seqReply);
      if (it == m_requests.end()) {
        LogMissingBatchLocked();
        // The batch was cancelled while on the wire: its pairs are not stored and its number is
        // passed over.
        ++m_seqReply;
      } else if (failed) {
        // The call ends here with what it learnt so far; its later batches are dropped unsent.
        done.result = kOpenIDResultHttpFailed;
        done.infos = std::move(it->second.infos);
        // Takes the consecutive batches up to the last one of the call. If 4 fails and 6 is the
        // last, then 4, 5 and 6 leave the queue, m_seqReply becomes 7 and the callback hears seq
        // 6. A gap ends the walk without a delivery.
        while (it != m_requests.end() && it->first == m_seqReply) {
          const bool last = it->second.isLast;
          if (last) {
            deliver = true;
            done.seq = it->first;
            done.callback = it->second.callback;
            done.userData = it->second.userData;
          }
          // The iterator moves on before its node leaves the map. extract keeps the batch intact,
          // so its callback reference is not released under the lock.
          finished.insert(m_requests.extract(it++));
          ++m_seqReply;
          if (last) break;
        }
      } else {
        OpenIDReqData& batch = it->second;
        // The code of this batch alone; a call of several batches is told the code of its last
        // one.
        done.result = parsed;
        StorePairs(pairs, batch.infos);
        if (done.result == 0) {
          KYZ_LOGI("ret json length=%zu, result=%d.", body.size(), done.result);
        } else {
          KYZ_LOGE("ret json length=%zu, result=%d.", body.size(), done.result);
        }
        if (!batch.isLast) {
          auto next = m_requests.find(m_seqReply + 1);
          // Collected pairs travel along the call: batch k passes its list to k + 1, whose own is
          // still empty, until the last batch holds them all.
          if (next != m_requests.end()) next->second.infos.swap(batch.infos);
        } else {
          deliver = true;
          done.seq = m_seqReply;
          done.infos = std::move(batch.infos);
          done.callback = batch.callback;
          done.userData = batch.userData;
        }
        finished.insert(m_requests.extract(it));
        ++m_seqReply;
      }
      // Moving on before the callback runs: a Clear meanwhile then restarts the numbering cleanly.
      m_requesting = false;
    }
  }
  finished.clear();
  if (deliver) done.Deliver();
  done.callback = nullptr;
  // After the callback, which may have queued and started a request itself; this call then finds
  // m_requesting set and returns.
  _RequestOpenID();
}

size_t OpenIDManager::QueuedBatchCount() {
  CXPLockGuard g(m_requestLock);
  // Includes the batch on the wire, which leaves the map only when its reply is handled, unless
  // cancelled or cleared before.
  return m_requests.size();
}

bool OpenIDManager::IsRequesting() {
  CXPLockGuard g(m_requestLock);
  return m_requesting;
}

}  // namespace av
}  // namespace nskyz
