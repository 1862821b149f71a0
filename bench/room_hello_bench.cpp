// The loopback room server's heartbeat handling: one 0x115 as a client sends it, read (framing,
// head and the LostDataUploadReq body) and answered with 0x116 carrying the room type, with the
// project's message base and reader, and the same decode and encode with protoc's lite code. Each
// client sends one heartbeat every 2 s, so the rate x 2 is the clients one core serves (the
// "clients_per_core" counter); the target is 20,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"
#include "groupvideo_access/groupvideo_access.pb.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/coder/i_packet_coder.h"
#include "signalling/hello/hello_cmd_codec.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_packet_reader.h"
#include "tools/testservice/room/room_pb_packet.h"

namespace {

constexpr double kHeartbeatPeriodS = 2.0;
constexpr uint32_t kRoomType = 5;

// A heartbeat as a client in the middle of a call sends it.
std::vector<uint8_t> ClientHello() {
  // Turns logging off on the shared writer before the coder runs. Both benchmarks reach this
  // through Hello() ahead of their loops, so the setting is already in place when timing starts.
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  nskyz::av::CScopePtr<tagRoomInfo> room;
  room.Attach(new tagRoomInfo());
  room->SetRoomID(1001);
  room->SetLocation(7);
  room->SetSelfTinyId(0x1122334455667788ull);
  const std::vector<uint8_t> signature(32, 0xA5);
  room->SetSignature(signature.data(), static_cast<uint32_t>(signature.size()));
  IPacketCoder* coder = nullptr;
  IPacketCoder::CreateInstance(room.Get(), &coder);
  nskyz::av::CScopePtr<Cs0x115_0x116::tagDataSend> s;
  s.Attach(new Cs0x115_0x116::tagDataSend());
  // The figures describe one heartbeat period: the two begin and end pairs lie 2 and 2000 apart,
  // and 98 of 100 expected packets arrived, as the audio report further down repeats.
  s->dwTimeBegin = 1700000000;
  s->dwUTimeBegin = 5000000;
  s->dwTimeEnd = 1700000002;
  s->dwUTimeEnd = 5002000;
  s->dwExpectPackets = 100;
  s->dwRecvPackets = 98;
  s->dwRecvBytes = 9800;
  s->dwRTT = 42;
  s->dwCpuFreq = 2400;
  s->wExeCpuRate = 800;
  s->wSysCpuRate = 2500;
  s->cFlag = 3;
  s->wJitter = 120;
  s->dwSendBytes = 10000;
  s->dwAudioBandwidth = 64000;
  s->audioReportState.dwRecvExpect = 100;
  s->audioReportState.dwRecved = 98;
  s->audioReportState.dwMicStatus = 1;
  // Two default channel entries, so the report carries a list that is not empty.
  s->audioReportState.channels.resize(2);
  Cs0x115_0x116::CCmdCodec codec;
  nskyz::av::CBIBuffer out;
  coder->EncodePBCsCmdPacket(0x1234, s.Get(), &codec, out);
  // The coder is held by a plain pointer, so this release balances CreateInstance. It comes after
  // the encode; the bytes are then copied from the local buffer before that goes out of scope.
  coder->Release();
  return std::vector<uint8_t>(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
}

// The packet is encoded once and kept, so both servers parse identical bytes and the client's
// encoding stays out of the measured time.
const std::vector<uint8_t>& Hello() {
  static const std::vector<uint8_t> bytes = ClientHello();
  return bytes;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  // kIsRate divides the value by the measured time. For example, 10,000 heartbeats handled in one
  // second count as 10,000 x 2 = 20,000 clients. It needs the final iteration count, so call this
  // after the loop.
  state.counters["clients_per_core"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kHeartbeatPeriodS, benchmark::Counter::kIsRate);
}

void Ours_HelloServer(benchmark::State& state) {
  const std::vector<uint8_t>& in = Hello();
  // The packet classes and the callback are set up once and shared by all passes; only the work
  // done per heartbeat is inside the loop.
  const nskyz::testservice::RoomPacketClasses classes;
  const auto noPush = [](uint32_t, bool) { return false; };
  for (auto _ : state) {
    nskyz::testservice::RoomPacket packet;
    nskyz::testservice::ReadRoomPacket(in, classes, noPush, packet);
    nskyz::im::groupvideo::access::GroupVideoBodyReq body;
    body.ParseFromArray(packet.body.data(), static_cast<int>(packet.body.size()));
    benchmark::DoNotOptimize(body.lost_data_upload_req().recv_packets());
    nskyz::testservice::RoomPBHead head;
    // The reply echoes the request's sequence number, 0x1234 here, and its subcommand is the
    // request's plus one: 0x115 becomes 0x116. The anchor builds its reply head by the same rule.
    head.seq = packet.seq;
    head.subCmd = packet.subCmd + 1;
    head.result = 0;
    benchmark::DoNotOptimize(
        nskyz::testservice::EncodeRoomPBPacket(head, nskyz::testservice::EncodeHelloReplyBody(kRoomType)));
  }
  Report(state);
}
BENCHMARK(Ours_HelloServer);

uint32_t Be32(const uint8_t* p) {
  // Each of the first three bytes is widened to uint32_t before its shift; as a plain int, a top
  // byte of 0x80 or more would be shifted into the sign bit. The bytes 00 00 01 02 give 258.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBe32(std::string& s, uint32_t v) {
  // Counts down so that the highest byte goes first: 258 is appended as 00 00 01 02, which Be32
  // reads back as 258.
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}

void Anchor_HelloServer(benchmark::State& state) {
  namespace anchor = kyzanchor::nskyz::im::groupvideo::access;
  const std::vector<uint8_t>& in = Hello();
  for (auto _ : state) {
    // '(' H B head body ')'
    if (in.size() < 10 || in.front() != 0x28 || in.back() != 0x29) state.SkipWithError("not a packet");
    // The two lengths fill bytes 1 to 8, so the head starts at 9 and the body at 9 + headLength.
    const uint32_t headLength = Be32(&in[1]);
    const uint32_t bodyLength = Be32(&in[5]);
    anchor::GroupVideoHead head;
    head.ParseFromArray(&in[9], static_cast<int>(headLength));
    anchor::GroupVideoBodyReq body;
    body.ParseFromArray(&in[9 + headLength], static_cast<int>(bodyLength));
    benchmark::DoNotOptimize(body.lost_data_upload_req().recv_packets());
    anchor::GroupVideoHead replyHead;
    replyHead.set_head_type(1);
    anchor::AccessHead* a = replyHead.mutable_access_head();
    a->set_seq(head.access_head().seq());
    a->set_subcmd(head.access_head().subcmd() + 1);
    a->set_result(0);
    anchor::GroupVideoBodyRes replyBody;
    replyBody.mutable_lost_data_upload_res()->set_room_type(kRoomType);
    // Both messages are serialized before framing because their sizes come first in the packet.
    // The 10 in the reserve below is two markers plus two 4-byte lengths, so the appends don't
    // need to grow the string.
    const std::string h = replyHead.SerializeAsString();
    const std::string b = replyBody.SerializeAsString();
    std::string out;
    out.reserve(10 + h.size() + b.size());
    out.push_back(0x28);
    PutBe32(out, static_cast<uint32_t>(h.size()));
    PutBe32(out, static_cast<uint32_t>(b.size()));
    out += h;
    out += b;
    out.push_back(0x29);
    benchmark::DoNotOptimize(out);
  }
  Report(state);
}
BENCHMARK(Anchor_HelloServer);

}  // namespace

BENCHMARK_MAIN();
