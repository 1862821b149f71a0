#include "config/config_pb_protocol.h"

#include <algorithm>
#include <string>

#include "config/process_instance.h"

using nskyz::av::ProcessInstance;

IConfigPBProtocol* IConfigPBProtocol::GetInstance() {
  return ProcessInstance<IConfigPBProtocol>::Get().Instance(
      []() -> IConfigPBProtocol* { return new ConfigPBProtocol(); });
}

void IConfigPBProtocol::DestoryInstance() { delete ProcessInstance<IConfigPBProtocol>::Get().Take(); }

ConfigPBProtocol::ConfigPBProtocol() { m_response.Attach(new S2CConfigInfoPBProtocol()); }

int ConfigPBProtocol::Init(uint64_t selfUin) { return m_request.Init(selfUin); }

int ConfigPBProtocol::GetConfigRequest(char*& buffer, unsigned int& length) {
  return m_request.pack(buffer, length);
}

int ConfigPBProtocol::UnpackPBConfigInfo(char* data, int length) {
  if (m_response->unpack(data, length) != 0) return -1;
  m_response->saveConfigInNative(std::string(data, static_cast<size_t>(length)));
  std::vector<ConfigPushCallback> callbacks;
  {
    nskyz::av::CXPLockGuard guard(m_callbackLock);
    callbacks = m_callbacks;
  }
  const ConfigSysInfoNew record = GetConfigSysInfoNew();
  for (ConfigPushCallback callback : callbacks) callback(record);
  return 0;
}

void ConfigPBProtocol::UpdateSelfUIN(uint64_t selfUin) { m_request.UpdateSelfUIN(selfUin); }

ConfigSysInfoNew ConfigPBProtocol::GetConfigSysInfoNew() { return m_response->getConfigSysInfoNew(); }

void ConfigPBProtocol::registerConfigPush(ConfigPushCallback callback) {
  if (!callback) return;
  nskyz::av::CXPLockGuard guard(m_callbackLock);
  if (std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
    m_callbacks.push_back(callback);
  }
}

void ConfigPBProtocol::unregisterConfigPush(ConfigPushCallback callback) {
  nskyz::av::CXPLockGuard guard(m_callbackLock);
  auto it = std::find(m_callbacks.begin(), m_callbacks.end(), callback);
  if (it != m_callbacks.end()) m_callbacks.erase(it);
}

void ConfigPBProtocol::loadLocalConfig(nskyz::av::AVCallback* callback) {
  m_response->readConfigFromNativeAsy(callback);
}
