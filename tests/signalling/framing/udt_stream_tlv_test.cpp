// The reliable-UDP version 1 and 2 headers, the media stream packet and the TLV extension list,
// against fixed wire vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signalling/framing/audio_advance_param.h"
#include "signalling/framing/dwk_stream_packet_codec.h"
#include "signalling/framing/tlv_codec.h"
#include "signalling/framing/udt_codec_base.h"
#include "signalling/framing/udt_codec_base_v2.h"
#include "signalling/support/hex.h"
#include "signalling/support/records.h"

namespace {

using nskyz::av::CBIBuffer;
using nskyz::av::CBIPack;
using nskyz::av::CScopePtr;
using nskyz::av::tag_bi_buf;
using nskyz::av::tag_pt_obj;
using sigtest::Decode;
using sigtest::Hex;
using sigtest::HexText;
using sigtest::Make;
using sigtest::ToHex;

void SetBytes(tag_bi_buf& b, const std::string& hex) {
  std::vector<uint8_t> v = Hex(hex);
  b.assign(v.data(), static_cast<int>(v.size()));
}

const char kV1[] =
    "02 00 23 0A 0B 0C 0D 00 A1 0A 0B 0C 0D 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 00 01 12 34 01 02 03 "
    "03";
const char kV2[] =
    "02 00 32 0A 0B 0C 0D 01 A1 11 22 33 44 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 "
    "00 00 00 01 00 01 12 34 01 00 00 00 09 00 06 00 01 00 02 AB CD EE 03";

TEST(UdtV1Test, WritesTheSequenceTwiceAndReadsItBack) {
  CScopePtr<UDTCodecBaseEncode> p = Make<UDTCodecBaseEncode>();
  p->dwSeq = 0x0A0B0C0D;
  p->wSubCmd = 0xA1;
  p->dwTinyId = 0x55667788;
  p->dwRoomId = 1001;
  p->dwLocation = 7;
  p->wSendTimeLow = 0x1234;
  p->dwSendTime = 0x00011234;
  SetBytes(p->bufBody, "01 02 03");
  UDTCodecBase codec;
  CBIBuffer out;
  ASSERT_TRUE(codec.CodeST(p.Get(), out));
  EXPECT_EQ(HexText(kV1), ToHex(out));

  CScopePtr<UDTCodecBaseDecode> d;
  ASSERT_TRUE((Decode<UDTCodecBase>(Hex(kV1), d)));
  EXPECT_EQ(0x0A0B0C0Du, d->dwSeq);
  EXPECT_EQ(0x0A0B0C0Du, d->dwSeqRepeat);
  EXPECT_EQ(0xA1, d->wSubCmd);
  EXPECT_EQ(0x55667788u, d->dwTinyId);
  EXPECT_EQ(1001u, d->dwRoomId);
  EXPECT_EQ(7u, d->dwLocation);
  EXPECT_EQ(0x1234, d->wSendTimeLow);
  EXPECT_EQ(0x00011234u, d->dwSendTime);
  EXPECT_EQ("01 02 03", ToHex(d->bufBody));
}

TEST(UdtV1Test, EmptyBodyIsThirtyTwoBytesAndShortInputFails) {
  CScopePtr<UDTCodecBaseEncode> p = Make<UDTCodecBaseEncode>();
  p->dwSeq = 0x01020304;
  UDTCodecBase codec;
  CBIBuffer out;
  ASSERT_TRUE(codec.CodeST(p.Get(), out));
  ASSERT_EQ(32u, out.GetSize());
  const uint8_t* b = out.GetNativeBuf();
  EXPECT_EQ("00 20", ToHex(b + 1, 2));
  EXPECT_EQ("01 02 03 04", ToHex(b + 3, 4));
  EXPECT_EQ("01 02 03 04", ToHex(b + 9, 4));
  std::vector<uint8_t> bytes(b, b + 31);
  CScopePtr<UDTCodecBaseDecode> d;
  EXPECT_FALSE((Decode<UDTCodecBase>(bytes, d)));
  // A body that its 16-bit length could not count is refused.
  for (uint32_t n : {65503u, 65504u}) {
    CScopePtr<UDTCodecBaseEncode> big = Make<UDTCodecBaseEncode>();
    std::vector<uint8_t> body(n, 1);
    big->bufBody.assign(body.data(), static_cast<int>(n));
    EXPECT_EQ(n == 65503u, codec.CodeST(big.Get(), out)) << n;
  }
}

TEST(UdtV2Test, WritesAndReadsTheExtendedHeader) {
  CScopePtr<UDTCodecBaseEncode_V2> p = Make<UDTCodecBaseEncode_V2>();
  p->dwSeq = 0x0A0B0C0D;
  p->wSubCmd = 0x1A1;
  p->ddwTinyId = 0x1122334455667788ull;
  p->dwRoomId = 1001;
  p->dwLocation = 7;
  p->wSendTimeLow = 0x1234;
  p->ddwSendTime = 0x0000000100011234ull;
  p->cStreamType = 1;
  p->dwStreamCounter = 9;
  SetBytes(p->bufExt, "00 01 00 02 AB CD");
  SetBytes(p->bufBody, "EE");
  UDTCodecBase_V2 codec;
  CBIBuffer out;
  ASSERT_TRUE(codec.CodeST(p.Get(), out));
  EXPECT_EQ(HexText(kV2), ToHex(out));

  CScopePtr<UDTCodecBaseDecode_V2> d;
  ASSERT_TRUE((Decode<UDTCodecBase_V2>(Hex(kV2), d)));
  EXPECT_EQ(0x1A1, d->wSubCmd);
  EXPECT_EQ(0x1122334455667788ull, d->ddwTinyId);
  EXPECT_EQ(0x0000000100011234ull, d->ddwSendTime);
  EXPECT_EQ(1, d->cStreamType);
  EXPECT_EQ(9u, d->dwRecvCounter);
  EXPECT_EQ(6, d->wExtLength);
  EXPECT_EQ("00 01 00 02 AB CD", ToHex(d->bufExt));
  EXPECT_EQ("EE", ToHex(d->bufBody));
}

TEST(UdtV2Test, LengthsOfTheExtensionAndThePacket) {
  UDTCodecBase_V2 codec;
  CBIBuffer out;
  CScopePtr<UDTCodecBaseEncode_V2> p = Make<UDTCodecBaseEncode_V2>();
  ASSERT_TRUE(codec.CodeST(p.Get(), out));
  ASSERT_EQ(43u, out.GetSize()) << "no extension and an empty body";
  EXPECT_EQ("00 2B", ToHex(out.GetNativeBuf() + 1, 2));
  EXPECT_EQ("00 00", ToHex(out.GetNativeBuf() + 40, 2));

  // An extension length past the end of the packet fails.
  std::vector<uint8_t> bad = Hex(kV2);
  bad[41] = 0x40;
  CScopePtr<UDTCodecBaseDecode_V2> d;
  EXPECT_FALSE((Decode<UDTCodecBase_V2>(bad, d)));
  // Extension plus body beyond 65535 - 43 bytes is refused rather than cut.
  for (uint32_t n : {65492u, 65493u}) {
    CScopePtr<UDTCodecBaseEncode_V2> big = Make<UDTCodecBaseEncode_V2>();
    std::vector<uint8_t> bytes(n / 2, 1);
    big->bufExt.assign(bytes.data(), static_cast<int>(bytes.size()));
    std::vector<uint8_t> body(n - n / 2, 2);
    big->bufBody.assign(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(n == 65492u, codec.CodeST(big.Get(), out)) << n;
  }
}

TEST(StreamPacketTest, ThirtyBytesPlusTheMediaBody) {
  CScopePtr<tagStreamPacket> p = Make<tagStreamPacket>();
  p->dwSeq = 1;
  p->wSubCmd = 0x17;
  p->ddwTinyId = 0x1122334455667788ull;
  p->dwRoomId = 1001;
  p->dwLocation = 7;
  p->dwTimeStamp = 0x00011234;
  SetBytes(p->bufBody, "5A");
  CDWKStreamPacketCodec codec;
  CBIBuffer out;
  ASSERT_TRUE(codec.CodeST(p.Get(), out));
  const char kStream[] =
      "02 00 1F 00 00 00 01 00 17 11 22 33 44 55 66 77 88 00 00 03 E9 00 00 00 07 00 01 12 34 5A 03";
  EXPECT_EQ(HexText(kStream), ToHex(out));

  CScopePtr<tagStreamPacket> d;
  std::vector<uint8_t> in = Hex(kStream);
  in[8] = 0x18;
  ASSERT_TRUE((Decode<CDWKStreamPacketCodec>(in, d)));
  EXPECT_EQ(0x18, d->wSubCmd);
  EXPECT_EQ(0x00011234u, d->dwTimeStamp);
  EXPECT_EQ("5A", ToHex(d->bufBody));
  EXPECT_EQ(0u, d->bufExt.len);
  EXPECT_EQ(0u, d->dwStreamCounter);

  CScopePtr<tagStreamPacket> empty = Make<tagStreamPacket>();
  ASSERT_TRUE(codec.CodeST(empty.Get(), out));
  EXPECT_EQ(30u, out.GetSize());
  EXPECT_FALSE((Decode<CDWKStreamPacketCodec>(std::vector<uint8_t>(in.begin(), in.begin() + 29), d)));
}

TEST(TlvCodecTest, WritesEntriesOneAfterAnother) {
  CTLVCodec tlv;
  CBIPack times;
  times.Adduint32(180000, 1);
  times.Adduint32(42000, 1);
  ASSERT_TRUE(tlv.AddTLV(UDTEX_TLV_ACCOMPANY_TIME, times));
  EXPECT_EQ(0u, times.GetBufferOutLen()) << "the value's bytes were moved in";
  CBIPack empty;
  ASSERT_TRUE(tlv.AddTLV(UDTEX_TLV_CUSTOM_DATA, empty));
  tag_bi_buf out;
  ASSERT_TRUE(tlv.GetBufferOut(out));
  EXPECT_EQ("00 01 00 08 00 02 BF 20 00 00 A4 10 00 02 00 00", ToHex(out));

  CTLVCodec big;
  CBIPack value;
  std::vector<uint8_t> bytes(65536, 1);
  value.AddBuf(bytes.data(), 65536);
  EXPECT_FALSE(big.AddTLV(UDTEX_TLV_CUSTOM_DATA, value)) << "the 16-bit length cannot count it";
  EXPECT_EQ(0u, big.GetBufferOutLen());
}

TEST(TlvCodecTest, ReadingWalksCompleteEntriesAndStopsAtStrayBytes) {
  // A zero-length value reads back empty; one to three stray bytes end the walk.
  for (const std::string stray : {"", "00", "00 01", "00 01 00"}) {
    SCOPED_TRACE(stray);
    tag_bi_buf in;
    SetBytes(in, "00 02 00 00 00 01 00 02 AB CD " + stray);
    CTLVCodec tlv;
    tlv.SetBufferIn(in);
    std::vector<std::string> seen;
    int failures = 0;
    while (!tlv.IsEnd()) {
      UDTExTLVTypes type;
      CBIPack value;
      if (!tlv.GetTLV(type, value)) {
        ++failures;
        EXPECT_EQ(0u, value.GetBufferByteLeft());
        continue;
      }
      std::vector<uint8_t> v(value.GetBufferByteLeft());
      if (!v.empty()) value.GetBuf(v.data(), static_cast<int>(v.size()), 1);
      seen.push_back(std::to_string(type) + ":" + ToHex(v));
    }
    EXPECT_EQ((std::vector<std::string>{"2:", "1:AB CD"}), seen);
    EXPECT_EQ(stray.empty() ? 0 : 1, failures);
  }
  // A length past the end: no entry, and the walk ends.
  tag_bi_buf in;
  SetBytes(in, "00 01 00 05 AB CD");
  CTLVCodec tlv;
  tlv.SetBufferIn(in);
  UDTExTLVTypes type;
  CBIPack value;
  EXPECT_FALSE(tlv.GetTLV(type, value));
  EXPECT_TRUE(tlv.IsEnd());
}

TEST(AudioAdvanceParamTest, CollectsBytesWithoutPrefixes) {
  AudioAdvanceParam param;
  CBIBuffer out;
  EXPECT_FALSE(param.GetBufferOut(out));
  uint8_t a[] = {1, 2};
  uint8_t b[] = {3};
  EXPECT_TRUE(param.AddAdvanceInfo(2, a));
  EXPECT_TRUE(param.AddAdvanceInfo(1, b));
  EXPECT_FALSE(param.AddAdvanceInfo(4, nullptr));
  ASSERT_TRUE(param.GetBufferOut(out));
  EXPECT_EQ("01 02 03", ToHex(out));
}

}  // namespace
