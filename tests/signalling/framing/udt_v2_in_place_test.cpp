// The media path's in-place version 2 write and read against the record codec: the same bytes out
// for every shape of packet, the same fields and the same refusals in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "signalling/framing/udt_codec_base_v2.h"
#include "transport/binary/bi_buffer.h"

namespace {

using nskyz::av::roomframing::ByteSpan;

struct Shape {
  const char* name;
  uint32_t extBytes;
  uint32_t bodyBytes;
};

std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
  return b;
}

void FillHead(UDTCodecBaseEncode_V2& p) {
  p.dwSeq = 0x01020304;
  p.wSubCmd = 0x1A1;
  p.ddwTinyId = 0x1122334455667788ull;
  p.dwRoomId = 1001;
  p.dwLocation = 7;
  p.wSendTimeLow = 0xBEEF;
  p.ddwSendTime = 0x0000018C12345678ull;
  p.cStreamType = 2;
  p.dwStreamCounter = 0xA0B0C0D0;
}

// The codec's bytes for the same packet; empty when it refuses.
std::vector<uint8_t> CodecBytes(const std::vector<uint8_t>& ext, const std::vector<uint8_t>& body) {
  nskyz::av::CScopePtr<UDTCodecBaseEncode_V2> p;
  p.Attach(new UDTCodecBaseEncode_V2());
  FillHead(*p);
  p->bufExt.assign(ext.data(), static_cast<int>(ext.size()));
  p->bufBody.assign(body.data(), static_cast<int>(body.size()));
  UDTCodecBase_V2 codec;
  nskyz::av::CBIBuffer out;
  if (!codec.CodeST(p.Get(), out)) return {};
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

TEST(UDTPacketV2InPlace, WritesTheCodecsBytesAndReadsTheCodecsFields) {
  const Shape shapes[] = {
      {"empty body", 0, 0},     {"voice frame", 0, 100}, {"with extension", 12, 100},
      {"extension only", 9, 0}, {"one byte", 0, 1},      {"largest", 100, 0xFFFF - 43 - 100},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const std::vector<uint8_t> ext = Bytes(s.extBytes, 0x11);
    const std::vector<uint8_t> body = Bytes(s.bodyBytes, 0x55);
    const std::vector<uint8_t> expected = CodecBytes(ext, body);
    ASSERT_FALSE(expected.empty());
    UDTCodecBaseEncode_V2 head;
    FillHead(head);
    std::vector<uint8_t> out(nskyz::av::roomframing::UDTPacketV2Bytes(s.extBytes, s.bodyBytes));
    ASSERT_TRUE(nskyz::av::roomframing::WriteUDTPacketV2(head, ByteSpan{ext.data(), s.extBytes},
                                                         ByteSpan{body.data(), s.bodyBytes}, out.data()));
    EXPECT_EQ(expected, out);

    // Read back in place: every field the codec reads, extension and body pointing into the packet.
    nskyz::av::CScopePtr<UDTCodecBaseDecode_V2> ref;
    ref.Attach(new UDTCodecBaseDecode_V2());
    UDTCodecBase_V2 codec;
    ASSERT_TRUE(codec.DecodeBuffer(out.data(), static_cast<uint32_t>(out.size()), ref.Get(), nullptr));
    UDTCodecBaseDecode_V2 got;
    ByteSpan gotExt;
    ByteSpan gotBody;
    ASSERT_TRUE(nskyz::av::roomframing::ReadUDTPacketV2(out.data(), static_cast<uint32_t>(out.size()), got,
                                                        gotExt, gotBody));
    EXPECT_EQ(ref->wLength, got.wLength);
    EXPECT_EQ(ref->dwSeq, got.dwSeq);
    EXPECT_EQ(ref->wSubCmd, got.wSubCmd);
    EXPECT_EQ(ref->ddwTinyId, got.ddwTinyId);
    EXPECT_EQ(ref->dwRoomId, got.dwRoomId);
    EXPECT_EQ(ref->dwLocation, got.dwLocation);
    EXPECT_EQ(ref->wSendTimeLow, got.wSendTimeLow);
    EXPECT_EQ(ref->ddwSendTime, got.ddwSendTime);
    EXPECT_EQ(ref->cStreamType, got.cStreamType);
    EXPECT_EQ(0xA0B0C0D0u, got.dwRecvCounter);
    EXPECT_EQ(ref->wExtLength, got.wExtLength);
    EXPECT_EQ(ref->cEnd, got.cEnd);
    EXPECT_EQ(ext, std::vector<uint8_t>(gotExt.data, gotExt.data + gotExt.len));
    EXPECT_EQ(body, std::vector<uint8_t>(gotBody.data, gotBody.data + gotBody.len));
    if (s.bodyBytes != 0) {
      EXPECT_EQ(out.data() + 42 + s.extBytes, gotBody.data);
    }
  }
}

TEST(UDTPacketV2InPlace, RefusesWhatTheCodecRefuses) {
  // One byte too long for the 16-bit length: refused by both, nothing written.
  const std::vector<uint8_t> body = Bytes(0xFFFF - 43 + 1, 1);
  EXPECT_TRUE(CodecBytes({}, body).empty());
  UDTCodecBaseEncode_V2 head;
  EXPECT_FALSE(nskyz::av::roomframing::WriteUDTPacketV2(head, ByteSpan{}, ByteSpan{body.data(), 0xFFFF - 42},
                                                        nullptr));

  // Every cut of a packet with an extension, and an extension length that runs past the end.
  const std::vector<uint8_t> ext = Bytes(5, 3);
  std::vector<uint8_t> whole = CodecBytes(ext, Bytes(20, 9));
  std::vector<std::vector<uint8_t>> inputs;
  for (size_t n = 0; n < whole.size(); ++n) inputs.emplace_back(whole.begin(), whole.begin() + n);
  std::vector<uint8_t> longExt = whole;
  longExt[40] = 0x01;  // extension length 0x0105
  inputs.push_back(longExt);
  inputs.push_back(whole);
  for (const std::vector<uint8_t>& in : inputs) {
    SCOPED_TRACE(in.size());
    nskyz::av::CScopePtr<UDTCodecBaseDecode_V2> ref;
    ref.Attach(new UDTCodecBaseDecode_V2());
    UDTCodecBase_V2 codec;
    std::vector<uint8_t> copy = in;
    const bool codecOk = codec.DecodeBuffer(copy.empty() ? nullptr : copy.data(),
                                            static_cast<uint32_t>(copy.size()), ref.Get(), nullptr);
    UDTCodecBaseDecode_V2 got;
    ByteSpan e;
    ByteSpan b;
    EXPECT_EQ(codecOk, nskyz::av::roomframing::ReadUDTPacketV2(in.empty() ? nullptr : in.data(),
                                                               static_cast<uint32_t>(in.size()), got, e, b));
  }
}

}  // namespace
