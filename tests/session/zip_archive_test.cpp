// The zip unpacker over archives Python's zipfile writes: files and folders under the target
// folder, overwrite on and off, and archives refused whole (absolute names, "..", links, not a zip).
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/command_output.h"
#include "support/log_file_capture.h"
#include "zip/kyz_unzip_archive.h"

namespace {

using nskyz::av::KyzUnZipArchive;

class ZipArchive : public ::testing::Test {
 protected:
  // Writes an archive with Python: entries "name=text" (a name ending in "/" is a folder, "name@target"
  // a link).
  std::string Make(const std::string& file, const std::string& entries) {
    const std::string path = log.Root() + "/" + file;
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "for e in sys.argv[2].split(';'):\n"
        "    if '@' in e:\n"
        "        n, t = e.split('@')\n"
        "        i = zipfile.ZipInfo(n)\n"
        "        i.create_system = 3\n"
        "        i.external_attr = (0o120777 << 16)\n"
        "        z.writestr(i, t)\n"
        "    elif e.endswith('/'):\n"
        "        z.writestr(zipfile.ZipInfo(e), '')\n"
        "    else:\n"
        "        n, t = e.split('=')\n"
        "        z.writestr(n, t)\n"
        "z.close()\n";
    std::ofstream(log.Root() + "/make.py") << script;
    const kyz_test::CommandResult r = kyz_test::RunCommand(std::string(KYZ_PYTHON3) + " " + log.Root() +
                                                           "/make.py " + path + " '" + entries + "'");
    EXPECT_EQ(0, r.exitCode);
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  static int Count(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
    return n;
  }

  kyz_test::LogFileCapture log{"session_zip"};
};

TEST_F(ZipArchive, ExtractsFilesAndFolders) {
  const std::string zip =
      Make("a.zip", "top.txt=hello;Bundle.driver/;Bundle.driver/Contents/Info.plist=<plist/>");
  KyzUnZipArchive u;
  ASSERT_TRUE(u.OpenUnzipFile(zip));
  const std::string out = log.Root() + "/out";
  ASSERT_TRUE(u.UpzipFileToFile(out + "/", true));
  u.CloseUnzipFile();
  EXPECT_EQ("hello", Read(out + "/top.txt"));
  EXPECT_EQ("<plist/>", Read(out + "/Bundle.driver/Contents/Info.plist"));
  EXPECT_FALSE(u.UpzipFileToFile(out, true));  // closed
}

TEST_F(ZipArchive, OverwriteOnAndOff) {
  const std::string out = log.Root() + "/out";
  mkdir(out.c_str(), 0700);
  std::ofstream(out + "/f.txt") << "old";
  KyzUnZipArchive u;
  ASSERT_TRUE(u.OpenUnzipFile(Make("b.zip", "f.txt=new")));
  ASSERT_TRUE(u.UpzipFileToFile(out, false));
  EXPECT_EQ("old", Read(out + "/f.txt"));
  ASSERT_TRUE(u.UpzipFileToFile(out, true));
  EXPECT_EQ("new", Read(out + "/f.txt"));
}

TEST_F(ZipArchive, UnsafeArchivesWriteNothing) {
  const std::string outside = log.Root() + "/outside.txt";
  const char* const cases[] = {"ok.txt=1;../outside.txt=x",
                               "ok.txt=1;/tmp/kyz_abs_entry.txt=x",
                               "ok.txt=1;a/../../outside.txt=x",
                               "ok.txt=1;link@/etc/passwd",
                               "ok.txt=1;a//b.txt=x",
                               "ok.txt=1;./c.txt=x"};
  int i = 0;
  for (const char* entries : cases) {
    const std::string out = log.Root() + "/out" + std::to_string(i);
    KyzUnZipArchive u;
    ASSERT_TRUE(u.OpenUnzipFile(Make("c" + std::to_string(i++) + ".zip", entries)));
    EXPECT_FALSE(u.UpzipFileToFile(out, true)) << entries;
    EXPECT_FALSE(Exists(out)) << entries;
  }
  EXPECT_FALSE(Exists(outside));
  EXPECT_FALSE(Exists("/tmp/kyz_abs_entry.txt"));
  EXPECT_NE(std::string::npos, log.Text().find("zip entry name refused: ../outside.txt"));
  EXPECT_NE(std::string::npos, log.Text().find("is a link: archive refused"));
}

TEST_F(ZipArchive, NotAZipOrMissing) {
  std::ofstream(log.Root() + "/plain.zip") << "this is not an archive";
  KyzUnZipArchive u;
  EXPECT_FALSE(u.OpenUnzipFile(log.Root() + "/plain.zip"));
  EXPECT_FALSE(u.OpenUnzipFile(log.Root() + "/missing.zip"));
  EXPECT_FALSE(u.UpzipFileToFile(log.Root() + "/out", true));
  EXPECT_NE(std::string::npos, log.Text().find("cannot open zip archive"));
}

TEST_F(ZipArchive, ExistingLinksInTheFolderAreNotFollowed) {
  const std::string out = log.Root() + "/out";
  mkdir(out.c_str(), 0700);
  const std::string victim = log.Root() + "/victim.txt";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(0, symlink(victim.c_str(), (out + "/f.txt").c_str()));
  KyzUnZipArchive u;
  ASSERT_TRUE(u.OpenUnzipFile(Make("d.zip", "f.txt=evil")));
  EXPECT_FALSE(u.UpzipFileToFile(out, true));
  EXPECT_EQ("keep", Read(victim));
}

}  // namespace
