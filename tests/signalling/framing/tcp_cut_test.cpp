// The rule that cuts the room TCP stream, on its own and as the loopback server's cutter applies it.
#include <gtest/gtest.h>

#include "signalling/framing/tcp_packet_length.h"
#include "signalling/support/cut_cases.h"
#include "tools/testservice/room/room_stream_cutter.h"

namespace {

using nskyz::av::multi::room::TcpGetPacketLength1;
using nskyz::testservice::RoomStreamCutter;
using sigtest::CutCase;

// A first byte of 0x02 takes the length from the next two bytes. 0x28 adds 10 to the two four-byte
// lengths: 0x0FFFF5 + 10 = 0xFFFFF is still accepted, and one more is refused.
TEST(TcpCutRuleTest, LengthFromTheFirstNineBytes) {
  struct Case {
    std::vector<uint8_t> head;
    bool ok;
    unsigned length;
  } cases[] = {
      {{0x02, 0x00, 0x40, 0, 0, 0, 0, 0}, false, 0},                       // 8 bytes
      {{0x02, 0x00, 0x40, 0, 0, 0, 0, 0, 0}, true, 64},                    // the binary total length
      {{0x02, 0x00, 0x05, 0, 0, 0, 0, 0, 0}, true, 5},                     // the channel closes below 9
      {{0x28, 0, 0, 0, 20, 0, 0, 0, 100}, true, 130},                      // 10 + head + body
      {{0x28, 0, 0, 0, 0, 0, 0, 0, 0}, true, 10},                          // an empty protocol-message packet
      {{0x28, 0x00, 0x0F, 0xFF, 0xF5, 0, 0, 0, 0}, true, 0xFFFFF},         // 1 MiB - 1
      {{0x28, 0x00, 0x0F, 0xFF, 0xF6, 0, 0, 0, 0}, false, 0},              // 1 MiB
      {{0x28, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0x20}, false, 0},           // wraps to 26 in 32 bits
      {{0x28, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0},  // the largest sum
      {{0x05, 0x00, 0x40, 0, 0, 0, 0, 0, 0}, false, 0},                    // neither framing
  };
  for (const Case& c : cases) {
    // None of the cases expects 12345, so a call that succeeds without setting the length is
    // caught.
    unsigned length = 12345;
    EXPECT_EQ(c.ok, TcpGetPacketLength1(c.head.data(), static_cast<unsigned>(c.head.size()), length) != 0)
        << c.head.size() << " bytes, first 0x" << std::hex << int(c.head[0]);
    // After a refusal the length is not looked at; callers cannot count on its value.
    if (c.ok) {
      EXPECT_EQ(c.length, length);
    }
  }
  unsigned length = 0;
  // A null pointer is refused even though the size claims enough bytes.
  EXPECT_FALSE(TcpGetPacketLength1(nullptr, 9, length));
}

TEST(TcpCutRuleTest, ServerCutterFollowsTheTable) {
  for (const CutCase& c : sigtest::CutCases()) {
    SCOPED_TRACE(c.what);
    // A cutter that has broken stays broken, so each case needs its own.
    RoomStreamCutter cutter;
    std::vector<uint8_t> packet;
    // Bytes arrive one at a time: the cut must not depend on how the stream is split.
    RoomStreamCutter::Result last = RoomStreamCutter::kNeedMore;
    for (uint8_t b : c.bytes) {
      cutter.Append(&b, 1);
      last = cutter.Next(packet);
      // Feeding stops at the first decision, so a packet has to come out on exactly its last byte.
      if (last != RoomStreamCutter::kNeedMore) break;
    }
    switch (c.outcome) {
      case CutCase::kNothingYet:
        EXPECT_EQ(RoomStreamCutter::kNeedMore, last);
        break;
      case CutCase::kPacket:
        ASSERT_EQ(RoomStreamCutter::kPacket, last);
        EXPECT_EQ(c.length, packet.size());
        // The packet was taken out of the buffer; asking again must not return it twice.
        EXPECT_EQ(RoomStreamCutter::kNeedMore, cutter.Next(packet));
        break;
      case CutCase::kClose:
        EXPECT_EQ(RoomStreamCutter::kBroken, last);
        // Nine more bytes are enough for the length rule to decide again, yet the cutter must not
        // recover.
        cutter.Append(c.bytes.data(), 9);
        EXPECT_EQ(RoomStreamCutter::kBroken, cutter.Next(packet)) << "broken for good";
        break;
    }
  }
}

TEST(TcpCutRuleTest, ServerCutterKeepsWhatFollowsAPacket) {
  RoomStreamCutter cutter;
  // The first packet is binary with length 0x000A. The second uses the other framing with an empty
  // head and one body byte: 10 + 0 + 1 = 11.
  std::vector<uint8_t> two = sigtest::Filled({0x02, 0x00, 0x0A}, 10);
  const std::vector<uint8_t> second = sigtest::Filled({0x28, 0, 0, 0, 0, 0, 0, 0, 1}, 11);
  two.insert(two.end(), second.begin(), second.end());
  // Both packets arrive in a single Append, so the second can only come from what the cutter kept
  // after the first.
  cutter.Append(two.data(), two.size());
  std::vector<uint8_t> packet;
  ASSERT_EQ(RoomStreamCutter::kPacket, cutter.Next(packet));
  EXPECT_EQ(10u, packet.size());
  ASSERT_EQ(RoomStreamCutter::kPacket, cutter.Next(packet));
  // Compared as a whole, so a cut that is off by one byte would show.
  EXPECT_EQ(second, packet);
  EXPECT_EQ(RoomStreamCutter::kNeedMore, cutter.Next(packet));
}

}  // namespace
