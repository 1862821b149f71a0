/*
 * Checks the reading, writing and timing of SILK files: a nine-byte magic, then records of a
 * two-byte little-endian length and a payload, each worth 20 ms. Helpers build the bytes by hand,
 * so reader and writer are held against the format and not against each other. Reading goes
 * openFile, readHeader, readFrame; writing goes openFile, writeSilkHeader, writeFrame, closeFile.
 * The same layout with one index byte in front is handled in memory. The duration walks treat
 * zero, negative and cut records differently, and the tests pin down how.
 */
#include "voicemsgaudio/jv_silk_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/disk_faults.h"
#include "support/file_mode.h"
#include "support/hex.h"
#include "support/log_file_capture.h"

namespace {

using nskyz::av::CalculateFileTimeByMs;
using nskyz::av::JVSilkFile;
using Bytes = std::vector<uint8_t>;

// Has to stay ahead of `kThreeRecords`, which copies it: constants in one file are initialised in
// order of definition.
const Bytes kMagic = kyztest::Hex("23 21 53 49 4C 4B 5F 56 33");

// A record as the format stores it, built independently of the writer.
Bytes Record(int length, uint8_t fill) {
  Bytes r = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>((length >> 8) & 0xFF)};
  for (int i = 0; i < length; ++i) r.push_back(static_cast<uint8_t>(fill + i));
  return r;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Payload(int length, uint8_t fill) {
  Bytes r = Record(length, fill);
  return Bytes(r.begin() + 2, r.end());
}

// Puts in front the index byte that the in-memory functions expect, so sizes passed with it are
// one more than the stored bytes.
Bytes Tagged(uint8_t index, const Bytes& stored) {
  Bytes out = {index};
  out.insert(out.end(), stored.begin(), stored.end());
  return out;
}

class SilkFileTest : public ::testing::Test {
 protected:
  SilkFileTest() : m_capture("silk_file") {}

  std::string Write(const Bytes& bytes, const std::string& name = "voice.silk") {
    const std::string path = m_capture.Root() + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  Bytes ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Logged(const std::string& text) { return m_capture.Text().find(text) != std::string::npos; }

  kyz_test::LogFileCapture m_capture;
};

// Lengths and fills all differ, so records taken in the wrong order cannot compare equal.
const Bytes kThreeRecords = Cat({kMagic, Record(40, 0x10), Record(38, 0x40), Record(41, 0x80)});

TEST_F(SilkFileTest, ReadsThreeRecordsTheirDurationAndPayloads) {
  JVSilkFile file(Write(kThreeRecords), nskyz::av::kSilkUsageRead);
  ASSERT_TRUE(file.openFile());
  EXPECT_EQ(320u, file.silkSamplesPerFrame());
  EXPECT_EQ(0u, file.silkSampleRate());
  ASSERT_TRUE(file.readHeader());
  EXPECT_EQ(16000u, file.silkSampleRate());
  EXPECT_EQ(20u, file.silkDurationPreFrame());
  // The duration walk leaves the stream on the first record.
  EXPECT_FLOAT_EQ(0.06f, static_cast<float>(file.getDuration()));
  auto all = file.readFrame(3);
  ASSERT_TRUE(all.has_value());
  // 40 + 38 + 41: payloads are joined without their length fields.
  EXPECT_EQ(119u, all->size());
  EXPECT_EQ(Cat({Payload(40, 0x10), Payload(38, 0x40), Payload(41, 0x80)}), *all);
  // At the end of the data readFrame returns an empty value; without a stream it returns no value
  // at all.
  auto end = file.readFrame(1);
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->empty());
  EXPECT_EQ(60, CalculateFileTimeByMs(Tagged(2, kThreeRecords).data(), kThreeRecords.size() + 1));
  EXPECT_TRUE(file.closeFile());
}

TEST_F(SilkFileTest, ReadsOneRecordPerCallInOrder) {
  JVSilkFile file(Write(kThreeRecords), nskyz::av::kSilkUsageRead);
  ASSERT_TRUE(file.openFile());
  ASSERT_TRUE(file.readHeader());
  EXPECT_EQ(Payload(40, 0x10), file.readFrame(1).value());
  EXPECT_EQ(Payload(38, 0x40), file.readFrame(1).value());
  EXPECT_EQ(Payload(41, 0x80), file.readFrame(1).value());
  EXPECT_TRUE(file.readFrame(0).value().empty());
}

TEST_F(SilkFileTest, TruncatedLastRecordIsDroppedByReadsAndByTheMillisecondWalk) {
  Bytes cut = kThreeRecords;
  // Leaves 36 of the last record's 41 payload bytes, so reads give 40 + 38 = 78 bytes and the
  // millisecond walk counts two records.
  cut.resize(cut.size() - 5);
  JVSilkFile file(Write(cut), nskyz::av::kSilkUsageRead);
  ASSERT_TRUE(file.openFile());
  ASSERT_TRUE(file.readHeader());
  // The seek walk still counts the cut record; the reader drops its partial payload.
  EXPECT_FLOAT_EQ(0.06f, static_cast<float>(file.getDuration()));
  EXPECT_EQ(78u, file.readFrame(3).value().size());
  EXPECT_TRUE(file.readFrame(1).value().empty());
  EXPECT_EQ(40, CalculateFileTimeByMs(Tagged(2, cut).data(), cut.size() + 1));
}

TEST_F(SilkFileTest, MagicOnlyFileHasNoRecords) {
  JVSilkFile file(Write(kMagic), nskyz::av::kSilkUsageRead);
  ASSERT_TRUE(file.openFile());
  ASSERT_TRUE(file.readHeader());
  EXPECT_TRUE(file.readFrame(5).value().empty());
  EXPECT_EQ(0.0, file.getDuration());
  EXPECT_EQ(0, CalculateFileTimeByMs(Tagged(2, kMagic).data(), kMagic.size() + 1));
  EXPECT_EQ(0, CalculateFileTimeByMs(Tagged(2, kMagic).data(), 0));
}

TEST_F(SilkFileTest, AnyWrongOrMissingMagicByteFailsTheHeader) {
  for (size_t i = 0; i < kMagic.size(); ++i) {
    Bytes bad = kThreeRecords;
    // Flips one bit, so the byte is sure to differ from the magic whatever its value.
    bad[i] ^= 0x20;
    JVSilkFile file(Write(bad), nskyz::av::kSilkUsageRead);
    ASSERT_TRUE(file.openFile());
    EXPECT_FALSE(file.readHeader()) << "byte " << i;
    EXPECT_EQ(0u, file.silkSampleRate());
  }
  // One byte short of the magic: a short read has to fail the header too.
  JVSilkFile shortFile(Write(Bytes(kMagic.begin(), kMagic.end() - 1)), nskyz::av::kSilkUsageRead);
  ASSERT_TRUE(shortFile.openFile());
  EXPECT_FALSE(shortFile.readHeader());
}

TEST_F(SilkFileTest, FileOffsetSkipsWholeTwentyMillisecondRecords) {
  Bytes bytes = kMagic;
  // Neighbouring records differ in length as well as content, so an offset that assumed equal
  // record sizes would land in the wrong place.
  for (int i = 0; i < 60; ++i) bytes = Cat({bytes, Record(3 + i % 7, static_cast<uint8_t>(i))});
  const std::string path = Write(bytes);
  struct Case {
    float seconds;
    int firstRecord;  // -1: nothing left
  };
  // The offset is rounded down to whole records: 1.0 s skips 50, 0.019 s none, 0.02 s one. A
  // negative offset skips nothing, and a huge one has to stop at the end of the data and not wrap
  // round.
  for (const Case& c : {Case{1.0f, 50}, Case{0.019f, 0}, Case{0.02f, 1}, Case{-1.0f, 0}, Case{1e30f, -1}}) {
    JVSilkFile file(path, nskyz::av::kSilkUsageRead);
    ASSERT_TRUE(file.openFile());
    ASSERT_TRUE(file.readHeader());
    file.setFileOffset(c.seconds);
    const Bytes next = file.readFrame(1).value();
    if (c.firstRecord < 0) {
      EXPECT_TRUE(next.empty()) << c.seconds;
    } else {
      EXPECT_EQ(Payload(3 + c.firstRecord % 7, static_cast<uint8_t>(c.firstRecord)), next) << c.seconds;
    }
  }
}

TEST_F(SilkFileTest, NonPositiveLengthsConsumeOnlyTheirFieldAndEndTheDurationWalk) {
  const Bytes bytes = Cat({kMagic, Record(4, 1), Record(0, 0), Record(5, 9)});
  JVSilkFile file(Write(bytes), nskyz::av::kSilkUsageRead);
  ASSERT_TRUE(file.openFile());
  ASSERT_TRUE(file.readHeader());
  m_capture.Mark();
  // The walk ends at the zero length, so only the first record counts although another follows.
  EXPECT_FLOAT_EQ(0.02f, static_cast<float>(file.getDuration()));
  EXPECT_TRUE(Logged("getDuration:PTT_silk frameLength:0")) << m_capture.Text();
  // Reading does not end there: the zero record gives up its two length bytes and the next payload
  // follows directly.
  EXPECT_EQ(Cat({Payload(4, 1), Payload(5, 9)}), file.readFrame(3).value());

  // A negative length: the file walk and the millisecond walk both stop there.
  const Bytes negative = Cat({kMagic, Record(4, 1), kyztest::Hex("FE FF"), Record(5, 9)});
  JVSilkFile neg(Write(negative, "neg.silk"), nskyz::av::kSilkUsageRead);
  ASSERT_TRUE(neg.openFile());
  // FE FF is 0xFFFE, or -2 as a signed 16-bit length. The duration is available here without a
  // readHeader call first.
  EXPECT_FLOAT_EQ(0.02f, static_cast<float>(neg.getDuration()));
  m_capture.Mark();
  EXPECT_EQ(20, CalculateFileTimeByMs(Tagged(2, negative).data(), negative.size() + 1));
  EXPECT_TRUE(Logged("[PTTEngine]Error FrameLen = 0")) << m_capture.Text();
}

TEST_F(SilkFileTest, WritesTheMagicOnceThenLittleEndianRecordsOwnerOnly) {
  const std::string path = m_capture.Root() + "/written.silk";
  {
    // With the umask cleared, the 0600 below can only come from the writer itself.
    kyz_test::ScopedUmask open(0);
    JVSilkFile file(path, nskyz::av::kSilkUsageWrite);
    EXPECT_FALSE(file.writeFrame(Payload(1, 0).data(), 1)) << "no stream yet";
    ASSERT_TRUE(file.openFile());
    EXPECT_TRUE(file.writeSilkHeader());
    EXPECT_TRUE(file.fileHeaderWrited());
    // A second header is refused, or the magic would stand in the file twice.
    EXPECT_FALSE(file.writeSilkHeader());
    for (const Bytes& p : {Payload(40, 0x10), Payload(38, 0x40), Payload(41, 0x80)})
      EXPECT_TRUE(file.writeFrame(p.data(), p.size()));
    // One more than 32767, the largest length a signed 16-bit field holds. Like the empty payload
    // it has to leave no bytes behind, which the comparison with `kThreeRecords` confirms.
    const Bytes big(32768, 1);
    EXPECT_FALSE(file.writeFrame(big.data(), big.size()));
    EXPECT_FALSE(file.writeFrame(big.data(), 0));
    EXPECT_TRUE(file.closeFile());
  }
  EXPECT_EQ(kThreeRecords, ReadBack(path));
  EXPECT_EQ(0600, kyz_test::PermissionsOf(path));

  JVSilkFile reader(path, nskyz::av::kSilkUsageRead);
  EXPECT_FALSE(reader.writeSilkHeader());
  EXPECT_TRUE(reader.deleteFile());
  EXPECT_FALSE(reader.deleteFile());
}

// A write that fails (a full disk), during the records or only when the buffer reaches the disk
// at the close: the close reports it, the partial file goes, one line is logged.
TEST_F(SilkFileTest, AFailedWriteFailsTheCloseAndRemovesThePartialFile) {
  struct Row {
    const char* name;
    long long budget;
    bool writesFail;
  };
  // A budget of 4 ends inside the magic and 29 inside the first 42-byte record. 135 is the whole
  // file, so each write reports success and only closeFile can report the failure.
  for (const Row& r : {Row{"in the header", 4, true}, Row{"in a record", 9 + 20, true},
                       Row{"at the close", 9 + 3 * 42, false}}) {
    SCOPED_TRACE(r.name);
    const std::string path = m_capture.Root() + "/full.silk";
    m_capture.Mark();
    kyz_test::ScopedWriteFault full(path, r.budget);
    JVSilkFile file(path, nskyz::av::kSilkUsageWrite);
    ASSERT_TRUE(file.openFile());
    bool allWritten = file.writeSilkHeader();
    const Bytes p = Payload(40, 0x10);
    // writeFrame stands on the left of `&&` so that it is still called after an earlier failure.
    for (int i = 0; i < 3; ++i) allWritten = file.writeFrame(p.data(), p.size()) && allWritten;
    EXPECT_EQ(!r.writesFail, allWritten);
    EXPECT_FALSE(file.closeFile());
    EXPECT_FALSE(kyz_test::PermissionsOf(path) >= 0) << "the partial file is removed";
    size_t lines = 0;
    for (const kyz_test::LogLine& l : m_capture.Lines())
      lines += l.message.find("write failed") != std::string::npos;
    EXPECT_EQ(1u, lines);
  }
}

// Paths that are no regular file (a FIFO without peer, a directory, a device) open nothing, at
// once, for reading or writing.
TEST_F(SilkFileTest, NonRegularPathsOpenNothingWithoutBlocking) {
  const std::string fifo = m_capture.Root() + "/fifo";
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  for (const std::string& path : {fifo, m_capture.Root(), std::string("/dev/zero")}) {
    for (int usage : {nskyz::av::kSilkUsageRead, nskyz::av::kSilkUsageWrite}) {
      SCOPED_TRACE(path + " " + std::to_string(usage));
      if (usage == nskyz::av::kSilkUsageWrite && path == "/dev/zero") continue;
      JVSilkFile file(path, usage);
      // Starts true, so the check below fails unless openFile really returned false.
      bool opened = true;
      // Opening a FIFO without a peer normally blocks, hence the time limit around the call.
      EXPECT_TRUE(kyz_test::ReturnsWithin([&] { opened = file.openFile(); }, fifo));
      EXPECT_FALSE(opened);
    }
  }
}

TEST_F(SilkFileTest, WithoutAStreamNothingIsReadOrWritten) {
  const std::string path = Write(kThreeRecords);
  JVSilkFile unknownUsage(path, 2);
  EXPECT_FALSE(unknownUsage.openFile());
  EXPECT_FALSE(unknownUsage.readHeader());
  EXPECT_FALSE(unknownUsage.readFrame(1).has_value());
  EXPECT_EQ(0.0, unknownUsage.getDuration());
  unknownUsage.setFileOffset(1.0f);
  JVSilkFile missing(m_capture.Root() + "/none.silk", nskyz::av::kSilkUsageRead);
  EXPECT_FALSE(missing.openFile());
  EXPECT_FALSE(missing.deleteFile());
}

TEST_F(SilkFileTest, TaggedDataTestAndItsDuration) {
  struct Case {
    const char* name;
    Bytes data;
    bool silk;
    double seconds;
  };
  // This walk counts the zero record as well, so three records give 0.06, where getDuration stops
  // at the zero length.
  const Bytes stored = Cat({kMagic, Record(4, 1), Record(0, 0), Record(6, 2)});
  // The length 00 80 is -32768 and ends the count. A lone byte after the magic is no length field
  // and adds nothing.
  const Case cases[] = {
      {"index 0", Tagged(0, stored), true, 0.06},
      {"index 3", Tagged(3, stored), true, 0.06},
      // The rate table holds indexes 0 to 3 only.
      {"index 4", Tagged(4, stored), false, 0},
      {"index 5", Tagged(5, stored), false, 0},
      {"index -1", Tagged(0xFF, stored), false, 0},
      {"9 bytes", Tagged(2, Bytes(kMagic.begin(), kMagic.end() - 1)), false, 0},
      {"magic only", Tagged(2, kMagic), true, 0},
      {"11 bytes", Cat({Tagged(2, kMagic), {0x05}}), true, 0},
      {"negative length ends", Tagged(2, Cat({kMagic, Record(4, 1), kyztest::Hex("00 80"), Record(4, 1)})),
       true, 0.02},
      // A record cut short still counts in this walk.
      {"cut record", Tagged(2, Cat({kMagic, Record(4, 1), kyztest::Hex("10 00 01")})), true, 0.04},
  };
  for (const Case& c : cases) {
    m_capture.Mark();
    EXPECT_EQ(c.silk, JVSilkFile::isSilkInData(c.data.data(), c.data.size())) << c.name;
    EXPECT_DOUBLE_EQ(c.seconds, JVSilkFile::getDurationInData(c.data.data(), c.data.size())) << c.name;
    EXPECT_EQ(!c.silk, Logged("PTT_silk, getDurationInData error, not silk file!!!")) << c.name;
  }
  EXPECT_FALSE(JVSilkFile::isSilkInData(nullptr, 20));
}

TEST_F(SilkFileTest, PieceOfTaggedDataPerPacket) {
  // The file is never opened: the pieces are built in memory and need no stream.
  JVSilkFile file(m_capture.Root() + "/x.silk", nskyz::av::kSilkUsageWrite);
  file.setSilkSampleRate(16000);
  const Bytes packet = Payload(38, 0x30);
  EXPECT_EQ(Cat({{0x02}, kMagic, {0x26, 0x00}, packet}),
            file.getSilkDataFromFrame(packet.data(), 38, 1).value());
  // Packet 1 above carries the index for 16000 Hz and the magic in front; packet 2 is only the
  // length, 38 or 0x26, and the payload.
  EXPECT_EQ(Cat({{0x26, 0x00}, packet}), file.getSilkDataFromFrame(packet.data(), 38, 2).value());
  EXPECT_FALSE(file.getSilkDataFromFrame(packet.data(), 0, 1).has_value());
  struct Model {
    unsigned rate;
    int index;
  };
  for (const Model& m :
       {Model{8000, 0}, Model{12000, 1}, Model{16000, 2}, Model{24000, 3}, Model{44100, 0}}) {
    file.setSilkSampleRate(m.rate);
    // 44100 is not in the table and falls back to index 0, the same as 8000.
    EXPECT_EQ(m.index, file.getSilkModel()) << m.rate;
  }
}

// getSilkModel gives 0 for both 8000 and 44100, so its result alone cannot show that a rate is
// valid; checkSampleRateValid does tell them apart.
TEST(SilkSampleRateTest, OnlyTheFourTableRatesAreValid) {
  for (unsigned rate : {8000u, 12000u, 16000u, 24000u})
    EXPECT_TRUE(JVSilkFile::checkSampleRateValid(rate)) << rate;
  for (unsigned rate : {0u, 11025u, 22050u, 32000u, 44100u, 48000u})
    EXPECT_FALSE(JVSilkFile::checkSampleRateValid(rate)) << rate;
}

}  // namespace
