#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "engineos/full_path.h"
#include "support/command_output.h"

namespace {

class FullPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    docs_ = kyz_test::TempPath("docs_home") + "/Documents";
    kyz_test::RunCommand("rm -rf " + docs_);
    setenv("XDG_DOCUMENTS_DIR", docs_.c_str(), 1);
  }
  void TearDown() override {
    kyz_test::RunCommand("rm -rf " + kyz_test::TempPath("docs_home"));
    unsetenv("XDG_DOCUMENTS_DIR");
    PX::SetResourceFolder(nullptr);
  }
  std::string docs_;
};

TEST_F(FullPathTest, KindsNameTheirFolders) {
  char dst[1024];
  ASSERT_NE(PX::GetFullPath(PX::kPathDocuments, "a.cfg", dst, sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst), docs_ + "/a.cfg");
  ASSERT_NE(PX::GetConfigPath("b.cfg", dst, sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst), docs_ + "/b.cfg");

  ASSERT_NE(PX::GetDebugDumpPath("in.pcm", dst, sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst), docs_ + "/PYXO_DBG_DUMP/in.pcm");

  PX::SetResourceFolder("/opt/res/");
  ASSERT_NE(PX::GetResourcePath("m.bin", dst, sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst), "/opt/res/m.bin");
  PX::SetResourceFolder(nullptr);
  ASSERT_NE(PX::GetResourcePath("m.bin", dst, sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst).substr(std::string(dst).size() - 6), "/m.bin")
      << "the executable's folder by default";

  EXPECT_EQ(PX::GetFullPath(3, "x", dst, sizeof dst), nullptr);
  EXPECT_EQ(PX::GetFullPath(2, nullptr, dst, sizeof dst), nullptr);
  EXPECT_EQ(PX::GetFullPath(2, "x", nullptr, 10), nullptr);
  EXPECT_EQ(PX::GetFullPath(2, "x", dst, 0), nullptr);
}

TEST_F(FullPathTest, DumpFolderIsCreatedOwnerOnlyAndTightenedWhenItExists) {
  char dst[1024];
  ASSERT_NE(PX::GetFullPath(PX::kPathDebugDump, "x", dst, sizeof dst), nullptr);
  const std::string dump = docs_ + "/PYXO_DBG_DUMP";
  struct stat st;
  ASSERT_EQ(stat(dump.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  chmod(dump.c_str(), 0777);
  ASSERT_NE(PX::GetFullPath(PX::kPathDebugDump, "x", dst, sizeof dst), nullptr);
  ASSERT_EQ(stat(dump.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FullPathTest, AnUnusableDumpFolderFallsBackToDocuments) {
  // A plain file where the folder should be.
  kyz_test::RunCommand("mkdir -p " + docs_ + " && touch " + docs_ + "/PYXO_DBG_DUMP");
  char dst[1024];
  ASSERT_NE(PX::GetFullPath(PX::kPathDebugDump, "x", dst, sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst), docs_ + "/x");
}

TEST_F(FullPathTest, ADestinationTooSmallGivesNullAndStaysEmpty) {
  char dst[8] = "garbage";
  EXPECT_EQ(PX::GetFullPath(PX::kPathDebugDump, "x", dst, sizeof dst), nullptr);
  EXPECT_EQ(dst[0], '\0');
  // Exactly fitting: base + "/" + name + the terminating zero.
  const std::string want = docs_ + "/abc";
  std::string buf(want.size() + 1, '\0');
  EXPECT_NE(PX::GetFullPath(PX::kPathDocuments, "abc", &buf[0], static_cast<int>(want.size() + 1)), nullptr);
  EXPECT_EQ(std::string(buf.c_str()), want);
  // One less would cut the name to another file's: refused.
  EXPECT_EQ(PX::GetFullPath(PX::kPathDocuments, "abc", &buf[0], static_cast<int>(want.size())), nullptr);
}

TEST(DeveloperDumpTest, OffUntilTurnedOnByACall) {
  EXPECT_FALSE(PX::IsDeveloperDumpEnabled());
  PX::SetDeveloperDumpEnabled(true);
  EXPECT_TRUE(PX::IsDeveloperDumpEnabled());
  PX::SetDeveloperDumpEnabled(false);
  EXPECT_FALSE(PX::IsDeveloperDumpEnabled());
}

}  // namespace
