// putinfo_peer.h: the client configuration messages seen by a second implementation, Debian's
// python3-protobuf over the generated putinfo .proto (tests/config/peer/putinfo_peer.py).
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace kyz_test {

// Decodes a ReqBody; false (with a test failure) when the peer refuses it.
bool DecodeRequest(const std::string& bytes, Json::Value& fields);
// Builds one RspBody per JSON description (field names as in the schema, bytes as latin-1 text).
std::vector<std::string> BuildResponses(const std::vector<std::string>& bodies);

}  // namespace kyz_test
