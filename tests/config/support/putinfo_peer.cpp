#include "config/support/putinfo_peer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "config/support/config_test_env.h"

namespace kyz_test {

namespace {

// A scratch directory for the peer's files, removed when the object goes.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/kyz_putinfo_XXXXXX";
    if (mkdtemp(pattern)) dir = pattern;
  }
  ~Scratch() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string dir;
};

bool RunPeer(const std::string& mode, const std::string& in, const std::string& out) {
  const std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_PUTINFO_PEER + " --protoc " + KYZ_PROTOC +
                          " --root " + KYZ_PROTO_ROOT + " " + mode + " " + in + " " + out;
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << "peer failed: " << cmd;
  return rc == 0;
}

}  // namespace

bool DecodeRequest(const std::string& bytes, Json::Value& fields) {
  Scratch scratch;
  const std::string in = scratch.dir + "/request.bin";
  const std::string out = scratch.dir + "/request.json";
  ConfigTestEnv::WriteFile(in, bytes);
  if (!RunPeer("decode-request", in, out)) return false;
  std::string text;
  ConfigTestEnv::ReadFile(out, text);
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const bool ok = reader->parse(text.data(), text.data() + text.size(), &fields, &errors);
  EXPECT_TRUE(ok) << errors;
  return ok;
}

std::vector<std::string> BuildResponses(const std::vector<std::string>& bodies) {
  Scratch scratch;
  const std::string in = scratch.dir + "/answers.json";
  const std::string out = scratch.dir + "/response.bin";
  std::string list = "[";
  for (size_t i = 0; i < bodies.size(); ++i) list += (i ? "," : "") + bodies[i];
  ConfigTestEnv::WriteFile(in, list + "]");
  std::vector<std::string> responses;
  if (!RunPeer("build-response", in, out)) return responses;
  std::string bytes;
  ConfigTestEnv::ReadFile(out, bytes);
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const size_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<size_t>(p[3]) << 24);
    at += 4;
    if (at + length > bytes.size()) break;
    responses.push_back(bytes.substr(at, length));
    at += length;
  }
  EXPECT_EQ(responses.size(), bodies.size());
  return responses;
}

}  // namespace kyz_test
