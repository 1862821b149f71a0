// The legacy packets of versions 0 and 1: the bytes the version-1 packetiser writes, and what the
// legacy reader accepts.
#include "packet/net_protocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kyztest::Hex;
using kyztest::ToHex;
using PX::CNetProtocol;

TEST(NetProtocol, EndOfStreamIsEighteenBytes) {
  Bytes out(32);
  int n = static_cast<int>(out.size());
  ASSERT_EQ(0, CNetProtocol::EncodeEOS(7, 0, out.data(), &n));
  EXPECT_EQ(18, n);
  EXPECT_EQ("10 01 00 00 00 07 00 00 00 00 00 00 00 04 00 00 00 01", ToHex(out.data(), 18));
  n = 17;
  EXPECT_EQ(-1, CNetProtocol::EncodeEOS(7, 0, out.data(), &n));
  n = 9;
  EXPECT_EQ(-1, CNetProtocol::EncodeEOS(7, 0, out.data(), &n));
}

TEST(NetProtocol, PackOfTwoFramesIsThirtyFourBytesAndReadsBack) {
  Bytes out(64);
  PX::NetPackEnc_t enc;
  ASSERT_EQ(0, CNetProtocol::PackEncodeBegin(&enc, 7, 2500, 0, static_cast<int>(out.size()), out.data()));
  const Bytes a = {0xA1, 0xA2, 0xA3};
  const Bytes b = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
  ASSERT_EQ(0, CNetProtocol::PackEncodeFrame(&enc, 3, a.data()));
  ASSERT_EQ(0, CNetProtocol::PackEncodeFrame(&enc, 5, b.data()));
  int n = 0;
  ASSERT_EQ(0, CNetProtocol::PackEncodeEnd(&enc, &n));
  EXPECT_EQ(34, n);
  EXPECT_EQ(CNetProtocol::PackCalcLen(2, 8), n);
  EXPECT_EQ(
      "10 01 00 00 00 07 00 00 00 02 00 00 00 14 00 00 00 02 "
      "00 00 00 03 A1 A2 A3 00 00 00 05 B1 B2 B3 B4 B5",
      ToHex(out.data(), 34));
  EXPECT_EQ(1, CNetProtocol::IsPack(out.data(), n));

  PX::NetPackDec_t dec;
  ASSERT_EQ(0, CNetProtocol::PackDecodeInit(out.data(), n, &dec));
  EXPECT_EQ(7u, dec.sourceId);
  EXPECT_EQ(2500, dec.ts);
  const uint8_t* f = nullptr;
  int len = 0;
  ASSERT_EQ(0, CNetProtocol::PackNextFrame(&dec, &f, &len));
  EXPECT_EQ(a, Bytes(f, f + len));
  ASSERT_EQ(0, CNetProtocol::PackNextFrame(&dec, &f, &len));
  EXPECT_EQ(b, Bytes(f, f + len));
  EXPECT_EQ(1, CNetProtocol::PackNextFrame(&dec, &f, &len));
  EXPECT_EQ(nullptr, f);
  EXPECT_EQ(0, len);
}

TEST(NetProtocol, PackRefusesAFrameThatDoesNotFit) {
  Bytes out(30);
  PX::NetPackEnc_t enc;
  ASSERT_EQ(0, CNetProtocol::PackEncodeBegin(&enc, 1, 0, 0, 30, out.data()));
  const Bytes f(9, 0x55);
  EXPECT_EQ(1, CNetProtocol::PackEncodeFrame(&enc, 9, f.data()));  // 9 + 4 > 12
  EXPECT_EQ(0, CNetProtocol::PackEncodeFrame(&enc, 8, f.data()));
  int n = 0;
  ASSERT_EQ(0, CNetProtocol::PackEncodeEnd(&enc, &n));
  EXPECT_EQ(30, n);
  EXPECT_EQ(-1, CNetProtocol::PackEncodeBegin(&enc, 1, 0, 0, 17, out.data()));
  EXPECT_EQ(-1, CNetProtocol::PackEncodeBegin(&enc, 1, 0, 0, 9, out.data()));
}

TEST(NetProtocol, TimeStampsTravelAsEightKilohertzSamples) {
  EXPECT_EQ(0u, CNetProtocol::TS100nTo8k(-1249));
  EXPECT_EQ(0xFFFFFFFFu, CNetProtocol::TS100nTo8k(-1250));
  EXPECT_EQ(2u, CNetProtocol::TS100nTo8k(2500));
  EXPECT_EQ(1250u * 0xFFFFFFFFull, CNetProtocol::TS8kTo100n(0xFFFFFFFFu));
  Bytes out(16);
  int n = 0;
  ASSERT_EQ(0, CNetProtocol::EncodePacketHdr(0, 1, -1250, out.data(), 10, &n));
  EXPECT_EQ("00 01 00 00 00 01 FF FF FF FF", ToHex(out.data(), 10));
  EXPECT_EQ(-1, CNetProtocol::EncodePacketHdr(0, 1, 0, out.data(), 9, &n));
}

TEST(NetProtocol, SingleFramePacketAndCommand) {
  Bytes out(32);
  const Bytes f = {1, 2, 3};
  int n = 12;
  EXPECT_EQ(-1, CNetProtocol::EncodePacket(9, 1250 * 4, f.data(), 3, out.data(), &n));
  n = 13;
  ASSERT_EQ(0, CNetProtocol::EncodePacket(9, 1250 * 4, f.data(), 3, out.data(), &n));
  EXPECT_EQ("00 01 00 00 00 09 00 00 00 04 01 02 03", ToHex(out.data(), static_cast<size_t>(n)));
  int w = 0;
  EXPECT_EQ(-1, CNetProtocol::EncodeCommand(5, f.data(), 3, out.data(), 10, &w));
  ASSERT_EQ(0, CNetProtocol::EncodeCommand(5, f.data(), 3, out.data(), 11, &w));
  EXPECT_EQ(11, w);
  EXPECT_EQ("00 00 00 07 00 00 00 05 01 02 03", ToHex(out.data(), 11));
  ASSERT_EQ(0, CNetProtocol::AlterCommandLen(100, out.data()));
  EXPECT_EQ("00 00 00 68", ToHex(out.data(), 4));
}

TEST(NetProtocol, DecoderAnswers) {
  struct Case {
    const char* what;
    const char* hex;
    int code;
  };
  const Case cases[] = {
      {"version-1 audio", "00 01 00 00 00 07 00 00 00 02 AA", 0},
      {"version-1 end of stream", "10 01 00 00 00 07 00 00 00 00 00 00 00 04 00 00 00 01", 0},
      {"version-0 audio", "00 00 00 07 00 00 00 02 AA", 0},
      {"version-0 command", "10 00 00 07 00 00 00 00 00 00 00 04 00 00 00 01", -2},
      {"command code 3", "10 01 00 00 00 07 00 00 00 00 00 00 00 04 00 00 00 03", -2},
      {"command length past the packet", "10 01 00 00 00 07 00 00 00 00 00 00 00 0F 00 00 00 01", -1},
      {"command without its header", "10 01 00 00 00 07 00 00 00 00 00 00 00", -1},
      {"version 2", "00 02 00 00 00 07 00 00 00 02", -3},
      {"version 1 with a high nibble", "01 01 00 00 00 07 00 00 00 02", -3},
      {"type 2", "20 01 00 00 00 07 00 00 00 02", -1},
      {"eight bytes", "00 01 00 00 00 07 00 00", -1},
      {"nine bytes of version 1", "00 01 00 00 00 07 00 00 00", -1},
  };
  for (const Case& c : cases) {
    const Bytes p = Hex(c.hex);
    PX::NetPacket_t pkt;
    EXPECT_EQ(c.code, CNetProtocol::DecodePacket(p.data(), static_cast<int>(p.size()), &pkt)) << c.what;
  }
  PX::NetPacket_t pkt;
  const Bytes eos = Hex("10 01 00 00 00 07 00 00 00 02 00 00 00 04 00 00 00 01");
  ASSERT_EQ(0, CNetProtocol::DecodePacket(eos.data(), static_cast<int>(eos.size()), &pkt));
  EXPECT_EQ(1u, pkt.type);
  EXPECT_EQ(1u, pkt.version);
  EXPECT_EQ(7u, pkt.sourceId);
  EXPECT_EQ(2500, pkt.ts);
  EXPECT_EQ(1u, pkt.cmdCode);
  EXPECT_EQ(4u, pkt.cmdLength);
  EXPECT_EQ(10u, pkt.headerLength);
  EXPECT_EQ(0, CNetProtocol::IsPack(eos.data(), static_cast<int>(eos.size())));
  EXPECT_EQ(-1, CNetProtocol::DecodePacket(nullptr, 20, &pkt));
  EXPECT_EQ(-1, CNetProtocol::DecodePacket(eos.data(), 18, nullptr));
}

TEST(NetProtocol, PackReaderStopsAtAFrameLengthPastTheData) {
  // Frames of 2 and then a length of 9 with only 3 bytes behind it.
  const Bytes p =
      Hex("10 01 00 00 00 07 00 00 00 00 00 00 00 11 00 00 00 02 "
          "00 00 00 02 AA BB 00 00 00 09 01 02 03");
  PX::NetPackDec_t dec;
  ASSERT_EQ(0, CNetProtocol::PackDecodeInit(p.data(), static_cast<int>(p.size()), &dec));
  const uint8_t* f = nullptr;
  int len = 0;
  ASSERT_EQ(0, CNetProtocol::PackNextFrame(&dec, &f, &len));
  EXPECT_EQ(2, len);
  EXPECT_EQ(1, CNetProtocol::PackNextFrame(&dec, &f, &len));
  // A first frame past the data, an empty pack, and packets that are no pack.
  const Bytes bad = Hex("10 01 00 00 00 07 00 00 00 00 00 00 00 09 00 00 00 02 00 00 00 07 AA");
  EXPECT_EQ(-1, CNetProtocol::PackDecodeInit(bad.data(), static_cast<int>(bad.size()), &dec));
  const Bytes empty = Hex("10 01 00 00 00 07 00 00 00 00 00 00 00 04 00 00 00 02");
  ASSERT_EQ(0, CNetProtocol::PackDecodeInit(empty.data(), static_cast<int>(empty.size()), &dec));
  EXPECT_EQ(1, CNetProtocol::PackNextFrame(&dec, &f, &len));
  const Bytes eos = Hex("10 01 00 00 00 07 00 00 00 00 00 00 00 04 00 00 00 01");
  EXPECT_EQ(-1, CNetProtocol::PackDecodeInit(eos.data(), static_cast<int>(eos.size()), &dec));
  const Bytes v2 = Hex("10 02 00 00 00 07 00 00 00 00");
  EXPECT_EQ(-3, CNetProtocol::PackDecodeInit(v2.data(), static_cast<int>(v2.size()), &dec));
}

}  // namespace
