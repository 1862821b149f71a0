// client_setup.h: points the library's HTTPS client at a loopback server: the server's root is
// trusted, the default region's application-server host (H[0]) is listener 0 and its retry host
// (H[3]) listener 1 (listener 0 when there is only one), and the context's identity is the sample
// user's. For the tests, the benchmark and the demo.
// Threads: call on the thread that owns the test or tool, before requests are sent.
#pragma once

#include <cstdint>
#include <string>

#include "tools/testservice/app/https_server.h"

namespace nskyz {
namespace testservice {

constexpr uint32_t kSampleAppId = 1400;
constexpr const char* kSampleIdentifier = "1234567";

void PointClientAt(const HttpsServer& server);
// Back to the system's roots and the default deployment's hosts.
void ResetClientSettings();

// A 0x01 command with the values of the packet and body tables: header words 0/462/0, the sequence,
// tiny id 1234, room key "abc", room 1001; relation type 6, a fixed time stamp, the twelve TLVs of an
// enter, request index 1.
std::string SampleEnterCommand(uint16_t sequence = 7);

}  // namespace testservice
}  // namespace nskyz
