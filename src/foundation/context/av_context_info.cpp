#include "foundation/context/av_context_info.h"

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

namespace {

struct Identity {
  CXPLock lock;
  AVContextStartParam param KYZ_GUARDED_BY(lock);
  uint64_t tinyId KYZ_GUARDED_BY(lock) = 0;
};

// Never destroyed: calls queued on the process's tasks read it while the exit handlers run.
Identity& TheIdentity() {
  static Identity* identity = new Identity();
  return *identity;
}

// One field of the start parameters, copied under the identity's lock.
template <class T>
T ReadParam(T AVContextStartParam::*field) {
  Identity& id = TheIdentity();
  CXPLockGuard guard(id.lock);
  return id.param.*field;
}

}  // namespace

void AVContextInfoInternal::SetStartParam(const AVContextStartParam& param) {
  Identity& id = TheIdentity();
  CXPLockGuard guard(id.lock);
  id.param = param;
}

void AVContextInfoInternal::SetSelfTinyId(uint64_t tinyId) {
  Identity& id = TheIdentity();
  CXPLockGuard guard(id.lock);
  id.tinyId = tinyId;
}

uint32_t AVContextInfo::sdkAppId() { return ReadParam(&AVContextStartParam::sdk_app_id); }
std::string AVContextInfo::accountType() { return ReadParam(&AVContextStartParam::account_type); }
std::string AVContextInfo::appIdAt3rd() { return ReadParam(&AVContextStartParam::app_id_at3rd); }
std::string AVContextInfo::selfIdentifier() { return ReadParam(&AVContextStartParam::identifier); }
std::string AVContextInfo::selfOpenID() { return ReadParam(&AVContextStartParam::open_id); }

uint64_t AVContextInfo::selfTinyId() {
  Identity& id = TheIdentity();
  CXPLockGuard guard(id.lock);
  return id.tinyId;
}

}  // namespace av
}  // namespace nskyz
