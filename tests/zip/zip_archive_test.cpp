// The zip writer read back by Python's zipfile and Info-ZIP's unzip (deflate, zero dates, entries
// left empty by failed adds), and the unpacker's limits on archives Python writes: backslash
// folders, names that are not UTF-8, too many entries, too many bytes, and entry dates.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command_output.h"
#include "support/log_file_capture.h"
#include "zip/kyz_unzip_archive.h"
#include "zip/kyz_zip_archive.h"

namespace {

using nskyz::av::KyzUnZipArchive;

class ZipWriteTest : public ::testing::Test {
 protected:
  std::string Python(const std::string& script, const std::string& args) {
    std::ofstream(log.Root() + "/script.py") << script;
    const kyz_test::CommandResult r =
        kyz_test::RunCommand(std::string(KYZ_PYTHON3) + " " + log.Root() + "/script.py " + args + " 2>&1");
    EXPECT_EQ(0, r.exitCode) << r.out;
    return r.out;
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = log.Root() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  kyz_test::LogFileCapture log{"zip_write"};
};

// Every entry as "name method size date_time attributes" and the start of its text. minizip writes
// the zero date as month 1, day 0 of 1980.
const char* const kListScript =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "assert z.testzip() is None\n"
    "for i in z.infolist():\n"
    "    print(i.filename, i.compress_type, i.file_size, i.date_time, i.external_attr, "
    "repr(z.read(i)[:16]))\n";

TEST_F(ZipWriteTest, EntriesAreDeflatedWithoutDateAndReadBackByPeers) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + " of the day's log\n";  // > 4096
  const std::string a = Write("DIRUDE_20240131.log", big);
  const std::string b = Write("rovkt_20240131.trelk", "x");
  const std::string archive = log.Root() + "/out.zip";
  Write("out.zip", "an older file at the archive's place");
  {
    KyzZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile(archive));
    EXPECT_FALSE(zip.CreateZipFile(archive)) << "one archive per object at a time";
    EXPECT_TRUE(zip.AddFileToZip(a, "DIRUDE_20240131.log"));
    EXPECT_TRUE(zip.AddFileToZip(b, "rovkt_20240131.trelk"));
    EXPECT_TRUE(zip.CloseZipFile());
    EXPECT_FALSE(zip.CloseZipFile()) << "nothing open any more";
  }
  const std::string listing = Python(kListScript, archive);
  std::istringstream lines(listing);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(0u,
            first.find("DIRUDE_20240131.log 8 " + std::to_string(big.size()) + " (1980, 1, 0, 0, 0, 0) 0 "))
      << first;
  EXPECT_EQ("rovkt_20240131.trelk 8 1 (1980, 1, 0, 0, 0, 0) 0 b'x'", second);
  const kyz_test::CommandResult t = kyz_test::RunCommand("unzip -t " + archive);
  EXPECT_EQ(0, t.exitCode) << t.out;
  EXPECT_LT(Read(archive).size(), big.size() / 4) << "deflated";
}

TEST_F(ZipWriteTest, FailedAddsLeaveEmptyEntries) {
  const std::string empty = Write("empty.log", "");
  const std::string full = Write("full.log", "content");
  const std::string archive = log.Root() + "/out.zip";
  KyzZipArchive zip;
  EXPECT_FALSE(zip.AddFileToZip(full, "before-create")) << "no archive open";
  ASSERT_TRUE(zip.CreateZipFile(archive));
  EXPECT_FALSE(zip.AddFileToZip(empty, "empty.log"));
  EXPECT_FALSE(zip.AddFileToZip(log.Root() + "/missing.log", "missing.log"));
  EXPECT_TRUE(zip.AddFileToZip(full, "full.log"));
  EXPECT_TRUE(zip.CloseZipFile());
  const std::string listing = Python(kListScript, archive);
  EXPECT_NE(std::string::npos, listing.find("empty.log 8 0 ")) << listing;
  EXPECT_NE(std::string::npos, listing.find("missing.log 8 0 ")) << listing;
  EXPECT_NE(std::string::npos, listing.find("full.log 8 7 ")) << listing;
  EXPECT_EQ(std::string::npos, listing.find("before-create"));
}

TEST_F(ZipWriteTest, CreateFailsInAMissingFolder) {
  KyzZipArchive zip;
  EXPECT_FALSE(zip.CreateZipFile(log.Root() + "/no/such/folder/out.zip"));
  EXPECT_FALSE(zip.CloseZipFile());
}

TEST_F(ZipWriteTest, RoundTripThroughOurUnpacker) {
  const std::string a = Write("a.log", "alpha");
  const std::string archive = log.Root() + "/rt.zip";
  KyzZipArchive zip;
  ASSERT_TRUE(zip.CreateZipFile(archive));
  ASSERT_TRUE(zip.AddFileToZip(a, "a.log"));
  ASSERT_TRUE(zip.CloseZipFile());
  KyzUnZipArchive u;
  ASSERT_TRUE(u.OpenUnzipFile(archive));
  ASSERT_TRUE(u.UpzipFileToFile(log.Root() + "/rt", true));
  u.CloseUnzipFile();
  EXPECT_EQ("alpha", Read(log.Root() + "/rt/a.log"));
}

// Python writes the hostile archives: argv[1] the path, argv[2] the case.
const char* const kHostileScript =
    "import sys, zipfile\n"
    "path, case = sys.argv[1], sys.argv[2]\n"
    "z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=1)\n"
    "z.writestr('ok.txt', 'ok')\n"
    "if case == 'backslash':\n"
    "    i = zipfile.ZipInfo('a\\\\b\\\\c.txt', (2020, 5, 17, 10, 30, 0))\n"
    "    z.writestr(i, 'deep')\n"
    "elif case == 'latin1':\n"
    "    z.writestr('cafX.txt', 'x')\n"
    "elif case == 'many':\n"
    "    for n in range(10000):\n"
    "        z.writestr('f%d' % n, '')\n"
    "elif case == 'bomb':\n"
    "    block = bytes(1 << 20)\n"
    "    for n in range(2):\n"
    "        with z.open('zeros%d' % n, 'w', force_zip64=True) as f:\n"
    "            for k in range(513):\n"
    "                f.write(block)\n"
    "z.close()\n"
    "if case == 'latin1':\n"
    "    data = open(path, 'rb').read().replace(b'cafX.txt', b'caf\\xe9.txt')\n"
    "    open(path, 'wb').write(data)\n";

TEST_F(ZipWriteTest, UnpackerRefusesOversizedAndBadlyNamedArchives) {
  struct Case {
    const char* name;
    const char* logPart;
  };
  const Case cases[] = {
      {"latin1", "zip entry name is not UTF-8: archive refused"},
      {"many", "more than 10000 entries: archive refused"},
      {"bomb", "unpacks to more than 1073741824 bytes: archive refused"},
  };
  for (const Case& c : cases) {
    const std::string archive = log.Root() + "/" + c.name + ".zip";
    Python(kHostileScript, archive + " " + c.name);
    const std::string out = log.Root() + "/out_" + c.name;
    KyzUnZipArchive u;
    ASSERT_TRUE(u.OpenUnzipFile(archive)) << c.name;
    EXPECT_FALSE(u.UpzipFileToFile(out, true)) << c.name;
    u.CloseUnzipFile();
    EXPECT_FALSE(Exists(out)) << c.name << ": nothing is written";
    EXPECT_NE(std::string::npos, log.Text().find(c.logPart)) << c.name;
    unlink(archive.c_str());
  }
}

TEST_F(ZipWriteTest, BackslashFoldersNestAndTakeTheEntryDate) {
  const std::string archive = log.Root() + "/bs.zip";
  Python(kHostileScript, archive + " backslash");
  const std::string out = log.Root() + "/out";
  ASSERT_EQ(0, mkdir(out.c_str(), 0700));
  ASSERT_EQ(0, mkdir((out + "/a").c_str(), 0700));
  ASSERT_EQ(0, mkdir((out + "/a/b").c_str(), 0700));
  Write("out/a/b/c.txt", "an existing file is replaced");
  KyzUnZipArchive u;
  ASSERT_TRUE(u.OpenUnzipFile(archive));
  EXPECT_TRUE(u.UpzipFileToFile(out, true));
  u.CloseUnzipFile();
  EXPECT_EQ("deep", Read(out + "/a/b/c.txt"));
  struct stat st;
  ASSERT_EQ(0, stat((out + "/a/b/c.txt").c_str(), &st));
  struct tm local;
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(2020, local.tm_year + 1900);
  EXPECT_EQ(4, local.tm_mon);  // May
  EXPECT_EQ(17, local.tm_mday);
  EXPECT_EQ(10, local.tm_hour);
  EXPECT_EQ(30, local.tm_min);
}

}  // namespace
