#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engineos/wave_file.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"
#include "support/file_mode.h"

namespace {

using kyz_test::RunCommand;

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class WaveFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  std::string Path(const std::string& name) {
    paths_.push_back(kyz_test::TempPath(name));
    return paths_.back();
  }
  std::string Soxi(const std::string& flag, const std::string& path) {
    auto r = RunCommand("soxi " + flag + " " + path + " 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0);
    return Trim(r.out);
  }
  std::vector<std::string> paths_;
};

TEST_F(WaveFileTest, WrittenFileHasTheCanonicalHeaderAndSoxReadsItsSamples) {
  const std::string path = Path("engine_out.wav");
  std::vector<short> samples(4800 * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>((i * 37) % 65536 - 32768);
  PX::CWaveFile w;
  ASSERT_EQ(w.OpenWrite(path.c_str(), {2, 48000}), 0);
  EXPECT_EQ(w.Write(samples.data(), 6000), 6000);
  ASSERT_EQ(w.WriteFinish(), 0);
  EXPECT_EQ(w.Write(reinterpret_cast<const char*>(samples.data()) + 6000, 19200 - 6000), 19200 - 6000);
  EXPECT_EQ(w.GetDataLength(), 19200);
  w.Close();

  EXPECT_EQ(Soxi("-r", path), "48000");
  EXPECT_EQ(Soxi("-c", path), "2");
  EXPECT_EQ(Soxi("-b", path), "16");
  EXPECT_EQ(Soxi("-s", path), "4800");
  auto raw = RunCommand("sox " + path + " -t raw -");
  ASSERT_EQ(raw.exitCode, 0);
  ASSERT_EQ(raw.out.size(), 19200u);
  EXPECT_EQ(0, memcmp(raw.out.data(), samples.data(), 19200));

  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 44u + 19200u);
  const unsigned char head[44] = {'R', 'I', 'F',  'F',  0x24, 0x4B, 0,    0,    'W',  'A', 'V',
                                  'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,   0,
                                  2,   0,   0x80, 0xBB, 0,    0,    0x00, 0xEE, 0x02, 0,   4,
                                  0,   16,  0,    'd',  'a',  't',  'a',  0x00, 0x4B, 0,   0};
  EXPECT_EQ(0, memcmp(bytes.data(), head, 44));
}

// A recording is the user's voice: the owner's alone, whatever the umask.
TEST_F(WaveFileTest, RecordingsAreCreatedForTheOwnerOnly) {
  const std::string path = Path("private.wav");
  kyz_test::ScopedUmask scoped(0);
  PX::CWaveFile w;
  ASSERT_EQ(w.OpenWrite(path.c_str(), {1, 16000}), 0);
  ASSERT_EQ(w.WriteFinish(), 0);
  w.Close();
  EXPECT_EQ(kyz_test::PermissionsOf(path), 0600);
}

TEST_F(WaveFileTest, ReadsASoxFileWithAnExtraChunkAndRewinds) {
  const std::string soxPath = Path("engine_sox.wav");
  ASSERT_EQ(RunCommand("sox -n -r 16000 -c 1 -b 16 " + soxPath + " synth 0.1 sine 440").exitCode, 0);
  auto raw = RunCommand("sox " + soxPath + " -t raw -");
  ASSERT_EQ(raw.out.size(), 3200u);
  // A LIST chunk between fmt and data: a reader that took the file size - 44 as the data would
  // play the chunk as audio.
  std::ifstream in(soxPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.substr(36, 4), "data");
  const std::string list =
      std::string("LIST") + std::string("\x0c\0\0\0", 4) + std::string("INFOISFT\0\0\0\0", 12);
  bytes.insert(36, list);
  const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
  memcpy(&bytes[4], &riff, 4);
  const std::string path = Path("engine_in.wav");
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(RunCommand("sox " + path + " -t raw -").out, raw.out) << "sox reads the spliced file the same";

  PX::CWaveFile r;
  ASSERT_EQ(r.OpenRead(path.c_str()), 0);
  PX::WaveFileFormat_t f{};
  ASSERT_EQ(r.GetFormat(&f), 0);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSampleRate, 16000);
  EXPECT_EQ(r.GetDataLength(), 3200);
  std::vector<char> got(3200);
  EXPECT_EQ(r.Read(got.data(), 3201), 3200);
  EXPECT_EQ(0, memcmp(got.data(), raw.out.data(), 3200));
  EXPECT_EQ(r.Read(got.data(), 100), 0);
  ASSERT_EQ(r.Rewind(), 0);
  EXPECT_EQ(r.Read(got.data(), 2), 2);
  EXPECT_EQ(0, memcmp(got.data(), raw.out.data(), 2));
  EXPECT_EQ(r.Write(got.data(), 2), -1) << "no writes in read mode";
}

TEST_F(WaveFileTest, RefusesAnythingButSixteenBitPcmWithALogLine) {
  kyz_test::EngineLogCapture log;
  const std::string floatPath = Path("float.wav");
  ASSERT_EQ(RunCommand("sox -n -r 8000 -c 1 -e floating-point -b 32 " + floatPath + " synth 0.05 sine 300")
                .exitCode,
            0);
  const std::string eightBit = Path("u8.wav");
  ASSERT_EQ(RunCommand("sox -n -r 8000 -c 1 -b 8 " + eightBit + " synth 0.05 sine 300").exitCode, 0);
  const std::string junk = Path("junk.wav");
  std::ofstream(junk, std::ios::binary) << std::string(100, 'x');
  const std::string tiny = Path("tiny.wav");
  std::ofstream(tiny, std::ios::binary) << "RIFF";

  for (const std::string& p : {floatPath, eightBit, junk, tiny, std::string("/nonexistent/file.wav")}) {
    log.Clear();
    PX::CWaveFile r;
    EXPECT_EQ(r.OpenRead(p.c_str()), -1) << p;
    EXPECT_TRUE(log.Contains("[ERROR][CWaveFile] OpenRead")) << p;
    char b[4];
    EXPECT_EQ(r.Read(b, 4), -1);
  }
  PX::CWaveFile w;
  EXPECT_EQ(w.OpenWrite(Path("bad.wav").c_str(), {0, 48000}), -1);
  EXPECT_EQ(w.OpenWrite(Path("bad2.wav").c_str(), {1, 0}), -1);
}

}  // namespace
