// The codec-data header helpers: reading and writing the 40-byte header field by field, the header
// length, the raw frame behind the header and an AAC frame's configuration prefix, and ADTS headers
// (checked for every payload length against an independent bit-field reader in python3).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/pyxo_codec_translate.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"

namespace {

using PX::_CodecDataHeader;

class CodecHeaderTest : public testing::Test {
 protected:
  PX::CPYXOCodecTransLate t_;
};

// The fields hold values that differ from one another, so a swapped or shifted field shows. The
// time stamp has eight different bytes, which also brings out a wrong byte order.
_CodecDataHeader Sample() {
  _CodecDataHeader h;
  memset(&h, 0, sizeof h);
  h.uHeaderLen = 40;
  h.uStrmType = 4129;
  h.uSampleRate = 48000;
  h.uChannels = 2;
  h.uBitRate = 64000;
  h.uSamplesPerFrame = 960;
  h.uReserved = 0xA5A5A5A5;
  h.uTimeStamp = 0x0123456789ABCDEFull;
  h.uPayLoadLen = 77;
  return h;
}

// The wire form written by hand: nine little-endian fields, no padding.
std::vector<uint8_t> Wire(const _CodecDataHeader& h) {
  std::vector<uint8_t> w;
  auto put = [&w](uint64_t v, int bytes) {
    // Lowest byte first: 4129 is 0x1021 and becomes 21 10 00 00.
    for (int i = 0; i < bytes; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(h.uHeaderLen, 4), put(h.uStrmType, 4), put(h.uSampleRate, 4), put(h.uChannels, 4), put(h.uBitRate, 4);
  // Seven 4-byte fields fill bytes 0 to 27, the time stamp takes 28 to 35 and the payload length
  // 36 to 39, which makes 40.
  put(h.uSamplesPerFrame, 4), put(h.uReserved, 4), put(h.uTimeStamp, 8), put(h.uPayLoadLen, 4);
  return w;
}

TEST_F(CodecHeaderTest, EncodeWritesTheWireFormAndNeedsAll40Bytes) {
  _CodecDataHeader h = Sample();
  h.uHeaderLen = 12;  // always written as 40
  // The filler shows at buf[40] that nothing is written past the header.
  std::vector<uint8_t> buf(64, 0xEE);
  uint32_t outLen = 0;
  EXPECT_EQ(t_.EncodeHeader(h, buf.data(), 40, &outLen), 0);
  EXPECT_EQ(outLen, 40u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 40), Wire(Sample()));
  EXPECT_EQ(buf[40], 0xEE);

  kyz_test::EngineLogCapture log;
  outLen = 0;
  // With 39 bytes the first eight fields fit and end at 36, the EncLen in the log, but the last
  // needs four more. The call fails as a whole and outLen stays as it was.
  EXPECT_EQ(t_.EncodeHeader(h, buf.data(), 39, &outLen), -1);
  EXPECT_EQ(outLen, 0u);
  EXPECT_TRUE(log.Contains("Enc HeaderLen length is not match EncLen = 36,totalSizeLen = 40"));
  EXPECT_EQ(t_.EncodeHeader(h, nullptr, 40, &outLen), -1);
  EXPECT_EQ(t_.EncodeHeader(h, buf.data(), 0, &outLen), -1);
  EXPECT_EQ(t_.EncodeHeader(h, buf.data(), 40, nullptr), -1);
  EXPECT_EQ(t_.EncodeHeader(h, buf.data(), 3, &outLen), -1);
}

// 12 bytes hold uHeaderLen, uStrmType and uSampleRate; uChannels takes bytes 12 to 15.
TEST_F(CodecHeaderTest, DecodeFillsTheWholeFieldsWithinTheLength) {
  // A length that ends on a field boundary succeeds even when it is short of 40; one that ends
  // inside a field fails, yet the whole fields before it are filled. So 28 gives 0 with seven
  // fields, while 30 and 32 end inside the time stamp and give -1 with the same seven.
  struct Case {
    uint32_t len;
    int result;
    int fieldsFilled;  // of the nine, in wire order
  } cases[] = {{4, 0, 1},   {12, 0, 3},  {14, -1, 3}, {16, 0, 4},  {24, 0, 6}, {28, 0, 7},
               {30, -1, 7}, {32, -1, 7}, {36, 0, 8},  {39, -1, 8}, {40, 0, 9}, {48, 0, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "len " << c.len);
    _CodecDataHeader h = Sample();
    // A stored length above the given one is refused outright, which would hide the partial
    // filling under test. For 48 the stored length stays 40.
    h.uHeaderLen = c.len < 40 ? c.len : 40;  // a stored length within the given one
    std::vector<uint8_t> wire = Wire(h);
    wire.resize(64, 0);
    _CodecDataHeader out;
    // The filler matches none of the sample values, so a field that was not written cannot pass as
    // filled.
    memset(&out, 0xCC, sizeof out);
    EXPECT_EQ(t_.DecodeHeader(wire.data(), c.len, &out), c.result);
    const bool filled[9] = {out.uHeaderLen == h.uHeaderLen, out.uStrmType == 4129,
                            out.uSampleRate == 48000,       out.uChannels == 2,
                            out.uBitRate == 64000,          out.uSamplesPerFrame == 960,
                            out.uReserved == 0xA5A5A5A5,    out.uTimeStamp == 0x0123456789ABCDEFull,
                            out.uPayLoadLen == 77};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(filled[i], i < c.fieldsFilled) << "field " << i;
  }
}

TEST_F(CodecHeaderTest, DecodeRefusesAShortBufferAndAStoredLengthAboveTheGivenOne) {
  std::vector<uint8_t> wire = Wire(Sample());
  _CodecDataHeader out;
  kyz_test::EngineLogCapture log;
  // The wire still says 40 while only 39 bytes are given, so the stored length is what refuses it.
  EXPECT_EQ(t_.DecodeHeader(wire.data(), 39, &out), -1);
  EXPECT_TRUE(log.Contains("Decoder Error,DecodeHeadLen 40 not less nHeadLen 39"));
  EXPECT_EQ(t_.DecodeHeader(wire.data(), 3, &out), -1);
  EXPECT_EQ(t_.DecodeHeader(nullptr, 40, &out), -1);
  EXPECT_EQ(t_.DecodeHeader(wire.data(), 40, nullptr), -1);
  _CodecDataHeader h = Sample();
  // Here the stored and given lengths agree at 30, so that check passes, and the decoding fails
  // because 30 ends inside the time stamp.
  h.uHeaderLen = 30;
  wire = Wire(h);
  EXPECT_EQ(t_.DecodeHeader(wire.data(), 30, &out), -1);
  EXPECT_TRUE(log.Contains("EncHeaderLen exceed length -10"));
}

TEST_F(CodecHeaderTest, HeaderLenIsTheFirstWord) {
  std::vector<uint8_t> wire = Wire(Sample());
  uint32_t len = 0;
  // Four bytes are enough, as only the first word is read; the rest of the header need not be
  // there.
  EXPECT_EQ(t_.GetHeaderLen(wire.data(), 4, &len), 0);
  EXPECT_EQ(len, 40u);
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(t_.GetHeaderLen(wire.data(), 3, &len), -1);
  EXPECT_TRUE(log.Contains("nEncodedBufLen = 3,pOutHeaderLen"));
  EXPECT_EQ(t_.GetHeaderLen(wire.data(), 40, nullptr), -1);
  EXPECT_EQ(PX::CPYXOCodecTransLate::GetMinHeaderLen(), 40u);
}

std::vector<uint8_t> Frame(uint32_t codec, std::vector<uint8_t> payload) {
  _CodecDataHeader h = Sample();
  h.uStrmType = codec;
  // The length field always matches the payload, so the failing cases below fail because of the
  // prefix and not because of the header.
  h.uPayLoadLen = static_cast<uint32_t>(payload.size());
  std::vector<uint8_t> f = Wire(h);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

TEST_F(CodecHeaderTest, RawFrameSkipsTheHeaderAndAnAacPrefix) {
  // For the codecs 4106 to 4108 the first payload byte describes a prefix: its high four bits are
  // the size, and the low part must be set and accounts for one more byte. 0x11 thus drops 1 + 1
  // bytes of {0x11, 9, 7} and leaves {7}. Codec 4129 has no prefix, so its payload comes out whole
  // and may be empty.
  struct Case {
    uint32_t codec;
    std::vector<uint8_t> payload;
    int result;
    std::vector<uint8_t> raw;
  } cases[] = {
      {4129, {1, 2, 3}, 0, {1, 2, 3}},
      {4129, {}, 0, {}},
      {4108, {0x31, 9, 9, 9, 5, 6}, 0, {5, 6}},  // prefix 3 + 1 bytes
      {4106, {0x11, 9, 7}, 0, {7}},
      {4107, {0xF1, 1, 2}, -1, {}},        // a 16-byte prefix in 3 bytes
      {4108, {0x30, 9, 9, 9, 5}, -1, {}},  // presence flag clear
      {4108, {0x01, 5}, -1, {}},           // prefix size 0
      {4108, {}, -1, {}},                  // no byte after the header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codec << " payload " << c.payload.size());
    std::vector<uint8_t> in = Frame(c.codec, c.payload);
    std::vector<uint8_t> out(16, 0);
    // Starts at 99 so that the empty payload proves that a length of 0 is really written.
    uint32_t outLen = 99;
    EXPECT_EQ(t_.GetRawCodecFrame(in.data(), static_cast<uint32_t>(in.size()), out.data(), 16, &outLen),
              c.result);
    if (c.result == 0) {
      EXPECT_EQ(outLen, c.raw.size());
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + outLen), c.raw);
    }
  }
  EXPECT_EQ(t_.GetPYXOAACHeaderLen(0x31), 4);
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(t_.GetPYXOAACHeaderLen(0x30), -1);
  EXPECT_TRUE(log.Contains("uconfSize = 3,uHeadch = 0"));
  EXPECT_EQ(t_.GetPYXOAACHeaderLen(0x01), -1);
}

TEST_F(CodecHeaderTest, RawFrameFailsWhenTheHeaderCannotBeReadOrTheFrameDoesNotFit) {
  std::vector<uint8_t> in = Frame(4129, std::vector<uint8_t>(20, 7));
  std::vector<uint8_t> out(64);
  uint32_t outLen = 0;
  // The output has to hold the whole payload of 20 bytes: 19 is refused, not cut short, and 20 is
  // just enough.
  EXPECT_EQ(t_.GetRawCodecFrame(in.data(), static_cast<uint32_t>(in.size()), out.data(), 19, &outLen), -1);
  EXPECT_EQ(t_.GetRawCodecFrame(in.data(), static_cast<uint32_t>(in.size()), out.data(), 20, &outLen), 0);
  EXPECT_EQ(outLen, 20u);
  // A stored header length past the data, one that ends inside a field, and too few bytes for any.
  uint32_t bad[] = {61, 30, 0};
  for (uint32_t len : bad) {
    SCOPED_TRACE(len);
    std::vector<uint8_t> b = in;
    // Overwrites the first word only. The frame has 40 + 20 = 60 bytes, so 61 points just past its
    // end, and 30 falls inside the time stamp.
    memcpy(b.data(), &len, 4);
    EXPECT_EQ(t_.GetRawCodecFrame(b.data(), static_cast<uint32_t>(b.size()), out.data(), 64, &outLen), -1);
  }
  EXPECT_EQ(t_.GetRawCodecFrame(in.data(), 3, out.data(), 64, &outLen), -1);
  // Found by the fuzz target: a stored header length past a short buffer is never read over.
  std::vector<uint8_t> shortFrame(in.begin(), in.begin() + 8);
  // The eight bytes kept still begin with a stored length of 40.
  EXPECT_EQ(t_.GetRawCodecFrame(shortFrame.data(), 8, out.data(), 64, &outLen), -1);
  EXPECT_EQ(t_.GetRawCodecFrame(in.data(), static_cast<uint32_t>(in.size()), nullptr, 64, &outLen), -1);
}

TEST_F(CodecHeaderTest, AdtsHeaderOfTheSpecifiedExample) {
  uint8_t out[8] = {};
  EXPECT_EQ(t_.GetADTSHeader(4108, out, 7, 100), 0);
  // The frame length counts the header too: 7 + 100 = 107, or 0x6B. Its 13 bits are spread over
  // three bytes: the top two are 0 in 0x80, the next eight give 107 >> 3 = 0x0D, and the low
  // three, 3, are the top of 0x7F. 0x4C and 0x80 together carry the AAC LC profile, 48 kHz and two
  // channels.
  const uint8_t want[7] = {0xFF, 0xF1, 0x4C, 0x80, 0x0D, 0x7F, 0xFC};
  EXPECT_EQ(memcmp(out, want, 7), 0);
  EXPECT_EQ(out[7], 0) << "exactly 7 bytes";
  kyz_test::EngineLogCapture log;
  // 4106 has the prefix in a raw frame like the other two, but only 4107 and 4108 can get an ADTS
  // header.
  EXPECT_EQ(t_.GetADTSHeader(4106, out, 7, 100), -1);
  EXPECT_TRUE(log.Contains("Not Standard AAC,cannot add adts header 4106"));
  EXPECT_EQ(t_.GetADTSHeader(4108, out, 6, 100), -1);
  EXPECT_EQ(t_.GetADTSHeader(4107, nullptr, 7, 100), -1);
  // The 13-bit frame length holds at most 8191 bytes.
  EXPECT_EQ(t_.GetADTSHeader(4108, out, 7, 8185), -1);
  // The limit includes the 7 header bytes: 8184 is the largest payload, as 8185 would make 8192. A
  // negative length is refused as well.
  EXPECT_EQ(t_.GetADTSHeader(4108, out, 7, -1), -1);
}

TEST_F(CodecHeaderTest, AdtsHeadersAgreeWithAnIndependentBitFieldReader) {
  const std::string path = kyz_test::TempPath("adts_headers.txt");
  {
    // The inner block closes the stream, so the file is completely written before the reader opens
    // it.
    std::ofstream f(path);
    for (uint32_t codec : {4107u, 4108u}) {
      for (int payload = 0; payload <= 8184; ++payload) {
        uint8_t out[7];
        ASSERT_EQ(t_.GetADTSHeader(codec, out, 7, payload), 0);
        f << codec << ' ' << payload << ' ' << kyz_test::HexOf(out, 7) << '\n';
      }
    }
  }
  const kyz_test::CommandResult r =
      kyz_test::RunCommand("python3 " KYZ_TEST_DATA_DIR "/adts_reader.py < '" + path + "'");
  std::remove(path.c_str());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Two codecs times the 8185 payload lengths from 0 to 8184 make 16370 headers, so a reader that
  // stopped early would not match either.
  EXPECT_EQ(r.out, "ok 16370\n");
}

}  // namespace
