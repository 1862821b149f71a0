#include "config/s2c_config_info_pb_protocol.h"

#include <mutex>
#include <utility>

#include "config/config_file.h"
#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"

using nskyz::av::AVCallback;
using nskyz::av::AVWorkerThreadTaskSchedule;
using nskyz::av::ConfigFileRead;
using nskyz::av::ReadConfigFile;
using nskyz::av::WriteConfigFile;
using nskyz::im::cs::longconn::putinfo::CmdToClientConfigInfoRspBody;
using nskyz::im::cs::longconn::putinfo::PutinfoHead;

namespace {

std::mutex g_md5Lock;  // guards g_md5
std::string g_md5;

AVScopePtr<AVWorkerThreadTaskSchedule> WorkerSchedule() {
  AVWorkerThreadTaskSchedule* raw = nullptr;
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  if (AVWorkerThreadTaskSchedule::GetInstance(&raw)) schedule.Attach(raw);
  return schedule;
}

void FillRecord(const CmdToClientConfigInfoRspBody& body, ConfigSysInfoNew& info) {
  if (body.has_write_local_log()) info.m_bIsWriteLocalLog = body.write_local_log() != 0;
  if (body.has_camera_info()) {
    const auto& camera = body.camera_info();
    const uint32_t values[ConfigSysInfoNew::kCameraValues] = {
        camera.camera_value_1(), camera.camera_value_2(), camera.camera_value_3(), camera.camera_value_4(),
        camera.camera_value_5(), camera.camera_value_6(), camera.camera_value_7(), camera.camera_value_8(),
        camera.camera_value_9(), camera.camera_value_10()};
    for (int i = 0; i < ConfigSysInfoNew::kCameraValues; ++i) info.m_cameraInfo.values[i] = values[i];
    info.m_cameraInfo.bIsBeConfig = true;
  }
  if (body.has_engine_info()) {
    const auto& engine = body.engine_info();
    const uint32_t values[ConfigSysInfoNew::kEngineValues] = {
        engine.engine_value_1(), engine.engine_value_2(), engine.engine_value_3(), engine.engine_value_4(),
        engine.engine_value_5(), engine.engine_value_6(), engine.engine_value_7(), engine.engine_value_8()};
    for (int i = 0; i < ConfigSysInfoNew::kEngineValues; ++i) info.m_crennPyxoInfo.values[i] = values[i];
    info.m_crennPyxoInfo.bIsBeConfig = true;
  }
  if (body.has_switch_bits()) {
    const uint64_t bits = body.switch_bits();
    for (int i = 0; i < ConfigSysInfoNew::kSwitches; ++i) {
      info.m_SwitchInfo.Set(i, ((bits >> ConfigSysInfoNew::SwitchBit(i)) & 1u) != 0);
    }
    info.m_SwitchInfo.bIsBeConfig = true;
  }
  if (body.has_audio_switch_point()) {
    const auto& point = body.audio_switch_point();
    auto& out = info.m_audioPointInfo;
    out.values[0] = point.value_1();
    out.values[1] = point.value_2();
    out.values[2] = point.value_3();
    out.values[3] = point.value_4();
    out.text = point.text_6();
    out.moreValues[0] = point.value_7();
    out.moreValues[1] = point.value_8();
    out.moreValues[2] = point.value_9();
    out.moreValues[3] = point.value_10();
    out.secondText = point.text_12();
    out.bIsBeConfig = true;
  }
  for (int i = 0; i < body.trans_buffers_size(); ++i) {
    const auto& entry = body.trans_buffers(i);
    info.transBufferList.push_back({entry.type(), entry.content()});
  }
}

}  // namespace

S2CConfigInfoPBProtocol::S2CConfigInfoPBProtocol() { SetMd5(std::string()); }

std::string S2CConfigInfoPBProtocol::GetMd5() {
  std::lock_guard<std::mutex> guard(g_md5Lock);
  return g_md5;
}

void S2CConfigInfoPBProtocol::SetMd5(const std::string& md5) {
  std::lock_guard<std::mutex> guard(g_md5Lock);
  g_md5 = md5;
}

std::string S2CConfigInfoPBProtocol::CachePath() {
  std::string dir = LogWriter::GetInstance()->GetLogFileDir();
  if (dir.empty()) return dir;
  if (dir.back() != '/') dir.push_back('/');
  return dir + kCacheFileName;
}

int S2CConfigInfoPBProtocol::unpack(const char* data, int length) {
  nskyz::av::CXPLockGuard guard(m_lock);
  return UnpackLocked(data, length);
}

int S2CConfigInfoPBProtocol::UnpackLocked(const char* data, int length) {
  if (!data || length <= 0 || !m_response.ParseFromArray(data, length)) return -1;
  if (!m_response.has_head()) return -1;
  const PutinfoHead& head = m_response.head();
  if (!head.has_error_code()) return -1;
  if (head.error_code() != 0) {
    if (head.has_error_msg()) KYZ_LOGE("err packet : %s!", head.error_msg().c_str());
    return -1;
  }
  if (!head.has_body_type() || head.body_type() != kBodyTypeResponse) return -1;
  if (head.has_config_md5()) SetMd5(head.config_md5());
  return unpackToConfigSysSt();
}

int S2CConfigInfoPBProtocol::unpackToConfigSysSt() {
  if (!m_response.has_config_body()) {
    KYZ_LOGE("unpackToConfigSysSt no config info!");
    return -1;
  }
  if (m_ConfigInfo.m_bIsFilled) m_ConfigInfo = ConfigSysInfoNew();
  FillRecord(m_response.config_body(), m_ConfigInfo);
  m_ConfigInfo.m_bIsFilled = true;
  PrintConfigLocked();
  return 0;
}

void S2CConfigInfoPBProtocol::saveConfigInNative(const std::string& buffer) {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = WorkerSchedule();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_S2CConfigInfoPBProtocolSaveOnWorker>(
                                 this, "saveConfigInNative", this, buffer));
    return;
  }
  SaveOnWorker(this, buffer);
}

void S2CConfigInfoPBProtocol::SaveOnWorker(S2CConfigInfoPBProtocol*, std::string buffer) {
  const std::string path = CachePath();
  // No log directory or no permission: nothing is cached, the defaults stand until the service answers.
  if (!path.empty()) WriteConfigFile(path, "wb", buffer);
}

int S2CConfigInfoPBProtocol::readConfigFromNative() {
  const std::string path = CachePath();
  if (path.empty()) return -1;
  std::string bytes;
  const ConfigFileRead read = ReadConfigFile(path, kCacheMaxBytes, bytes);
  if (read == ConfigFileRead::kTooLarge)
    KYZ_LOGE("%s is larger than %zu bytes, ignored", kCacheFileName, kCacheMaxBytes);
  if (read != ConfigFileRead::kOk || bytes.empty()) return -1;
  // A temporary answer side: constructing it empties the version, which the cached head then sets.
  AVScopePtr<S2CConfigInfoPBProtocol> cached;
  cached.Attach(new S2CConfigInfoPBProtocol());
  if (cached->unpack(bytes.data(), static_cast<int>(bytes.size())) != 0) return -1;
  ConfigSysInfoNew record;
  {
    nskyz::av::CXPLockGuard guard(cached->m_lock);
    record = cached->m_ConfigInfo;
  }
  nskyz::av::CXPLockGuard guard(m_lock);
  m_cachedInfo = std::move(record);
  return 0;
}

void S2CConfigInfoPBProtocol::readConfigFromNativeAsy(AVCallback* callback) {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = WorkerSchedule();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_S2CConfigInfoPBProtocolReadOnWorker>(
                                 this, "readConfigFromNativeAsy", this, callback));
    return;
  }
  ReadOnWorker(this, callback);
}

void S2CConfigInfoPBProtocol::ReadOnWorker(S2CConfigInfoPBProtocol*, AVCallback* callback) {
  readConfigFromNative();
  if (callback) callback->OnComplete(0, "");
}

ConfigSysInfoNew S2CConfigInfoPBProtocol::getConfigSysInfoNew() {
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    if (m_ConfigInfo.m_bIsFilled) return m_ConfigInfo;
    if (m_cachedInfo.m_bIsFilled) return m_cachedInfo;
  }
  readConfigFromNative();
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_ConfigInfo.m_bIsFilled ? m_ConfigInfo : m_cachedInfo;
}

void S2CConfigInfoPBProtocol::printConfig() {
  nskyz::av::CXPLockGuard guard(m_lock);
  PrintConfigLocked();
}

void S2CConfigInfoPBProtocol::PrintConfigLocked() {
  const ConfigSysInfoNew& c = m_ConfigInfo;
  KYZ_LOGE("=========ConfigSystem print begin=========");
  KYZ_LOGE("m_ConfigInfo.m_bIsWriteLocalLog:%d \n", c.m_bIsWriteLocalLog ? 1 : 0);
  if (c.m_cameraInfo.bIsBeConfig) {
    const uint32_t* v = c.m_cameraInfo.values;
    KYZ_LOGE("m_ConfigInfo.m_cameraInfo:[%d][%d][%d][%d][%d][%d][%d][%d][%d][%d]", static_cast<int>(v[0]),
             static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[4]),
             static_cast<int>(v[5]), static_cast<int>(v[6]), static_cast<int>(v[7]), static_cast<int>(v[8]),
             static_cast<int>(v[9]));
  }
  if (c.m_crennPyxoInfo.bIsBeConfig) {
    const uint32_t* v = c.m_crennPyxoInfo.values;
    KYZ_LOGE("m_ConfigInfo.m_crennPyxoInfo:[%d][%d][%d][%d][%d][%d][%d][%d]", static_cast<int>(v[0]),
             static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[4]),
             static_cast<int>(v[5]), static_cast<int>(v[6]), static_cast<int>(v[7]));
  }
  if (c.m_SwitchInfo.bIsBeConfig) {
    // In bit order: indexes 0, 2, 3, 1, then 4 to 11.
    const auto& s = c.m_SwitchInfo;
    KYZ_LOGE("m_ConfigInfo.m_SwitchInfo:[%d][%d][%d][%d][%d][%d][%d][%d][%d][%d][%d][%d]", s.Get(0), s.Get(2),
             s.Get(3), s.Get(1), s.Get(4), s.Get(5), s.Get(6), s.Get(7), s.Get(8), s.Get(9), s.Get(10),
             s.Get(11));
  }
  if (c.m_audioPointInfo.bIsBeConfig) {
    const auto& p = c.m_audioPointInfo;
    KYZ_LOGE("m_ConfigInfo.m_audioPointInfo:[%d][%d][%d][%d][%s][%d][%d][%d][%d][%s]",
             static_cast<int>(p.values[0]), static_cast<int>(p.values[1]), static_cast<int>(p.values[2]),
             static_cast<int>(p.values[3]), p.text.c_str(), static_cast<int>(p.moreValues[0]),
             static_cast<int>(p.moreValues[1]), static_cast<int>(p.moreValues[2]),
             static_cast<int>(p.moreValues[3]), p.secondText.c_str());
  }
  for (size_t i = 0; i < c.transBufferList.size(); ++i) {
    KYZ_LOGE("transBufferList[%d]:[type:%d][content:%s]", static_cast<int>(i),
             static_cast<int>(c.transBufferList[i].type), c.transBufferList[i].content.c_str());
  }
  KYZ_LOGE("=========ConfigSystem print end=========");
}
