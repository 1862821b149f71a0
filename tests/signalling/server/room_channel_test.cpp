// The client's framed TCP request channel, set up as the room's (9-byte head, the room length
// rule), talking to the loopback room server: what the channel delivers and when it closes, and the
// packet coder's packets going both ways through it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/coder/i_packet_coder.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/framing/tcp_packet_length.h"
#include "signalling/support/cut_cases.h"
#include "signalling/support/hex.h"
#include "signalling/support/test_room.h"
#include "support/io_task.h"
#include "tools/testservice/room/room_server.h"
#include "transport/channel/bi_tcp_channel.h"

namespace {

using kyztest::Journal;
using nskyz::av::CBIBuffer;
using nskyz::av::CBIIChannel;
using nskyz::av::CBIIChannelSink;
using nskyz::av::CBITCPChannel;
using nskyz::av::CScopePtr;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomReply;
using nskyz::testservice::RoomServer;
using sigtest::CutCase;
using sigtest::ToHex;

constexpr uint64_t kSelf = sigtest::kSelfTinyId;

// Turns channel callbacks into journal lines that the test thread can wait for. The exact texts
// matter: Connected, Received and the close check search for them. The sink keeps a reference to
// the journal, which therefore has to outlive it.
class JournalSink : public CBIIChannelSink {
 public:
  explicit JournalSink(Journal& j) : m_j(j) {}
  void OnConnect(bool ok) override { m_j.Add(ok ? "connect" : "connect failed"); }
  void OnRecv(const nskyz::av::u8* data, int length) override {
    m_j.Add("recv " + ToHex(data, static_cast<size_t>(length)));
  }
  void OnTimeOut(nskyz::av::u32, int) override { m_j.Add("timeout"); }
  void OnClose() override { m_j.Add("close"); }

 private:
  Journal& m_j;
};

// Matches whole lines, so "connect" is not found in "connect failed".
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// A room TCP channel on its own IO task, connected to the loopback server.
class RoomChannel {
 public:
  // Creates and configures the channel on the IO task. The length rule, head length and sink are
  // set before Connect, so the first callback and the first bytes already find them in place. The
  // outcome arrives later through the sink; see Connected.
  explicit RoomChannel(uint16_t port) {
    m_sink = new JournalSink(journal);
    m_io.Run([&] {
      // Two pointers come back, but c alone is kept and released; tcp serves for the framing
      // setup.
      CBIIChannel* c = nullptr;
      nskyz::av::CBIITCPChannel* tcp = nullptr;
      CBITCPChannel::CreateInstance(&c, &tcp);
      m_channel = c;
      tcp->SetGetPacketLength(nskyz::av::multi::room::TcpGetPacketLength1);
      tcp->SetHeadLength(nskyz::av::multi::room::kTcpPacketHeadBytes);
      c->SetSink(m_sink);
      // INADDR_LOOPBACK is a host-order constant, so it is converted to network order here.
      c->Connect(htonl(INADDR_LOOPBACK), port);
    });
  }
  // The sink is detached on the IO task before the channel is released, so that teardown does not
  // call into it. The sink's own reference goes last, once the channel no longer points at it.
  ~RoomChannel() {
    m_io.Run([&] {
      m_channel->SetSink(nullptr);
      m_channel->Release();
    });
    m_sink->Release();
  }
  // Waits for either outcome, so a refused connection is reported at once instead of running into
  // the wait's time limit.
  bool Connected() {
    return journal.WaitFor([](const std::vector<std::string>& l) {
      return Has(l, "connect") || Has(l, "connect failed");
    }) && Has(journal.Lines(), "connect");
  }
  // Hands the channel a heap copy that is not freed here: it belongs to the channel from SendData
  // on. Because of the copy, the caller may encode the next packet into the same buffer straight
  // away.
  void Send(const CBIBuffer& packet) {
    m_io.Run([&] {
      auto* copy = static_cast<nskyz::av::u8*>(malloc(packet.GetSize()));
      memcpy(copy, packet.GetNativeBuf(), packet.GetSize());
      nskyz::av::u32 id = 0;
      m_channel->SendData(copy, packet.GetSize(), id, 1, 1000, 0);
    });
  }
  // The bytes of the n-th delivered packet (1-based), or "" when none came.
  std::string Received(size_t n) {
    std::string found;
    journal.WaitFor([&](const std::vector<std::string>& lines) {
      // The count restarts with each look at the journal, because the predicate may run many times
      // while lines arrive. With the lines "connect", "recv AA" and "recv BB", n = 2 yields "BB".
      size_t seen = 0;
      for (const std::string& l : lines) {
        if (l.rfind("recv ", 0) == 0 && ++seen == n) {
          found = l.substr(5);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Declared first and so destroyed last, after the IO task whose callbacks write to it.
  Journal journal;

 private:
  kyztest::IoTask m_io;
  JournalSink* m_sink;
  CBIIChannel* m_channel = nullptr;
};

class RoomChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  // n is the number of connections made so far, this one included. With a smaller n the wait could
  // end on an earlier connect and return the previous peer.
  int NewestPeer(size_t n) {
    EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected, n));
    // The previous channel's close may be recorded after this connect: take the newest connect.
    const auto events = server_.PeerEvents();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->kind == RoomPeerEventKind::kConnected) return it->peer;
    return -1;
  }
  RoomServer server_;
};

TEST_F(RoomChannelTest, ChannelCutsWhatTheServerSendsByTheRoomRule) {
  size_t connections = 0;
  for (const CutCase& c : sigtest::CutCases()) {
    SCOPED_TRACE(c.what);
    RoomChannel channel(server_.TcpPort());
    ASSERT_TRUE(channel.Connected());
    // The server lives through the whole loop and its events add up, so the expected number of
    // connects rises with each case.
    const int peer = NewestPeer(++connections);
    ASSERT_TRUE(server_.SendRaw(peer, c.bytes));
    // The close is awaited first, so the journal is read when the channel has finished and a
    // "recv" line would already be there.
    if (c.outcome == CutCase::kClose) {
      EXPECT_TRUE(channel.journal.WaitFor([](const std::vector<std::string>& l) { return Has(l, "close"); }));
      for (const std::string& l : channel.journal.Lines())
        EXPECT_NE(0u, l.rfind("recv ", 0)) << "nothing delivered";
      continue;
    }
    std::vector<uint8_t> whole = c.bytes;
    if (c.outcome == CutCase::kNothingYet) {
      // Completing the 64-byte packet delivers it once, whole.
      const std::vector<uint8_t> rest(56, 0x5A);
      ASSERT_TRUE(server_.SendRaw(peer, rest));
      whole.insert(whole.end(), rest.begin(), rest.end());
    }
    EXPECT_EQ(ToHex(whole), channel.Received(1));
  }
}

// Sends a binary request, a protocol message and a push acknowledgement over one connection.
// Received(n) counts over that connection: 1 is the binary reply, 2 the protocol-message reply and
// 3 the push.
TEST_F(RoomChannelTest, CoderPacketsGoBothWaysThroughTheChannel) {
  server_.SetScript(0x0B, [](RoomReply& r) { r.Respond(0, {0, 0, 0, 0}); });
  server_.SetScript(0x403, [](RoomReply& r) { r.RespondPB(0, {0xC2, 0x02, 0x00}); });

  sigtest::TestRoom t = sigtest::MakeTestRoom();
  ASSERT_TRUE(t.coder);
  AVScopePtr<IPacketCoder>& coder = t.coder;

  RoomChannel channel(server_.TcpPort());
  ASSERT_TRUE(channel.Connected());
  const int peer = NewestPeer(1);

  CScopePtr<tagCsCmdDataSend> fetch;
  fetch.Attach(new tagCsCmdDataSend());
  fetch->wSubCmd = 0x0B;
  fetch->wReplySubCmd = 0x0C;
  const uint8_t seqBody[] = {0, 0, 0, 7};
  fetch->bufRawBody.assign(seqBody, 4);
  CBIBuffer out;
  Cs0xXX_0xXX::CCmdCodec codec;
  ASSERT_TRUE(coder->EncodeCsCmdPacket(0x33, fetch.Get(), &codec, out));
  channel.Send(out);

  const std::vector<uint8_t> reply = sigtest::Hex(channel.Received(1));
  tagCsCmdDataReply* decoded = nullptr;
  Cs0xXX_0xXX::CCmdCodec replyCodec;
  ASSERT_TRUE(coder->DecodeCsCmdPacket(reply.data(), static_cast<uint32_t>(reply.size()), &replyCodec,
                                       fetch.Get(), &decoded));
  EXPECT_EQ(0u, decoded->dwResult);
  EXPECT_EQ(0x0C, decoded->wSubCmd);
  EXPECT_EQ("00 00 00 00", ToHex(decoded->bufRawBody));
  // The same pointer receives the next decoded reply, so this one has to be released first.
  decoded->Release();

  CScopePtr<tagCsCmdDataSend> mic;
  mic.Attach(new tagCsCmdDataSend());
  mic->wSubCmd = 0x403;
  mic->wReplySubCmd = 0x404;
  const uint8_t micBody[] = {0xC2, 0x02, 0x02, 0x08, 0x00};
  mic->bufRawBody.assign(micBody, 5);
  ASSERT_TRUE(coder->EncodePBCsCmdPacket(0x34, mic.Get(), &codec, out));
  channel.Send(out);
  const std::vector<uint8_t> pbReply = sigtest::Hex(channel.Received(2));
  tagPBCmdPacket* packet = nullptr;
  // Protocol messages are decoded in two steps: the frame gives the sub-command and sequence, then
  // the packet is matched with its request. The packet is released after the second step, which
  // still reads it.
  ASSERT_TRUE(coder->DecodePBCmdPacket(pbReply.data(), static_cast<uint32_t>(pbReply.size()), &packet));
  EXPECT_EQ(0x404u, packet->dwSubCmd);
  EXPECT_EQ(0x34u, packet->dwSeq);
  ASSERT_TRUE(coder->DecodePBCsCmdPacket(packet, &replyCodec, mic.Get(), &decoded));
  EXPECT_EQ(0u, decoded->dwResult);
  EXPECT_EQ("C2 02 00", ToHex(decoded->bufRawBody));
  decoded->Release();
  packet->Release();

  // A push, acknowledged by the client's coder; the server knows the acknowledgement by its sequence.
  const uint32_t pushSeq = server_.Push(peer, 0x62, kSelf, 1001, {0x06});
  const std::vector<uint8_t> pushBytes = sigtest::Hex(channel.Received(3));
  tagScPushPacketRecv* push = nullptr;
  ASSERT_TRUE(coder->DecodeScPushPacket(pushBytes.data(), static_cast<uint32_t>(pushBytes.size()), &push));
  CScopePtr<tagScPushDataReply> ack;
  ack.Attach(new tagScPushDataReply(0x63));
  ack->dwResult = 1;
  // The acknowledgement takes its sequence from the push, so the push is released only after
  // encoding.
  ASSERT_TRUE(coder->EncodeScPushPacket(push, ack.Get(), nullptr, out));
  push->Release();
  channel.Send(out);

  ASSERT_TRUE(server_.WaitForPackets(3));
  const std::vector<RoomPacket> got = server_.Received();
  EXPECT_EQ(RoomPacketKind::kRequest, got[0].kind);
  EXPECT_EQ("AB CD", ToHex(got[0].signature));
  EXPECT_EQ(kSelf, got[0].tinyId);
  EXPECT_EQ(RoomPacketKind::kPB, got[1].kind);
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(got[1].HasAccessField(n)) << n;
  // Field 11 carries the result in replies and acknowledgements, so a request must go out without
  // it.
  EXPECT_FALSE(got[1].HasAccessField(11));
  EXPECT_EQ(RoomPacketKind::kPushAck, got[2].kind);
  EXPECT_EQ(pushSeq, got[2].seq);
  EXPECT_EQ(0x63u, got[2].subCmd);
  EXPECT_EQ(7u, got[2].location);
}

}  // namespace
