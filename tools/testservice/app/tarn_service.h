// tarn_service.h: the role-configuration download of the loopback application server:
// "GET /tarn?sdk_appid=<n>&sdk_version=<text>&interface=Voice_Conf_Download&identifier=<text>&
// [last_update_sequence=<n>&]platform=4". The handler checks the request and answers with the status
// and body it was given; a request that fails a check gets 400 with the reason in its log entry.
// Answers queued on the server for the path come first, as on any route (silence, a closed
// connection, another status).
// Threads: as HttpsServer; ServeTarn may be called from any thread, again to change the answer.
#pragma once

#include <string>

#include "tools/testservice/app/https_server.h"

namespace nskyz {
namespace testservice {

constexpr const char* kTarnPath = "/tarn";

// Installs the handler of kTarnPath on the server. The fields it reads are noted in the request's
// log entry as "tarn.<key>".
void ServeTarn(HttpsServer& server, int status, const std::string& body);

// A small usable role document: one default role "esports" with a few audio values, the flag text
// and the sequence; "remote_ip" at the root when given.
std::string SampleTarnDocument(int sequence, const std::string& flags = "0x0",
                               const std::string& remoteIp = std::string());

}  // namespace testservice
}  // namespace nskyz
