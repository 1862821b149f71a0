#include "ids/open_id_reply.h"

#include "config/av_config_value_json.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

int ParseOpenIDReply(const std::string& body, std::vector<OpenIDInfo>& infos) {
  Json::Value parsed;
  if (!Json::ParseJsonText(body, parsed) || !parsed.isObject()) return kOpenIDResultInvalidReply;
  const Json::Value& root = parsed;  // const look-ups add no members
  const Json::Value& code = root["code"];
  if (!code.isInt()) return kOpenIDResultInvalidReply;
  if (code.asInt() != 0) return code.asInt();
  const Json::Value& data = root["data"];
  if (!data.isObject()) return kOpenIDResultInvalidReply;
  const Json::Value& info = data["info"];
  if (!info.isArray()) return kOpenIDResultInvalidReply;
  for (const Json::Value& entry : info) {
    if (!entry.isObject()) continue;
    const Json::Value& tinyId = entry["tinyid"];
    const Json::Value& openId = entry["openid"];
    if (!tinyId.isUInt64() || !openId.isString()) continue;
    OpenIDInfo pair;
    pair.tinyId = tinyId.asUInt64();
    pair.openId = openId.asString();
    if (pair.tinyId == 0 || pair.openId.empty()) {
      // Open ids are personal data: the log shows only how long the refused one is.
      KYZ_LOGE("request openid error, tinyID=%llu, openID length=%zu", pair.tinyId, pair.openId.size());
      continue;
    }
    infos.push_back(std::move(pair));
  }
  return 0;
}

}  // namespace av
}  // namespace nskyz
