// open_id_service.h: the open-id look-up of the loopback application server:
// "POST /getOpenIdString" with a JSON object of six keys ("sdk_version", "sdk_appid",
// "system_type", "system_version", "skey", "tinyids"). The handler checks the body, notes what it
// read in the request's log entry ("openid.<key>"; the tiny ids as decimal text joined by ","), and
// answers {"code":0,"data":{"info":[{"tinyid":..,"openid":".."},...]}} with the open id its table
// holds for each tiny id asked for (ids not in the table are left out). A body that fails a check
// gets 400 with the reason in the log entry. Answers queued on the server for the path come first,
// as on any route (scripted JSON, another status, silence, a closed connection).
// Threads: as HttpsServer; ServeOpenIdLookup may be called from any thread, again to change the table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/testservice/app/https_server.h"

namespace nskyz {
namespace testservice {

constexpr const char* kOpenIdPath = "/getOpenIdString";

using OpenIdTable = std::map<uint64_t, std::string>;

// Checks one look-up request and answers it from the table (as the installed handler does).
HttpAnswer AnswerOpenIdLookup(HttpRequestRecord& request, const OpenIdTable& table);
// Installs that handler for kOpenIdPath.
void ServeOpenIdLookup(HttpsServer& server, const OpenIdTable& table);

// The answer text for a code and pairs, as the service writes it.
std::string OpenIdAnswerBody(int code, const std::vector<std::pair<uint64_t, std::string>>& pairs);

}  // namespace testservice
}  // namespace nskyz
