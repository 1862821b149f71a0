// Debug dumps and WAV files: the dump setting and trigger files, the stamped dump names, the trigger
// cache, fill runs, the slot limit, owner-only files, the WAV writer checked by soxi and python3's
// wave module, and the WAV header reader over the accepted and refused layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dsp/dump/jdsp_file.h"
#include "engineos/full_path.h"

namespace fs = std::filesystem;

namespace {

// Collects standard output only, which is why the soxi calls add 2>&1: an error text then shows up
// in the failed comparison. The exit status is not looked at, and a pipe that cannot be opened
// gives an empty string.
std::string CommandOutput(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

// Low byte first, as RIFF files need; bits above 16 are dropped. 22050 (0x5622) becomes 22 56.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x);
  Put16(v, x >> 16);
}

// Copies exactly four characters without a terminator, so id must hold at least four.
void PutId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

// The defaults describe a plain 16-bit stereo PCM file that the reader accepts. Each case changes
// only what it is about, so a refusal can be traced to that field.
struct WavLayout {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  int blockAlign = -1;                                   // -1: channels * bits / 8
  int fmtExtra = 0;                                      // bytes after the 16-byte format body
  std::vector<std::pair<std::string, uint32_t>> chunks;  // chunks before "data": id, body size
  int32_t chunkSizeOverride = -1;  // written as the first chunk's size instead of its body size
  const char* riff = "RIFF";
};

// A WAV file with the given layout; its data are the samples 100, 200, 300, 400.
std::vector<uint8_t> Wav(const WavLayout& w) {
  std::vector<uint8_t> v;
  PutId(v, w.riff);
  // The RIFF size is left at 0, and the reader still accepts such files, so its verdict does not
  // hang on this field.
  Put32(v, 0);
  PutId(v, "WAVE");
  PutId(v, "fmt ");
  // The extra bytes count as part of the format chunk, so a reader has to skip them by this size
  // to find the next chunk.
  Put32(v, 16 + w.fmtExtra);
  Put16(v, w.tag);
  Put16(v, w.channels);
  Put32(v, w.rate);
  Put32(v, w.rate * w.channels * w.bits / 8);
  Put16(v, w.blockAlign >= 0 ? w.blockAlign : w.channels * w.bits / 8);
  Put16(v, w.bits);
  for (int i = 0; i < w.fmtExtra; ++i) v.push_back(0);
  for (size_t c = 0; c < w.chunks.size(); ++c) {
    PutId(v, w.chunks[c].first.c_str());
    // Only the stated size changes; the body keeps its real length. That is how a chunk can claim
    // to run past the end of the file.
    Put32(v, c == 0 && w.chunkSizeOverride >= 0 ? static_cast<uint32_t>(w.chunkSizeOverride)
                                                : w.chunks[c].second);
    // No pad byte is added after a body, so sizes must be even, as the 26 and 4 used here are, for
    // the next id to sit where RIFF expects it.
    for (uint32_t i = 0; i < w.chunks[c].second; ++i) v.push_back('x');
  }
  PutId(v, "data");
  Put32(v, 8);
  for (int s : {100, 200, 300, 400}) Put16(v, s);
  return v;
}

class JdspFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kyz_jdsp_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Open slots and remembered trigger answers are shared by the whole process, so they are
    // cleared before each test gets its own folder.
    KYZ_fcloseall_JDSP();
    PX::SetDeveloperDumpEnabled(true);
    KYZ_setappfilepath_JDSP(dir_.c_str());  // as the engine start sets it
  }
  void TearDown() override {
    // Files are closed before their folder is removed. The setting and the prefix then go back,
    // because the next test runs in the same process.
    KYZ_fcloseall_JDSP();
    PX::SetDeveloperDumpEnabled(false);
    KYZ_setappfilepath_JDSP(nullptr);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Touch(const std::string& name) const { std::ofstream(Path(name)) << "x"; }
  std::vector<std::string> Files(const std::string& pattern) const {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (const auto& e : fs::directory_iterator(dir_)) {
      // The whole name has to match, so the bare trigger file "mixout" is not counted among its
      // stamped dumps.
      if (std::regex_match(e.path().filename().string(), re)) found.push_back(e.path().string());
    }
    return found;
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  std::string dir_;
  std::vector<int16_t> block_ = std::vector<int16_t>(480, 77);
};

}  // namespace

TEST_F(JdspFileTest, WithoutATriggerFileNothingIsWritten) {
  // -54321 means that no dump is being taken; it cannot be mistaken for a count of items written.
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "mixout", -123, 0), -54321);
  EXPECT_EQ(KYZ_findfile("mixout"), 0);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(JdspFileTest, TriggerFileStartsAStampedDumpThatGrowsBlockByBlock) {
  Touch("mixout");
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> b(480, static_cast<int16_t>(i + 1));
    EXPECT_EQ(KYZ_fwrite_findordef(b.data(), 2, 480, "mixout", -123, 0), 480);
  }
  EXPECT_EQ(KYZ_findfile("mixout"), 1);
  // Closing comes before reading the file back, so that blocks still held in a buffer reach the
  // disk.
  KYZ_fcloseall_JDSP();
  const auto dumps = Files(R"(mixout\d\d-\d\d-\d\d\.pcm)");
  ASSERT_EQ(dumps.size(), 1u);
  // One file of 3 * 480 * 2 = 2880 bytes: the stamp is chosen when the dump is opened, and later
  // blocks go on in the same file.
  EXPECT_EQ(fs::file_size(dumps[0]), 3u * 960u);
  std::ifstream in(dumps[0], std::ios::binary);
  std::vector<int16_t> data(3 * 480);
  in.read(reinterpret_cast<char*>(data.data()), 2 * data.size());
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i], static_cast<int16_t>(i / 480 + 1)) << i;
  struct stat st {};
  ASSERT_EQ(stat(dumps[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(JdspFileTest, ForceWritesWithoutATriggerFile) {
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "mixout", 0, 1), 480);
  // The same 960 bytes as 960 items of one byte: the answer counts items, not bytes.
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 1, 960, "indev", 0, 1), 960);
  KYZ_fcloseall_JDSP();
  EXPECT_EQ(Files(R"(mixout\d\d-\d\d-\d\d\.pcm)").size(), 1u);
  EXPECT_EQ(Files(R"(indev\d\d-\d\d-\d\d\.pcm)").size(), 1u);
}

TEST_F(JdspFileTest, TriggerMadeAfterTheFirstProbeCountsOnlyAfterCloseAll) {
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "prepin", 0, 0), -54321);
  Touch("prepin");
  // The first probe's "no" is remembered for the name, so making the file afterwards changes
  // nothing until everything is closed. The lookup by full path just below shares that memory.
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "prepin", 0, 0), -54321);
  EXPECT_EQ(KYZ_findfile_JDSP(Path("prepin").c_str()), 0);
  KYZ_fcloseall_JDSP();
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "prepin", 0, 0), 480);
  // And a removed trigger keeps counting until then.
  fs::remove(Path("prepin"));
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "prepin", 0, 0), 480);
}

// Dumps need the developer setting: a trigger file or force alone records nothing.
TEST_F(JdspFileTest, DumpSettingOffRecordsNothing) {
  Touch("mixout");
  PX::SetDeveloperDumpEnabled(false);
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "mixout", 0, 0), -54321);
  EXPECT_EQ(KYZ_fwrite_findordef(block_.data(), 2, 480, "mixout", 0, 1), -54321);
  EXPECT_EQ(KYZ_findfile("mixout"), 0);
  // The lower-level writers answer 0 items when the setting is off, unlike the -54321 of the
  // trigger-driven entry above.
  EXPECT_EQ(KYZ_fwritefile(block_.data(), 2, 480, "mixin0", 0), 0);
  EXPECT_EQ(KYZ_fwrite_t_JDSP(block_.data(), 2, 480, Path("agc").c_str(), 0), 0);
  EXPECT_EQ(KYZ_fwritewavpcm_t(block_.data(), 480, "rec.wav"), 0);
  KYZ_fcloseall_JDSP();
  EXPECT_EQ(Files(".*").size(), 1u);  // the trigger file only
}

TEST_F(JdspFileTest, FillValueRuns) {
  const std::string name = Path("marker");
  // With no data the fill value is written instead, as 16-bit samples. This entry takes the full
  // path, while KYZ_fwritefile and KYZ_fwrite_findordef put the folder in front of a bare name.
  EXPECT_EQ(KYZ_fwrite_t_JDSP(nullptr, 2, 100, name.c_str(), -1234), 100);
  // A fill run works only with two-byte items; four-byte ones write nothing.
  EXPECT_EQ(KYZ_fwrite_t_JDSP(nullptr, 4, 100, name.c_str(), -1234), 0);
  // One fill run stops at 2112 items, whatever is asked, and the answer tells how many were
  // written.
  EXPECT_EQ(KYZ_fwrite_t_JDSP(nullptr, 2, 5000, name.c_str(), 7), 2112);
  KYZ_fcloseall_JDSP();
  const auto dumps = Files(R"(marker\d\d-\d\d-\d\d\.pcm)");
  ASSERT_EQ(dumps.size(), 1u);
  std::ifstream in(dumps[0], std::ios::binary);
  std::vector<int16_t> v(100 + 2112);
  in.read(reinterpret_cast<char*>(v.data()), 2 * v.size());
  // A short file would leave zeros at the end of v, so the full 4424 bytes are checked first.
  ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(2 * v.size()));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(v[i], -1234);
  for (size_t i = 100; i < v.size(); ++i) ASSERT_EQ(v[i], 7);
}

TEST_F(JdspFileTest, FiftyFirstNameFindsNoSlotAndFailedOpensFreeTheirSlot) {
  const int32_t one = 1;
  // Opens that fail leave their slot free.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(KYZ_fwrite_JDSP(&one, 4, 1, (dir_ + "/none/x" + std::to_string(i)).c_str()), 0);
  // A failed read must give its slot back as well, or the fifty opens below would not all succeed.
  EXPECT_EQ(KYZ_fread_JDSP(&block_[0], 2, 1, Path("missing").c_str()), 0);
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(KYZ_fwrite_JDSP(&one, 4, 1, Path("raw" + std::to_string(i)).c_str()), 1) << i;
  // With all 50 slots taken the call fails before it touches the disk, so no empty file is left
  // behind.
  EXPECT_EQ(KYZ_fwrite_JDSP(&one, 4, 1, Path("raw50").c_str()), 0);
  EXPECT_FALSE(fs::exists(Path("raw50")));
  // Stamped dumps, the WAV writer and the header reader draw on the same 50 slots. The reader
  // answers 1 when none is free, as against 5 for a file it cannot open.
  EXPECT_EQ(KYZ_fwrite_t_JDSP(&one, 4, 1, Path("stamped").c_str(), 0), 0);
  EXPECT_EQ(KYZ_fwritewavpcm(block_.data(), 10, Path("w.wav").c_str()), 0);
  EXPECT_EQ(KYZ_freadwavhead(nullptr, nullptr, nullptr, Path("w.wav").c_str()), 1);
  // Closing one frees a slot; the same name continues where it was.
  EXPECT_EQ(KYZ_fclose_JDSP(Path("raw7").c_str()), 0);
  EXPECT_EQ(KYZ_fwrite_JDSP(&one, 4, 1, Path("raw50").c_str()), 1);
  // raw3 still holds its slot, so this item goes after the first one: 2 * 4 = 8 bytes, checked
  // below.
  EXPECT_EQ(KYZ_fwrite_JDSP(&one, 4, 1, Path("raw3").c_str()), 1);
  EXPECT_NE(KYZ_fclose_JDSP(Path("nobody").c_str()), 0);
  EXPECT_NE(KYZ_fclosewav(1, 16000, Path("nobody").c_str()), 0);
  KYZ_fcloseall_JDSP();
  EXPECT_EQ(fs::file_size(Path("raw3")), 8u);
  struct stat st {};
  ASSERT_EQ(stat(Path("raw3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(JdspFileTest, WavFileIsReadBySoxAndPython) {
  const std::string path = Path("out.wav");
  std::vector<int16_t> s(1000);
  // A ramp makes each sample known from its place: the last is 999 * 7 - 3000 = 3993, the value
  // Python has to print.
  for (int i = 0; i < 1000; ++i) s[i] = static_cast<int16_t>(i * 7 - 3000);
  EXPECT_EQ(KYZ_fwritewavpcm(s.data(), 600, path.c_str()), 600);
  EXPECT_EQ(KYZ_fwritewavpcm(s.data() + 600, 400, path.c_str()), 400);
  // Channels and rate are given only at closing, so the header is complete only after this call;
  // the file must not be read earlier.
  EXPECT_EQ(KYZ_fclosewav(1, 16000, path.c_str()), 0);
  ASSERT_EQ(fs::file_size(path), 2044u);

  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> h(44);
  in.read(reinterpret_cast<char*>(h.data()), 44);
  auto u32 = [&](int o) {
    // The top byte is made unsigned before the shift, so that a value of 128 or more does not run
    // into the sign bit.
    return h[o] | h[o + 1] << 8 | h[o + 2] << 16 | static_cast<uint32_t>(h[o + 3]) << 24;
  };
  auto u16 = [&](int o) { return h[o] | h[o + 1] << 8; };
  // The RIFF size leaves out the first 8 bytes: 2044 - 8 = 2036. The byte rate below is 16000 * 1
  // * 2 = 32000, and the data size is 1000 * 2.
  EXPECT_EQ(u32(4), 2036u);
  EXPECT_EQ(u32(28), 32000u);
  EXPECT_EQ(u16(32), 2);
  EXPECT_EQ(u32(40), 2000u);

  EXPECT_EQ(CommandOutput("soxi -s " + path + " 2>&1"), "1000\n");
  EXPECT_EQ(CommandOutput("soxi -r " + path + " 2>&1"), "16000\n");
  EXPECT_EQ(CommandOutput("soxi -c " + path + " 2>&1"), "1\n");
  EXPECT_EQ(CommandOutput("soxi -b " + path + " 2>&1"), "16\n");
  const std::string py =
      std::string(KYZ_PYTHON3) +
      " -c \"import wave,struct,sys; w=wave.open(sys.argv[1]); "
      "f=w.readframes(w.getnframes()); "
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), len(f), "
      "struct.unpack('<h', f[2*999:2*1000])[0])\" " +
      path;
  // In order: channels, bytes per sample, rate, frames, bytes read and the last sample.
  EXPECT_EQ(CommandOutput(py), "1 2 16000 1000 2000 3993\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(JdspFileTest, StampedWavKeepsItsNameInTheSlot) {
  // The stamp goes in front of the name, so the file is made relative to the working folder.
  std::vector<int16_t> s(50, 5);
  const std::string name = "stamped.wav";
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process. Only EXPECT checks stand between here and the
  // line that restores it, as an ASSERT would return early and leave later tests in this folder.
  fs::current_path(dir_);
  EXPECT_EQ(KYZ_fwritewavpcm_t(s.data(), 50, name.c_str()), 50);
  // The slot is found by the name as given, not by the stamped name on disk, so the second block
  // joins the first. Together they make 2 * 50 * 2 = 200 bytes of data.
  EXPECT_EQ(KYZ_fwritewavpcm_t(s.data(), 50, name.c_str()), 50);
  EXPECT_EQ(KYZ_fclosewav(2, 8000, name.c_str()), 0);
  fs::current_path(before);
  const auto files = Files(R"(\d\d-\d\d-\d\d-stamped\.wav)");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::file_size(files[0]), 44u + 200u);
}

TEST_F(JdspFileTest, WavHeaderReaderAcceptsAndRefuses) {
  struct Case {
    const char* what;
    WavLayout layout;
    int code;
  };
  WavLayout canonical;
  WavLayout extended;
  extended.fmtExtra = 2;
  WavLayout list;
  list.chunks = {{"LIST", 26}};
  WavLayout extensible;
  extensible.tag = 0xFFFE;
  // 16 + 24 gives the 40-byte format body that goes with the extensible tag 0xFFFE.
  extensible.fmtExtra = 24;
  WavLayout twoChunks;
  // The reader passes over one chunk before the data but not two, although both of these are well
  // formed.
  twoChunks.chunks = {{"LIST", 4}, {"fact", 4}};
  WavLayout floatTag;
  floatTag.tag = 3;
  WavLayout badAlign;
  // Two channels of 16 bits need a block align of 2 * 16 / 8 = 4, so 3 contradicts the other
  // fields.
  badAlign.blockAlign = 3;
  WavLayout notRiff;
  notRiff.riff = "RIFX";
  WavLayout hugeChunk;
  hugeChunk.chunks = {{"LIST", 4}};
  // The chunk claims almost 2 GiB but has 4 bytes of body, so the skip ends past the file. That
  // has its own code, 7, apart from the 2 for a refused layout.
  hugeChunk.chunkSizeOverride = static_cast<int32_t>(0x7FFFFFF0);
  const Case cases[] = {
      {"canonical", canonical, 0},
      {"18-byte format", extended, 0},
      {"LIST chunk", list, 0},
      {"extensible", extensible, 0},
      {"two chunks", twoChunks, 2},
      {"format tag 3", floatTag, 2},
      {"bad block align", badAlign, 2},
      {"RIFX", notRiff, 2},
      {"chunk past the end", hugeChunk, 7},
  };
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.what) + ".wav");
    WriteFile(std::string(c.what) + ".wav", Wav(c.layout));
    int channels = 0, rate = 0, bits = 0;
    EXPECT_EQ(KYZ_freadwavhead(&channels, &rate, &bits, path.c_str()), c.code) << c.what;
    // The three values are filled in for a refused layout too, so a caller has to go by the return
    // code.
    EXPECT_EQ(channels, 2) << c.what;
    EXPECT_EQ(rate, 22050) << c.what;
    EXPECT_EQ(bits, 16) << c.what;
    if (c.code == 0) {
      int16_t first[4] = {};
      // After an accepted header the file stays open under its name, placed at the first sample,
      // so an ordinary read by that name goes straight on with the data.
      EXPECT_EQ(KYZ_fread_JDSP(first, 2, 4, path.c_str()), 4) << c.what;
      EXPECT_EQ(first[0], 100) << c.what;
      EXPECT_EQ(first[3], 400) << c.what;
    }
    // A refused file keeps its slot as well, so the caller has to close it after any of these
    // codes.
    EXPECT_EQ(KYZ_fclose_JDSP(path.c_str()), 0) << c.what;
  }

  // Files shorter than their own header or format extension.
  auto cut = Wav(canonical);
  // The plain header is 44 bytes long, so 30 bytes end in the middle of it.
  cut.resize(30);
  WriteFile("short.wav", cut);
  EXPECT_EQ(KYZ_freadwavhead(nullptr, nullptr, nullptr, Path("short.wav").c_str()), 5);
  EXPECT_EQ(KYZ_fclose_JDSP(Path("short.wav").c_str()), 0);
  WavLayout longExtra;
  longExtra.fmtExtra = 40;
  auto truncated = Wav(longExtra);
  // The format body's extra bytes start at 12 + 8 + 16 = 36 and should run to 76. Cutting at 60
  // leaves 24 of the 40, which gives 6 instead of 5.
  truncated.resize(60);
  WriteFile("extra.wav", truncated);
  EXPECT_EQ(KYZ_freadwavhead(nullptr, nullptr, nullptr, Path("extra.wav").c_str()), 6);
  EXPECT_EQ(KYZ_fclose_JDSP(Path("extra.wav").c_str()), 0);
  // A file that cannot be opened takes no slot.
  EXPECT_EQ(KYZ_freadwavhead(nullptr, nullptr, nullptr, Path("absent.wav").c_str()), 5);
  // The code 5 is the same as for the short file above; the failed close is what shows that no
  // slot was taken here.
  EXPECT_NE(KYZ_fclose_JDSP(Path("absent.wav").c_str()), 0);

  // What the writer produces, the reader accepts.
  std::vector<int16_t> s = {100, 200, 300, 400};
  KYZ_fwritewavpcm(s.data(), 4, Path("own.wav").c_str());
  KYZ_fclosewav(2, 22050, Path("own.wav").c_str());
  int channels = 0, rate = 0, bits = 0;
  EXPECT_EQ(KYZ_freadwavhead(&channels, &rate, &bits, Path("own.wav").c_str()), 0);
  // Both values in one check: 2 * 100000 + 22050.
  EXPECT_EQ(channels * 100000 + rate, 222050);
}

TEST_F(JdspFileTest, TwentyFourBitSamples) {
  const uint8_t bytes[7] = {0x11, 0x34, 0x12, 0x22, 0xFF, 0x80, 0x33};
  int16_t out[3] = {};
  int32_t count = -1;
  // Samples are three bytes, low byte first, and the upper two are kept: 11 34 12 becomes 0x1234.
  // Seven bytes hold two whole samples, and the odd last byte is left out.
  KYZ_bit24to16(out, &count, bytes, 7);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[0], 0x1234);
  EXPECT_EQ(out[1], static_cast<int16_t>(0x80FF));
  WriteFile("s24.raw", std::vector<uint8_t>(bytes, bytes + 7));
  int16_t read[3] = {};
  // Three samples are asked for, but the file holds only two whole ones, and the answer says so.
  EXPECT_EQ(KYZ_fread_24bitto16(read, 3, Path("s24.raw").c_str()), 2);
  EXPECT_EQ(read[0], 0x1234);
  EXPECT_EQ(read[1], static_cast<int16_t>(0x80FF));
}

TEST_F(JdspFileTest, PrefixFollowsTheEngineStartRule) {
  // A trailing slash on the folder makes no difference to where the dump lands.
  KYZ_setappfilepath_JDSP((dir_ + "/").c_str());
  EXPECT_EQ(KYZ_fwritefile(block_.data(), 2, 10, "slash", 0), 10);
  KYZ_fcloseall_JDSP();
  EXPECT_EQ(Files(R"(slash\d\d-\d\d-\d\d\.pcm)").size(), 1u);
  // A folder that does not fit 119 characters leaves the prefix empty: names are then as given.
  KYZ_setappfilepath_JDSP(std::string(150, 'a').c_str());
  const std::string own = Path("direct");
  // The full path works here only because the prefix is empty; an earlier folder still in force
  // would be put in front of it.
  EXPECT_EQ(KYZ_fwritefile(block_.data(), 2, 10, own.c_str(), 0), 10);
  KYZ_fcloseall_JDSP();
  EXPECT_EQ(Files(R"(direct\d\d-\d\d-\d\d\.pcm)").size(), 1u);
}

// The capture, mixer and pre-processing paths write while the engine's stop closes everything.
TEST_F(JdspFileTest, ConcurrentDumpsAndCloseAll) {
  // The triggers exist before any thread probes for them, since a remembered "no" would hold until
  // the next close.
  Touch("t0");
  Touch("t1");
  Touch("t2");
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([this, t] {
      const std::string name = "t" + std::to_string(t);
      for (int i = 0; i < 300; ++i) KYZ_fwrite_findordef(block_.data(), 2, 480, name.c_str(), 0, 0);
    });
  }
  // Each of these calls also drops the remembered trigger answers, so the writers keep probing and
  // reopening while they run.
  for (int i = 0; i < 50; ++i) KYZ_fcloseall_JDSP();
  for (auto& w : writers) w.join();
  // Writers may have reopened files after the last close above, so one more follows once they have
  // all ended.
  KYZ_fcloseall_JDSP();
  // How often a dump is reopened depends on timing, so the count is only a lower bound of one file
  // for each name. The digit after "t" is the writer, and the rest is the stamp.
  EXPECT_GE(Files(R"(t\d\d\d-\d\d-\d\d\.pcm)").size(), 3u);
}
