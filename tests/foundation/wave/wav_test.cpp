/*
 * Checks WavWriter and WavReader against exact header bytes, against the sox tools and against
 * each other. Small helpers build RIFF files chunk by chunk, so a test can declare a size or
 * format that does not fit the bytes that follow. Writer tests produce a file, close it so the
 * header holds the final sizes, then inspect it; reader tests start from hand-built or sox-made
 * files. Counts passed to and returned by Read and Write are samples over all channels, not
 * frames. Paths obtained from the fixture are removed after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"
#include "foundation/wave/wav_reader.h"
#include "foundation/wave/wav_writer.h"
#include "support/command_output.h"
#include "support/file_mode.h"

namespace {

using kyz_test::RunCommand;

// A file that cannot be opened gives an empty string, so a missing file shows up in the size
// checks of the callers.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary and closes at the end of the statement, so the bytes are written out
  // before a reader opens the path.
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}
uint32_t Le32At(const std::string& s, size_t off) {
  uint32_t v;
  // Copies instead of casting, because the offset need not be aligned. The bytes are taken in the
  // machine's own order, so this matches the file only on a little-endian host; the caller must
  // keep off + 4 within the string.
  memcpy(&v, s.data() + off, 4);
  return v;
}
uint16_t Le16At(const std::string& s, size_t off) {
  uint16_t v;
  memcpy(&v, s.data() + off, 2);
  return v;
}
std::string Le32(uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); }
std::string Le16(uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); }

// chunkSize sets both the declared size and the real length of the body: 14 cuts off the bits
// field, while 40 pads the body with zeros.
std::string FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t chunkSize = 16) {
  // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string body = Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
  body.resize(chunkSize, '\0');
  return "fmt " + Le32(chunkSize) + body;
}
// The RIFF size counts what follows it, so the 4 bytes of "WAVE" are added to the chunks.
std::string Riff(const std::string& chunks) { return "RIFF" + Le32(4 + chunks.size()) + "WAVE" + chunks; }
// The declared size is given apart from the samples so that a test can make the two disagree.
std::string DataChunk(const std::string& samples, uint32_t declared) {
  return "data" + Le32(declared) + samples;
}
std::string Pcm16(const std::vector<short>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
}

class WavTest : public ::testing::Test {
 protected:
  // Touches the log writer ahead of the test body, and so ahead of the stdout capture in the
  // malformed header test.
  void SetUp() override { LogWriter::GetInstance(); }
  void TearDown() override {
    // The result is ignored, since some paths, such as that of the missing file, are not created
    // at all.
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  std::string Path(const std::string& name) {
    // Recorded before the file exists, so it is removed even if the test fails halfway.
    paths_.push_back(kyz_test::TempPath(name));
    return paths_.back();
  }
  // Standard output only: sox warns that a float file has a 16-byte fmt chunk without the
  // extension size, which is the layout these files keep.
  std::string Soxi(const std::string& flag, const std::string& path) {
    auto r = RunCommand("soxi " + flag + " " + path + " 2>/dev/null");
    // A failing command marks the test as failed but does not end it; whatever was printed is
    // still returned.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == ' ')) r.out.pop_back();
    return r.out;
  }
  std::vector<std::string> paths_;
};

TEST_F(WavTest, OneSecondOfMono16kHasTheSpecifiedHeaderAndSoxReadsIt) {
  const std::string path = Path("mono16k.wav");
  std::vector<short> samples(16000);
  // A ramp from -30000 in steps of 7. Sample 8967 would be 32769 and wraps to -32767, so the data
  // covers both signs and values near the limits.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i * 7 - 30000);
  WavWriter w;
  ASSERT_TRUE(w.Open(path.c_str(), 16000, 1));
  EXPECT_EQ(w.Write(samples.data(), 16000), 16000);
  ASSERT_TRUE(w.Close());

  const std::string file = ReadFile(path);
  // 44 bytes of header plus 16000 samples of 2 bytes.
  ASSERT_EQ(file.size(), 32044u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  // The file size less the 8 bytes of the tag and of this field itself: 32044 - 8.
  EXPECT_EQ(Le32At(file, 4), 32036u);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32At(file, 16), 16u);
  EXPECT_EQ(Le16At(file, 20), 1u);
  EXPECT_EQ(Le16At(file, 22), 1u);
  EXPECT_EQ(Le32At(file, 24), 16000u);
  // Bytes per second: 16000 frames of 2 bytes each.
  EXPECT_EQ(Le32At(file, 28), 32000u);
  EXPECT_EQ(Le16At(file, 32), 2u);
  EXPECT_EQ(Le16At(file, 34), 16u);
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(Le32At(file, 40), 32000u);

  EXPECT_EQ(Soxi("-r", path), "16000");
  EXPECT_EQ(Soxi("-c", path), "1");
  EXPECT_EQ(Soxi("-b", path), "16");
  EXPECT_EQ(Soxi("-s", path), "16000");
  EXPECT_EQ(Soxi("-e", path), "Signed Integer PCM");
  // Raw output has no header, so it can be compared byte for byte with the samples written.
  const auto raw = RunCommand("sox " + path + " -t s16 -");
  ASSERT_EQ(raw.exitCode, 0);
  EXPECT_EQ(raw.out, Pcm16(samples));
}

// A recording is the user's voice: the owner's alone, whatever the umask.
TEST_F(WavTest, RecordingsAreCreatedForTheOwnerOnly) {
  const std::string path = Path("private.wav");
  // A umask of 0 takes no permission bits away, so 0600 has to come from the way the file is
  // created.
  kyz_test::ScopedUmask scoped(0);
  WavWriter w;
  ASSERT_TRUE(w.Open(path.c_str(), 16000, 1));
  ASSERT_TRUE(w.Close());
  EXPECT_EQ(kyz_test::PermissionsOf(path), 0600);
}

TEST_F(WavTest, StereoFloatFileIsReadBySoxSampleForSample) {
  const std::string path = Path("stereo_float.wav");
  // 480 frames of two interleaved channels.
  std::vector<float> samples(2 * 480);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::sin(i * 0.01) * 0.9);
  WavWriter w;
  // 32 bits with format tag 3, which is IEEE float in WAV.
  ASSERT_TRUE(w.Open(path.c_str(), 48000, 2, 32, 3));
  // Written in two uneven parts; the second has to continue where the first stopped, 500 + 460 =
  // 960 samples.
  EXPECT_EQ(w.Write(samples.data(), 500), 500);
  EXPECT_EQ(w.Write(samples.data() + 500, 460), 460);
  ASSERT_TRUE(w.Close());

  EXPECT_EQ(Soxi("-r", path), "48000");
  EXPECT_EQ(Soxi("-c", path), "2");
  EXPECT_EQ(Soxi("-s", path), "480");  // sox counts frames
  EXPECT_EQ(Soxi("-e", path), "Floating Point PCM");
  const auto raw = RunCommand("sox " + path + " -t f32 -");
  ASSERT_EQ(raw.exitCode, 0);
  // Must hold before the memcpy below, which copies as many bytes as sox returned.
  ASSERT_EQ(raw.out.size(), samples.size() * 4);
  // sox carries samples as 32-bit integers inside, so the last bits of a float may move.
  std::vector<float> back(samples.size());
  memcpy(back.data(), raw.out.data(), raw.out.size());
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(back[i], samples[i], 1e-6) << i;
}

TEST_F(WavTest, ReaderReadsSoxMadePcmAndFloatFiles) {
  const struct {
    const char* name;
    const char* options;
    const char* rawType;
    int rate, channels, bits, tag;
  } cases[] = {
      {"sox_s16.wav", "-r 16000 -c 1 -b 16 -e signed-integer", "s16", 16000, 1, 16, 1},
      {"sox_s16_st.wav", "-r 44100 -c 2 -b 16 -e signed-integer", "s16", 44100, 2, 16, 1},
      {"sox_f32.wav", "-r 48000 -c 2 -b 32 -e floating-point", "f32", 48000, 2, 32, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    ASSERT_EQ(
        RunCommand(std::string("sox -n ") + c.options + " " + path + " synth 0.25 sine 440 2>&1").exitCode,
        0);
    // sox decodes its own file to raw samples, which gives a reference that does not depend on the
    // reader.
    const std::string expected = RunCommand("sox " + path + " -t " + c.rawType + " -").out;
    WavReader r;
    ASSERT_TRUE(r.Open(path.c_str()));
    EXPECT_EQ(r.GetSampleRate(), static_cast<uint32_t>(c.rate));
    EXPECT_EQ(r.GetChannels(), c.channels);
    EXPECT_EQ(r.GetBitsPerSample(), c.bits);
    EXPECT_EQ(r.GetFormatTag(), c.tag);
    // The count covers all channels: 0.25 s at 48000 in stereo is 24000 samples.
    ASSERT_EQ(r.GetSampleCount() * (c.bits / 8), expected.size());
    // Room for 64 bytes more than the data, so the read asks for too much and has to stop at the
    // end by itself.
    std::string got(expected.size() + 64, '\0');
    int n = c.bits == 16 ? r.Read(reinterpret_cast<short*>(&got[0]), static_cast<int>(got.size() / 2))
                         : r.Read(reinterpret_cast<float*>(&got[0]), static_cast<int>(got.size() / 4));
    EXPECT_EQ(static_cast<uint32_t>(n), r.GetSampleCount());
    got.resize(n * (c.bits / 8));
    EXPECT_EQ(got, expected);
  }
}

TEST_F(WavTest, ReadsReturnTheCountReadAndZeroAtTheEnd) {
  const std::string path = Path("ten.wav");
  const std::vector<short> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A trailing chunk after the data must not be read as samples.
  WriteFile(path, Riff(FmtChunk(1, 1, 8000, 16) + DataChunk(Pcm16(ten), 20) + "LIST" + Le32(4) + "abcd"));
  WavReader r;
  ASSERT_TRUE(r.Open(path.c_str()));
  ASSERT_EQ(r.GetSampleCount(), 10u);
  short buf[16] = {};
  EXPECT_EQ(r.Read(buf, 4), 4);
  EXPECT_EQ(buf[3], 4);
  // Asks for 16 with 6 left: the position moved on by the 4 read before, so samples 5 to 10 come
  // back.
  EXPECT_EQ(r.Read(buf, 16), 6);
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[5], 10);
  EXPECT_EQ(r.Read(buf, 16), 0);

  // Returns to the first sample of the data, not to the start of the file.
  r.Reset();
  EXPECT_EQ(r.Read(buf, 2), 2);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[1], 2);

  float f[4];
  EXPECT_EQ(r.Read(f, 4), 0);  // wrong sample type
  // The refused float read did not move the position: two samples were read since the reset, so
  // the third follows.
  EXPECT_EQ(r.Read(buf, 1), 1);
  EXPECT_EQ(buf[0], 3);
}

TEST_F(WavTest, FloatReadStopsAtTheEndOfTheData) {
  const std::string path = Path("float_end.wav");
  const float v[3] = {0.5f, -0.25f, 1.0f};
  WriteFile(path, Riff(FmtChunk(3, 1, 8000, 32) +
                       DataChunk(std::string(reinterpret_cast<const char*>(v), 12), 12)));
  WavReader r;
  ASSERT_TRUE(r.Open(path.c_str()));
  float buf[8];
  // 12 bytes of data hold 3 floats, so a request for 8 is cut to 3.
  EXPECT_EQ(r.Read(buf, 8), 3);
  EXPECT_EQ(buf[1], -0.25f);
  EXPECT_EQ(r.Read(buf, 8), 0);
  short s[2];
  // Back at the start, so the 0 below comes from the sample type and not from the end of the data.
  r.Reset();
  EXPECT_EQ(r.Read(s, 2), 0);
}

TEST_F(WavTest, ListChunkBeforeFmtIsSkipped) {
  const std::string path = Path("list.wav");
  const std::vector<short> pcm = {100, -100, 200};
  // The LIST body is 10 bytes, an even length, so fmt follows it with no pad byte between.
  WriteFile(path,
            Riff("LIST" + Le32(10) + "INFOabcdef" + FmtChunk(1, 1, 22050, 16) + DataChunk(Pcm16(pcm), 6)));
  WavReader r;
  ASSERT_TRUE(r.Open(path.c_str()));
  EXPECT_EQ(r.GetSampleRate(), 22050u);
  short buf[3];
  ASSERT_EQ(r.Read(buf, 3), 3);
  EXPECT_EQ(buf[2], 200);
}

TEST_F(WavTest, HeaderOnlyFileOpensWithNoSamples) {
  const std::string path = Path("empty_data.wav");
  WavWriter w;
  ASSERT_TRUE(w.Open(path.c_str(), 16000, 1));
  ASSERT_TRUE(w.Close());
  ASSERT_EQ(ReadFile(path).size(), 44u);
  WavReader r;
  ASSERT_TRUE(r.Open(path.c_str()));
  // A data chunk of size 0 is valid: the file opens and simply has nothing to read.
  EXPECT_EQ(r.GetSampleCount(), 0u);
  short buf[4];
  EXPECT_EQ(r.Read(buf, 4), 0);
}

TEST_F(WavTest, MalformedHeadersAreRefusedWithALogLine) {
  // Its declared size matches its 4 samples, so the cases that use it are wrong somewhere else.
  const std::string okData = DataChunk(Pcm16({1, 2, 3, 4}), 8);
  // Each case carries one deviation from a readable file. "data past the end", for example,
  // declares 9 bytes where 8 follow, and "huge data size" declares the largest 32-bit value, which
  // an unchecked sum of offset and size could wrap.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"not riff", "RIFX" + Le32(36) + "WAVE" + FmtChunk(1, 1, 8000, 16) + okData},
      {"not wave", "RIFF" + Le32(36) + "AVI " + FmtChunk(1, 1, 8000, 16) + okData},
      {"truncated before fmt", "RIFF" + Le32(36) + "WAVE" + "fm"},
      {"no fmt chunk", Riff("LIST" + Le32(4) + "abcd" + okData)},
      {"chunk size past the end", Riff("LIST" + Le32(0xFFFFFFF0u) + FmtChunk(1, 1, 8000, 16) + okData)},
      {"zero bits per sample", Riff(FmtChunk(1, 1, 8000, 0) + okData)},
      {"short fmt chunk", Riff(FmtChunk(1, 1, 8000, 16, 14) + okData)},
      {"fmt chunk past the end",
       "RIFF" + Le32(28) + "WAVEfmt " + Le32(100) + FmtChunk(1, 1, 8000, 16).substr(8)},
      {"8-bit pcm", Riff(FmtChunk(1, 1, 8000, 8) + okData)},
      {"24-bit pcm", Riff(FmtChunk(1, 1, 8000, 24) + okData)},
      {"adpcm", Riff(FmtChunk(2, 1, 8000, 16) + okData)},
      {"float with 16 bits", Riff(FmtChunk(3, 1, 8000, 16) + okData)},
      {"extensible", Riff(FmtChunk(0xFFFE, 1, 8000, 16, 40) + okData)},
      {"zero channels", Riff(FmtChunk(1, 0, 8000, 16) + okData)},
      {"no data chunk", Riff(FmtChunk(1, 1, 8000, 16))},
      {"no data tag after fmt", Riff(FmtChunk(1, 1, 8000, 16) + "junk" + Le32(4) + "xxxx")},
      {"data past the end", Riff(FmtChunk(1, 1, 8000, 16) + DataChunk(Pcm16({1, 2, 3, 4}), 9))},
      {"huge data size", Riff(FmtChunk(1, 1, 8000, 16) + DataChunk(Pcm16({1, 2}), 0xFFFFFFFFu))},
      {"data size field cut off", Riff(FmtChunk(1, 1, 8000, 16) + "data" + std::string(2, '\0'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("bad.wav");
    WriteFile(path, c.bytes);
    WavReader r;
    // The log line goes to standard output, so the capture surrounds just the Open call.
    testing::internal::CaptureStdout();
    // Kept in a variable and checked later, so the capture is ended before any expectation is
    // reported.
    const bool opened = r.Open(path.c_str());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(r.IsOpen());
    EXPECT_NE(log.find("WavReader::Open"), std::string::npos) << log;
    short buf[4];
    // After a refused Open the reader acts as closed, and a read returns 0.
    EXPECT_EQ(r.Read(buf, 4), 0);
  }
  WavReader r;
  // A missing file and a null path are refused in the same way, with no header to look at.
  EXPECT_FALSE(r.Open(Path("missing.wav").c_str()));
  EXPECT_FALSE(r.Open(nullptr));
}

TEST_F(WavTest, WriterRefusesFormatsItCannotWriteAndMismatchedSamples) {
  const std::string path = Path("writer.wav");
  WavWriter w;
  // Four refusals in turn: 8-bit PCM, 32 bits under the PCM tag, no channels and a sample rate of
  // 0.
  EXPECT_FALSE(w.Open(path.c_str(), 16000, 1, 8, 1));
  EXPECT_FALSE(w.Open(path.c_str(), 16000, 1, 32, 1));
  EXPECT_FALSE(w.Open(path.c_str(), 16000, 0, 16, 1));
  EXPECT_FALSE(w.Open(path.c_str(), 0, 1, 16, 1));
  EXPECT_FALSE(w.IsOpen());

  ASSERT_TRUE(w.Open(path.c_str(), 16000, 1, 16, 1));
  const float f[2] = {0.1f, 0.2f};
  const short s[2] = {1, 2};
  // The sample type has to match the open format: floats are refused in a 16-bit file, and shorts
  // in the float file further down.
  EXPECT_EQ(w.Write(f, 2), 0);
  EXPECT_EQ(w.Write(s, 2), 2);
  EXPECT_EQ(w.Write(s, -1), 0);
  ASSERT_TRUE(w.Close());
  // 44 + 2 * 2 = 48, so the mismatched write and the negative count added no bytes.
  EXPECT_EQ(ReadFile(path).size(), 48u);

  // The same writer opens the same path again after Close, this time as float.
  ASSERT_TRUE(w.Open(path.c_str(), 16000, 1, 32, 3));
  EXPECT_EQ(w.Write(s, 2), 0);
  EXPECT_EQ(w.Write(f, 2), 2);
  ASSERT_TRUE(w.Close());
  WavReader r;
  ASSERT_TRUE(r.Open(path.c_str()));
  // Only the 2 floats are counted, so nothing of the earlier 16-bit file remains in front of them.
  EXPECT_EQ(r.GetSampleCount(), 2u);
}

TEST_F(WavTest, DestructorWritesTheFinalHeader) {
  const std::string path = Path("dtor.wav");
  {
    // The inner scope ends without a Close call, which leaves the final sizes to the destructor.
    WavWriter w;
    ASSERT_TRUE(w.Open(path.c_str(), 8000, 1));
    const short s[3] = {1, 2, 3};
    w.Write(s, 3);
  }
  const std::string file = ReadFile(path);
  // 44 + 3 * 2 = 50. The header fields below follow from it: 6 bytes of data, and 50 - 8 = 42 for
  // the RIFF size.
  ASSERT_EQ(file.size(), 50u);
  EXPECT_EQ(Le32At(file, 40), 6u);
  EXPECT_EQ(Le32At(file, 4), 42u);
}

}  // namespace
