// The media that passes a room logic: the extensions it writes on outgoing audio (read back from
// what the loopback server received over reliable UDP), the position packets before the audio,
// and on the way in the first packet of a sender, the custom-data rules with their events, the
// accompaniment clock and the packets that carry positions.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "roomlogic/support/room_logic_rig.h"
#include "tools/testservice/room/room_server.h"

namespace {

using nskyz::av::AV_ERR_EXCLUSIVE_OPERATION;
using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::testservice::RoomPacket;
using rltest::RoomLogicRig;

constexpr uint64_t kSender = 11;
constexpr uint16_t kMediaSubCmd = 0x1A1;

using Entry = std::pair<uint16_t, std::vector<uint8_t>>;

// The entries of an extension block, read here byte by byte (u16 type, u16 length, value).
std::vector<Entry> ParseTlvs(const std::vector<uint8_t>& ext) {
  std::vector<Entry> out;
  size_t i = 0;
  while (i + 4 <= ext.size()) {
    const uint16_t type = static_cast<uint16_t>(ext[i] << 8 | ext[i + 1]);
    const size_t n = static_cast<size_t>(ext[i + 2] << 8 | ext[i + 3]);
    if (i + 4 + n > ext.size()) break;
    out.emplace_back(type, std::vector<uint8_t>(ext.begin() + i + 4, ext.begin() + i + 4 + n));
    i += 4 + n;
  }
  return out;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x);
}

std::vector<uint8_t> Tlv(uint16_t type, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> v;
  Put16(v, type);
  Put16(v, static_cast<uint32_t>(value.size()));
  v.insert(v.end(), value.begin(), value.end());
  return v;
}

std::vector<uint8_t> CustomTlv(uint32_t uuid, const std::string& text) {
  std::vector<uint8_t> value;
  Put32(value, uuid);
  Put16(value, static_cast<uint32_t>(text.size()));
  value.insert(value.end(), text.begin(), text.end());
  return Tlv(2, value);
}

// A media payload: the 6-byte head of `type`, then `body`.
std::vector<uint8_t> Payload(uint8_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> p = {0x10, 0x20, 0x30, 0x40, type, 1};
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// A position message {1: {1: x, 2: y, 3: z}} (plus {2: {2: team}} when team is not 0), written by
// hand with non-negative coordinates below 128.
std::vector<uint8_t> PositionMessage(uint8_t x, uint8_t y, uint8_t z, uint8_t team = 0) {
  std::vector<uint8_t> m = {0x0A, 6, 0x08, x, 0x10, y, 0x18, z};
  if (team != 0) m.insert(m.end(), {0x12, 2, 0x10, team});
  return m;
}

// head | L | message | L, then `audio` (a type-10 packet's sound, which follows the message).
std::vector<uint8_t> PositionPayload(uint8_t type, const std::vector<uint8_t>& message,
                                     const std::vector<uint8_t>& audio = {}, bool trailer = true) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(message.size())};
  body.insert(body.end(), message.begin(), message.end());
  if (trailer) body.push_back(static_cast<uint8_t>(message.size()));
  body.insert(body.end(), audio.begin(), audio.end());
  return Payload(type, body);
}

nskyz::av::CScopePtr<tagStreamPacket> Packet(uint64_t sender, uint32_t counter,
                                             const std::vector<uint8_t>& payload,
                                             const std::vector<uint8_t>& ext = {}) {
  nskyz::av::CScopePtr<tagStreamPacket> p;
  p.Attach(new tagStreamPacket());
  p->ddwTinyId = sender;
  p->dwSeq = counter;
  p->dwStreamCounter = counter;
  p->bufBody.assign(payload.data(), static_cast<int>(payload.size()));
  if (!ext.empty()) p->bufExt.assign(ext.data(), static_cast<int>(ext.size()));
  return p;
}

std::string CustomJson(const std::string& content, uint64_t sender) {
  return "{\"content\":\"" + content + "\",\"senderid\":\"" + std::to_string(sender) + "\"}\n";
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.CreateWithServer());
    ASSERT_TRUE(rig_.Enter());
  }

  // Reliable UDP on, which over TCP sends each packet at once with its extension block.
  void SwitchUdtOn() {
    rig_.PushPB(0x11B, rltest::QosBody(1));
    ASSERT_TRUE(rig_.PollUntil([&] { return rig_.logic->IsUdtSendEnabled() && rig_.logic->IsEnableUDT(); }));
  }

  uint32_t SendAudio(size_t bytes = 20) {
    const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
    const std::vector<uint8_t> body(bytes, 0x55);
    return rig_.logic->SendStream(head.data(), 6, body.data(), static_cast<uint32_t>(body.size()), 0x04030201,
                                  1);
  }

  // The media packets the server received, in order.
  std::vector<RoomPacket> Media(size_t count) {
    EXPECT_TRUE(rig_.WaitForSubCmd(kMediaSubCmd, count));
    std::vector<RoomPacket> out;
    for (const RoomPacket& p : rig_.server.Received()) {
      if (p.subCmd == kMediaSubCmd) out.push_back(p);
    }
    return out;
  }

  // The custom data of a received media packet; empty when it carried none.
  static std::string CustomOf(const RoomPacket& p) {
    for (const Entry& t : ParseTlvs(p.extension)) {
      if (t.first == 2 && t.second.size() >= 6) return std::string(t.second.begin() + 6, t.second.end());
    }
    return {};
  }

  void Receive(const nskyz::av::CScopePtr<tagStreamPacket>& p) {
    int delay = 0;
    rig_.logic->CsSink_OnRecvStream(0, p.Get(), &delay);
  }

  RoomLogicRig rig_;
};

TEST_F(StreamTest, CustomDataRidesOnEveryAudioPacketUntilStoppedOrOnExactlyTheCount) {
  SwitchUdtOn();
  EXPECT_EQ(0, rig_.logic->SendCustomData("all", 3, -1));
  // A second request while sending is refused and leaves the data on the wire alone.
  EXPECT_EQ(AV_ERR_EXCLUSIVE_OPERATION, rig_.logic->SendCustomData("other", 5, 3));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(1u, SendAudio());
  EXPECT_EQ(0, rig_.logic->StopSendCustomData());
  ASSERT_EQ(1u, SendAudio());
  EXPECT_EQ(0, rig_.logic->SendCustomData("three", 5, 3));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(1u, SendAudio());
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, rig_.logic->StopSendCustomData());

  std::vector<std::string> seen;
  for (const RoomPacket& p : Media(10)) seen.push_back(CustomOf(p));
  EXPECT_EQ((std::vector<std::string>{"all", "all", "all", "all", "", "three", "three", "three", "", ""}),
            seen);
  // The value: uuid (one more for each accepted request), the size and the bytes.
  const std::vector<RoomPacket> media = Media(10);
  const std::vector<Entry> first = ParseTlvs(media[0].extension);
  const std::vector<Entry> later = ParseTlvs(media[5].extension);
  ASSERT_EQ(1u, first.size());
  ASSERT_EQ(1u, later.size());
  const uint32_t uuid1 = uint32_t{first[0].second[0]} << 24 | first[0].second[1] << 16 |
                         first[0].second[2] << 8 | first[0].second[3];
  const uint32_t uuid2 = uint32_t{later[0].second[0]} << 24 | later[0].second[1] << 16 |
                         later[0].second[2] << 8 | later[0].second[3];
  EXPECT_EQ(uuid1 + 1, uuid2);
  // The counter starts at a random multiple of 1000, plus 1, and moves before each use.
  EXPECT_EQ(2u, uuid1 % 1000);
  EXPECT_EQ(0, first[0].second[4]);
  EXPECT_EQ(3, first[0].second[5]);
  // The content never reaches the log.
  EXPECT_EQ(0, rig_.CountLog("three"));
}

TEST_F(StreamTest, CustomDataArgumentsOutsideTheRulesAreRefused) {
  const std::string max(256, 'a');
  const std::string over(257, 'a');
  struct Case {
    const char* data;
    int size;
    int repeat;
    int result;
  } cases[] = {
      {nullptr, 3, 1, 1004}, {"abc", 0, 1, 1004},          {"abc", 3, 0, 1004},
      {"abc", 3, -2, 1004},  {over.c_str(), 257, 1, 1004}, {max.c_str(), 256, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, rig_.logic->SendCustomData(c.data, c.size, c.repeat)) << c.size;
  EXPECT_EQ(1, rig_.CountLog("data size is beyond max"));
  EXPECT_EQ(2, rig_.CountLog("repeatCout is invalid"));
}

TEST_F(StreamTest, TheAccompanimentClockRidesWithTheCustomData) {
  SwitchUdtOn();
  rig_.session->audio->totalMs.store(5000);
  rig_.session->audio->currentMs.store(1200);
  ASSERT_EQ(0, rig_.logic->SendCustomData("x", 1, 1));
  ASSERT_EQ(1u, SendAudio());
  rig_.session->audio->totalMs.store(0);
  rig_.session->audio->currentMs.store(0);
  ASSERT_EQ(1u, SendAudio());
  // A played time the engine could not read (-1) and no total: no clock, not 4294967295 ms.
  rig_.session->audio->currentMs.store(0xFFFFFFFF);
  ASSERT_EQ(1u, SendAudio());
  const std::vector<RoomPacket> media = Media(3);
  const std::vector<Entry> ext = ParseTlvs(media[0].extension);
  ASSERT_EQ(2u, ext.size());
  EXPECT_EQ(1, ext[0].first);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x13, 0x88, 0, 0, 0x04, 0xB0}), ext[0].second);
  EXPECT_EQ(2, ext[1].first);
  EXPECT_TRUE(media[1].extension.empty());
  EXPECT_TRUE(media[2].extension.empty());
}

TEST_F(StreamTest, APositionPacketPrecedesItsAudioAtMostEvery251Ms) {
  SwitchUdtOn();
  rig_.logic->Enable3DVoice(true);
  const int32_t position[3] = {100, -5, 7};
  const float axis[3] = {1, 0, 0};
  rig_.logic->UpdateSelfPosition(position, axis, axis, axis);
  ASSERT_EQ(1u, SendAudio());
  rig_.Advance(250);
  ASSERT_EQ(1u, SendAudio());
  rig_.Advance(1);
  ASSERT_EQ(1u, SendAudio());
  const std::vector<RoomPacket> media = Media(5);
  std::vector<int> types;
  for (const RoomPacket& p : media) types.push_back(p.streamType);
  EXPECT_EQ((std::vector<int>{200, 1, 1, 200, 1}), types);
  // head of the audio with byte 4 at 200 | L | {1: {1: 100, 2: -5, 3: 7}} | L, no extension.
  std::vector<uint8_t> message = {0x0A, 15, 0x08, 100, 0x10};
  for (uint8_t b : {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}) message.push_back(b);
  message.insert(message.end(), {0x18, 7});
  std::vector<uint8_t> expected = {1, 2, 3, 4, 200, 1, static_cast<uint8_t>(message.size())};
  expected.insert(expected.end(), message.begin(), message.end());
  expected.push_back(static_cast<uint8_t>(message.size()));
  EXPECT_EQ(expected, media[0].body);
  EXPECT_TRUE(media[0].extension.empty());
  EXPECT_EQ(message.size() + 8, media[0].body.size());
  EXPECT_EQ(26u, media[1].body.size());
}

TEST_F(StreamTest, APacketBeyondWhatTheEngineSendsOrOutsideTheRoomIsNotSent) {
  const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
  const std::vector<uint8_t> big(2049, 1);
  EXPECT_EQ(0u, rig_.logic->SendStream(head.data(), 6, big.data(), 2049, 0, 1));
  EXPECT_EQ(1, rig_.CountLog("SendStream refused: head 6 and payload 2049 bytes"));
  EXPECT_EQ(1u, rig_.logic->SendStream(head.data(), 6, big.data(), 2048, 0, 1));
  // 0x17 without reliable UDP.
  ASSERT_TRUE(rig_.WaitForSubCmd(0x17, 1));
  rig_.logic->SetRoomState(EDWKROOM_NONE);
  EXPECT_EQ(0u, SendAudio());
}

TEST_F(StreamTest, ANewSendersFirstPacketIsCountedButItsDataDeliveredOnlyFromTheSecond) {
  Receive(Packet(kSender, 10, Payload(1, {1, 2, 3}), CustomTlv(7, "hello")));
  EXPECT_TRUE(rig_.sink->custom.Lines().empty());
  Receive(Packet(kSender, 11, Payload(1, {1, 2, 3}), CustomTlv(7, "hello")));
  Receive(Packet(kSender, 12, Payload(1, {1, 2, 3}), CustomTlv(7, "hello")));
  EXPECT_EQ((std::vector<std::string>{CustomJson("hello", kSender)}), rig_.sink->custom.Lines());
  // Every packet reaches the sink with the delay it gave.
  EXPECT_EQ(3u, rig_.sink->media.Count("stream 11 1 9"));
  // A newer packet without the data: the sender stopped.
  Receive(Packet(kSender, 13, Payload(1, {1, 2, 3})));
  Receive(Packet(kSender, 14, Payload(1, {1, 2, 3})));
  EXPECT_EQ((std::vector<std::string>{CustomJson("hello", kSender), CustomJson("", kSender)}),
            rig_.sink->custom.Lines());
  // Data of this client itself is never delivered.
  const uint64_t self = rltest::kSelfTinyId;
  Receive(Packet(self, 1, Payload(1, {1})));
  Receive(Packet(self, 2, Payload(1, {1}), CustomTlv(9, "mine")));
  EXPECT_EQ(2u, rig_.sink->custom.Lines().size());
}

TEST_F(StreamTest, DataNotSeenFor1001MsEndsAtTheNext500MsCheck) {
  ASSERT_TRUE(rig_.StartHello());
  Receive(Packet(kSender, 1, Payload(1, {0})));
  Receive(Packet(kSender, 2, Payload(1, {0}), CustomTlv(5, "bye")));
  ASSERT_EQ(1u, rig_.sink->custom.Lines().size());
  // The checks at 500 and 1000 ms find it younger than 1001 ms; the one at 1500 ms ends it.
  ASSERT_TRUE(rig_.Run(1000));
  EXPECT_EQ(1u, rig_.sink->custom.Lines().size());
  ASSERT_TRUE(rig_.Run(500));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.sink->custom.Lines().size() == 2; }));
  EXPECT_EQ(CustomJson("", kSender), rig_.sink->custom.Lines()[1]);
  // Once: the entry is empty now.
  ASSERT_TRUE(rig_.Run(2000));
  EXPECT_EQ(2u, rig_.sink->custom.Lines().size());
}

TEST_F(StreamTest, OnlySoManySendersAreKeptTheFirstHeardMakingRoom) {
  const uint64_t first = 5000;
  Receive(Packet(first, 1, Payload(1, {0})));
  for (uint64_t s = 1; s < CDWKRoomLogic::kMaxStreamSenders; ++s)
    Receive(Packet(first + s, 1, Payload(1, {0})));
  // Still known: its data is delivered.
  Receive(Packet(first, 2, Payload(1, {0}), CustomTlv(1, "known")));
  EXPECT_EQ(1u, rig_.sink->custom.Lines().size());
  // One more sender pushes the first out: its next packet is a first packet again, unread.
  Receive(Packet(first + CDWKRoomLogic::kMaxStreamSenders, 1, Payload(1, {0})));
  Receive(Packet(first, 3, Payload(1, {0}), CustomTlv(2, "again")));
  EXPECT_EQ(1u, rig_.sink->custom.Lines().size());
  Receive(Packet(first, 4, Payload(1, {0}), CustomTlv(2, "again")));
  EXPECT_EQ(2u, rig_.sink->custom.Lines().size());
}

TEST_F(StreamTest, QuittingClearsThePacketCounters) {
  const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
  const std::vector<uint8_t> body(10, 0);
  ASSERT_EQ(1u, rig_.logic->SendStream(head.data(), 6, body.data(), 10, 0, 1));
  Receive(Packet(kSender, 1, Payload(1, {0})));
  auto quit = rltest::New<rltest::QuitRecorder>();
  ASSERT_TRUE(rig_.logic->Quit(QUIT_REASON_NORMAL, quit.get()));
  rig_.logic->OutputAudioPkgLog();
  EXPECT_EQ(0, rig_.CountLog("AVDATA in 4 secs."));
}

TEST_F(StreamTest, OtherUuidsNeedANewerSequenceOrElevenRewoundPackets) {
  Receive(Packet(kSender, 100, Payload(1, {0})));
  Receive(Packet(kSender, 101, Payload(1, {0}), CustomTlv(1, "a")));
  // Older than what was delivered: stale.
  Receive(Packet(kSender, 90, Payload(1, {0}), CustomTlv(2, "b")));
  EXPECT_EQ(1u, rig_.sink->custom.Lines().size());
  // The sender started again far below: the eleventh such packet in a row is taken.
  for (int i = 0; i < 10; ++i) Receive(Packet(kSender, 5 + i, Payload(1, {0}), CustomTlv(3, "c")));
  EXPECT_EQ(1u, rig_.sink->custom.Lines().size());
  Receive(Packet(kSender, 15, Payload(1, {0}), CustomTlv(3, "c")));
  EXPECT_EQ((std::vector<std::string>{CustomJson("a", kSender), CustomJson("c", kSender)}),
            rig_.sink->custom.Lines());
  // A newer uuid at a newer sequence is taken at once.
  Receive(Packet(kSender, 16, Payload(1, {0}), CustomTlv(4, "d")));
  EXPECT_EQ(3u, rig_.sink->custom.Lines().size());
}

TEST_F(StreamTest, DamagedExtensionsEndTheWalkAndThePacketStillGoesOn) {
  Receive(Packet(kSender, 1, Payload(1, {0})));
  struct Case {
    std::vector<uint8_t> ext;
    const char* log;
  } cases[] = {
      {{0, 2, 0, 9, 0, 0}, nullptr},                           // entry longer than the block
      {Tlv(2, {0, 0, 0, 5}), "get UUID or size failed"},       // no size
      {Tlv(2, {0, 0, 0, 5, 0, 9, 'a'}), "get RawBuf failed"},  // fewer bytes than the size
      {Tlv(1, {0, 0, 0, 1}), "get total or cur failed"},       // one clock value
  };
  uint32_t seq = 2;
  for (const Case& c : cases) {
    Receive(Packet(kSender, seq++, Payload(1, {0}), c.ext));
    if (c.log != nullptr) {
      EXPECT_EQ(1, rig_.CountLog(c.log)) << c.log;
    }
  }
  EXPECT_EQ(5u, rig_.sink->media.Count("stream 11 1 7"));
  EXPECT_TRUE(rig_.sink->custom.Lines().empty());
  // A payload of 6 bytes goes on untouched and unread.
  Receive(Packet(kSender, seq++, {1, 2, 3, 4, 1, 1}, CustomTlv(8, "z")));
  EXPECT_EQ(1u, rig_.sink->media.Count("stream 11 1 6"));
  EXPECT_TRUE(rig_.sink->custom.Lines().empty());
}

TEST_F(StreamTest, TheSendersAccompanimentClockReachesTheAudioLogicWithTheSinksDelay) {
  std::vector<uint8_t> clock;
  Put32(clock, 90000);
  Put32(clock, 4500);
  Receive(Packet(kSender, 1, Payload(1, {0}), Tlv(1, clock)));
  Receive(Packet(kSender, 2, Payload(1, {0}), Tlv(1, clock)));
  EXPECT_EQ((std::vector<std::string>{"accompany 11 90000 4500 30"}), rig_.session->audio->journal.Lines());
  rig_.session->hasAudioLogic.store(false);
  Receive(Packet(kSender, 3, Payload(1, {0}), Tlv(1, clock)));
  EXPECT_EQ(1u, rig_.session->audio->journal.Lines().size());
}

TEST_F(StreamTest, PositionPacketsAreAppliedAndAudioWithAPositionBecomesPlainAudio) {
  const int32_t self[3] = {10, 20, 30};
  const float axis[3] = {1, 0, 0};
  rig_.logic->UpdateSelfPosition(self, axis, axis, axis);
  // A pure position packet: applied, forwarded unchanged.
  const std::vector<uint8_t> pure = PositionPayload(200, PositionMessage(15, 20, 27));
  Receive(Packet(kSender, 1, pure));
  EXPECT_EQ(1u, rig_.sink->media.Count("uin 11 5 0 -3"));
  EXPECT_EQ(1u, rig_.sink->media.Count("stream 11 200 " + std::to_string(pure.size())));
  // Audio with a position: type 1, the message and its length byte gone, the sound intact.
  const std::vector<uint8_t> sound = {0xA1, 0xA2, 0xA3, 0xA4};
  nskyz::av::CScopePtr<tagStreamPacket> p =
      Packet(kSender, 2, PositionPayload(10, PositionMessage(11, 21, 31), sound, false));
  const uint32_t before = p->bufBody.len;
  Receive(p);
  EXPECT_EQ(1u, rig_.sink->media.Count("uin 11 1 1 1"));
  ASSERT_EQ(before - 9, p->bufBody.len);
  EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 1, 1, 0xA1, 0xA2, 0xA3, 0xA4}),
            std::vector<uint8_t>(p->bufBody.data, p->bufBody.data + p->bufBody.len));
  // No position: (0, 0, 0). A length byte past the payload: nothing applied.
  std::vector<uint8_t> none = {0x0A, 18, 0x08};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) none.push_back(static_cast<uint8_t>(0x08 + 8 * k));
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0x07}) none.push_back(b);
  }
  Receive(Packet(kSender, 3, PositionPayload(200, none)));
  EXPECT_EQ(1u, rig_.sink->media.Count("uin 11 0 0 0"));
  Receive(Packet(kSender, 4, Payload(200, {40, 1, 2})));
  size_t applied = 0;
  for (const std::string& l : rig_.sink->media.Lines()) applied += l.rfind("uin ", 0) == 0;
  EXPECT_EQ(3u, applied);
  EXPECT_EQ(1u, rig_.sink->media.Count("stream 11 200 9"));
}

// The 3D rules of a position from the stream: (rule, expected offset) by team, lists and switch.
TEST_F(StreamTest, TeamListAndBlackListRulesDecideWhoIsRenderedIn3D) {
  const int32_t self[3] = {0, 0, 0};
  const float axis[3] = {1, 0, 0};
  rig_.logic->UpdateSelfPosition(self, axis, axis, axis);
  uint32_t seq = 1;
  auto position = [&](uint64_t sender, uint8_t team) {
    Receive(Packet(sender, seq++, PositionPayload(200, PositionMessage(3, 4, 5, team))));
    const std::vector<std::string> lines = rig_.sink->media.Lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->rfind("uin ", 0) == 0) return *it;
    }
    return std::string();
  };
  // No team of our own: nobody is a teammate.
  EXPECT_EQ("uin 21 3 4 5", position(21, 7));
  rig_.logic->SetTeamId(7);
  EXPECT_EQ("uin 21 0 0 0", position(21, 7));  // a teammate
  EXPECT_EQ("uin 22 3 4 5", position(22, 8));  // another team
  EXPECT_EQ("uin 23 0 0 0", position(23, 0));  // no team in the packet: ours is assumed
  EXPECT_EQ(0, rig_.logic->AddSameTeamSpatializer("21"));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, rig_.logic->AddSameTeamSpatializer("21"));
  EXPECT_TRUE(rig_.logic->Need3DEffectForce(21));
  EXPECT_EQ("uin 21 3 4 5", position(21, 7));
  EXPECT_EQ(0, rig_.logic->RemoveSameTeamSpatializer("21"));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, rig_.logic->RemoveSameTeamSpatializer("21"));
  rig_.logic->EnableTeam3DVoice(true);
  EXPECT_EQ("uin 21 3 4 5", position(21, 7));
  EXPECT_EQ(0, rig_.logic->AddSpatializerBlacklist("22"));
  EXPECT_TRUE(rig_.logic->IsInSpatializerBlacklist(22));
  EXPECT_EQ("uin 22 0 0 0", position(22, 8));
  EXPECT_EQ(0, rig_.logic->ClearSpatializerBlacklist());
  EXPECT_EQ("uin 22 3 4 5", position(22, 8));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, rig_.logic->RemoveSpatializerBlacklist("22"));
  EXPECT_EQ(1, rig_.CountLog("AddSameTeamSpatializer push 21"));
  EXPECT_EQ(1, rig_.CountLog("AddSameTeamSpatializer AV_ERR_INVALID_ARGUMENT"));
  EXPECT_EQ(1, rig_.CountLog("RemoveSpatializerBlackList AV_ERR_INVALID_ARGUMENT"));
}

TEST_F(StreamTest, AfterTheHostGivesPositionsTheStreamsChangeNothing) {
  const int32_t self[3] = {1, 1, 1};
  const float axis[3] = {1, 0, 0};
  rig_.logic->UpdateSelfPosition(self, axis, axis, axis);
  const int32_t other[3] = {4, 1, 1};
  rig_.logic->UpdateOtherPosition(31, other);
  EXPECT_EQ(1u, rig_.sink->media.Count("uin 31 3 0 0"));
  Receive(Packet(31, 1, PositionPayload(200, PositionMessage(50, 50, 50))));
  EXPECT_EQ(0u, rig_.sink->media.Count("uin 31 49 49 49"));
  // Moving the player gives every stored member its new offset.
  const int32_t moved[3] = {2, 1, 1};
  rig_.logic->UpdateSelfPosition(moved, axis, axis, axis);
  EXPECT_EQ(1u, rig_.sink->media.Count("uin 31 2 0 0"));
  EXPECT_EQ(1u, rig_.sink->media.Count("self 2 1 1 range 0"));
}

}  // namespace
