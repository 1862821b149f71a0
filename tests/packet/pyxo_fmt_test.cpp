// The audio packet format: the byte vectors it is defined by, writer-to-reader round trips over
// the flag combinations of versions 2 and 3, and each refusal of the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "packet/format/pyxo_fmt.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "support/engine_log_capture.h"
#include "support/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kyztest::Hex;
using kyztest::ToHex;

// Zeroing the whole struct leaves each optional field absent or 0 until a test sets it, and size
// carries the struct's own sizeof. A test that reuses a variable through Param therefore also
// resets srcid, ts, energy and users.
pyxo_fmt_param_t Param(uint8_t flags, uint8_t type = FMT_TYPE_AUDIO) {
  pyxo_fmt_param_t p;
  memset(&p, 0, sizeof p);
  p.size = sizeof p;
  p.flags = flags;
  p.type = type;
  return p;
}

// Writes a version-3 packet of the frames; the end's answer goes to *result.
Bytes WriteV3(const pyxo_fmt_param_t& p, const std::vector<Bytes>& frames, int* result = nullptr,
              int capacity = 4096) {
  // The vector is exactly as long as the capacity told to the writer, so a write past that
  // capacity would leave the allocation.
  Bytes out(static_cast<size_t>(capacity));
  pyxo_fmt_enc_t st;
  EXPECT_EQ(0, pyxo_fmt_enc_begin_v3(&p, out.data(), capacity, &st));
  // The answer for a single frame is dropped here on purpose: a refused frame leaves its code in
  // st.error, and the end call gives that code back through *result.
  for (const Bytes& f : frames) pyxo_fmt_enc_payload_v3(&st, f.data(), static_cast<int>(f.size()));
  int n = 0;
  const int r = pyxo_fmt_enc_end_v3(&st, &n);
  if (result) *result = r;
  // n starts at 0, so if the end call sets no length the result is an empty packet, not 4096 bytes
  // of zeros.
  out.resize(static_cast<size_t>(n));
  return out;
}

// Unlike WriteV3 this expects each step to succeed, so it suits only input that the version-2
// writer must accept.
Bytes WriteV2(const pyxo_fmt_param_t& p, const std::vector<Bytes>& frames) {
  Bytes out(4096);
  pyxo_fmt_enc_t st;
  EXPECT_EQ(0, pyxo_fmt_enc_begin_v2(&p, out.data(), static_cast<int>(out.size()), &st));
  for (const Bytes& f : frames)
    EXPECT_EQ(0, pyxo_fmt_enc_payload_v2(&st, f.data(), static_cast<int>(f.size())));
  int n = 0;
  EXPECT_EQ(0, pyxo_fmt_enc_end_v2(&st, &n));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Reads frames until the first nonzero answer, which may be the normal end or an error code; the
// two look alike to the caller. It moves the cursor inside info, so a second call on the same
// description starts where the first one stopped.
std::vector<Bytes> Frames(pyxo_fmt_info_t* info) {
  std::vector<Bytes> out;
  const uint8_t* f = nullptr;
  int n = 0;
  while (pyxo_fmt_payload(info, &f, &n) == 0) out.emplace_back(f, f + n);
  return out;
}

// Keeps each packet alive while the test reads through the description that points into it.
class Packets {
 public:
  // The reference stays good for the life of the Packets object, so one expression can build a
  // packet and decode it while info keeps pointing into the bytes.
  const Bytes& operator()(const std::string& hex) {
    m_held.push_back(Hex(hex));
    return m_held.back();
  }

 private:
  // A deque does not move its elements on push_back. With a vector, a later packet could
  // reallocate the storage and leave the references handed out earlier dangling.
  std::deque<Bytes> m_held;
};

// info keeps pointers into packet, so the packet has to outlive each later read through info.
// Passing a temporary is fine only if nothing but the returned code and plain values are used
// afterwards.
int Decode(const Bytes& packet, pyxo_fmt_info_t* info) {
  return pyxo_fmt_decode(packet.data(), static_cast<int>(packet.size()), info);
}

// Byte i is seed + 7 * i modulo 256; seed 1 gives 1, 8, 15. As 7 is odd, a run repeats only after
// 256 bytes, so shifted or swapped frames show up in a comparison.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
  return b;
}

// Flags 0x43 ask for a one-byte length prefix, a time stamp and a source id. The two fields stand
// in that order, big-endian, followed by the length 04, the command word 1 and the terminator 00:
// 3 + 4 + 4 + 1 + 4 + 1 = 17 bytes.
TEST(PacketFormat, EndOfStreamPacketsAreTheDefinedBytes) {
  pyxo_fmt_param_t sender = Param(0x43);
  sender.srcid = 5;
  sender.ts = 0x140;
  Bytes out(64);
  int n = 0;
  ASSERT_EQ(0, pyxo_fmt_enc_eos_v3(&sender, out.data(), static_cast<int>(out.size()), &n));
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ("10 03 43 00 00 01 40 00 00 00 05 04 00 00 00 01 00", ToHex(out));
  EXPECT_EQ(17, pyxo_fmt_enc_eos_size_v3(&sender));

  pyxo_fmt_param_t receiver = Param(0x40);
  // The earlier resize cut the vector to 17 bytes, so it must grow back to 64 before data() and
  // size() are handed over again.
  out.assign(64, 0);
  ASSERT_EQ(0, pyxo_fmt_enc_eos_v3(&receiver, out.data(), static_cast<int>(out.size()), &n));
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ("10 03 40 04 00 00 00 01 00", ToHex(out));

  // With the time stamp bit off and the source id bit on, the packet is four bytes longer than the
  // one for 0x40: 13 instead of 9.
  receiver = Param(0x41);
  receiver.srcid = 5;
  out.assign(64, 0);
  ASSERT_EQ(0, pyxo_fmt_enc_eos_v3(&receiver, out.data(), static_cast<int>(out.size()), &n));
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ("10 03 41 00 00 00 05 04 00 00 00 01 00", ToHex(out));
}

TEST(PacketFormat, ReceiveSideEndOfStreamReadsAsCommandOneAndLogsIt) {
  Packets pk;
  // The capture has to exist before Decode runs, because the line is logged during decoding. The
  // text searched for below must match the engine's message letter for letter.
  kyz_test::EngineLogCapture log;
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, Decode(pk("10 03 40 04 00 00 00 01 00"), &info));
  EXPECT_EQ(FMT_TYPE_CMD, info.type);
  EXPECT_EQ(3, info.version);
  EXPECT_EQ(uint32_t{FMT_CMD_EOS}, info.cmd);
  EXPECT_EQ(1, pyxo_fmt_is_eos(&info));
  EXPECT_EQ(0, pyxo_fmt_is_audio(&info));
  // No source id was sent, and version 3 reports that as all ones, which keeps it apart from a
  // real id of 0.
  EXPECT_EQ(0xFFFFFFFFu, info.srcid);
  EXPECT_EQ(1u, log.Matching("Reveive EOS\n").size());
}

TEST(PacketFormat, LengthCodeOfNineteenBytesIsFfThenOne) {
  kyz_test::EngineLogCapture quiet;
  // 0x80 announces the TLV block and 0x40 selects one-byte frame prefixes. No other optional field
  // is on, so the length code starts right after the 3-byte header, at packet[3].
  pyxo_fmt_param_t p = Param(0x80 | 0x40);
  p.user_cnt = 2;  // 3 + 16 bytes of TLV 0x8002
  p.users[0] = 0x1122334455667788ull;
  p.users[1] = 42;
  const Bytes packet = WriteV3(p, {Bytes{1, 2, 3}});
  ASSERT_GE(packet.size(), 5u);
  // 19 = 15 + 4: 0xFF adds 15 and says another byte follows, and 0x01 has the single bit 0, which
  // weighs 4.
  EXPECT_EQ(0xFF, packet[3]);
  EXPECT_EQ(0x01, packet[4]);
  // TLV 0x8002, 16 bytes, the ids little-endian.
  EXPECT_EQ("80 02 10 88 77 66 55 44 33 22 11 2A 00 00 00 00 00 00 00", ToHex(packet.data() + 5, 19));
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, Decode(packet, &info));
  ASSERT_EQ(2, info.user_cnt);
  EXPECT_EQ(0x1122334455667788ull, info.users[0]);
  EXPECT_EQ(42u, info.users[1]);
  EXPECT_EQ((std::vector<Bytes>{Bytes{1, 2, 3}}), Frames(&info));
}

// Bits 6, 5, 4 weigh 1, bits 3, 2 weigh 2, bits 1, 0 weigh 4; 0xFF carries 15 and another byte.
int Weighted(uint8_t b) {
  // Indexed by bit number, lowest first. For 0x13, bits 0, 1 and 4 are set, so the sum is 4 + 4 +
  // 1 = 9. Bit 7 has no weight because it marks that another code byte follows.
  const int w[7] = {4, 4, 2, 2, 1, 1, 1};
  int v = 0;
  for (int bit = 0; bit < 7; ++bit) v += (b >> bit & 1) * w[bit];
  return v;
}

TEST(PacketFormat, PaddingOptionCodesEachRemainderAndTheReaderSumsTheBytes) {
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  const uint8_t expected[15] = {0x10, 0x04, 0x14, 0x01, 0x11, 0x05, 0x15, 0x03,
                                0x13, 0x07, 0x17, 0x0F, 0x1F, 0x3F, 0x7F};
  // The table is checked twice: against the literal bytes, which fixes the choice among codes of
  // equal weight, and against the weights, which shows that entry r - 1 really stands for r.
  for (int r = 1; r <= 15; ++r) {
    EXPECT_EQ(expected[r - 1], padding_option[r - 1]) << r;
    EXPECT_EQ(r, Weighted(padding_option[r - 1])) << r;
  }
  // A TLV block of T bytes (class-0 TLVs of 3 bytes, then zero padding) behind its length code:
  // the payload starts right after it whatever the block held.
  for (int t = 1; t <= 47; ++t) {
    Bytes packet = {0x00, 0x03, 0x80 | 0x40};
    // This is t / 15 rounded up. A block of 30 bytes takes two code bytes, 0xFF and 0x7F, and not
    // two 0xFF: the last byte must have bit 7 clear, so a full 15 is left for it.
    const int codeBytes = (t + 14) / 15;
    for (int i = 0; i < codeBytes - 1; ++i) packet.push_back(0xFF);
    // The remainder is 1 to 15 and the table starts at 1, hence the final - 1. For t = 47 there
    // are three 0xFF bytes worth 45, and entry 1, 0x04, supplies the other 2.
    packet.push_back(padding_option[t - 15 * (codeBytes - 1) - 1]);
    // Each group of three reads as type 0x0005 with the value 05. If t is no multiple of 3, the
    // last TLV is cut short and the reader answers -6.
    for (int i = 0; i < t; ++i) packet.push_back(i % 3 == 0 ? 0x00 : 0x05);
    packet.insert(packet.end(), {0x02, 0xAB, 0xCD, 0x00});
    pyxo_fmt_info_t info;
    const int r = Decode(packet, &info);
    EXPECT_TRUE(r == 0 || r == -6) << t;
    EXPECT_EQ(t % 3 == 0 ? 0 : -6, r) << t;
    // Frame reading gives back a stored failure instead of a frame. Clearing the -6 lets the test
    // see that the payload position was still worked out correctly.
    info.result = 0;
    EXPECT_EQ((std::vector<Bytes>{Bytes{0xAB, 0xCD}}), Frames(&info)) << t;
  }
}

TEST(PacketFormat, ReceiverReportIsFortySixBytesAndReadsBackWithTheWholeSourceWords) {
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  RReport_t rr;
  memset(&rr, 0, sizeof rr);
  // The two source words get different values because the second one is written behind the first
  // on the wire; equal values would hide a swap.
  rr.dwSourceSecond = 0xA1B2C3D4;
  rr.dwSourceFirst = 0x01020304;
  rr.dwJitterMs = 37;
  rr.dwWord4 = 0x0BADF00D;
  rr.dwCumLoss = 0x1FF;  // only the low 8 bits travel
  rr.dwLossRate = 250;
  rr.dwLossBurst = 0x164;
  // Flags 0x0D put a source id and a sequence number into the header, making 9 bytes. The 35
  // report bytes follow without a length prefix, and the 0x08 bit only shows in the two-byte
  // terminator: 9 + 35 + 2 = 46.
  pyxo_fmt_param_t p = Param(0x0D, FMT_TYPE_RR);
  Bytes out(128);
  pyxo_fmt_enc_t st;
  ASSERT_EQ(0, pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st));
  ASSERT_EQ(0, pyxo_fmt_encodereport_payload(&st, &rr));
  int n = 0;
  ASSERT_EQ(0, pyxo_fmt_enc_end_v3(&st, &n));
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ(46u, out.size());
  EXPECT_EQ(
      "30 03 0D 00 00 00 00 00 00 "
      "10 00 00 01 "
      "30 02 01 02 03 04 A1 B2 C3 D4 "
      "00 03 FA "
      "00 04 FF "
      "20 05 00 00 00 25 "
      "20 06 0B AD F0 0D "
      "00 07 64 "
      "00 00",
      ToHex(out));

  pyxo_fmt_info_t info;
  ASSERT_EQ(0, Decode(out, &info));
  EXPECT_EQ(FMT_TYPE_RR, info.type);
  pyxo_fmt_rr_t read;
  // The report is read straight from the payload, not through pyxo_fmt_payload, since it has no
  // frame prefix. The terminator is still behind it; two zero bytes are a type without a value,
  // and the TLV reader stops there without an error.
  ASSERT_EQ(0, pyxo_fmt_dec_tlv(info.payload, info.payload_left, &read));
  EXPECT_EQ(1, read.version);
  EXPECT_EQ(0x01020304u, read.source_first);
  EXPECT_EQ(0xA1B2C3D4u, read.source_second);
  EXPECT_EQ(37u, read.jitter);
  EXPECT_EQ(0x0BADF00Du, read.value_2006);
  // 0x1FF went in and 0xFF comes back, and the burst 0x164 comes back as 0x64: one byte is sent
  // for each, so larger counts lose their upper bits and are not clamped.
  EXPECT_EQ(0xFFu, read.cum_loss);
  EXPECT_EQ(250u, read.loss_rate);
  EXPECT_EQ(0x64u, read.loss_burst);
}

// The top hex digit of a type gives the value size, and that is what allows stepping over a type
// the reader does not know. If an unknown TLV were skipped by the wrong amount, the jitter behind
// it would not come out as 256.
TEST(PacketFormat, ReceiverReportReaderStepsOverUnknownTlvsAndStopsAtOneThatDoesNotFit) {
  // Version; an unknown 1-byte TLV; an unknown 4-byte one (class 2); an unknown 8-byte one
  // (class 3); an unknown one with a 2-byte length field; then jitter; then loss rate cut short.
  const Bytes payload =
      Hex("10 00 00 01  00 09 77  20 10 01 02 03 04  30 11 01 02 03 04 05 06 07 08"
          "  A0 01 00 03 AA BB CC  20 05 00 00 01 00  00 03");
  pyxo_fmt_rr_t rr;
  // The last TLV, 00 03 without its value, ends the reading but not the success: the answer is 0
  // and loss_rate stays 0. A caller cannot tell a cut report from one that never held the field.
  ASSERT_EQ(0, pyxo_fmt_dec_tlv(payload.data(), static_cast<int>(payload.size()), &rr));
  EXPECT_EQ(256u, rr.jitter);
  EXPECT_EQ(0u, rr.loss_rate);

  EXPECT_EQ(-1, pyxo_fmt_dec_tlv(nullptr, 4, &rr));
  EXPECT_EQ(-1, pyxo_fmt_dec_tlv(payload.data(), 0, &rr));
  EXPECT_EQ(-1, pyxo_fmt_dec_tlv(payload.data(), 4, nullptr));
  // A report has to open with type 0x1000 and the value 1. Another version, another first TLV or a
  // cut version TLV all give -3, while the bare version TLV counts as a complete report.
  const Bytes version2 = Hex("10 00 00 02 20 05 00 00 00 01");
  EXPECT_EQ(-3, pyxo_fmt_dec_tlv(version2.data(), static_cast<int>(version2.size()), &rr));
  const Bytes notVersion = Hex("20 05 00 01 00 00");
  EXPECT_EQ(-3, pyxo_fmt_dec_tlv(notVersion.data(), static_cast<int>(notVersion.size()), &rr));
  const Bytes cut = Hex("10 00 00");
  EXPECT_EQ(-3, pyxo_fmt_dec_tlv(cut.data(), static_cast<int>(cut.size()), &rr));
  const Bytes bare = Hex("10 00 00 01");
  EXPECT_EQ(0, pyxo_fmt_dec_tlv(bare.data(), static_cast<int>(bare.size()), &rr));
  EXPECT_EQ(1, rr.version);
}

TEST(PacketFormat, TimeStampsConvertBetweenSamplesAndHundredNanoseconds) {
  pyxo_fmt_info_t info;
  memset(&info, 0, sizeof info);
  info.mode = 7;
  // 960 samples at 48000 Hz last 20 ms, which is 200000 units of 100 ns. One sample is 208.33
  // units, and the fraction is dropped.
  EXPECT_EQ(200000u, pyxo_fmt_ts_100n(&info, 960));
  EXPECT_EQ(208u, pyxo_fmt_ts_100n(&info, 1));
  EXPECT_EQ(960, pyxo_fmt_ts_from_100n(7, 200000));
  EXPECT_EQ(160, pyxo_fmt_ts_from_100n(0, 200000));
  struct Case {
    int mode;
    uint64_t samples;
    uint64_t t100n;
  };
  // Mode 3 still converts as if at 8000 Hz: 2 samples give 2 * 10000000 / 8000 = 2500.
  // pyxo_fmt_samplerate answers 0 for the same mode, so the two must not be taken as
  // interchangeable.
  const Case cases[] = {{0, 160, 200000}, {2, 320, 200000}, {4, 480, 200000},
                        {6, 640, 200000}, {7, 960, 200000}, {3, 2, 2500}};
  for (const Case& c : cases) {
    info.mode = static_cast<uint8_t>(c.mode);
    EXPECT_EQ(c.t100n, pyxo_fmt_ts_100n(&info, c.samples)) << c.mode;
  }
  EXPECT_EQ(0u, pyxo_fmt_ts_100n(nullptr, 960));
  EXPECT_EQ(160, pyxo_fmt_ts_from_100n(9, 200000));  // a mode above 7 counts as 0
  // -209 * 48000 / 10000000 is about -1.003. Truncation gives -1 where rounding down would give
  // -2, so negative offsets lean toward zero.
  EXPECT_EQ(-1, pyxo_fmt_ts_from_100n(7, -209));     // truncated toward zero
  // Duration codes are not ordered by length: code 2 is 40 ms and code 3 is 20 ms.
  EXPECT_EQ(400000, pyxo_fmt_dur_100n(2));
  EXPECT_EQ(200000, pyxo_fmt_dur_100n(3));
  EXPECT_EQ(48000, pyxo_fmt_samplerate(7));
  EXPECT_EQ(0, pyxo_fmt_samplerate(3));
  // 10 & 7 is 2, hence 16000. The time stamp conversion treats a mode above 7 as 0 instead, so an
  // out-of-range mode gives different rates in the two functions.
  EXPECT_EQ(16000, pyxo_fmt_samplerate(10));  // mode & 7
  uint8_t b = 0xFF;
  pyxo_fmt_set_packettype(5, &b);
  // Starting from 0xFF shows that the whole byte is replaced: the type lands in the high nibble
  // and the low nibble, where the version goes, becomes 0. The version has to be set after the
  // type.
  EXPECT_EQ(0x50, b);
  pyxo_fmt_set_packettype(5, nullptr);
}

TEST(PacketFormat, VersionTwoPayloadWithOneBytePrefixesYieldsOneFrameThenNone) {
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  pyxo_fmt_info_t info;
  // In version 2 the flag 0x40 alone means one-byte prefixes: length 03, three bytes, then the
  // terminator 00.
  const Bytes packet = Hex("00 02 40 03 aa bb cc 00");
  ASSERT_EQ(0, Decode(packet, &info));
  EXPECT_EQ(1, pyxo_fmt_payload_cnt(&info));
  const uint8_t* f = nullptr;
  int n = 0;
  ASSERT_EQ(0, pyxo_fmt_payload(&info, &f, &n));
  EXPECT_EQ("AA BB CC", ToHex(f, static_cast<size_t>(n)));
  // The end of the frames is the answer 1, and the outputs are reset to null and 0, so a loop that
  // tests only the pointer stops too.
  EXPECT_EQ(1, pyxo_fmt_payload(&info, &f, &n));
  EXPECT_EQ(nullptr, f);
  EXPECT_EQ(0, n);
  // Without a format byte a packet is mono 8000 Hz SILK.
  EXPECT_EQ(1, info.channels);
  EXPECT_EQ(FMT_MOD_NB, info.mode);
  EXPECT_EQ(FMT_CODEC_SILK, info.codec);
  EXPECT_EQ(1, info.duration);
  // A missing source id reads as 0 in version 2 but as 0xFFFFFFFF in version 3. Code that checks
  // for a missing id has to look at the version first.
  EXPECT_EQ(0u, info.srcid);
}

TEST(PacketFormat, VersionThreeWithoutOptionalFieldsHasTheAbsentValues) {
  Packets pk;
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  pyxo_fmt_info_t info;
  // Without a prefix flag there is neither a length nor a terminator, and all that follows the
  // header is one frame.
  ASSERT_EQ(0, Decode(pk("00 03 00 01 02 03"), &info));
  EXPECT_EQ(0xFFFFFFFFu, info.srcid);
  EXPECT_EQ(0xFFFF, info.seq);
  EXPECT_EQ(0, info.energy);
  EXPECT_EQ(0, info.user_cnt);
  EXPECT_EQ(0u, info.ts);
  EXPECT_EQ((std::vector<Bytes>{Bytes{1, 2, 3}}), Frames(&info));
}

// Writer -> reader over every flag byte of version 3, with one or three frames.
TEST(PacketFormat, VersionThreeRoundTripsOverEveryFlagCombination) {
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  for (int flags = 0; flags < 256; ++flags) {
    for (int withUsers = 0; withUsers < 2; ++withUsers) {
      pyxo_fmt_param_t p = Param(static_cast<uint8_t>(flags));
      // The field values depend on the flags, so a field read from the wrong offset or left over
      // from another round does not match by chance.
      p.srcid = 0xCAFE0000u + static_cast<uint32_t>(flags);
      p.ts = 0x01020304u * static_cast<uint32_t>(flags + 1);
      // 257 is 0x0101, so both bytes of the sequence number equal the flag byte. The largest
      // product, 255 * 257 = 65535, just fits 16 bits.
      p.seq = static_cast<uint16_t>(flags * 257);
      p.channels = flags & 1 ? 2 : 1;
      // These three lines stay inside what the version-3 reader takes: modes 0, 2, 4, 6 and 7,
      // codecs 0 to 14, durations 1 to 5. Mode 3 or 5, codec 15, or duration 0 or 6 would be
      // refused.
      p.mode = static_cast<uint8_t>(flags % 5 == 0 ? 7 : 2 * (flags % 4));
      p.codec = static_cast<uint8_t>(flags % 15);
      p.duration = static_cast<uint8_t>(1 + flags % 5);
      p.energy_present = flags % 3 != 0;
      p.energy = static_cast<uint16_t>(0x1234 + flags);
      p.user_cnt = withUsers ? static_cast<uint8_t>(1 + flags % 6) : 0;
      for (int i = 0; i < 6; ++i) p.users[i] = 0x0101010101010101ull * static_cast<uint64_t>(i + 1) + flags;
      const bool prefixed = flags & (FMT_V3_PREFIX8 | FMT_V3_PREFIX16);
      std::vector<Bytes> frames = {Pattern(40, 1)};
      // Several frames need prefixes to be told apart, so without one the test writes a single
      // frame. The lengths 40, 1 and 200 also fit one-byte prefixes.
      if (prefixed) frames = {Pattern(40, 1), Pattern(1, 2), Pattern(200, 3)};
      int result = -9;
      const Bytes packet = WriteV3(p, frames, &result);
      ASSERT_EQ(0, result) << flags;
      // The sum of the three frame lengths, 40 + 1 + 200. The size function takes the total
      // payload bytes, not the length of one frame.
      const int frameBytes = 241;
      ASSERT_LE(static_cast<int>(packet.size()),
                pyxo_fmt_enc_size_v3(&p, static_cast<int>(frames.size()), prefixed ? frameBytes : 40))
          << flags;

      pyxo_fmt_info_t info;
      ASSERT_EQ(0, Decode(packet, &info)) << flags;
      // Asking for the TLV block is not enough: with neither energy nor users there is nothing to
      // put in it. The writer then clears the flag in the packet, which is why the flags read back
      // can differ from those asked for.
      const bool tlv = (flags & FMT_V3_TLV) && (p.energy_present || p.user_cnt > 0);
      EXPECT_EQ(tlv ? flags : flags & ~FMT_V3_TLV, info.flags) << flags;
      EXPECT_EQ(flags & FMT_V3_SRCID ? p.srcid : 0xFFFFFFFFu, info.srcid) << flags;
      EXPECT_EQ(flags & FMT_V3_TS ? p.ts : 0u, info.ts) << flags;
      EXPECT_EQ(flags & FMT_V3_SEQ ? p.seq : 0xFFFF, info.seq) << flags;
      EXPECT_EQ(flags & FMT_V3_DURATION ? p.duration : 1, info.duration) << flags;
      if (flags & FMT_V3_FORMAT) {
        EXPECT_EQ(p.channels, info.channels) << flags;
        EXPECT_EQ(p.mode, info.mode) << flags;
        EXPECT_EQ(p.codec, info.codec) << flags;
      } else {
        EXPECT_EQ(FMT_CODEC_SILK, info.codec) << flags;
      }
      EXPECT_EQ(tlv && p.energy_present ? p.energy : 0, info.energy) << flags;
      EXPECT_EQ(tlv ? p.user_cnt : 0, info.user_cnt) << flags;
      for (int i = 0; tlv && i < p.user_cnt; ++i) EXPECT_EQ(p.users[i], info.users[i]) << flags;
      // The count is taken before Frames, which uses up the payload.
      EXPECT_EQ(static_cast<int>(frames.size()), pyxo_fmt_payload_cnt(&info)) << flags;
      EXPECT_EQ(frames, Frames(&info)) << flags;
    }
  }
}

TEST(PacketFormat, VersionTwoRoundTripsOverEveryFlagCombination) {
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  for (int flags = 0; flags < 256; ++flags) {
    pyxo_fmt_param_t p = Param(static_cast<uint8_t>(flags));
    p.srcid = 0xBEEF0000u + static_cast<uint32_t>(flags);
    p.ts = 0x11223344u + static_cast<uint32_t>(flags);
    p.channels = flags & 1 ? 2 : 1;
    // Version 2 takes the full ranges, all 8 modes and 16 codecs and also duration 0 and 6, which
    // version 3 refuses. Limits from version 3 must not be applied to this path.
    p.mode = static_cast<uint8_t>(flags % 8);
    p.codec = static_cast<uint8_t>(flags % 16);
    p.duration = static_cast<uint8_t>(flags % 7);
    // Bit 0x40 turns prefixes on and 0x20 makes them two bytes wide. So the last frame is 300
    // bytes only with 0x20 set, and otherwise 255, the most that one byte can count.
    const bool prefixed = flags & FMT_V2_PREFIX;
    std::vector<Bytes> frames = {Pattern(33, 4)};
    if (prefixed)
      frames = {Pattern(33, 4), Pattern(2, 5), Pattern(prefixed && (flags & 0x20) ? 300 : 255, 6)};
    const Bytes packet = WriteV2(p, frames);
    pyxo_fmt_info_t info;
    ASSERT_EQ(0, Decode(packet, &info)) << flags;
    EXPECT_EQ(flags, info.flags);
    EXPECT_EQ(flags & FMT_V2_SRCID ? p.srcid : 0u, info.srcid) << flags;
    // Two bits decide the time stamp: one says it is there, the other that it has 32 bits. Without
    // the second only the low half is sent, so for flags 0x10 the value 0x11223354 reads back as
    // 0x3354.
    const uint32_t ts = flags & FMT_V2_TS ? (flags & FMT_V2_TS32 ? p.ts : p.ts & 0xFFFF) : 0;
    EXPECT_EQ(ts, info.ts) << flags;
    EXPECT_EQ(0, info.seq) << flags;
    if (flags & FMT_V2_FORMAT) {
      EXPECT_EQ(p.channels, info.channels) << flags;
      EXPECT_EQ(p.mode, info.mode) << flags;
      EXPECT_EQ(p.codec, info.codec) << flags;
    }
    EXPECT_EQ(flags & FMT_V2_DURATION ? p.duration : 1, info.duration) << flags;
    EXPECT_EQ(static_cast<int>(frames.size()), pyxo_fmt_payload_cnt(&info)) << flags;
    EXPECT_EQ(frames, Frames(&info)) << flags;
  }
}

TEST(PacketFormat, ReaderRefusesEachMalformedPacketWithItsCode) {
  Packets pk;
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  struct Case {
    const char* what;
    const char* hex;
    int code;
  };
  // Two rows traced: in 00 03 80 14 10 01 00 11 the code 0x14 makes a 3-byte block, but the energy
  // TLV 0x1001 needs 4, so the answer is -6. In 10 02 40 05 00 00 00 01 the command claims 5 bytes
  // where 4 are left, so it is -4.
  const Case cases[] = {
      {"shorter than 3 bytes", "00 03", -2},
      {"version 4", "00 04 00 00", -3},
      {"version 15", "00 0F 00 00", -3},
      {"v0 shorter than its header", "00 00 00 01 00 00 00", -2},
      {"v0 of type 2", "20 00 00 01 00 00 00 00", -2},
      {"v0 command shorter than 16 bytes", "10 00 00 01 00 00 00 00 00 00 00 04 00 00 00", -4},
      {"v0 command length below 4", "10 00 00 01 00 00 00 00 00 00 00 03 00 00 00 01", -4},
      {"v0 command length past the packet", "10 00 00 01 00 00 00 00 00 00 00 05 00 00 00 01", -4},
      {"v1 shorter than its header", "00 01 00 00 00 01 00 00 00", -2},
      {"v1 of type 3", "30 01 00 00 00 01 00 00 00 00", -2},
      {"v1 command length past the packet", "10 01 00 00 00 01 00 00 00 00 00 00 00 09 00 00 00 01 00", -4},
      {"v2 shorter than its header", "00 02 80 00 00 00", -2},
      {"v2 of type 2", "20 02 00 01", -2},
      {"v2 command without room for its prefix", "10 02 60 00", -4},
      {"v2 command length below 4", "10 02 40 03 00 00 01", -4},
      {"v2 command length past the payload", "10 02 40 05 00 00 00 01", -4},
      {"v3 shorter than its fixed header", "00 03 07 00 00 00", -2},
      {"v3 length code without its next byte", "00 03 80 FF", -2},
      {"v3 length code without any byte", "00 03 80", -2},
      {"v3 TLV block past the packet", "00 03 80 01 10 01", -2},
      {"v3 duration 0", "00 03 20 00", -3},
      {"v3 duration 6", "00 03 20 06", -3},
      {"v3 mode 3", "00 03 10 3E", -2},
      {"v3 mode 5", "00 03 10 5E", -2},
      {"v3 codec 15", "00 03 10 7F", -2},
      {"v3 type 7", "70 03 00 00", -2},
      {"v3 type 12", "C0 03 00 00", -2},
      {"v3 type 15", "F0 03 00 00", -2},
      {"v3 command length below 4", "10 03 40 03 00 00 01", -4},
      {"v3 command length past the payload", "10 03 08 00 09 00 00 00 01", -4},
      {"v3 energy TLV overrunning its block", "00 03 80 14 10 01 00 11", -6},
      {"v3 TLV shorter than 3 bytes", "00 03 80 04 00 00 00 01 00", -6},
      {"v3 users TLV overrunning its block", "00 03 80 01 80 02 09 00 00", -6},
      {"v3 length-field TLV overrunning its block", "00 03 80 01 A0 01 00 05 00", -6},
  };
  for (const Case& c : cases) {
    pyxo_fmt_info_t info;
    EXPECT_EQ(c.code, Decode(pk(c.hex), &info)) << c.what;
    // The code is also kept in the description, and valid is set even for a refused packet. valid
    // therefore says that the reader filled the struct, not that the packet was good.
    EXPECT_EQ(c.code, info.result) << c.what;
    EXPECT_EQ(PYXO_FMT_VALID, info.valid) << c.what;
    const uint8_t* f = nullptr;
    int n = 0;
    EXPECT_EQ(c.code, pyxo_fmt_payload(&info, &f, &n)) << c.what;
    // The count is 1 after a refusal although no frame can be read. Only the answer of
    // pyxo_fmt_payload tells whether there is one.
    EXPECT_EQ(1, pyxo_fmt_payload_cnt(&info)) << c.what;
  }
}

TEST(PacketFormat, OverrunningHeaderTlvStillLeavesThePayloadBehindTheBlock) {
  kyz_test::EngineLogCapture quiet;
  Packets pk;
  // A 3-byte block holding an energy TLV cut short, then a frame 0x05.
  pyxo_fmt_info_t info;
  // The code 0x14 gives a block of 3 bytes, 10 01 00, and the energy value is one byte short. The
  // payload position comes from the length code alone, so 01 05 00 stays reachable after the -6.
  ASSERT_EQ(-6, Decode(pk("00 03 C0 14 10 01 00 01 05 00"), &info));
  EXPECT_EQ(0, info.energy);
  ASSERT_EQ(3, info.payload_left);
  EXPECT_EQ(0x01, info.payload[0]);
}

TEST(PacketFormat, TypeFourIsAcceptedAndModeThreeOnlyInVersionTwo) {
  Packets pk;
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  pyxo_fmt_info_t info;
  EXPECT_EQ(0, Decode(pk("40 03 00 00"), &info));
  EXPECT_EQ(4, info.type);
  EXPECT_EQ(-2, Decode(pk("00 03 10 3E 01"), &info));
  // In the format byte 0x3E the low nibble is the codec, 14, and the three bits above it are the
  // mode, 3. Version 2 stores that mode unchecked, so a caller must be ready for a sample rate of
  // 0 before dividing by it.
  ASSERT_EQ(0, Decode(pk("00 02 04 3E 01"), &info));
  EXPECT_EQ(3, info.mode);
  EXPECT_EQ(0, pyxo_fmt_samplerate(info.mode));
  EXPECT_EQ(14, info.codec);
}

TEST(PacketFormat, CommandTwoInVersionThreeIsNoEndOfStreamButStillReads) {
  Packets pk;
  kyz_test::EngineLogCapture log;
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, Decode(pk("10 03 40 04 00 00 00 02 00"), &info));
  EXPECT_EQ(uint32_t{FMT_CMD_PACK}, info.cmd);
  EXPECT_EQ(0, pyxo_fmt_is_eos(&info));
  // Command 2 carries packed audio, so a command packet can count as audio; the type alone does
  // not decide it. The packet is logged as an error and yet decodes with 0.
  EXPECT_EQ(1, pyxo_fmt_is_audio(&info));
  EXPECT_EQ(1u, log.Matching("[Error]Unkown Fmt(CMD but Not Eos)").size());
  EXPECT_TRUE(log.Matching("Reveive EOS").empty());
}

TEST(PacketFormat, PacketWithoutFormatByteCountsAsUnknownUnlessCommandFecOrMerged) {
  Packets pk;
  kyz_test::EngineLogCapture log;
  // The counter lives outside this test and other tests raise it as well, so only the difference
  // can be checked. Of the three packets, type 0 counts, while types 2 and 5 do not.
  const uint32_t before = pyxo_fmt_unknown_count();
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, Decode(pk("00 03 40 01 09 00"), &info));
  ASSERT_EQ(0, Decode(pk("20 03 40 01 09 00"), &info));
  ASSERT_EQ(0, Decode(pk("50 03 40 01 09 00"), &info));
  EXPECT_EQ(before + 1, pyxo_fmt_unknown_count());
  EXPECT_EQ(1u,
            log.Matching("[Error]Unkown Fmt,we force set it to FMT_CODEC_SILK FMT_MOD_NB(8000,1)").size());
}

TEST(PacketFormat, FrameBehindOneBytePrefixIsLimitedTo255Bytes) {
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  // The writer refuses a longer frame: its length could not be read back.
  pyxo_fmt_param_t p = Param(0x40);
  Bytes out(1024);
  pyxo_fmt_enc_t st;
  ASSERT_EQ(0, pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st));
  const Bytes big = Pattern(300, 9);
  EXPECT_EQ(-1, pyxo_fmt_enc_payload_v3(&st, big.data(), static_cast<int>(big.size())));
  const Bytes ok = Pattern(255, 9);
  // The refusal stays in the state, and the end call reports it again even though it still writes
  // the terminator.
  EXPECT_EQ(-1, st.error);
  int n = 0;
  EXPECT_EQ(-1, pyxo_fmt_enc_end_v3(&st, &n));
  EXPECT_EQ(4, n);  // header and terminator only

  // A packet made by hand that way reads back as 44 bytes and then garbage.
  Bytes hand = {0x00, 0x03, 0x40, 300 & 0xFF};
  hand.insert(hand.end(), big.begin(), big.end());
  hand.push_back(0);
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, Decode(hand, &info));
  const uint8_t* f = nullptr;
  ASSERT_EQ(0, pyxo_fmt_payload(&info, &f, &n));
  EXPECT_EQ(44, n);
  EXPECT_NE(Bytes(big.begin(), big.end()), Bytes(f, f + n));

  // 2-byte prefixes carry it.
  const Bytes packet = WriteV3(Param(0x08), {big, ok});
  ASSERT_EQ(0, Decode(packet, &info));
  EXPECT_EQ((std::vector<Bytes>{big, ok}), Frames(&info));
}

TEST(PacketFormat, WritersNeverPassTheCapacity) {
  // 0xBF switches on each optional field except the one-byte prefix. With 6 users the TLV block
  // needs 4 + 3 + 48 = 55 bytes.
  pyxo_fmt_param_t p = Param(0xBF);
  p.energy_present = 1;
  p.user_cnt = 6;
  const int fixed = 3 + 1 + 1 + 2 + 4 + 4;
  pyxo_fmt_enc_t st;
  // The buffer is larger than each capacity passed below and filled with 0xEE, so a write past the
  // limit shows as a changed byte without leaving the vector.
  Bytes out(64, 0xEE);
  // Too small for the fixed header and length code.
  EXPECT_EQ(-1, pyxo_fmt_enc_begin_v3(&p, out.data(), fixed, &st));
  EXPECT_EQ(-1, st.error);
  // Room for the header but not for the TLVs: begin answers 0, the state -5.
  ASSERT_EQ(0, pyxo_fmt_enc_begin_v3(&p, out.data(), fixed + 1 + 10, &st));
  EXPECT_EQ(-5, st.error);
  int n = 0;
  EXPECT_EQ(-5, pyxo_fmt_enc_end_v3(&st, &n));
  EXPECT_LE(n, fixed + 1 + 10);
  for (size_t i = static_cast<size_t>(fixed + 1 + 10); i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]) << i;
  // A frame that does not fit is not written; the terminator that does not fit neither.
  p = Param(0x08);
  // Of 10 bytes the header takes 3, leaving 7. Six bytes plus a two-byte prefix need 8 and are
  // refused; five plus two fill the space exactly, and nothing is left for the terminator.
  ASSERT_EQ(0, pyxo_fmt_enc_begin_v3(&p, out.data(), 10, &st));
  const Bytes f = Pattern(6, 1);
  EXPECT_EQ(-1, pyxo_fmt_enc_payload_v3(&st, f.data(), 6));
  EXPECT_EQ(0, pyxo_fmt_enc_payload_v3(&st, f.data(), 5));
  // The later frame was accepted, but a good step does not clear the earlier error. n still tells
  // how many bytes were written.
  EXPECT_EQ(-1, pyxo_fmt_enc_end_v3(&st, &n));
  EXPECT_EQ(10, n);
  // The TLV writers.
  ASSERT_EQ(0, pyxo_fmt_enc_begin_v3(&p, out.data(), 8, &st));
  EXPECT_EQ(0, pyxo_fmt_enc_tlv16(&st, 0x1005, 7));
  EXPECT_EQ(-1, pyxo_fmt_enc_tlv8(&st, 0x0005, 7));
  EXPECT_EQ(-1, pyxo_fmt_enc_tlv8(nullptr, 0x0005, 7));
  // Null arguments.
  EXPECT_EQ(-1, pyxo_fmt_enc_begin_v3(nullptr, out.data(), 64, &st));
  EXPECT_EQ(-1, pyxo_fmt_enc_begin_v2(&p, nullptr, 64, &st));
  EXPECT_EQ(-1, pyxo_fmt_enc_payload_v3(nullptr, f.data(), 1));
  EXPECT_EQ(-1, pyxo_fmt_enc_end_v2(nullptr, &n));
}

TEST(PacketFormat, TlvWritersAndTheirSizes) {
  // No prefix flag, so the end call adds no terminator and the output is just the header and the
  // TLVs.
  pyxo_fmt_param_t p = Param(0x00);
  Bytes out(64);
  pyxo_fmt_enc_t st;
  ASSERT_EQ(0, pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st));
  const uint8_t data[3] = {0xA, 0xB, 0xC};
  ASSERT_EQ(0, pyxo_fmt_enc_tlv8(&st, 0x0003, 0x11));
  ASSERT_EQ(0, pyxo_fmt_enc_tlv16(&st, 0x1001, 0x2233));
  ASSERT_EQ(0, pyxo_fmt_enc_tlv32(&st, 0x2005, 0x44556677));
  ASSERT_EQ(0, pyxo_fmt_enc_tlv64(&st, 0x3002, 0x8899AABBCCDDEEFFull));
  ASSERT_EQ(0, pyxo_fmt_enc_tlv_len8(&st, 0x8009, 3, data));
  ASSERT_EQ(0, pyxo_fmt_enc_tlv_len16(&st, 0x9009, 3, data));
  int n = 0;
  ASSERT_EQ(0, pyxo_fmt_enc_end_v3(&st, &n));
  EXPECT_EQ(
      "00 03 00 "
      "00 03 11 10 01 22 33 20 05 44 55 66 77 30 02 88 99 AA BB CC DD EE FF "
      "80 09 03 0A 0B 0C 90 09 00 03 0A 0B 0C",
      ToHex(out.data(), static_cast<size_t>(n)));
  // The size is 2 bytes of type plus the value. Types of fixed width ignore the length given, here
  // 0, while 0x8009 adds one length byte and 0x9009 two: 2 + 1 + 3 = 6 and 2 + 2 + 3 = 7.
  EXPECT_EQ(3, pyxo_fmt_enc_tlv_required_size(0x0003, 0));
  EXPECT_EQ(4, pyxo_fmt_enc_tlv_required_size(0x1001, 0));
  EXPECT_EQ(6, pyxo_fmt_enc_tlv_required_size(0x2005, 0));
  EXPECT_EQ(10, pyxo_fmt_enc_tlv_required_size(0x3002, 0));
  EXPECT_EQ(6, pyxo_fmt_enc_tlv_required_size(0x8009, 3));
  EXPECT_EQ(7, pyxo_fmt_enc_tlv_required_size(0x9009, 3));
}

TEST(PacketFormat, SizesBoundThePacketsTheEngineWrites) {
  pyxo_fmt_param_t p = Param(0x9F);
  p.energy_present = 1;
  // 14 bytes of header, 5 for the energy TLV with its length code, two-byte prefixes for 10 frames
  // and the terminator, and 12750 bytes of payload: 14 + 5 + 22 + 12750 = 12791.
  EXPECT_EQ(12791, pyxo_fmt_enc_size_v3(&p, 10, 10 * 1275));
  EXPECT_EQ(14 + 5 + 2 * 2 + 100, pyxo_fmt_enc_size_v3(&p, 1, 100));
  p = Param(0x00);
  EXPECT_EQ(3 + 10, pyxo_fmt_enc_size_v3(&p, 1, 10));
  // More than one frame adds two bytes per frame and for the terminator even though no prefix flag
  // is set, so the result is an upper bound and not the exact length.
  EXPECT_EQ(3 + 10 + 2 * 4, pyxo_fmt_enc_size_v3(&p, 3, 10));
  p = Param(0xFC);
  EXPECT_EQ(3 + 4 + 4 + 1 + 2 * 11 + 100, pyxo_fmt_enc_size_v2(&p, 10, 100));
  p = Param(0x10);
  EXPECT_EQ(3 + 2 + 50, pyxo_fmt_enc_size_v2(&p, 1, 50));
  // Version 2 counts one byte per prefix unless flag 0x20 is set: two frames and the terminator
  // make 3.
  EXPECT_EQ(3 + 2 + 1 * 3 + 50, pyxo_fmt_enc_size_v2(&p, 2, 50));
  p = Param(0xC0);
  p.srcid = 9;
  Bytes out(64);
  int n = 0;
  ASSERT_EQ(0, pyxo_fmt_enc_eos_v2(&p, out.data(), 64, &n));
  EXPECT_EQ("10 02 C0 00 00 00 09 04 00 00 00 01 00", ToHex(out.data(), static_cast<size_t>(n)));
  // Only a lower limit is asked of the version-2 size. A caller may allocate by it but must take
  // the packet's length from n.
  EXPECT_GE(pyxo_fmt_enc_eos_size_v2(&p), n);
  // The version-2 end of stream drops the format and duration bytes.
  p = Param(0xC6);
  ASSERT_EQ(0, pyxo_fmt_enc_eos_v2(&p, out.data(), 64, &n));
  EXPECT_EQ("10 02 C0 00 00 00 00 04 00 00 00 01 00", ToHex(out.data(), static_cast<size_t>(n)));
}

TEST(PacketFormat, FrameCountAndTerminator) {
  Packets pk;
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, Decode(pk("00 03 08 00 02 AA BB 00 01 CC 00 00 12 34"), &info));
  // Counting stops at the zero length and ignores the 12 34 behind it. It does not move the
  // cursor, as the two frames can still be read afterwards.
  EXPECT_EQ(2, pyxo_fmt_payload_cnt(&info));
  const uint8_t* f = nullptr;
  int n = 0;
  ASSERT_EQ(0, pyxo_fmt_payload(&info, &f, &n));
  ASSERT_EQ(0, pyxo_fmt_payload(&info, &f, &n));
  // The cursor sits on the terminator, then behind it.
  ASSERT_EQ(0, pyxo_fmt_dec_end(&info));
  EXPECT_EQ(2, info.payload_left);
  EXPECT_EQ(0x12, info.payload[0]);
  // 12 34 is no terminator, so the call fails and drops the rest of the payload as well; a retry
  // would find nothing.
  EXPECT_EQ(-2, pyxo_fmt_dec_end(&info));
  EXPECT_EQ(0, info.payload_left);
  EXPECT_EQ(-1, pyxo_fmt_dec_end(nullptr));

  ASSERT_EQ(0, Decode(pk("00 03 40"), &info));
  EXPECT_EQ(0, pyxo_fmt_payload_cnt(&info));
  ASSERT_EQ(0, Decode(pk("00 03 08 00"), &info));
  EXPECT_EQ(0, pyxo_fmt_payload_cnt(&info));
  EXPECT_EQ(-2, pyxo_fmt_payload(&info, &f, &n));  // too short for a 2-byte prefix
  // The prefix claims 5 bytes and 2 are left. The rest is thrown away, so no later call can take
  // those bytes for a new prefix.
  ASSERT_EQ(0, Decode(pk("00 03 08 00 05 01 02"), &info));
  EXPECT_EQ(-2, pyxo_fmt_payload(&info, &f, &n));  // a frame past the payload
  EXPECT_EQ(0, info.payload_left);
  // A null description gives -3 here, but -1 from pyxo_fmt_payload and pyxo_fmt_dec_end.
  EXPECT_EQ(-3, pyxo_fmt_payload_cnt(nullptr));
  pyxo_fmt_info_t unread;
  // A zeroed description was never filled by the reader. Counting still answers 1, and it is the
  // frame call that notices, with -1.
  memset(&unread, 0, sizeof unread);
  EXPECT_EQ(1, pyxo_fmt_payload_cnt(&unread));
  EXPECT_EQ(-1, pyxo_fmt_payload(&unread, &f, &n));
  EXPECT_EQ(-1, pyxo_fmt_payload(nullptr, &f, &n));
}

TEST(PacketFormat, LegacyPacketsReadThroughTheSameReader) {
  Packets pk;
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  pyxo_fmt_info_t info;
  // Version 0 audio: 16-bit source id, 8 kHz time stamp, the whole payload one frame.
  ASSERT_EQ(0, Decode(pk("00 00 12 34 00 00 00 A0 01 02 03"), &info));
  EXPECT_EQ(0x1234u, info.srcid);
  EXPECT_EQ(160u, info.ts);
  // This header has no flag byte: type and version, a 16-bit source id and a 32-bit time stamp
  // fill its 8 bytes. A fixed value takes the place of the flags.
  EXPECT_EQ(PYXO_FMT_LEGACY_FLAGS, info.flags);
  EXPECT_EQ(FMT_CODEC_SILK, info.codec);
  EXPECT_EQ((std::vector<Bytes>{Bytes{1, 2, 3}}), Frames(&info));
  // A version-0 end of stream is accepted here (the legacy decoder refuses it).
  ASSERT_EQ(0, Decode(pk("10 00 00 07 00 00 00 00 00 00 00 04 00 00 00 01"), &info));
  EXPECT_EQ(1, pyxo_fmt_is_eos(&info));
  EXPECT_EQ(4u, info.cmd_len);
  // A version-1 pack of frames of 3 and 5 bytes.
  ASSERT_EQ(0, Decode(pk("10 01 00 00 00 07 00 00 00 02 00 00 00 14 00 00 00 02"
                         "00 00 00 03 AA BB CC 00 00 00 05 01 02 03 04 05"),
                      &info));
  // The command length 0x14 covers the command word and both frames with their four-byte lengths:
  // 4 + (4 + 3) + (4 + 5) = 20.
  EXPECT_EQ(1, pyxo_fmt_is_audio(&info));
  EXPECT_EQ(2, pyxo_fmt_payload_cnt(&info));
  EXPECT_EQ((std::vector<Bytes>{Bytes{0xAA, 0xBB, 0xCC}, Bytes{1, 2, 3, 4, 5}}), Frames(&info));
  // A pack whose second frame claims more than is left: the first frame, then -4 for good.
  ASSERT_EQ(0, Decode(pk("10 01 00 00 00 07 00 00 00 02 00 00 00 10 00 00 00 02"
                         "00 00 00 01 AA 00 00 00 09 01 02 03"),
                      &info));
  // Here the outer length 0x10 is right, so decoding succeeds; the bad inner length, 9 with 3
  // bytes left, comes to light only when the second frame is read. A 0 from Decode does not vouch
  // for each frame.
  const uint8_t* f = nullptr;
  int n = 0;
  ASSERT_EQ(0, pyxo_fmt_payload(&info, &f, &n));
  EXPECT_EQ(-4, pyxo_fmt_payload(&info, &f, &n));
  EXPECT_EQ(-4, info.result);
  // A version-0 command has no frames.
  ASSERT_EQ(0, Decode(pk("10 00 00 07 00 00 00 00 00 00 00 04 00 00 00 01"), &info));
  EXPECT_EQ(-1, pyxo_fmt_payload(&info, &f, &n));
}

TEST(PacketFormat, EmptyInputAndNullDescription) {
  Packets pk;
  kyz_test::EngineLogCapture quiet;  // the reader logs packets without a format byte
  pyxo_fmt_info_t info;
  EXPECT_EQ(-2, pyxo_fmt_decode(nullptr, 0, nullptr));
  // A null packet counts as an empty one whatever its length says: the answer is 0 and the
  // description is valid, with no frames. A null description or a negative length gives -2.
  EXPECT_EQ(0, pyxo_fmt_decode(nullptr, 10, &info));
  EXPECT_EQ(0, info.type);
  EXPECT_EQ(0, info.version);
  EXPECT_EQ(PYXO_FMT_VALID, info.valid);
  const uint8_t* f = nullptr;
  int n = 0;
  EXPECT_EQ(1, pyxo_fmt_payload(&info, &f, &n));
  const uint8_t b = 0;
  EXPECT_EQ(0, pyxo_fmt_decode(&b, 0, &info));
  EXPECT_EQ(-2, pyxo_fmt_decode(&b, -5, &info));
  // The null answer 6 is nonzero, so a plain truth test would take a null description for a match.
  // Callers have to compare with 1 or rule out null first.
  EXPECT_EQ(6, pyxo_fmt_is_audio(nullptr));
  EXPECT_EQ(6, pyxo_fmt_is_merge(nullptr));
  EXPECT_EQ(6, pyxo_fmt_is_eos(nullptr));
  EXPECT_EQ(6, pyxo_fmt_is_arq(nullptr));
  ASSERT_EQ(0, Decode(pk("D0 03 0E 00 00 00 00 00 00"), &info));
  EXPECT_EQ(1, pyxo_fmt_is_arq(&info));
  ASSERT_EQ(0, Decode(pk("50 03 08 00 01 AA 00 00"), &info));
  EXPECT_EQ(1, pyxo_fmt_is_merge(&info));
  // A merged packet answers yes to both questions, so code that treats the two differently has to
  // ask for merged first.
  EXPECT_EQ(1, pyxo_fmt_is_audio(&info));
}

}  // namespace
