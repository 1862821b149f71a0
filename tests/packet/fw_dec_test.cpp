// The packet decoder node: frames out of packets with their time stamps, type, user id and
// properties, the end of stream, dropped packets and their log lines, the heartbeat events (in a
// small graph whose context records them) and the per-user output switch.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/fw_dec.h"
#include "packet/support/packet_toy_nodes.h"
#include "support/engine_log_capture.h"
#include "support/hex.h"

namespace {

using kyztest::Hex;
using packet_test::Bytes;
using PX::CDatBuf;
using PX::CFWDec;
using PX::CRefPtr;

// Attach takes over the reference that Create returned, so the result is the sole owner.
// blockBytes asks for more room than the data needs and must not be smaller than it, since the
// copy is not bounded by it. The buffer's length is that of the data, whatever the block size.
CRefPtr<CDatBuf> Buffer(const Bytes& bytes, int blockBytes = 0) {
  CDatBuf* b = nullptr;
  CDatBuf::Create(&b);
  CRefPtr<CDatBuf> held;
  held.Attach(b);
  const int size = blockBytes > 0 ? blockBytes : static_cast<int>(bytes.size());
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, size);
  if (!bytes.empty()) memcpy(blk->GetData(), bytes.data(), bytes.size());
  held->SetBlk(blk, 0, static_cast<int>(bytes.size()));
  blk->Release();
  return held;
}

// 512 is the size the decoder asks for in GetOutputBufReq. The length starts at the full room, so
// a test that finds a smaller one knows that the decoder set it.
CRefPtr<CDatBuf> OutBuffer() {
  CRefPtr<CDatBuf> b = Buffer({}, 512);
  b->SetLen(512);
  return b;
}

// A version-3 audio packet of Opus 48 kHz mono (duration byte, sequence, time stamp, source id).
Bytes AudioPacket(const std::vector<Bytes>& frames, uint32_t ts, uint32_t srcid, uint16_t seq = 1,
                  uint8_t duration = 1, int users = 0, const uint64_t* ids = nullptr, uint8_t type = 0) {
  pyxo_fmt_param_t p;
  memset(&p, 0, sizeof p);
  p.size = sizeof p;
  // Bit 0x80 announces the list of contributing users; without it the packet has none, and ids may
  // stay null.
  p.flags = 0x3F | (users ? 0x80 : 0);
  p.type = type;
  p.srcid = srcid;
  p.ts = ts;
  p.channels = 1;
  // Mode 7 with codec 14 is what the decoder reports as 48000 Hz and type 4129.
  p.mode = 7;
  p.codec = 14;
  p.duration = duration;
  p.seq = seq;
  p.user_cnt = static_cast<uint8_t>(users);
  for (int i = 0; i < users; ++i) p.users[i] = ids[i];
  // The packet is written into generous room and then cut to the length that the end call reports.
  // The begin, payload and end calls share st and have to come in this order.
  Bytes out(2048);
  pyxo_fmt_enc_t st;
  pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st);
  for (const Bytes& f : frames) pyxo_fmt_enc_payload_v3(&st, f.data(), static_cast<int>(f.size()));
  int n = 0;
  pyxo_fmt_enc_end_v3(&st, &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes Frame(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes Payload(CDatBuf* b) {
  uint8_t* data = nullptr;
  int len = 0;
  b->GetBuf(&data, &len);
  return data ? Bytes(data, data + len) : Bytes();
}

// The return codes used throughout: ProcessInput gives 5 for a packet taken and 6 for one dropped;
// ProcessOutput gives 2 when another frame is waiting, 3 with the last frame and 4 when there is
// nothing to give. The first frame's time is 960 / 48000 s, or 200000 units of 100 ns, and the
// second adds one frame duration.
TEST(PacketDecoder, TwoFramesOfAPacketLeaveTwentyMillisecondsApart) {
  CFWDec dec;
  ASSERT_EQ(0, dec.StartParser());
  const Bytes a = Frame(40, 0xAA);
  const Bytes b = Frame(42, 0xBB);
  CRefPtr<CDatBuf> in = Buffer(AudioPacket({a, b}, 960, 0x5151, 77));
  in->SetTS1(123456789);
  in->SetTS2(4321);
  in->SetKey(0x0000BEEF);
  in->SetRSFecParam(6, 2);
  in->SetBitRate(32000);
  in->SetArqDelayParam(45);
  in->SetUdtSeq(999);
  ASSERT_EQ(5, dec.ProcessInput(0, in.get()));

  CRefPtr<CDatBuf> out = OutBuffer();
  ASSERT_EQ(2, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(a, Payload(out.get()));
  EXPECT_EQ(200000, out->GetTS0());
  EXPECT_EQ(123456789, out->GetTS1());
  EXPECT_EQ(4321, out->GetTS2());
  EXPECT_EQ(960, out->GetEncTS());
  EXPECT_EQ(0x238Cu, out->GetFlags());
  uint32_t high = 1, low = 1;
  out->GetUID(&high, &low);
  EXPECT_EQ(0u, high);
  // The input lacks the UID flag, so the id is the packet's source id with a zero high half.
  EXPECT_EQ(0x5151u, low);
  EXPECT_EQ(0x0000BEEFu, out->GetKey());
  int n = 0, m = 0;
  out->GetRSFecParam(&n, &m);
  EXPECT_EQ(6, n);
  EXPECT_EQ(2, m);
  EXPECT_EQ(32000u, out->GetBitRate());
  EXPECT_EQ(45, out->GetArqDelayParam());
  EXPECT_EQ(999u, out->GetUdtSeq());
  EXPECT_EQ(1, out->GetMaxFramenum());
  EXPECT_EQ(77, out->GetPacketSeqNum());
  PX::CParStrmType* t = out->PeekStrmType();
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(PX::CAT_AUDIO, t->GetCat());
  EXPECT_EQ(4129, t->GetType());
  EXPECT_EQ(48000, t->GetDetails()->nSampleRate);
  EXPECT_EQ(1, t->GetDetails()->nChannels);
  EXPECT_EQ(16, t->GetDetails()->nBitsPerSample);
  EXPECT_EQ(200000, t->GetDuration());

  CRefPtr<CDatBuf> second = OutBuffer();
  ASSERT_EQ(3, dec.ProcessOutput(0, second.get()));
  EXPECT_EQ(b, Payload(second.get()));
  EXPECT_EQ(400000, second->GetTS0());
  EXPECT_EQ(t, second->PeekStrmType()) << "one type while the format stays";
  EXPECT_EQ(4, dec.ProcessOutput(0, OutBuffer().get()));
}

TEST(PacketDecoder, SenderComesFromTheTransportWhenTheBufferCarriesIt) {
  CFWDec dec;
  dec.StartParser();
  CRefPtr<CDatBuf> in = Buffer(AudioPacket({Frame(3, 1)}, 960, 0x5151));
  in->SetFlags(PX::DATBUF_FLAG_UID_VALID);
  in->SetUID(0x0A0B0C0D, 0x01020304);
  ASSERT_EQ(5, dec.ProcessInput(0, in.get()));
  CRefPtr<CDatBuf> out = OutBuffer();
  ASSERT_EQ(3, dec.ProcessOutput(0, out.get()));
  uint32_t high = 0, low = 0;
  out->GetUID(&high, &low);
  EXPECT_EQ(0x0A0B0C0Du, high);
  EXPECT_EQ(0x01020304u, low);
}

TEST(PacketDecoder, EndOfStreamLeavesAsAnEmptyBufferFlaggedTwo) {
  CFWDec dec;
  dec.StartParser();
  CRefPtr<CDatBuf> eos = Buffer({});
  eos->SetFlags(PX::DATBUF_FLAG_EOS);
  ASSERT_EQ(5, dec.ProcessInput(0, eos.get()));
  CRefPtr<CDatBuf> out = OutBuffer();
  ASSERT_EQ(3, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(0x2u, out->GetFlags());
  // OutBuffer starts at length 512, so the zero shows that the decoder cleared it and did not
  // merely leave the buffer alone.
  EXPECT_EQ(0, out->GetLen());
  EXPECT_EQ(4, dec.ProcessOutput(0, OutBuffer().get()));
}

TEST(PacketDecoder, UnusablePacketsAreDroppedWithTheirLogLine) {
  kyz_test::EngineLogCapture log;
  struct Case {
    const char* what;
    Bytes packet;
    const char* line;
  };
  // A null line means that the log is not checked. The frame past the packet declares 9 bytes (00
  // 09) where a single byte is left.
  const Case cases[] = {
      {"end of stream as a packet", Hex("10 03 40 04 00 00 00 01 00"), " FWDec: Packet type error\n"},
      {"receiver report", Hex("30 03 0D 00 00 00 00 00 00 10 00 00 01 00 00"), " FWDec: Packet type error\n"},
      {"version 4", Hex("00 04 00 00"), " FWDec: Packet Decode Error\n"},
      {"frame past the packet", Hex("00 03 3F 01 7E 00 01 00 00 03 C0 00 00 00 01 00 09 01"), nullptr},
      {"header TLV overrun", Hex("00 03 C0 14 10 01 00 01 05 00"), " FWDec: Packet Decode Error\n"},
      {"empty buffer", Bytes(), nullptr},
  };
  for (const Case& c : cases) {
    log.Clear();
    // Each case gets its own decoder and a cleared log, so neither state nor lines from an earlier
    // packet can count here.
    CFWDec dec;
    dec.StartParser();
    EXPECT_EQ(6, dec.ProcessInput(0, Buffer(c.packet).get())) << c.what;
    EXPECT_EQ(4, dec.ProcessOutput(0, OutBuffer().get())) << c.what;
    if (c.line) {
      EXPECT_EQ(1u, log.Matching(c.line).size()) << c.what;
    }
  }
  CFWDec dec;
  EXPECT_EQ(6, dec.ProcessInput(0, nullptr));
}

TEST(PacketDecoder, TypeFollowsTheHeaderOfEachPacket) {
  kyz_test::EngineLogCapture log;
  CFWDec dec;
  dec.StartParser();
  struct Case {
    const char* what;
    Bytes packet;
    int codec, rate, channels;
  };
  // The low half of the format byte is the codec number: AE and 7E carry 14, 7F carries 15. The
  // upper half gives channels and rate. One decoder takes all the cases in turn, so each packet
  // has to replace the type left by the one before.
  const Case cases[] = {
      // Without a format byte: mono 8000 Hz SILK.
      {"no format byte", Hex("00 03 40 02 AB CD 00"), 4102, 8000, 1},
      {"stereo 16 kHz Opus", Hex("00 03 50 AE 02 AB CD 00"), 4129, 16000, 2},
      // Codec number 15 passes the version-2 reader; the node takes Opus.
      {"codec 15", Hex("00 02 44 7F 02 AB CD 00"), 4129, 48000, 1},
      {"legacy version 1", Hex("00 01 00 00 00 07 00 00 00 02 A1 A2"), 4102, 8000, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(5, dec.ProcessInput(0, Buffer(c.packet).get())) << c.what;
    CRefPtr<CDatBuf> out = OutBuffer();
    ASSERT_EQ(3, dec.ProcessOutput(0, out.get())) << c.what;
    ASSERT_NE(nullptr, out->PeekStrmType());
    EXPECT_EQ(c.codec, out->PeekStrmType()->GetType()) << c.what;
    EXPECT_EQ(c.rate, out->PeekStrmType()->GetDetails()->nSampleRate) << c.what;
    EXPECT_EQ(c.channels, out->PeekStrmType()->GetDetails()->nChannels) << c.what;
  }
  // Four packets went through and one line was logged: the unknown codec is reported, yet its
  // frame is still delivered.
  EXPECT_EQ(1u, log.Matching(" FWDec: Packet CodecID error\n").size());
}

TEST(PacketDecoder, MergedPacketYieldsItsAudioFramesUpToTheTerminator) {
  CFWDec dec;
  dec.StartParser();
  Bytes packet = AudioPacket({Frame(4, 1), Frame(5, 2)}, 960, 9, 1, 1, 0, nullptr, 5);
  // A second packet is glued on behind the audio packet's terminator. Reading stops at that
  // terminator, so the second frame already returns 3 and these bytes never come out as a frame.
  const Bytes fec = Hex("20 03 0E 00 07 00 00 00 00 00 03 01 02 03 00 00");
  packet.insert(packet.end(), fec.begin(), fec.end());
  ASSERT_EQ(5, dec.ProcessInput(0, Buffer(packet).get()));
  CRefPtr<CDatBuf> out = OutBuffer();
  ASSERT_EQ(2, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(Frame(4, 1), Payload(out.get()));
  // The same buffer is used again while its length is still 4, and the 5-byte frame fits: the room
  // is that of the block, not the current length.
  ASSERT_EQ(3, dec.ProcessOutput(0, out.get()));
  EXPECT_EQ(Frame(5, 2), Payload(out.get()));
}

TEST(PacketDecoder, TypesAndBufferRequirements) {
  CFWDec dec;
  PX::CParStrmType* t = nullptr;
  ASSERT_EQ(0, dec.GetInputType(0, 0, &t));
  EXPECT_EQ(PX::CAT_MUX, t->GetCat());
  EXPECT_EQ(PX::TYPE_FW, t->GetType());
  // GetInputType hands the caller a reference, which has to be given back. The two calls below
  // return 3 and yield no type to release.
  t->Release();
  EXPECT_EQ(3, dec.GetInputType(0, 1, &t));
  EXPECT_EQ(3, dec.GetOutputType(0, 0, &t));
  EXPECT_EQ(0, dec.CheckInputType(nullptr));
  EXPECT_EQ(0, dec.CheckOutputType(packet_test::CodedType(4129, 48000, 1).get()));
  PX::ParBufReq_t req{};
  ASSERT_EQ(0, dec.GetInputBufReq(0, &req));
  EXPECT_EQ(1, req.nCount);
  EXPECT_EQ(2560, req.nSize);
  ASSERT_EQ(0, dec.GetOutputBufReq(0, &req));
  EXPECT_EQ(512, req.nSize);
  EXPECT_EQ(0u, dec.GetError());
  EXPECT_EQ(PX::kFWErrInvalidArgument, dec.GetOutputBufReq(1, &req));
  // The error stays 0 through the successful calls and is set by the bad index just before.
  EXPECT_EQ(CFWDec::kErrBadArgument, dec.GetError());
}

// Records the engine events the graph's context receives.
class EventRecorder : public PX::CEngineEventSink {
 public:
  int HandleEngineEvent(uint32_t event, uint32_t a, uint32_t b) override {
    events.push_back({event, a, b});
    return 0;
  }
  struct Event {
    uint32_t id, a, b;
    bool operator==(const Event& o) const { return id == o.id && a == o.a && b == o.b; }
  };
  std::vector<Event> events;
};

// Member order matters: topo comes last and is destroyed first, while the nodes it was given by
// address still exist, and quiet comes first so that it also captures what is logged during
// teardown.
struct DecGraph {
  DecGraph()
      : src(packet_test::PacketStreamType().get(), 2560),
        sink(packet_test::CodedType(4129, 48000, 1).get()) {}
  // The recorder is set before Start, so the events of the first packet reach it. The first link
  // that fails ends the build, and its code is returned.
  int Build() {
    topo.Init();
    topo.SetNotify(&events);
    PX::CTopoNode* s = topo.AddParser(&src);
    PX::CTopoNode* d = topo.AddParser(&dec);
    PX::CTopoNode* k = topo.AddParser(&sink);
    int r = topo.Link(s, d, nullptr, 0);
    if (r == 0) r = topo.Link(d, k, nullptr, 0);
    return r != 0 ? r : topo.Start();
  }
  ~DecGraph() {
    topo.Stop();
    topo.Uninit();
  }
  kyz_test::EngineLogCapture quiet;  // the graph logs its links
  packet_test::ScriptedSource src;
  CFWDec dec;
  packet_test::RecordingSink sink;
  EventRecorder events;
  PX::CTopo topo;
};

// The packet numbers (1-based) at which a heartbeat came, each with its events.
std::vector<int> HeartBeats(DecGraph& g, int packets, uint8_t duration, uint32_t srcid) {
  std::vector<int> at;
  for (int i = 1; i <= packets; ++i) {
    // Push runs the packet through the graph before it returns, so events added after this point
    // belong to packet i. Several events from one packet count as one beat.
    const size_t before = g.events.events.size();
    g.src.Push(AudioPacket({Frame(3, 1)}, 960u * static_cast<uint32_t>(i), srcid, static_cast<uint16_t>(i),
                           duration));
    if (g.events.events.size() > before) at.push_back(i);
  }
  return at;
}

TEST(PacketDecoder, HeartBeatEveryTwentyFrameDurations) {
  DecGraph g;
  ASSERT_EQ(0, g.Build());
  // The first packet beats and loads a countdown of 20, from which each later packet takes its
  // duration byte. With a duration of 1, packet 21 brings it to 0 and beats again. Three beats of
  // two events make the six below.
  EXPECT_EQ((std::vector<int>{1, 21, 41}), HeartBeats(g, 41, 1, 0x77));
  ASSERT_EQ(6u, g.events.events.size());
  const std::vector<EventRecorder::Event> beat = {{3000, 0x77, 2}, {3001, 0x77, 0}};
  EXPECT_EQ(beat, std::vector<EventRecorder::Event>(g.events.events.begin(), g.events.events.begin() + 2));
  EXPECT_EQ(41u, g.sink.Got().size());
  EXPECT_EQ(0x238Cu, g.sink.Got()[0].flags);
  EXPECT_EQ(0x77u, g.sink.Got()[0].uidLow);
}

// A beat comes once the countdown is at zero or below, so it need not divide evenly: packet 8 is
// the seventh to take off 3, and 20 - 21 = -1.
TEST(PacketDecoder, HeartBeatEverySevenPacketsOfThreeFrames) {
  DecGraph g;
  ASSERT_EQ(0, g.Build());
  // The countdown goes 20, 17, ... 2, -1.
  EXPECT_EQ((std::vector<int>{1, 8, 15}), HeartBeats(g, 15, 3, 5));
  // The value follows the duration byte, not the number of frames found: each packet here holds
  // one frame.
  EXPECT_EQ(3, g.sink.Got()[0].maxFramenum);
}

TEST(PacketDecoder, EndOfStreamBringsTheNextHeartBeatAtOnce) {
  DecGraph g;
  ASSERT_EQ(0, g.Build());
  EXPECT_EQ((std::vector<int>{1}), HeartBeats(g, 5, 1, 5));
  ASSERT_GE(g.src.Push({}, PX::DATBUF_FLAG_EOS), 0);
  ASSERT_EQ(6u, g.sink.Got().size());
  EXPECT_EQ(0x2u, g.sink.Got()[5].flags);
  EXPECT_TRUE(g.sink.Got()[5].bytes.empty());
  // Four packets after the first beat left the countdown at 16, so without the end of stream in
  // between the next packet would not beat. HeartBeats numbers from 1 again on each call.
  EXPECT_EQ((std::vector<int>{1}), HeartBeats(g, 2, 1, 5));
}

TEST(PacketDecoder, ContributingUsersTakeTheHeartBeat) {
  DecGraph g;
  ASSERT_EQ(0, g.Build());
  // An id splits into halves: 0x000000AA000000A1 gives an event with 0xA1 and then 0xAA. With a
  // list present there is no 3000 event, and source id 5 does not appear.
  const uint64_t users[2] = {0x000000AA000000A1ull, 0x000000BB000000B2ull};
  g.src.Push(AudioPacket({Frame(3, 1)}, 960, 5, 1, 1, 2, users));
  const std::vector<EventRecorder::Event> beat = {{3001, 0xA1, 0xAA}, {3001, 0xB2, 0xBB}};
  EXPECT_EQ(beat, g.events.events);
  // A packet without a list keeps the one remembered.
  g.events.events.clear();
  // The twentieth packet brings the countdown to 0, so exactly one beat falls within this loop,
  // and it repeats both users.
  for (int i = 0; i < 20; ++i) g.src.Push(AudioPacket({Frame(3, 1)}, 960, 5));
  EXPECT_EQ(beat, g.events.events);
}

TEST(PacketDecoder, OutputSwitchesPerUserAndForTheChannel) {
  DecGraph g;
  ASSERT_EQ(0, g.Build());
  // Returns how many buffers reached the sink for one packet: 1 if let through, 0 if held back.
  // The id set on the buffer decides, not the packet's source id 0x999. Note that SetUID takes the
  // high half first.
  auto send = [&](uint32_t low, uint32_t high) {
    const size_t before = g.sink.Got().size();
    g.src.Push(AudioPacket({Frame(3, 1)}, 960, 0x999, 1), PX::DATBUF_FLAG_UID_VALID, 0,
               [&](PX::CDatBuf* b) { b->SetUID(high, low); });
    return g.sink.Got().size() - before;
  };
  EXPECT_EQ(1u, send(0x10, 0x20));
  g.dec.EnableOutputByUid(false, 0x10, 0x20);
  // A second entry would survive the single enabling call below, and the user would stay muted.
  g.dec.EnableOutputByUid(false, 0x10, 0x20);  // no second entry
  EXPECT_EQ(0u, send(0x10, 0x20));
  EXPECT_EQ(1u, send(0x10, 0x21)) << "another user";
  g.dec.EnableOutputByUid(true, 0x10, 0x20);
  EXPECT_EQ(1u, send(0x10, 0x20));
  g.dec.EnableOutput(false);
  EXPECT_EQ(0u, send(0x10, 0x21));
  g.dec.EnableOutput(true);
  EXPECT_EQ(1u, send(0x10, 0x21));
  // The switches outlive a restart.
  g.dec.EnableOutputByUid(false, 0x30, 0);
  // The entry for 0x30 is made before the restart and tested after it.
  g.topo.Stop();
  ASSERT_EQ(0, g.topo.Start());
  EXPECT_EQ(0u, send(0x30, 0));
}

}  // namespace
