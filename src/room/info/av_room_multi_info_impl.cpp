#include "room/info/av_room_multi_info_impl.h"

#include <cctype>
#include <cstdlib>

#include "foundation/context/user_config_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/net/xpnet.h"

namespace nskyz {
namespace av {

namespace {

constexpr uint32_t kMaxPort = 65535;
constexpr size_t kMaxPortDigits = 6;  // enough to tell any number above 65535

// The override "FixAccServerIp" asks for; false when there is none.
struct ServerOverride {
  uint32_t ip = 0;    // network byte order
  uint16_t port = 0;  // 0: every entry keeps its own
};

// A port text that starts as a number must be one of 1 to 65535; one that does not is no port at
// all, so only the address is replaced.
bool ReadOverridePort(const std::string& text, const std::string& setting, uint16_t& port) {
  port = 0;
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || !isdigit(static_cast<unsigned char>(text[pos]))) {
    KYZ_LOGE("FixAccServerIp \"%s\": the port is not a number, every room server keeps its own",
             setting.c_str());
    return true;
  }
  size_t end = pos;
  while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) ++end;
  const std::string digits = text.substr(pos, end - pos);
  const unsigned long value =
      digits.size() > kMaxPortDigits ? kMaxPort + 1 : std::strtoul(digits.c_str(), nullptr, 10);
  if (negative || value < 1 || value > kMaxPort) {
    KYZ_LOGE("FixAccServerIp \"%s\": port outside 1 to 65535, no room server is overridden", setting.c_str());
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

bool ReadServerOverride(ServerOverride& out) {
  const std::string setting =
      UserConfigManager::GetInstance()->GetValue(UserConfigManager::kFixAccServerIp, "");
  if (setting.empty()) return false;
  const size_t colon = setting.find(':');
  const std::string host = setting.substr(0, colon);
  // Not dotted IPv4 (a name, or a text inet_addr would turn into the broadcast address): nothing.
  if (!xpnet_isipv4(host.c_str())) {
    KYZ_LOGE("FixAccServerIp \"%s\" is not a dotted IPv4 address, no room server is overridden",
             setting.c_str());
    return false;
  }
  if (colon != std::string::npos && !ReadOverridePort(setting.substr(colon + 1), setting, out.port))
    return false;
  out.ip = xpnet_strtoip(host.c_str());
  KYZ_LOGE("FixAccServerIp \"%s\" is in force: every room server connection goes to %s, port %s",
           setting.c_str(), host.c_str(), out.port ? std::to_string(out.port).c_str() : "of each server");
  return true;
}

}  // namespace

void AVRoomMultiInfo::CreateInstance(const AVCoreRoomMulti::EnterParam& param, AVRoomMultiInfo** out) {
  if (out) *out = new AVRoomMultiInfoImpl(param);
}

AVRoomMultiInfoImpl::AVRoomMultiInfoImpl(const AVCoreRoomMulti::EnterParam& param)
    : m_relationId(param.relationId),
      m_authBits(param.authBits),
      m_authBuffer(param.authBuffer),
      m_roomType(param.roomType),
      m_bussType(param.bussType),
      m_relationType(param.relationType),
      m_forceRawHttp(param.forceRawHttp) {}

void AVRoomMultiInfoImpl::SetRoomKey(const tag_bi_buf* key) {
  m_roomKey.empty();
  if (key && key->len > 0) m_roomKey.assign(key->data, static_cast<int>(key->len));
}

void AVRoomMultiInfoImpl::SetServerInfoList(RoomServerInfo* list, uint32_t count) {
  m_servers.clear();
  if (!list) count = 0;
  ServerOverride fix;
  ReadServerOverride(fix);
  KYZ_LOGE_ROUTINE("room_server_count=%d", static_cast<int>(count));
  m_servers.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    RoomServerInfo& entry = list[i];
    if (fix.ip != 0) entry.ip = fix.ip;
    if (fix.port != 0) entry.port = fix.port;
    m_servers.push_back(entry);
    char text[16];
    KYZ_LOGE_ROUTINE("room_server_info.i=%d,ipstr=%s,ip=%u,port=%d,isTcp=%d,isOc=%d", static_cast<int>(i),
                     xpnet_iptostr(entry.ip, text, sizeof(text)), entry.ip, entry.port, entry.isTcp,
                     entry.isOc);
  }
}

}  // namespace av
}  // namespace nskyz
