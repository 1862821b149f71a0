#include "tools/testservice/app/tarn_service.h"

#include <cstdio>

namespace nskyz {
namespace testservice {

namespace {

constexpr const char* kInterface = "Voice_Conf_Download";
constexpr const char* kPlatform = "4";

bool IsDecimal(const std::string& text) {
  return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

HttpAnswer Refuse(HttpRequestRecord& request, const std::string& why) {
  request.error = why;
  std::fprintf(stderr, "testservice tarn: 400 for %s: %s\n", request.target.c_str(), why.c_str());
  return HttpAnswer::Respond(400, why);
}

HttpAnswer Check(HttpRequestRecord& request, int status, const std::string& body) {
  if (request.method != "GET") return Refuse(request, "only GET is served");
  for (const char* key : {"sdk_appid", "sdk_version", "interface", "identifier", "platform"}) {
    if (!request.HasQuery(key)) return Refuse(request, std::string("the query has no ") + key);
    request.fields[std::string("tarn.") + key] = request.QueryValue(key);
  }
  if (!IsDecimal(request.QueryValue("sdk_appid"))) return Refuse(request, "sdk_appid is not a number");
  if (request.QueryValue("interface") != kInterface) return Refuse(request, "unknown interface");
  if (request.QueryValue("platform") != kPlatform) return Refuse(request, "unknown platform");
  if (request.HasQuery("last_update_sequence")) {
    const std::string sequence = request.QueryValue("last_update_sequence");
    if (!IsDecimal(sequence)) return Refuse(request, "last_update_sequence is not a number");
    request.fields["tarn.last_update_sequence"] = sequence;
  }
  return HttpAnswer::Respond(status, body);
}

}  // namespace

void ServeTarn(HttpsServer& server, int status, const std::string& body) {
  server.SetHandler(kTarnPath,
                    [status, body](HttpRequestRecord& request) { return Check(request, status, body); });
}

std::string SampleTarnDocument(int sequence, const std::string& flags, const std::string& remoteIp) {
  std::string text = "{";
  if (!remoteIp.empty()) text += "\"remote_ip\":\"" + remoteIp + "\",";
  text += "\"data\":{\"biz_id\":1,\"anycastIP\":\"127.0.0.1\",\"im_switch\":\"1\",\"flags\":\"" + flags +
          "\",\"scheme\":3,\"sequence\":" + std::to_string(sequence) +
          ",\"conf\":[{\"role\":\"esports\",\"type\":1,\"is_default\":1,"
          "\"audio\":{\"sample_rate\":16000,\"channel\":1,\"kbps\":24,\"frame\":20},"
          "\"net\":{\"rc_init_delay\":100},\"video\":{\"fps\":15}}]}}";
  return text;
}

}  // namespace testservice
}  // namespace nskyz
