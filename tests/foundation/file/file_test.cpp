/*
 * Checks the file, directory and path helpers against the real file system. Most tests work in a
 * fresh directory under /tmp that the fixture creates before and deletes after each one. Tests
 * that change the umask or the environment put the old value back, because both belong to the
 * whole process and would reach later tests. The last group uses support helpers to put a time
 * limit on opens that could block and to imitate a disk that runs full.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/file/directory.h"
#include "foundation/file/file.h"
#include "foundation/file/file_util.h"
#include "foundation/file/xpio.h"
#include "foundation/stl/xpstl_vector.h"
#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"
#include "support/disk_faults.h"
#include "support/file_mode.h"

namespace {

using nskyz::av::util::FindFiles;
using nskyz::av::util::kyz_fopen;
using nskyz::av::util::OpenPrivateFile;
using nskyz::av::util::SafeFNMatch;
using nskyz::av::xp::io::CDirectory;
using nskyz::av::xp::io::CFile;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array
    // rather than a pointer to a literal.
    char tmpl[] = "/tmp/kyz_file_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  // The tests leave nested directories, hence the recursive removal. If mkdtemp failed, root_ is
  // empty and the command names an empty path, which removes nothing.
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  // Creates the file or replaces its content. The temporary stream closes at the end of the
  // statement, so the data is in the file on return. The parent directory has to exist already.
  void Touch(const std::string& rel, const std::string& content = "x") {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << content;
  }
  std::string root_;
};

using nskyz::av::xp::strutf16;
using nskyz::av::xp::strutf8;

std::vector<std::string> ToStd(nskyz::av::xpstl::vector<strutf8>& v) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < v.size(); ++i) out.push_back(v[i].c_str());
  return out;
}

std::string Utf8(const strutf16& s) { return strutf8(s).c_str(); }

bool Match(const std::string& p, const std::string& s) {
  return SafeFNMatch(p.data(), p.size(), s.data(), s.size());
}

TEST(SafeFNMatch, WildcardTable) {
  // The rows fix the rules: * may stand for nothing, ? takes exactly one character, and the
  // pattern has to cover the whole name, so abc does not match abcd. Matching is not greedy to the
  // point of failure: in axxbyyc the first * stops at b, so that b and c still find their place.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"DIRUDE_*.log*", "DIRUDE_20260105.log", true},
      {"DIRUDE_*.log*", "DIRUDE_20260105.log.1", true},
      {"DIRUDE_*.log*", "OTHER_20260105.log", false},
      {"DIRUDE_*.log*", "DIRUDE_20260105.txt", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a*", "a", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(SafeFNMatch, ReadsOnlyTheCountedBytes) {
  const char pattern[] = {'a', '*', 'X'};  // no terminator; only "a*" is counted
  const char name[] = {'a', 'b', 'Y'};
  // With a count of 2 the pattern is a* and matches ab. With 3 the trailing X counts as well and
  // has to match Y, which fails.
  EXPECT_TRUE(SafeFNMatch(pattern, 2, name, 2));
  EXPECT_FALSE(SafeFNMatch(pattern, 3, name, 3));
}

TEST_F(TempDir, CreateMakesMissingParentsOnceWithMode0755) {
  // The umask is fixed first because it takes bits away from the mode of a new directory: 0755 &
  // ~022 stays 0755, while 0755 & ~077 leaves the 0700 expected further down.
  mode_t old = umask(022);
  std::string deep = root_ + "/a/b/c/";
  EXPECT_TRUE(CDirectory::Create(deep.c_str()));
  EXPECT_TRUE(CDirectory::IsDir((root_ + "/a/b/c").c_str()));
  EXPECT_FALSE(CDirectory::Create(deep.c_str()));  // already there
  struct stat st;
  ASSERT_EQ(stat((root_ + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  umask(077);
  EXPECT_TRUE(CDirectory::Create((root_ + "/masked").c_str()));
  ASSERT_EQ(stat((root_ + "/masked").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  umask(old);
  EXPECT_FALSE(CDirectory::Create(nullptr));
  EXPECT_FALSE(CDirectory::IsDir((root_ + "/none").c_str()));
}

TEST_F(TempDir, ListFollowsFlagsAndDepthAndSorts) {
  ASSERT_TRUE(CDirectory::Create((root_ + "/sub/deeper").c_str()));
  ASSERT_TRUE(CDirectory::Create((root_ + "/.hid").c_str()));
  Touch("b.txt");
  Touch("a.txt");
  Touch(".hidden");
  Touch("sub/s.txt");
  Touch("sub/deeper/d.txt");
  Touch(".hid/h.txt");
  // The link points to a file that is listed, yet it appears in none of the expected results, so
  // symbolic links are left out.
  ASSERT_EQ(symlink("a.txt", (root_ + "/link").c_str()), 0);

  nskyz::av::xpstl::vector<strutf8> out;
  // A depth of 1 stays in the directory itself. Hidden names are skipped because their flag is not
  // given.
  ASSERT_TRUE(CDirectory::List(root_.c_str(), out, 1, CDirectory::kListFiles));
  EXPECT_EQ(ToStd(out), (std::vector<std::string>{root_ + "/a.txt", root_ + "/b.txt"}));

  out.clear();
  // A depth of 0 means no limit, so the walk gets as far as sub/deeper/d.txt.
  ASSERT_TRUE(CDirectory::List(root_.c_str(), out, 0, CDirectory::kListFiles | CDirectory::kListDirectories));
  EXPECT_EQ(ToStd(out), (std::vector<std::string>{root_ + "/a.txt", root_ + "/b.txt", root_ + "/sub",
                                                  root_ + "/sub/deeper", root_ + "/sub/deeper/d.txt",
                                                  root_ + "/sub/s.txt"}));

  out.clear();
  // A depth of 2 goes one directory down: sub/s.txt is found and sub/deeper/d.txt is not. The
  // hidden flag shows .hidden and also opens .hid. Sorting goes by the bytes of the whole path,
  // which puts .hid/h.txt before .hidden, as a slash comes before d.
  ASSERT_TRUE(CDirectory::List(root_.c_str(), out, 2, CDirectory::kListFiles | CDirectory::kListHidden));
  EXPECT_EQ(ToStd(out), (std::vector<std::string>{root_ + "/.hid/h.txt", root_ + "/.hidden", root_ + "/a.txt",
                                                  root_ + "/b.txt", root_ + "/sub/s.txt"}));

  EXPECT_FALSE(CDirectory::List("", out, 0, 1));
  EXPECT_FALSE(CDirectory::List((root_ + "/none").c_str(), out, 0, 1));
}

TEST_F(TempDir, FindFilesListsMatchingRegularFilesOnly) {
  Touch("DIRUDE_20260101.log");
  Touch("DIRUDE_20260101.log.2");
  Touch("other.log");
  ASSERT_TRUE(CDirectory::Create((root_ + "/DIRUDE_20260102.log").c_str()));  // a directory
  // The entry already present shows that FindFiles appends. Sorting starts behind it, since a
  // directory gives its names in no fixed order. The results are bare names without the directory.
  std::vector<std::string> out{"kept"};
  FindFiles(out, root_, "DIRUDE_*.log*");
  std::sort(out.begin() + 1, out.end());
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "DIRUDE_20260101.log", "DIRUDE_20260101.log.2"}));
  // A missing directory adds nothing and leaves the three entries as they were.
  FindFiles(out, root_ + "/none", "*");
  EXPECT_EQ(out.size(), 3u);
}

TEST_F(TempDir, FileReadsWritesSeeksAndResizes) {
  std::string path = root_ + "/f.bin";
  CFile f;
  EXPECT_EQ(f.Read(nullptr, 1), -1);  // not open
  EXPECT_EQ(f.GetSize(), -1);
  // This mode allows reading as well as writing, so the same object can read back what it wrote.
  ASSERT_TRUE(f.Open(path.c_str(), "w+b"));
  EXPECT_FALSE(f.Open((root_ + "/g.bin").c_str(), "wb"));  // still holds the first file
  EXPECT_TRUE(f.IsOpened());
  EXPECT_EQ(Utf8(f.GetFileName()), path);
  EXPECT_EQ(Utf8(f.GetFolderName()), root_);
  EXPECT_EQ(f.Write("hello world", 11), 11);
  EXPECT_EQ(f.GetSize(), 11);
  EXPECT_EQ(f.GetPos(), 11);
  // C requires a positioning call between writing and reading on one stream. From offset 6, five
  // of the eleven bytes are left.
  ASSERT_TRUE(f.Seek(6, 0));
  // The zero fill ends the text for the string comparison, since a read adds no terminator.
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 16), 5);  // up to the end of the file
  EXPECT_STREQ(buf, "world");
  // The size can go both ways: the file is cut from 11 bytes to 5 and then extended to 8.
  EXPECT_TRUE(f.SetSize(5));
  EXPECT_EQ(f.GetSize(), 5);
  EXPECT_TRUE(f.SetSize(8));
  EXPECT_EQ(f.GetSize(), 8);
  EXPECT_EQ(f.Close(), 0);
  // The refused second open must not have created its file either.
  EXPECT_FALSE(CFile::IsExisted((root_ + "/g.bin").c_str()));
  EXPECT_EQ(xpio_fsize(path.c_str()), 8u);
  // A missing file reports size 0, so this result alone does not tell it from an empty one.
  EXPECT_EQ(xpio_fsize((root_ + "/none").c_str()), 0u);

  EXPECT_FALSE(f.Open(nullptr, "rb"));
  EXPECT_FALSE(f.Open((root_ + "/none/x").c_str(), "rb"));
  EXPECT_FALSE(f.IsOpened());  // a failed open leaves the object reusable
  ASSERT_TRUE(f.Open(path.c_str(), "rb"));
  // Detach gives up the stream without closing it, as the size read after Attach shows. In
  // between, raw is what the test holds on to.
  FILE* raw = f.Detach();
  EXPECT_FALSE(f.IsOpened());
  f.Attach(raw);
  EXPECT_EQ(f.GetSize(), 8);
}

TEST_F(TempDir, Utf16PathsAndStringReads) {
  std::string data(3000, 'q');
  // The marked last byte shows that the final chunk arrives in place: index 2999 of the file lands
  // at 5 + 2999 = 3004, behind the five characters of "head:".
  data[2999] = 'E';
  Touch("voix_\xc3\xa9t\xc3\xa9.bin", data);
  // The accented letters are given as UTF-8 bytes. The UTF-16 path has to convert back to the same
  // bytes to find the file that Touch made.
  strutf16 wide((root_ + "/voix_\xc3\xa9t\xc3\xa9.bin").c_str());
  ASSERT_FALSE(wide.empty());
  EXPECT_TRUE(CFile::IsExisted(wide));
  CFile f;
  ASSERT_TRUE(f.Open(wide, "rb"));
  strutf8 text("head:");
  EXPECT_EQ(f.Read(text, 5000), 3000);  // appended in chunks, up to the end of the file
  EXPECT_EQ(text.length(), 3005u);
  EXPECT_EQ(text.c_str()[3004], 'E');
  f.Close();
  EXPECT_EQ(f.Read(text, 1), -1);
  strutf16 moved((root_ + "/moved.bin").c_str());
  EXPECT_TRUE(CFile::Move(wide, moved));
  EXPECT_TRUE(CFile::Remove(moved));
  EXPECT_FALSE(CFile::IsExisted(moved));
}

TEST_F(TempDir, StoredNameUsesForwardSlashes) {
  // The literal holds a single backslash, which Linux allows inside a name. The names that f hands
  // back have a slash in its place.
  ASSERT_TRUE(CDirectory::Create((root_ + "/a\\b").c_str()));
  CFile f;
  ASSERT_TRUE(f.Open((root_ + "/a\\b/x.txt").c_str(), "wb"));
  EXPECT_EQ(Utf8(f.GetFileName()), root_ + "/a/b/x.txt");
  EXPECT_EQ(Utf8(f.GetFolderName()), root_ + "/a/b");
}

TEST_F(TempDir, MoveRemoveAndExistence) {
  Touch("a", "1");
  std::string a = root_ + "/a", b = root_ + "/b";
  EXPECT_TRUE(CFile::Move(a.c_str(), b.c_str()));
  EXPECT_FALSE(CFile::IsExisted(a.c_str()));
  EXPECT_TRUE(CFile::IsExisted(b.c_str()));
  EXPECT_TRUE(CDirectory::IsExisted(root_.c_str()));
  EXPECT_TRUE(CFile::Remove(b.c_str()));
  EXPECT_FALSE(CFile::Remove(b.c_str()));
}

TEST(FileNames, SplitAtTheLastSlashOrBackslash) {
  // Either separator counts, and the last one is dropped from both parts. The folder keeps its
  // other separators as written; a name without any gives an empty folder.
  EXPECT_STREQ(CFile::GetFileName("C:/logs\\sub\\f.log").c_str(), "f.log");
  EXPECT_STREQ(CFile::GetFolderName("C:/logs\\sub\\f.log").c_str(), "C:/logs\\sub");
  EXPECT_STREQ(CFile::GetFileName("/a/b").c_str(), "b");
  EXPECT_STREQ(CFile::GetFolderName("/a/b").c_str(), "/a");
  EXPECT_STREQ(CFile::GetFileName("plain").c_str(), "plain");
  EXPECT_STREQ(CFile::GetFolderName("plain").c_str(), "");
}

TEST(KyzFopen, RefusesEmptyPathOrMode) {
  EXPECT_EQ(kyz_fopen("", "rb"), nullptr);
  EXPECT_EQ(kyz_fopen(nullptr, "rb"), nullptr);
  // This path exists for each Linux process and can be read, so the refusal comes from the empty
  // mode and not from the file.
  EXPECT_EQ(kyz_fopen("/proc/self/stat", ""), nullptr);
  FILE* f = kyz_fopen("/proc/self/stat", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// Returns the whole content as bytes. A file that cannot be opened gives an empty string.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files the writing modes create are the owner's alone, whatever the umask adds or takes away.
TEST_F(TempDir, PrivateFilesAreCreatedForTheOwnerOnlyWhateverTheUmask) {
  const char* modes[] = {"wb", "ab", "w", "a", "w+b", "a+", "wbx", "wbe"};
  // Each mask tests something different. Under 0 nothing is taken away, so the group and others
  // stay out only if the open asks for that. 0277 also removes the owner's write bit: 0600 & ~0277
  // is 0400, so the expected 0600 needs the mode to be set apart from the creation.
  const mode_t masks[] = {0, 022, 0277};
  int n = 0;
  for (mode_t mask : masks) {
    for (const char* mode : modes) {
      SCOPED_TRACE(std::string(mode) + " under umask " + std::to_string(mask));
      // A new name each time makes every open create its file; an existing one would keep the mode
      // it has.
      const std::string path = root_ + "/f" + std::to_string(n++);
      {
        kyz_test::ScopedUmask scoped(mask);
        FILE* f = OpenPrivateFile(path.c_str(), mode);
        ASSERT_NE(f, nullptr);
        // glibc returns 1 from fputs on success, where C promises just a value that is not
        // negative.
        EXPECT_EQ(std::fputs("data", f), 1);
        EXPECT_EQ(std::fclose(f), 0);
      }
      EXPECT_EQ(kyz_test::PermissionsOf(path), 0600);
      EXPECT_EQ(ReadFileText(path), "data");
    }
  }
}

TEST_F(TempDir, PrivateOpenOfAnExistingFileKeepsItsModeAndTheModesMeaning) {
  // With a mask of 0, any change of the file's mode would come from the open itself.
  kyz_test::ScopedUmask scoped(0);
  const std::string path = root_ + "/existing";
  Touch("existing", "old");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  FILE* f = OpenPrivateFile(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("+more", f);
  std::fclose(f);
  EXPECT_EQ(ReadFileText(path), "old+more");
  EXPECT_EQ(kyz_test::PermissionsOf(path), 0644);
  f = OpenPrivateFile(path.c_str(), "wb");  // truncates
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(ReadFileText(path), "new");
  // Exclusive creation refuses the existing file and leaves it alone; reading creates nothing.
  EXPECT_EQ(OpenPrivateFile(path.c_str(), "wbx"), nullptr);
  EXPECT_EQ(ReadFileText(path), "new");
  EXPECT_EQ(OpenPrivateFile((root_ + "/missing").c_str(), "rb"), nullptr);
  // A mode of -1 stands for a file that does not exist, so the failed read left nothing behind.
  EXPECT_EQ(kyz_test::PermissionsOf(root_ + "/missing"), -1);
  f = OpenPrivateFile(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(OpenPrivateFile(nullptr, "wb"), nullptr);
  EXPECT_EQ(OpenPrivateFile("", "wb"), nullptr);
  EXPECT_EQ(OpenPrivateFile(path.c_str(), ""), nullptr);
  EXPECT_EQ(OpenPrivateFile((root_ + "/no/such/dir").c_str(), "wb"), nullptr);
}

TEST_F(TempDir, CopyFileCopiesAcrossChunks) {
  std::string data;
  // The values repeat every 256 bytes but rise by one every 512, so neighbouring stretches of 512
  // bytes differ and a shifted or repeated one shows up.
  for (int i = 0; i < 1200000; ++i) data.push_back(static_cast<char>(i * 7 + (i >> 9)));
  Touch("src", data);
  std::string dst = root_ + "/dst";
  // The old target is longer than the 1200000 bytes copied, so any leftover tail would make the
  // comparison fail.
  Touch("dst", std::string(2000000, 'z'));  // truncated by the copy
  ASSERT_TRUE(xpio_copyfile((root_ + "/src").c_str(), dst.c_str()));
  std::ifstream in(dst, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), data);
  EXPECT_FALSE(xpio_copyfile((root_ + "/none").c_str(), dst.c_str()));
}

TEST(ProcessDirs, InstallDirHoldsTheRunningExecutable) {
  const char* dir = xpio_getinstalldir();
  ASSERT_NE(dir, nullptr);
  std::string d = dir;
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '/');
  char exe[1024];
  // readlink writes no terminator. Asking for one byte less than the buffer holds leaves room for
  // the one added below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  // Directory and file name joined have to give back the full path, which also confirms that the
  // directory ends in exactly one slash.
  EXPECT_EQ(d + CFile::GetFileName(exe).c_str(), std::string(exe));
  EXPECT_EQ(xpio_getappdir(), dir);
}

TEST(ProcessDirs, DocDirIsDocumentsBesideTheInstallationDirectory) {
  char exe[1024];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string parent = exe;
  parent = parent.substr(0, parent.rfind('/'));  // the installation directory
  // The first cut turns /opt/app/bin/test into /opt/app/bin, and this one into /opt/app/, where
  // the + 1 keeps the slash.
  parent = parent.substr(0, parent.rfind('/') + 1);
  const char* dir = xpio_getdocdir();
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(parent + "Documents/", dir);
  // Both sides are character pointers, so this compares addresses: the second call has to return
  // the same stored string.
  EXPECT_EQ(xpio_getdocdir(), dir) << "computed once";
}

// The log and settings folders follow the XDG base directories; a relative value is no value.
TEST(ProcessDirs, LibraryFoldersAreKyzInTheXdgStateAndConfigHomes) {
  // The flag had tells an unset variable from one set to an empty value, so the restore at the end
  // can unset it again.
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  } saved[] = {{"HOME", "", false}, {"XDG_STATE_HOME", "", false}, {"XDG_CONFIG_HOME", "", false}};
  for (Saved& s : saved) {
    const char* v = std::getenv(s.name);
    s.had = v != nullptr;
    s.value = v ? v : "";
  }
  // A known home directory makes the fallback paths predictable on whatever machine runs the test.
  setenv("HOME", "/home/player", 1);
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(nskyz::av::util::GetLibraryStateDir(), "/home/player/.local/state/kyz");
  EXPECT_EQ(nskyz::av::util::GetLibraryConfigDir(), "/home/player/.config/kyz");
  // The slash at the end must not be doubled when the library's folder name is added.
  setenv("XDG_STATE_HOME", "/var/game/state/", 1);
  setenv("XDG_CONFIG_HOME", "/etc/game", 1);
  EXPECT_EQ(nskyz::av::util::GetLibraryStateDir(), "/var/game/state/kyz");
  EXPECT_EQ(nskyz::av::util::GetLibraryConfigDir(), "/etc/game/kyz");
  // A relative path and an empty value are both treated as unset, so the results return to the
  // folders under HOME.
  setenv("XDG_STATE_HOME", "relative/state", 1);
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(nskyz::av::util::GetLibraryStateDir(), "/home/player/.local/state/kyz");
  EXPECT_EQ(nskyz::av::util::GetLibraryConfigDir(), "/home/player/.config/kyz");
  for (const Saved& s : saved) {
    if (s.had) {
      setenv(s.name, s.value.c_str(), 1);
    } else {
      unsetenv(s.name);
    }
  }
}

TEST(ProcessDirs, DocumentsDirComesFromXdgOrHome) {
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldXdg = std::getenv("XDG_DOCUMENTS_DIR");
  // The value is copied before the environment changes, because setenv and unsetenv may invalidate
  // the text that getenv returned. Afterwards oldXdg serves only to tell whether the variable was
  // set.
  std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("HOME", "/home/player", 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(nskyz::av::util::GetUserDocumentsDir(), "/home/player/Documents");
  setenv("XDG_DOCUMENTS_DIR", "/data/docs/", 1);
  EXPECT_EQ(nskyz::av::util::GetUserDocumentsDir(), "/data/docs");
  // A leading ~ is replaced with HOME, which a shell would do but the environment does not.
  setenv("XDG_DOCUMENTS_DIR", "~/Papers", 1);
  EXPECT_EQ(nskyz::av::util::GetUserDocumentsDir(), "/home/player/Papers");
  setenv("HOME", oldHome.c_str(), 1);
  if (oldXdg) {
    setenv("XDG_DOCUMENTS_DIR", savedXdg.c_str(), 1);
  } else {
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  uint64_t total = 0;
  EXPECT_GT(xpio_fsinfo("/tmp", &total), 0u);
  EXPECT_GT(total, 0u);
  EXPECT_EQ(xpio_fsinfo(nullptr, &total), 0u);
}

}  // namespace

namespace {

// Paths that are no regular file: a FIFO without peer (whose plain open would block), a directory
// and a character device. Every open helper refuses them at once, for reading and for writing.
TEST(RegularFileOpenTest, NonRegularPathsAreRefusedWithoutBlocking) {
  kyz_test::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  struct Case {
    std::string path;
    const char* mode;
  };
  // The FIFO is tried in four modes because a plain open for reading waits for a writer and one
  // for writing waits for a reader. The device files exist on a normal Linux system and open
  // without trouble, so refusing them has to rest on the file type.
  const Case cases[] = {{fifo, "rb"},       {fifo, "wb"},       {fifo, "ab"},        {fifo, "r+b"},
                        {dir.path(), "rb"}, {dir.path(), "wb"}, {"/dev/zero", "rb"}, {"/dev/null", "wb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.mode);
    FILE* a = nullptr;
    FILE* b = nullptr;
    nskyz::av::xp::io::CFile file;
    // Starts as true, so the check below passes only if Open really ran and returned false.
    bool opened = true;
    EXPECT_TRUE(kyz_test::ReturnsWithin(
        [&] {
          // All three ways to open run inside one time limit, so a single one that blocks is
          // enough to fail the case.
          a = nskyz::av::util::kyz_fopen(c.path.c_str(), c.mode);
          b = nskyz::av::util::OpenPrivateFile(c.path.c_str(), c.mode);
          opened = file.Open(c.path.c_str(), c.mode);
        },
        fifo));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(opened);
    // These run only when a check above has failed, and keep the stream from staying open through
    // the remaining cases.
    if (a) std::fclose(a);
    if (b) std::fclose(b);
  }
  // A regular file opens, blocking as usual once open.
  FILE* f = nskyz::av::util::kyz_fopen((dir.path() + "/plain").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // F_GETFL reads the status flags of the open descriptor; O_NONBLOCK has to be off in the stream
  // that the caller gets.
  EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
  std::fclose(f);
}

// The injected fault acts as a disk that fills: what fits is written, then writes, flushes and
// closes fail with ENOSPC.
TEST(RegularFileOpenTest, WriteFaultSeamFailsLikeAFullDisk) {
  kyz_test::TempDir dir;
  const std::string path = dir.path() + "/f";
  {
    // Files whose path starts with this prefix have room for five bytes in all until the block
    // ends.
    kyz_test::ScopedWriteFault full(path, 5);
    FILE* f = nskyz::av::util::kyz_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The name other does not start with the faulty prefix, so this stream serves as the control
    // while the fault is active.
    FILE* other = nskyz::av::util::kyz_fopen((dir.path() + "/other").c_str(), "wb");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(nskyz::av::util::WriteFully(f, "abc", 3));
    // Cleared first, so that ENOSPC can only come from the write that follows.
    errno = 0;
    // Three of the five bytes are used, so just two of these four fit. They are still written,
    // which is why the file has 3 + 2 = 5 bytes at the end although the call failed.
    EXPECT_FALSE(nskyz::av::util::WriteFully(f, "defg", 4));
    EXPECT_EQ(errno, ENOSPC);
    // Finishing the file has to report the failure as well, so that a caller who looks only at
    // this last step still learns of the lost data.
    EXPECT_FALSE(nskyz::av::util::FinishWrittenFile(f));
    EXPECT_EQ(errno, ENOSPC);
    // Only the files under the prefix are hit.
    EXPECT_TRUE(nskyz::av::util::WriteFully(other, "defg", 4));
    EXPECT_TRUE(nskyz::av::util::FinishWrittenFile(other));
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);
  // The fault ended with the block above, so the same path takes new data again.
  FILE* f = nskyz::av::util::kyz_fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(nskyz::av::util::WriteFully(f, "h", 1));
  EXPECT_TRUE(nskyz::av::util::FinishWrittenFile(f));
}

}  // namespace
