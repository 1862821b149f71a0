// The client description's device identifier and package name: the identifier is HMAC-SHA256 of the
// machine id as Python's hmac computes it, never the id itself, taken from the first file that holds
// an id (the D-Bus copy when the systemd one is missing, empty or not yet written) and empty without
// one; the package name is the running executable's file name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sysinfo/client_info.h"
#include "support/command_output.h"

namespace {

constexpr const char* kId = "0123456789abcdef0123456789ABCDEF";

class ClientIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kyz_client_info_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { kyz_test::RunCommand("rm -rf '" + dir_ + "'"); }
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Python's HMAC-SHA256 of the lower-case id over the library's text.
  static std::string PythonIdentifier(const std::string& id) {
    const kyz_test::CommandResult r =
        kyz_test::RunCommand(std::string(KYZ_PYTHON3) +
                             " -c 'import hmac,hashlib,sys; print(hmac.new(sys.argv[1].lower().encode(), "
                             "b\"kyz voice device identifier v1\", hashlib.sha256).hexdigest())' " +
                             id);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out.substr(0, r.out.find('\n'));
  }

  std::string dir_;
};

TEST_F(ClientIdentity, TheIdentifierIsAKeyedHashOfTheFirstMachineIdFound) {
  const std::string expected = PythonIdentifier(kId);
  ASSERT_EQ(expected.size(), 64u);
  const std::string good = Write("machine-id", std::string(kId) + "\n");
  const std::string bare = Write("bare", kId);
  const std::string missing = dir_ + "/missing";
  const std::string empty = Write("empty", "");
  const std::string firstBoot = Write("uninitialized", "uninitialized\n");
  const std::string shortId = Write("short", "0123456789abcdef\n");
  const std::string longId = Write("long", std::string(kId) + "0\n");
  const std::string notHex = Write("nothex", "0123456789abcdef0123456789abcdeg\n");
  const std::string other = Write("other", "ffffffffffffffffffffffffffffffff\n");
  const struct {
    std::vector<std::string> files;
    std::string identifier;
  } rows[] = {
      {{good}, expected},
      {{bare}, expected},
      {{missing, good}, expected},
      {{empty, good}, expected},
      {{firstBoot, good}, expected},
      {{shortId, longId, notHex, good}, expected},
      {{good, other}, expected},
      {{other}, PythonIdentifier("ffffffffffffffffffffffffffffffff")},
      {{missing, empty, firstBoot}, ""},
      {{}, ""},
  };
  for (const auto& row : rows) {
    std::string files;
    for (const std::string& f : row.files) files += f.substr(dir_.size()) + " ";
    EXPECT_EQ(ClientInfo::DeviceIdentifierFrom(row.files), row.identifier) << files;
  }
  EXPECT_NE(expected, PythonIdentifier("ffffffffffffffffffffffffffffffff"));
  EXPECT_EQ(expected.find("0123456789abcdef"), std::string::npos) << "no part of the raw id";
}

TEST_F(ClientIdentity, TheProcessReportsThisMachineAndThisExecutable) {
  const ClientInfo* client = ClientInfo::GetInstance();
  EXPECT_EQ(client->getDeviceIdentifier(), ClientInfo::DeviceIdentifierFrom(ClientInfo::MachineIdFiles()));
  EXPECT_EQ(client->getPackageName(), "platform_tests");
  EXPECT_EQ(ClientInfo::BaseName("/usr/games/bin/game"), "game");
  EXPECT_EQ(ClientInfo::BaseName("game"), "game");
}

}  // namespace
