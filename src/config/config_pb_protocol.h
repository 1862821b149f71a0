// config_pb_protocol.h: the implementation of the client configuration protocol (see
// i_config_pb_protocol.h): the request builder, the answer side, and the push callbacks.
// Threads:
// - as IConfigPBProtocol.
// Locks: never held while a callback runs.
// - m_callbackLock: the callback list.
#pragma once

#include <vector>

#include "config/c2s_config_info_pb_protocol.h"
#include "config/i_config_pb_protocol.h"
#include "config/s2c_config_info_pb_protocol.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"

class ConfigPBProtocol : public IConfigPBProtocol {
 public:
  ConfigPBProtocol();
  ~ConfigPBProtocol() override = default;
  ConfigPBProtocol(const ConfigPBProtocol&) = delete;
  ConfigPBProtocol& operator=(const ConfigPBProtocol&) = delete;

  int Init(uint64_t selfUin) override;
  int GetConfigRequest(char*& buffer, unsigned int& length) override;
  int UnpackPBConfigInfo(char* data, int length) override;
  void UpdateSelfUIN(uint64_t selfUin) override;
  ConfigSysInfoNew GetConfigSysInfoNew() override;
  void registerConfigPush(ConfigPushCallback callback) override;
  void unregisterConfigPush(ConfigPushCallback callback) override;
  void loadLocalConfig(nskyz::av::AVCallback* callback) override;

 private:
  C2SConfigInfoPBProtocol m_request;
  AVScopePtr<S2CConfigInfoPBProtocol> m_response;  // one reference, for the object's life
  nskyz::av::CXPLock m_callbackLock;
  std::vector<ConfigPushCallback> m_callbacks KYZ_GUARDED_BY(m_callbackLock);
};
