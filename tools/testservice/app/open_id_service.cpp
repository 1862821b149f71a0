#include "tools/testservice/app/open_id_service.h"

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "json/json_reader.h"

namespace nskyz {
namespace testservice {

namespace {

HttpAnswer Refuse(HttpRequestRecord& request, const std::string& why) {
  request.error = why;
  std::fprintf(stderr, "testservice openid: 400 for %s: %s\n", request.target.c_str(), why.c_str());
  return HttpAnswer::Respond(400, why);
}

bool ParseObject(const std::string& text, Json::Value& out, std::string& why) {
  const av::JsonReadResult read = av::ReadJson(text, &out);
  if (read != av::JsonReadResult::kOk) {
    why = std::string("the body is not JSON: ") + av::JsonReadResultName(read);
    return false;
  }
  if (!out.isObject()) {
    why = "the body is not a JSON object";
    return false;
  }
  return true;
}

}  // namespace

HttpAnswer AnswerOpenIdLookup(HttpRequestRecord& request, const OpenIdTable& table) {
  if (request.method != "POST") return Refuse(request, "only POST is served");
  Json::Value body;
  std::string why;
  if (!ParseObject(request.body, body, why)) return Refuse(request, "the body is not JSON: " + why);
  const Json::Value& doc = body;
  for (const char* key : {"sdk_version", "system_type", "system_version", "skey"}) {
    if (!doc[key].isString()) return Refuse(request, std::string(key) + " is not a string");
    request.fields[std::string("openid.") + key] = doc[key].asString();
  }
  if (!doc["sdk_appid"].isUInt() || doc["sdk_appid"].type() == Json::realValue)
    return Refuse(request, "sdk_appid is not an unsigned number");
  request.fields["openid.sdk_appid"] = std::to_string(doc["sdk_appid"].asUInt());
  const Json::Value& ids = doc["tinyids"];
  if (!ids.isArray()) return Refuse(request, "tinyids is not an array");
  if (doc.size() != 6) return Refuse(request, "the body has " + std::to_string(doc.size()) + " keys, not 6");
  std::string joined;
  std::vector<std::pair<uint64_t, std::string>> pairs;
  for (const Json::Value& id : ids) {
    if (!id.isUInt64() || id.type() == Json::realValue)
      return Refuse(request, "a tiny id is not an unsigned 64-bit number");
    const uint64_t tinyId = id.asUInt64();
    if (!joined.empty()) joined += ",";
    joined += std::to_string(tinyId);
    auto it = table.find(tinyId);
    if (it != table.end()) pairs.emplace_back(tinyId, it->second);
  }
  request.fields["openid.tinyids"] = joined;
  return HttpAnswer::Respond(200, OpenIdAnswerBody(0, pairs));
}

void ServeOpenIdLookup(HttpsServer& server, const OpenIdTable& table) {
  server.SetHandler(kOpenIdPath,
                    [table](HttpRequestRecord& request) { return AnswerOpenIdLookup(request, table); });
}

std::string OpenIdAnswerBody(int code, const std::vector<std::pair<uint64_t, std::string>>& pairs) {
  Json::Value info(Json::arrayValue);
  for (const auto& pair : pairs) {
    Json::Value entry(Json::objectValue);
    entry["tinyid"] = Json::Value(static_cast<Json::UInt64>(pair.first));
    entry["openid"] = pair.second;
    info.append(entry);
  }
  Json::Value answer(Json::objectValue);
  answer["code"] = code;
  answer["data"]["info"] = info;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, answer);
}

}  // namespace testservice
}  // namespace nskyz
