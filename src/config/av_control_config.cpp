#include "config/av_control_config.h"

#include <cstdio>

#include "config/av_config_value_json.h"
#include "config/av_control_config_default.h"
#include "config/av_control_config_scramble.h"
#include "config/av_flags_manger.h"
#include "config/config_file.h"
#include "config/host_manager.h"
#include "config/local_config_directory.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/str/strutf16.h"
#include "foundation/version/version_help.h"
#include "platform/http/percent_escape.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

namespace {

// Progress nodes of path 1000: read, download started, update completed (with its code).
constexpr int kNodeRead = 1100;
constexpr int kNodeDownload = 1101;
constexpr int kNodeUpdated = 1102;
constexpr const char* kPlatform = "4";

AVScopePtr<AVWorkerThreadTaskSchedule> WorkerSchedule() {
  AVWorkerThreadTaskSchedule* raw = nullptr;
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  if (AVWorkerThreadTaskSchedule::GetInstance(&raw)) schedule.Attach(raw);
  return schedule;
}

void RecordNode(int node, int value) { AVReportHook::SetNode(kNodePathConfig, node, value); }

// Bytes a file name keeps as they are.
bool IsNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

std::string FileNameText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (IsNameByte(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

bool IsObject(const AVConfigValue& v) { return v.type == AVConfigValueType_Object; }

// The member when `v` is an Object holding it, else null; reads without inserting or type messages.
AVConfigValue MemberOf(const AVConfigValue& v, const std::string& name) {
  return IsObject(v) && v.IsMember(name) ? v.GetMember(name) : AVConfigValue();
}

}  // namespace

bool AVControlConfig::CreateInstance(const AVContextStartParam& startParam, AVControlConfig** out) {
  if (!out) return false;
  *out = new AVControlConfig(startParam);
  return true;
}

AVControlConfig::AVControlConfig(const AVContextStartParam& startParam) : m_startParam(startParam) {
  KYZ_LOGI("OnReadComplete use default config");
  LoadDefault();
}

void AVControlConfig::LoadDefault() {
  bool parsed = false;
  bool applied = false;
  if (!ConvertAVConfigFromJsonString(AVControlConfigDefaultText(), parsed, applied, false)) {
    KYZ_LOGE("OnReadComplete ConvertAVConfigFromJsonString failed");
  }
}

template <class Make>
bool AVControlConfig::QueuedToWorker(Make make) {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = WorkerSchedule();
  if (!schedule) return true;  // unloading: nothing runs any more
  if (schedule->IsScheduleThread()) return false;
  schedule->PushTask(this, make());
  return true;
}

void AVControlConfig::Read(AVCallback* callback) {
  if (QueuedToWorker(
          [&] { return MakeAsynCall<tag_ac_AVControlConfigReadOnWorker>(this, "Read", this, callback); })) {
    return;
  }
  ReadOnWorker(this, callback);
}

void AVControlConfig::Write(AVCallback* callback) {
  if (QueuedToWorker(
          [&] { return MakeAsynCall<tag_ac_AVControlConfigWriteOnWorker>(this, "Write", this, callback); })) {
    return;
  }
  WriteOnWorker(this, callback);
}

void AVControlConfig::Update(AVCallback* callback) {
  if (QueuedToWorker([&] {
        return MakeAsynCall<tag_ac_AVControlConfigUpdateOnWorker>(this, "Update", this, callback);
      })) {
    return;
  }
  UpdateOnWorker(this, callback);
}

void AVControlConfig::UpdateStop() {
  if (QueuedToWorker(
          [&] { return MakeAsynCall<tag_ac_AVControlConfigUpdateStopOnWorker>(this, "UpdateStop", this); })) {
    return;
  }
  UpdateStopOnWorker(this);
}

void AVControlConfig::DeleteObject() {
  // The count is already zero here: the queued deletion holds no reference.
  if (QueuedToWorker(
          [&] { return MakeAsynCall<tag_ac_AVControlConfigDeleteObject>(this, "DeleteObject"); })) {
    return;
  }
  UpdateStopOnWorker(this);
  delete this;
}

void AVControlConfig::OnRedirected(IHttpClient*, xp::strutf16&) {
  if (QueuedToWorker([&] {
        return MakeAsynCall<tag_ac_AVControlConfigRedirectedOnWorker>(this, "OnRedirected", this);
      })) {
    return;
  }
  RedirectedOnWorker(this);
}

void AVControlConfig::OnDownloadComplete(IHttpClient*, unsigned int result) {
  if (QueuedToWorker([&] {
        return MakeAsynCall<tag_ac_AVControlConfigDownloadCompleteOnWorker>(this, "OnDownloadComplete", this,
                                                                            result);
      })) {
    return;
  }
  DownloadCompleteOnWorker(this, result);
}

void AVControlConfig::ReadOnWorker(AVControlConfig*, AVCallback* callback) {
  RecordNode(kNodeRead, 0);
  if (callback && m_readDone) {
    callback->OnComplete(kCompleteOk, "");
    return;
  }
  const bool fromCache = ConvertAVConfigFromJson();
  m_readDone = true;
  if (!fromCache) {
    KYZ_LOGI("OnReadComplete use default config");
    LoadDefault();
  }
  if (callback) callback->OnComplete(kCompleteOk, "");
}

void AVControlConfig::WriteOnWorker(AVControlConfig*, AVCallback* callback) {
  if (callback && m_written) {
    callback->OnComplete(kCompleteOk, "");
    return;
  }
  const bool ok = ConvertAVConfigToJson();
  if (ok) m_written = true;
  if (callback) callback->OnComplete(ok ? kCompleteOk : kCompleteFailed, "");
}

void AVControlConfig::UpdateOnWorker(AVControlConfig*, AVCallback* callback) {
  if (m_client) {
    // The update in flight keeps its callback; only this one is refused.
    KYZ_LOGE("AVControlConfig update already in flight, refused");
    if (callback) callback->OnComplete(kCompleteFailed, "");
    return;
  }
  m_updateCallback = callback;
  AVHttpsClient* raw = nullptr;
  if (!av_create_httpsclient(&raw) || !raw) {
    UpdateComplete(kCompleteFailed);
    return;
  }
  m_client.Attach(raw);
  const std::string url = UpdateUrl();
  KYZ_LOGI("AVControlConfig url:%s", url.c_str());
  m_client->SetSink(this);
  m_client->SetRequestTimeout(kRequestTimeoutMs, kRequestTimeoutMs, 1);
  RecordNode(kNodeDownload, 0);
  const xp::strutf16 wide(url.c_str());
  if (!m_client->DownloadToBuffer(wide, nullptr)) {
    // A client that cannot start sends no notification: finish here.
    KYZ_LOGE("AVControlConfig download not started");
    ReleaseClient();
    UpdateComplete(kCompleteFailed);
  }
}

void AVControlConfig::UpdateStopOnWorker(AVControlConfig*) {
  // The caller of the stopped update hears of it, rather than waiting for ever.
  if (ReleaseClient() || m_updateCallback) UpdateComplete(kCompleteFailed);
}

void AVControlConfig::RedirectedOnWorker(AVControlConfig*) {
  // Redirects are refused: the configuration comes only from the host that was asked.
  if (!m_client) return;
  UpdateComplete(kCompleteFailed);
  ReleaseClient();
}

void AVControlConfig::DownloadCompleteOnWorker(AVControlConfig*, unsigned int result) {
  if (!m_client) return;  // stopped meanwhile
  int code = kCompleteFailed;
  if (result == kHttpsResultSuccess || result == kHttpsResultNotModified) {
    KYZ_LOGI("AVControlConfig http response ok");
    unsigned char* data = nullptr;
    unsigned int size = 0;
    if (m_client->GetDownloadedBuffer(&data, &size) && data && size > 0) {
      const std::string body(reinterpret_cast<const char*>(data), size);
      KYZ_LOGI("AVControlConfig json string(length=%d):", static_cast<int>(size));
      util::PrintSeparate(body);
      bool parsed = false;
      bool applied = false;
      if (!ConvertAVConfigFromJsonString(body, parsed, applied, true)) {
        KYZ_LOGE("AVControlConfig http response invalid json string");
      }
      // A JSON answer without a usable document is the service's "nothing new".
      code = parsed ? kCompleteOk : kCompleteFailed;
    }
  } else {
    KYZ_LOGE("AVControlConfig error dwErrorCode %d , dwStatusCode %d.", static_cast<int>(result),
             m_client->GetStatusCode());
  }
  ReleaseClient();
  UpdateComplete(code);
}

void AVControlConfig::UpdateComplete(int code) {
  RecordNode(kNodeUpdated, code);
  m_updateComplete.store(true, std::memory_order_release);
  AVScopePtr<AVCallback> callback = std::move(m_updateCallback);
  if (callback) callback->OnComplete(code, "");
}

bool AVControlConfig::ReleaseClient() {
  // The client may be telling this store of its completion right now; it keeps itself alive for that.
  AVScopePtr<AVHttpsClient> client = std::move(m_client);
  if (!client) return false;
  client->CancelDownload();
  client->SetSink(nullptr);
  return true;
}

std::string AVControlConfig::MatchRoleName(int roleType) {
  switch (roleType) {
    case 2:
      return "Werewolf";
    case 3:
      return "Rhost";
    case 4:
      return "Raudience";
    case 5:
      return "host";
    case 6:
      return "audience";
    default:
      return "esports";
  }
}

AVConfigValue AVControlConfig::GetRoleValue(const AVConfigValue& document, const std::string& roleName) {
  const AVConfigValue conf = MemberOf(MemberOf(document, "data"), "conf");
  if (!IsObject(document) || !IsObject(conf)) return AVConfigValue();
  const std::vector<std::string> names = conf.GetMembers();
  for (const std::string& name : names) {
    const AVConfigValue role = conf.GetMember(name);
    const AVConfigValue roleText = MemberOf(role, "role");
    if (IsObject(role) && roleText.type == AVConfigValueType_String && roleText.AsString() == roleName)
      return role;
  }
  for (const std::string& name : names) {
    const AVConfigValue role = conf.GetMember(name);
    const AVConfigValue isDefault = MemberOf(role, "is_default");
    if (IsObject(role) && isDefault.type == AVConfigValueType_Int32 && isDefault.AsInt32() == 1) return role;
  }
  return AVConfigValue();
}

AVConfigValue AVControlConfig::GetRoleAudioValue(const AVConfigValue& document, const std::string& roleName) {
  const AVConfigValue v = MemberOf(GetRoleValue(document, roleName), "audio");
  return IsObject(v) ? v : AVConfigValue();
}

AVConfigValue AVControlConfig::GetRoleVideoValue(const AVConfigValue& document, const std::string& roleName) {
  const AVConfigValue v = MemberOf(GetRoleValue(document, roleName), "video");
  return IsObject(v) ? v : AVConfigValue();
}

AVConfigValue AVControlConfig::GetRoleNetValue(const AVConfigValue& document, const std::string& roleName) {
  const AVConfigValue v = MemberOf(GetRoleValue(document, roleName), "net");
  return IsObject(v) ? v : AVConfigValue();
}

bool AVControlConfig::IsUsable(const AVConfigValue& document) {
  const AVConfigValue data = MemberOf(document, "data");
  const AVConfigValue conf = MemberOf(data, "conf");
  return IsObject(document) && IsObject(data) && IsObject(conf) &&
         IsObject(MemberOf(conf, AVConfigValue::IndexName(0)));
}

bool AVControlConfig::ConvertAVConfigFromJsonString(const std::string& text, bool& parsed, bool& applied,
                                                    bool applyRemoteIp) {
  parsed = false;
  applied = false;
  if (text.empty()) return false;
  Json::Value json;
  if (!Json::ParseJsonText(text, json)) return false;
  parsed = true;
  AVConfigValue value;
  Json::JsonValueToAVConfigValue(json, value);
  if (!IsUsable(value)) return false;
  const AVConfigValue flags = MemberOf(MemberOf(value, "data"), "flags");
  if (flags.type == AVConfigValueType_String)
    AVFlagsManger::GetInstance()->UpdateFlagsString(flags.AsString());
  const AVConfigValue remoteIp = MemberOf(value, "remote_ip");
  if (applyRemoteIp && remoteIp.type == AVConfigValueType_String)
    AVReportHook::SetPublicIp(remoteIp.AsString());
  applied = true;
  m_config.Set(value);
  return true;
}

std::string AVControlConfig::CachePath() const {
  const std::string name = "av_control_config_" + FileNameText(m_startParam.app_id_at3rd) + ".config";
  return LocalConfigFilePath(name.c_str(), false);
}

bool AVControlConfig::ConvertAVConfigFromJson() {
  const std::string path = CachePath();
  if (path.empty()) return false;
  std::string bytes;
  const ConfigFileRead read = ReadConfigFile(path, kCacheMaxBytes, bytes);
  if (read == ConfigFileRead::kTooLarge)
    KYZ_LOGE("role configuration cache larger than %zu bytes, ignored", kCacheMaxBytes);
  if (read != ConfigFileRead::kOk || bytes.empty()) return false;
  AVControlConfigScramble(bytes);
  KYZ_LOGI("OnReadComplete json string:%s", bytes.c_str());
  bool parsed = false;
  bool applied = false;
  return ConvertAVConfigFromJsonString(bytes, parsed, applied, false);
}

bool AVControlConfig::ConvertAVConfigToJson() {
  AVConfigValue value;
  m_config.Get(value);
  if (!IsUsable(value)) return false;
  Json::Value json;
  Json::AVConfigValueToJsonValue(value, json);
  std::string text = Json::WriteCompactJson(json);
  if (text.empty()) return false;
  const std::string path = CachePath();
  if (path.empty()) return false;
  AVControlConfigScramble(text);
  return WriteConfigFile(path, "wb+", text);
}

std::string AVControlConfig::UpdateUrl() const {
  using platform::PercentEscapeQueryValue;
  const xp::strutf8* version = VersionHelp::GetVersionText();
  std::string url = HostManager::GetInstance()->getTarnUrl();
  url += "sdk_appid=" + std::to_string(m_startParam.sdk_app_id) + "&";
  url += "sdk_version=" + PercentEscapeQueryValue(version ? version->c_str() : "") + "&";
  url += "interface=Voice_Conf_Download&";
  url += "identifier=" + PercentEscapeQueryValue(m_startParam.identifier) + "&";
  AVConfigValue value;
  m_config.Get(value);
  const AVConfigValue sequence = MemberOf(MemberOf(value, "data"), "sequence");
  if (sequence.type == AVConfigValueType_Int32) {
    url += "last_update_sequence=" + std::to_string(sequence.AsInt32()) + "&";
  }
  url += std::string("platform=") + kPlatform;
  return url;
}

}  // namespace av
}  // namespace nskyz
