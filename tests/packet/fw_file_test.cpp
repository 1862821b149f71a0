// The packet dump file: its header and records, reading into short buffers, split mode and
// version-1 files.
#include "packet/fw_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/engine_log_capture.h"
#include "support/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kyztest::Hex;
using kyztest::ToHex;

// Gives each test its own empty directory under the system's temporary path and removes it with
// everything in it afterwards, so file names such as a.fw can't clash between tests.
class FwFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kyz_fwfile_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and pattern holds the real directory name only after this call.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string Path(const char* name) const { return (m_dir / name).string(); }
  static Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path m_dir;
};

// Byte i is i * 13 + 1 modulo 256: 1, 14, 27 and so on. As 13 is odd, the values repeat only after
// 256 bytes, so data read from a slightly wrong offset doesn't compare equal.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
  return b;
}

TEST_F(FwFileTest, NewFileHoldsTheTwelveHeaderBytesAndRecordsOfTwentyPlusThePacket) {
  PX::CFWFile f;
  ASSERT_EQ(0, f.OpenWrite(Path("a.fw").c_str(), 0, 0));
  f.Close();
  // Little-endian fields after the four magic bytes: header length 0x0C = 12, then version 2. The
  // header is on disk even when no record was written.
  EXPECT_EQ("46 57 4E 41 0C 00 00 00 02 00 00 00", ToHex(Contents(Path("a.fw"))));

  // Opening an existing file for writing replaces it. Were the first header kept, the size below
  // would be 90 and not 12 + 66 = 78.
  ASSERT_EQ(0, f.OpenWrite(Path("a.fw").c_str(), 0, 0));
  const Bytes packet = Pattern(46);
  const uint32_t a = 0x11223344, b = 0x55667788;
  ASSERT_EQ(0, f.Write(packet.data(), 46, 0x0102030405060708LL, &a, &b));
  f.Close();
  const Bytes file = Contents(Path("a.fw"));
  ASSERT_EQ(12u + 66u, file.size());
  // The record header follows the file header at offset 12: an 8-byte time stamp, the two 32-bit
  // words, then the length 0x2E = 46, each little-endian. The packet therefore starts at 12 + 20 =
  // 32.
  EXPECT_EQ("08 07 06 05 04 03 02 01 44 33 22 11 88 77 66 55 2E 00 00 00", ToHex(file.data() + 12, 20));
  EXPECT_EQ(packet, Bytes(file.begin() + 32, file.end()));

  ASSERT_EQ(0, f.OpenRead(Path("a.fw").c_str()));
  Bytes got(100);
  int64_t ts = 0;
  uint32_t ra = 0, rb = 0;
  ASSERT_EQ(46, f.Read(got.data(), 100, &ts, &ra, &rb));
  EXPECT_EQ(0x0102030405060708LL, ts);
  EXPECT_EQ(a, ra);
  EXPECT_EQ(b, rb);
  EXPECT_EQ(packet, Bytes(got.begin(), got.begin() + 46));
  EXPECT_EQ(0, f.Read(got.data(), 100, &ts, &ra, &rb));  // the end of the file
  // Rewind goes back to the first record, not to byte 0, since the next Read returns the 46-byte
  // packet again. That Read also shows that the three output pointers may be null.
  ASSERT_EQ(0, f.Rewind());
  EXPECT_EQ(46, f.Read(got.data(), 100, nullptr, nullptr, nullptr));
}

TEST_F(FwFileTest, LongRecordReadIntoShortBufferSkipsTheRest) {
  PX::CFWFile f;
  ASSERT_EQ(0, f.OpenWrite(Path("b.fw").c_str(), 0, 0));
  const Bytes big = Pattern(3000);
  const Bytes next = Pattern(10);
  ASSERT_EQ(0, f.Write(big.data(), 3000, 1, nullptr, nullptr));
  ASSERT_EQ(0, f.Write(next.data(), 10, 2, nullptr, nullptr));
  f.Close();
  ASSERT_EQ(0, f.OpenRead(Path("b.fw").c_str()));
  Bytes got(2000);
  int64_t ts = 0;
  uint32_t a = 7, b = 9;
  // Read returns the bytes copied, not the record's length of 3000. The other 1000 bytes have to
  // be skipped, or the next Read would take packet bytes for a record header.
  ASSERT_EQ(2000, f.Read(got.data(), 2000, &ts, &a, &b));
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 2000), got);
  EXPECT_EQ(7u, a);  // words of 0 leave the caller's values
  EXPECT_EQ(9u, b);
  ASSERT_EQ(10, f.Read(got.data(), 2000, &ts, nullptr, nullptr));
  EXPECT_EQ(2, ts);
  EXPECT_EQ(next, Bytes(got.begin(), got.begin() + 10));
}

TEST_F(FwFileTest, SplitModeStartsTheFileOverAtTheLimit) {
  kyz_test::EngineLogCapture log;
  PX::CFWFile f;
  ASSERT_EQ(0, f.OpenWrite(Path("c.fw").c_str(), 1, 1000));
  const Bytes p = Pattern(400);
  ASSERT_EQ(0, f.Write(p.data(), 400, 1, nullptr, nullptr));
  ASSERT_EQ(0, f.Write(p.data(), 400, 2, nullptr, nullptr));
  f.Close();
  // Two packets make 800 bytes, below the limit of 1000, so both records stay: 12 + 840 = 852
  // bytes.
  EXPECT_EQ(12u + 2 * 420u, Contents(Path("c.fw")).size());
  ASSERT_EQ(0, f.OpenWrite(Path("c.fw").c_str(), 1, 1000));
  ASSERT_EQ(0, f.Write(p.data(), 400, 1, nullptr, nullptr));
  ASSERT_EQ(0, f.Write(p.data(), 400, 2, nullptr, nullptr));
  // 1200 packet bytes reach the limit: the file restarts with its header, then this record.
  ASSERT_EQ(0, f.Write(p.data(), 400, 3, nullptr, nullptr));
  f.Close();
  const Bytes file = Contents(Path("c.fw"));
  ASSERT_EQ(12u + 420u, file.size());
  // Offset 12 is the low byte of the first record's time stamp. The value 3 shows that the third
  // packet now leads the file and the first two are gone.
  EXPECT_EQ(3, file[12]);
  EXPECT_EQ(1u, log.Matching(" CFWFile -- Write, File is too large.\n").size());

  // Without split mode (or with a limit below 1) the file only grows.
  ASSERT_EQ(0, f.OpenWrite(Path("d.fw").c_str(), 1, 0));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0, f.Write(p.data(), 400, i, nullptr, nullptr));
  f.Close();
  EXPECT_EQ(12u + 4 * 420u, Contents(Path("d.fw")).size());
}

TEST_F(FwFileTest, VersionOneFileIsReadableAndModesAreKept) {
  // Version 1 with a header of 16 bytes: records of a length and the bytes.
  Put(Path("v1.fw"),
      Hex("46 57 4E 41 10 00 00 00 01 00 00 00 EE EE EE EE 03 00 00 00 AA BB CC 01 00 00 00 DD"));
  PX::CFWFile f;
  ASSERT_EQ(0, f.OpenRead(Path("v1.fw").c_str()));
  // The first record is found through the header's own length field, 0x10 = 16, which steps over
  // the four EE bytes. A fixed offset of 12 would read EE EE EE EE as a record length.
  EXPECT_EQ(1u, f.GetVersion());
  Bytes got(8);
  int64_t ts = 99;
  ASSERT_EQ(3, f.Read(got.data(), 8, &ts, nullptr, nullptr));
  // A version 1 record has no time stamp, so Read stores 0 over the 99 set above.
  EXPECT_EQ(0, ts);
  EXPECT_EQ("AA BB CC", ToHex(got.data(), 3));
  ASSERT_EQ(1, f.Read(got.data(), 8, &ts, nullptr, nullptr));
  EXPECT_EQ(0xDD, got[0]);
  // Writing needs a file opened for writing; reading one opened for reading.
  EXPECT_EQ(-1, f.Write(got.data(), 1, 0, nullptr, nullptr));
  // The object is still open for reading here; OpenWrite switches it to writing without a Close in
  // between.
  ASSERT_EQ(0, f.OpenWrite(Path("w.fw").c_str(), 0, 0));
  EXPECT_EQ(-1, f.Read(got.data(), 8, nullptr, nullptr, nullptr));
  EXPECT_EQ(-1, f.Rewind());
  f.Close();
  EXPECT_EQ(-1, f.Write(got.data(), 1, 0, nullptr, nullptr));
  EXPECT_EQ(-1, f.Read(got.data(), 8, nullptr, nullptr, nullptr));
}

TEST_F(FwFileTest, ReaderRefusesBadHeadersAndStopsAtTruncatedRecords) {
  struct Case {
    const char* what;
    const char* hex;
  };
  // Each case departs from a valid header in one way: the last magic byte, a length below the 12
  // bytes needed, an unknown version, or only 9 bytes present.
  const Case bad[] = {
      {"wrong magic", "46 57 4E 42 0C 00 00 00 02 00 00 00"},
      {"header length 11", "46 57 4E 41 0B 00 00 00 02 00 00 00"},
      {"version 3", "46 57 4E 41 0C 00 00 00 03 00 00 00"},
      {"short header", "46 57 4E 41 0C 00 00 00 02"},
  };
  PX::CFWFile f;
  for (const Case& c : bad) {
    Put(Path("bad.fw"), Hex(c.hex));
    EXPECT_EQ(-1, f.OpenRead(Path("bad.fw").c_str())) << c.what;
    // After a refused open, Read answers -1 for no open file, not the 0 that marks the end of one.
    EXPECT_EQ(-1, f.Read(nullptr, 0, nullptr, nullptr, nullptr)) << c.what;
  }
  EXPECT_EQ(-1, f.OpenRead(Path("missing.fw").c_str()));
  EXPECT_EQ(-1, f.OpenWrite((m_dir / "no" / "such" / "dir.fw").string().c_str(), 0, 0));
  // A record claiming 4 GB, then one cut inside its header.
  Put(Path("cut.fw"),
      Hex("46 57 4E 41 0C 00 00 00 02 00 00 00  01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
          " FF FF FF FF AA BB"));
  ASSERT_EQ(0, f.OpenRead(Path("cut.fw").c_str()));
  Bytes got(16);
  // The length field says 0xFFFFFFFF but two bytes follow. A record that can't be completed ends
  // the file like a normal end, with 0 and no partial data reported.
  EXPECT_EQ(0, f.Read(got.data(), 16, nullptr, nullptr, nullptr));
  // Only 6 of the 20 record header bytes are present.
  Put(Path("cut2.fw"), Hex("46 57 4E 41 0C 00 00 00 02 00 00 00  01 00 00 00 00 00"));
  ASSERT_EQ(0, f.OpenRead(Path("cut2.fw").c_str()));
  EXPECT_EQ(0, f.Read(got.data(), 16, nullptr, nullptr, nullptr));
  // A null buffer is a caller's error and gives -1, even where a valid buffer would get 0.
  EXPECT_EQ(-1, f.Read(nullptr, 16, nullptr, nullptr, nullptr));
}

}  // namespace
