// av_control_config.h: the role configuration store: one JSON document with service-wide values and,
// per room role, the audio, video and network parameters the core context uses when it prepares a
// room. Three sources, in rising order of authority: the built-in text, the scrambled cache file
// "av_control_config_<app id>.config" in the current log directory, and the download from the
// configuration interface of the application server's host. Only a usable document (root, "data" and
// "data" "conf" Objects, the first role an Object) is ever taken or cached.
//
// Completions: (0, "") for success and (0x10000, "") for failure, on the worker task; a null callback
// gets none. A read never fails (the cache, else the built-in text). A download that parses as JSON
// succeeds even when it holds no usable document (the service's way of saying nothing is new). A
// second Update while one is in flight is refused at once and the first goes on; UpdateStop
// completes the one in flight with a failure. Query values are percent-escaped, and the app id is
// escaped into the cache file's name, so neither can change the request or the path.
//
// Threads: Read, Write, Update, UpdateStop, DeleteObject and the client's notifications run on the
// worker task "sdk_task_default"; called from elsewhere they are queued there with a reference to the
// store and to the callback. GetValue and SetValue may be called from any thread (the document has
// its own lock). Construction runs on the creating thread; deletion on the worker task, which first
// stops a download in flight.
#pragma once

#include <atomic>
#include <string>

#include "config/av_config_value.h"
#include "config/av_https_client.h"
#include "config/av_value_holder.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/context/av_context_info.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_worker_thread_object.h"

namespace nskyz {
namespace av {

// A configuration kept on the machine.
class AVLocalConfig {
 public:
  virtual void Read(AVCallback* callback) = 0;
  virtual void Write(AVCallback* callback) = 0;

 protected:
  virtual ~AVLocalConfig() = default;
};

// A configuration fetched from the service.
class AVRemoteConfig {
 public:
  virtual void Update(AVCallback* callback) = 0;
  virtual bool IsUpdateComplete() = 0;

 protected:
  virtual ~AVRemoteConfig() = default;
};

class AVControlConfig : public AVWorkerThreadObjectRefCount,
                        public AVLocalConfig,
                        public AVRemoteConfig,
                        public IHttpClientSink {
 public:
  static constexpr int kCompleteOk = 0;
  static constexpr int kCompleteFailed = 0x10000;
  static constexpr unsigned int kRequestTimeoutMs = 3000;
  static constexpr size_t kCacheMaxBytes = 1 << 20;

  // A store with the built-in document already loaded, with one reference for the caller.
  static bool CreateInstance(const AVContextStartParam& startParam, AVControlConfig** out);

  void Read(AVCallback* callback) override;
  void Write(AVCallback* callback) override;
  void Update(AVCallback* callback) override;
  bool IsUpdateComplete() override { return m_updateComplete.load(std::memory_order_acquire); }
  // Cancels a download in flight and completes its update with a failure (0x10000).
  void UpdateStop();
  // On the worker task: UpdateStop, then the store is destroyed.
  void DeleteObject() override;

  void OnRedirected(IHttpClient* client, xp::strutf16& url) override;
  void OnDownloadComplete(IHttpClient* client, unsigned int result) override;

  void GetValue(AVConfigValue& out) const { m_config.Get(out); }
  void SetValue(const AVConfigValue& value) { m_config.Set(value); }

  // 1 "esports", 2 "Werewolf", 3 "Rhost", 4 "Raudience", 5 "host", 6 "audience"; else "esports".
  static std::string MatchRoleName(int roleType);
  // The first role of the document's "conf" whose "role" text equals the name (case-sensitive), else
  // the first with "is_default" 1, else null (also for a malformed document). Copies.
  static AVConfigValue GetRoleValue(const AVConfigValue& document, const std::string& roleName);
  // The role's "audio", "video" or "net" Object, else null.
  static AVConfigValue GetRoleAudioValue(const AVConfigValue& document, const std::string& roleName);
  static AVConfigValue GetRoleVideoValue(const AVConfigValue& document, const std::string& roleName);
  static AVConfigValue GetRoleNetValue(const AVConfigValue& document, const std::string& roleName);
  // Root, "data" and "data" "conf" Objects and the first role an Object.
  static bool IsUsable(const AVConfigValue& document);

  // Parses the text (comments allowed) and, when the document is usable, passes its flags on, passes
  // "remote_ip" to the network diagnosis when asked, and takes it. True when it was taken.
  bool ConvertAVConfigFromJsonString(const std::string& text, bool& parsed, bool& applied,
                                     bool applyRemoteIp);
  // Reads the cache file; true when it held a usable document, which was taken.
  bool ConvertAVConfigFromJson();
  // Writes the document to the cache file; false when it is not usable or cannot be written.
  bool ConvertAVConfigToJson();

  // "av_control_config_" + the app id (bytes outside letters, digits, "_", "-" and "." escaped as
  // "%XX", so the id cannot leave the directory) + ".config" in the current log directory; empty when
  // the directory is unknown.
  std::string CachePath() const;
  // The download request's URL.
  std::string UpdateUrl() const;

  // The worker-task bodies of the public operations; `self` keeps the store until they ran.
  void ReadOnWorker(AVControlConfig* self, AVCallback* callback);
  void WriteOnWorker(AVControlConfig* self, AVCallback* callback);
  void UpdateOnWorker(AVControlConfig* self, AVCallback* callback);
  void UpdateStopOnWorker(AVControlConfig* self);
  void DownloadCompleteOnWorker(AVControlConfig* self, unsigned int result);
  void RedirectedOnWorker(AVControlConfig* self);

 protected:
  explicit AVControlConfig(const AVContextStartParam& startParam);
  ~AVControlConfig() override = default;

 private:
  // False on the worker task; elsewhere queues the call `make` builds there (or drops it while the
  // library unloads) and returns true.
  template <class Make>
  bool QueuedToWorker(Make make);
  void UpdateComplete(int code);
  // Cancels the download, clears the client's sink and lets the client go; true when one was held.
  bool ReleaseClient();
  void LoadDefault();

  // Worker task only, but for the two fields marked.
  AVScopePtr<AVCallback> m_updateCallback;
  std::atomic<bool> m_updateComplete{false};  // read on any thread
  AVScopePtr<AVHttpsClient> m_client;         // held while a download is in flight
  AVValueHolder<AVConfigValue> m_config;      // any thread, under its own lock
  bool m_readDone = false;
  bool m_written = false;
  const AVContextStartParam m_startParam;
};

KYZ_AC_CLASS(AVControlConfig);
KYZ_AC_RECORD(AVControlConfig, ReadOnWorker);
KYZ_AC_RECORD(AVControlConfig, WriteOnWorker);
KYZ_AC_RECORD(AVControlConfig, UpdateOnWorker);
KYZ_AC_RECORD(AVControlConfig, UpdateStopOnWorker);
KYZ_AC_RECORD(AVControlConfig, DownloadCompleteOnWorker);
KYZ_AC_RECORD(AVControlConfig, RedirectedOnWorker);
KYZ_AC_RECORD(AVControlConfig, DeleteObject);

}  // namespace av
}  // namespace nskyz
