// The engine graph: which nodes it makes, how it adds and links them, and the settings it carries
// to the send nodes.
#include "enginegraph/fw_topo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "engine/stat/pyxo_engine_stat.h"
#include "enginegraph/support/graph_fakes.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/device/audio_unit_capture.h"
#include "nodes/device/audio_unit_render.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "support/engine_log_capture.h"

namespace {

using kyz_test::GraphFakes;

// The board's defaults around each test, with the channel count asked for.
class Channels {
 public:
  // The count goes into the process-wide stat singleton, and a graph takes its channel count from
  // there when it is constructed, so a Channels object has to exist before the CFWTopo it is meant
  // for. The check is an EXPECT because a constructor cannot use the ASSERT macros; a refused
  // count marks the test failed but lets it run on.
  explicit Channels(int n) {
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    EXPECT_EQ(0, PX::CPYXOEngineStat::GetInstance()->setRecvMixStrmCnt(n));
  }
  // The singleton outlives the test, so a count left behind would shape the graphs of later tests.
  ~Channels() { PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig(); }
};

// One link as the log reports it. A line holding "LINK [dmx[3](1) ==> FEC Dec[9](0), type=" parses
// to from "dmx", fromId 3, outPin 1, to "FEC Dec", toId 9, inPin 0.
struct LinkLine {
  std::string from;
  int fromId;
  int outPin;
  std::string to;
  int toId;
  int inPin;
};

// Returns the links in the order they were logged, which the callers compare with the expected
// order index by index.
std::vector<LinkLine> LinkLines(const kyz_test::EngineLogCapture& log) {
  // Names are matched loosely because some contain spaces, such as "FEC Dec". Ids may carry a
  // minus sign, pins may not. The pattern stops at "type=", so the media type behind it does not
  // matter here.
  static const std::regex re(
      R"(\[INFO\] TopoNode: LINK \[(.+)\[(-?\d+)\]\((\d+)\) ==> (.+)\[(-?\d+)\]\((\d+)\), type=)");
  std::vector<LinkLine> lines;
  for (const std::string& text : log.Matching("TopoNode: LINK [")) {
    std::smatch m;
    // A line with the marker but another shape is dropped silently; it shows up only as a wrong
    // link count in the callers.
    if (!std::regex_search(text, m, re)) continue;
    lines.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), m[4], std::stoi(m[5]), std::stoi(m[6])});
  }
  return lines;
}

int IdOf(PX::CParser* p) { return p ? p->GetParserId() : -1; }

// Compares id as well as name, because every receive channel has nodes of the same names and only
// the id tells which channel's node was linked. A null node ends this function alone; the caller
// goes on with its next link.
void ExpectLink(const LinkLine& line, PX::CParser* from, int outPin, PX::CParser* to, int inPin) {
  ASSERT_TRUE(from && to);
  EXPECT_EQ(from->GetParserName(), line.from);
  EXPECT_EQ(IdOf(from), line.fromId) << line.from;
  EXPECT_EQ(outPin, line.outPin) << line.from;
  EXPECT_EQ(to->GetParserName(), line.to);
  EXPECT_EQ(IdOf(to), line.toId) << line.to;
  EXPECT_EQ(inPin, line.inPin) << line.to;
}

// Builds a graph with the given number of channels and checks each link that Init logs, in order.
// The order is part of the check: the table is walked with one running index, so two swapped links
// fail even though the finished graph would be the same.
void ExpectLinkTable(int channels) {
  Channels board(channels);
  GraphFakes fakes;
  PX::CFWTopo g(0);
  // Read before Init, so the channels have to be in place once the constructor returns.
  ASSERT_EQ(channels, g.GetDecChannelCount());
  // The capture starts before Init, since the links are logged while Init makes them.
  kyz_test::EngineLogCapture log;
  ASSERT_EQ(0, g.Init());
  const std::vector<LinkLine> lines = LinkLines(log);
  // Three shared playback links, five per channel and nine on the capture side: 42 for six
  // channels, 112 for twenty. It is an ASSERT because the indexing below relies on the exact size.
  ASSERT_EQ(static_cast<size_t>(3 + 5 * channels + 9), lines.size());
  size_t k = 0;
  ExpectLink(lines[k++], g.GetNetSrc(), 0, g.GetDmx(), 0);
  // Links are not made in the direction of the data: the tee is joined to the renderer before the
  // mixer is joined to the tee.
  ExpectLink(lines[k++], g.GetTee(), 0, g.GetAudRnd(), 0);
  ExpectLink(lines[k++], g.GetMix(), 0, g.GetTee(), 0);
  for (int i = 0; i < channels; ++i) {
    SCOPED_TRACE("channel " + std::to_string(i));
    PX::CFWDecChannel* ch = g.GetDecChannel(i);
    // The channel's last hop is linked first. The data runs demultiplexer, FECDec, FWDec, Jitter,
    // AutoDec, mixer; channel i uses output pin i of the demultiplexer and input pin i of the
    // mixer, so a wrong pin would mix up talkers.
    ExpectLink(lines[k++], ch->AutoDec(), 0, g.GetMix(), i);
    ExpectLink(lines[k++], ch->Jitter(), 0, ch->AutoDec(), 0);
    ExpectLink(lines[k++], g.GetDmx(), i, ch->FECDec(), 0);
    ExpectLink(lines[k++], ch->FECDec(), 0, ch->FWDec(), 0);
    ExpectLink(lines[k++], ch->FWDec(), 0, ch->Jitter(), 0);
  }
  ExpectLink(lines[k++], g.GetAudCap(), 0, g.GetAecmAec(), 0);
  // The tee's second output brings the playback signal to the echo canceller as its reference,
  // beside the microphone signal on pin 0.
  ExpectLink(lines[k++], g.GetTee(), 1, g.GetAecmAec(), 1);
  ExpectLink(lines[k++], g.GetAecmAec(), 0, g.GetAiNS(), 0);
  ExpectLink(lines[k++], g.GetAiNS(), 0, g.GetPrep(), 0);
  ExpectLink(lines[k++], g.GetPrep(), 0, g.GetAuxInMix(), 0);
  ExpectLink(lines[k++], g.GetAuxInMix(), 0, g.GetAutoEnc(), 0);
  ExpectLink(lines[k++], g.GetAutoEnc(), 0, g.GetFWEnc(), 0);
  ExpectLink(lines[k++], g.GetFWEnc(), 0, g.GetFECEncParser(), 0);
  ExpectLink(lines[k++], g.GetFECEncParser(), 0, g.GetNetSink(), 0);
  // The two device links carry the 48 kHz stereo 20 ms PCM type.
  const auto typed = log.Matching("type=");
  // Counts log lines that mention 48000 anywhere, so this is a lower bound and not an exact number
  // of typed links.
  int pcm = 0;
  for (const std::string& t : typed) pcm += t.find("48000") != std::string::npos;
  EXPECT_GE(pcm, 2);
  EXPECT_TRUE(g.IsInited());
  // A second Init answers 0 like the first; only the log line tells them apart.
  EXPECT_EQ(0, g.Init());  // once
  EXPECT_TRUE(log.Contains("[CFWTopo] FWTopo -- Already Initialized."));
}

// Six is also the count the default configuration gives.
TEST(FWTopoBuild, LinksInTheTableOrderWithSixChannels) { ExpectLinkTable(6); }

TEST(FWTopoBuild, LinksInTheTableOrderWithTwentyChannels) { ExpectLinkTable(20); }

// Making order and adding order differ: the capture node is made before the render node, but the
// render node is added first.
TEST(FWTopoBuild, MakesAndAddsTheNodesInTheirOrders) {
  Channels board(2);
  GraphFakes fakes;
  PX::CFWTopo g(0x220);
  EXPECT_EQ(0x220u, g.GetFeatures());
  // The nodes from the factories, in making order (the graph makes the others itself).
  const std::vector<std::string> made = {"capture", "render"};
  // Read before Init, because the factories already run in the graph's constructor.
  EXPECT_EQ(made, fakes.Made());
  EXPECT_EQ(2, g.GetMix()->GetStrmCnt());
  EXPECT_EQ(2, g.GetDmx()->GetStrmCnt());
  ASSERT_EQ(0, g.Init());
  std::vector<std::string> added;
  // The nodes are read back by parser name, so the two channels appear as the same four names
  // repeated.
  for (PX::CTopoNode* v : g.GetNodes()) added.push_back(v->GetParser()->GetParserName());
  // Fourteen shared nodes, then four for each channel: 14 + 4 * 2 = 22 names.
  const std::vector<std::string> order = {
      "NetSrc",  "dmx",     "mix",     "tee",     "FakeAudRnd", "FakeAudCap", "prep",    "AuxInMix",
      "AutoEnc", "FWEnc",   "NetSink", "FEC Enc", "CAecmAec",   "ains",       "FEC Dec", "FW Dec",
      "jitter",  "AutoDec", "FEC Dec", "FW Dec",  "jitter",     "AutoDec"};
  EXPECT_EQ(order, added);
  // The PCM converters are made but never added.
  ASSERT_NE(nullptr, g.GetPCMConv());
  ASSERT_NE(nullptr, g.GetDecChannel(0)->PCMConv());
  // Compared by address, so a converter added under some other name would still be found.
  for (PX::CTopoNode* v : g.GetNodes()) EXPECT_NE(g.GetPCMConv(), v->GetParser());
  // The listener and the delegate reach the channels; the mixer follows the render format.
  EXPECT_EQ(g.GetRRStatNotify(), g.GetDecChannel(1)->Jitter()->GetJbmRRStatNotify());
  // The context handed to the FEC decoder is the graph's own address, so the graph must stay where
  // it is for as long as its channels live.
  EXPECT_EQ(&g, g.GetDecChannel(0)->FECDec()->GetRRStatCallbackContext());
  EXPECT_FALSE(g.GetMix()->IsOutputFormatPending());
  // Emitted by hand in place of a real device change; the checks on either side show that the
  // signal alone raises the mixer's flag.
  fakes.rnd->m_sigFormatChanged.emit();
  EXPECT_TRUE(g.GetMix()->IsOutputFormatPending());
  // The nine methods and their ids.
  const char* const methods[] = {"PauseEngine",        "SetScene",           "GetScene",
                                 "AcquireAudioDevice", "ReleaseAudioDevice", "ClearAudioRecvState",
                                 "ResetJitterBuffer",  "GetBufSizeToPlay",   "ENABLE_WWise"};
  // The ids follow the order of the list above, and callers may use the bare numbers, as
  // NamedMethodsCheckTheirArgument does with 0, 2, 7 and 8. Inserting a method in the middle would
  // shift the later ones.
  for (uint32_t i = 0; i < 9; ++i) {
    // Starts at a value no method has, so a lookup that writes nothing cannot pass for a match.
    uint32_t id = 99;
    EXPECT_EQ(0, g.GetCtx()->_unsafe_get_methods_id(methods[i], id));
    EXPECT_EQ(i, id) << methods[i];
  }
}

// Each pass leaves one fake unregistered while the other stays, which shows that the two factories
// fall back independently of each other.
TEST(FWTopoBuild, WithoutARecordOfItsOwnAFactoryMakesThePlatformNode) {
  Channels board(2);
  for (int platform = 0; platform < 2; ++platform) {
    SCOPED_TRACE(platform == 0 ? "platform capture" : "platform render");
    GraphFakes::Options options;
    (platform == 0 ? options.capture : options.render) = false;
    GraphFakes fakes(options);
    PX::CFWTopo g(0);
    // The constructor makes the nodes but cannot return a code, so its outcome is asked for here.
    EXPECT_EQ(0, g.GetCreateResult());
    if (platform == 0) {
      EXPECT_NE(nullptr, dynamic_cast<PX::CAudioUnitCapture*>(g.GetAudCap()));
      EXPECT_EQ(nullptr, fakes.cap);
      EXPECT_EQ(fakes.rnd, g.GetAudRnd());
    } else {
      EXPECT_NE(nullptr, dynamic_cast<PX::CAudioUnitRender*>(g.GetAudRnd()));
      EXPECT_EQ(nullptr, fakes.rnd);
      EXPECT_EQ(fakes.cap, g.GetAudCap());
    }
    // The platform node offers the unit's format and links like the test's.
    kyz_test::EngineLogCapture log;
    EXPECT_EQ(0, g.Init());
    // 3 + 5 * 2 + 9 = 22 links, the same as with fakes on both sides.
    EXPECT_EQ(static_cast<size_t>(3 + 5 * 2 + 9), LinkLines(log).size());
    EXPECT_TRUE(g.IsInited());
  }
  // No records at all: both platform nodes; the receive channels make their own FEC decoders.
  PX::CFWTopo bare(0);
  // The fakes of both passes went out of scope with the loop, and their registrations with them.
  EXPECT_EQ(0, bare.GetCreateResult());
  EXPECT_NE(nullptr, dynamic_cast<PX::CAudioUnitCapture*>(bare.GetAudCap()));
  EXPECT_NE(nullptr, dynamic_cast<PX::CAudioUnitRender*>(bare.GetAudRnd()));
  EXPECT_NE(nullptr, bare.GetDecChannel(0)->FECDec());
  EXPECT_EQ(0, bare.Init());
  EXPECT_TRUE(bare.IsInited());
  // The microphone can be switched on after Init alone, without a Start.
  EXPECT_EQ(0, bare.EnableMic(true));
}

// The member order matters: the channel count must be set before the graph reads it, and the fakes
// must be registered before the graph's factories look for them. Destruction runs backwards, so
// the graph goes before the fakes it points to.
class FWTopoSettings : public ::testing::Test {
 protected:
  Channels board{2};
  GraphFakes fakes;
  PX::CFWTopo g{0};
};

// Spans go to the nearest multiple of 20 ms with halves rounded up, and stay within 20 to 80. So
// 29 gives 20, 30 gives 40, 45 gives 40 and 50 gives 60, while 100 is cut to 80 and zero or less
// becomes 20. The call answers 0 in all these cases, so a caller learns the real span only from
// GetPacketSpan.
TEST_F(FWTopoSettings, PacketSpanRoundsToWholeFrames) {
  const struct {
    int ms;
    int span;
  } rows[] = {{0, 20}, {-5, 20}, {100, 80}, {50, 60}, {45, 40}, {30, 40}, {29, 20}, {80, 80}};
  for (const auto& row : rows) {
    // A fresh capture for each row, so a warning from an earlier row cannot satisfy a later check.
    kyz_test::EngineLogCapture log;
    ASSERT_EQ(0, g.SetPacketSpan(row.ms));
    EXPECT_EQ(row.span, g.GetPacketSpan()) << row.ms;
    if (row.ms > 80) {
      EXPECT_TRUE(log.Contains("Packet span is too large, 100."));
    }
    if (row.ms <= 0) {
      EXPECT_TRUE(log.Contains("Packet span is Wrong"));
    }
  }
}

// The audio packets the host's sink got.
std::vector<std::vector<uint8_t>> AudioPackets(kyz_test::RecordingNetworkSink& net) {
  // Keeps the packets that decode and are marked as audio, so parity packets and other traffic do
  // not disturb the counts. The decode result is tested first, since info is only meaningful after
  // a successful decode.
  std::vector<std::vector<uint8_t>> audio;
  for (std::vector<uint8_t>& p : net.Packets()) {
    pyxo_fmt_info_t info;
    if (pyxo_fmt_decode(p.data(), static_cast<int>(p.size()), &info) == 0 && pyxo_fmt_is_audio(&info) == 1)
      audio.push_back(std::move(p));
  }
  return audio;
}

// A 440 Hz tone, 48 kHz stereo.
std::vector<int16_t> Tone(int frames) {
  // Turns bytes into 16-bit samples; the loop then writes one value to the left and right sample
  // of each pair.
  std::vector<int16_t> samples(static_cast<size_t>(frames) * kyz_test::kFakeFrameBytes / 2);
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    const int16_t v =
        static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 48000.0));
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
  return samples;
}

// Each row is a full start, send and stop on the same graph. The span alone does not decide the
// packing: at 60 ms codec 4129 puts three frames into one coded packet, 4097 sends three coded
// packets of one frame each, and 4106 carries only two frames.
TEST_F(FWTopoSettings, FramesPerPacketFollowTheCodecAndTheSpan) {
  // The encoder's frames per coded packet and the packet encoder's coded frames per network packet,
  // as the packets that reach the network send node show them (from the second packet on: the
  // nodes take new settings with the next frame). The AAC codecs fall back to Opus
  // without their plug-in, with the frame counts the graph set for them.
  const struct {
    int codec;
    int span;
    int inband;
    int perPacket;
  } rows[] = {{4106, 60, 2, 1}, {4106, 80, 4, 1}, {4107, 40, 2, 1}, {4097, 60, 1, 3},
              {4129, 60, 3, 1}, {4102, 80, 4, 1}, {4108, 80, 1, 1}, {4129, 20, 1, 1}};
  ASSERT_EQ(0, g.Init());
  kyz_test::RecordingNetworkSink net;
  ASSERT_EQ(0, g.SetNetworkSink(&net));
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.codec) + " at " + std::to_string(row.span) + " ms");
    ASSERT_EQ(0, g.SetCodec(row.codec, false));
    ASSERT_EQ(0, g.SetPacketSpan(row.span));
    net.Clear();  // the send thread of the last start has ended
    // Started anew for each row and stopped at the end of it, so the packets counted belong to one
    // row's settings, apart from the first.
    ASSERT_EQ(0, g.Start());
    ASSERT_EQ(0, g.EnableMic(true));
    fakes.cap->SetSamples(Tone(12));
    ASSERT_EQ(12, fakes.cap->PushFrames(12));
    // Twelve divides evenly by every row's product of 1, 2, 3 or 4, so no frames are left waiting
    // in a half-filled packet. Codec 4097 at 60 ms gives 12 / (1 * 3) = 4 packets.
    const int want = 12 / (row.inband * row.perPacket);
    // Packets come from the send thread, so the test waits for them. The wait accepts more than
    // wanted; the exact comparison after the loop catches a surplus.
    EXPECT_TRUE(kyz_test::WaitUntil([&] { return static_cast<int>(AudioPackets(net).size()) >= want; }));
    int audioPackets = 0;
    for (const std::vector<uint8_t>& p : AudioPackets(net)) {
      pyxo_fmt_info_t info;
      ASSERT_EQ(0, pyxo_fmt_decode(p.data(), static_cast<int>(p.size()), &info));
      // The packet under way when the settings changed still has the old ones.
      if (++audioPackets == 1) continue;
      EXPECT_EQ(row.inband, info.duration);
      EXPECT_EQ(row.perPacket, pyxo_fmt_payload_cnt(&info));
    }
    EXPECT_EQ(want, audioPackets);
    g.Stop();
  }
}

// Codecs 4103 and 4099 are replaced by 4107 and an unknown id by 4129. SetCodec still answers 0,
// so only reading the codec back shows the replacement.
TEST_F(FWTopoSettings, CodecIdsAreMappedAndChecked) {
  const struct {
    int asked;
    int used;
    const char* log;
  } rows[] = {{4103, 4107, "FW_CODEC_CELT_0_11_1 and FW_CODEC_ECELT 4103 is removed"},
              {4099, 4107, "FW_CODEC_CELT_0_11_1 and FW_CODEC_ECELT 4099 is removed"},
              {5000, 4129, "[Warning][CFWTopo]: Codec type is Wrong: 5000, use opus by defualt."},
              {4097, 4097, nullptr},
              {4108, 4108, nullptr}};
  for (const auto& row : rows) {
    kyz_test::EngineLogCapture log;
    EXPECT_EQ(0, g.SetCodec(row.asked, true));
    // The encoder and the graph's stored setting are checked separately, since both must hold the
    // mapped id and not the one asked for.
    EXPECT_EQ(row.used, g.GetAutoEnc()->GetCodec());
    int stored = 0;
    EXPECT_EQ(0, g.GetCodec(&stored));
    EXPECT_EQ(row.used, stored);
    if (row.log) {
      EXPECT_TRUE(log.Contains(row.log)) << row.asked;
    }
  }
  EXPECT_EQ(-1, g.SetBitRate(0, false));
  EXPECT_EQ(0, g.SetBitRate(24000, false));
  int bitRate = 0;
  EXPECT_EQ(0, g.GetBitRate(&bitRate));
  EXPECT_EQ(24000, bitRate);
  EXPECT_EQ(-1, g.SetInternalSampleRate(-1, false));
  // Complexity 2 is accepted just below, which places the upper limit between 2 and 3.
  EXPECT_EQ(-1, g.SetComplexity(3, false));
  EXPECT_EQ(0, g.SetComplexity(2, false));
  EXPECT_EQ(PX::kFWErrNullPointer, g.GetCodec(nullptr));
}

// The rows sit on the limits: 10 with 9 is kept, while 10 with 10, 11 with 2 and a negative M are
// turned into 0 and 0. Zero for both is a valid request that means off and logs no complaint.
TEST_F(FWTopoSettings, ReedSolomonParametersAreCheckedAndExclusiveWithRedundance) {
  const struct {
    int n;
    int m;
    int wantN;
    int wantM;
    const char* log;
  } rows[] = {{4, 2, 4, 2, nullptr},
              {11, 2, 0, 0, "[CFWTopo][ERROR][Received From Server]RS FEC N 11 M 2"},
              {2, 4, 0, 0, "[CFWTopo][ERROR][Received From Server]RS FEC N 2 M 4"},
              {4, -1, 0, 0, "[CFWTopo][Received From Server]RS FEC N 4 M -1"},
              {10, 10, 0, 0, "[CFWTopo][ERROR][Received From Server]RS FEC N 10 M 10"},
              {10, 9, 10, 9, nullptr},
              {0, 0, 0, 0, nullptr}};
  for (const auto& row : rows) {
    kyz_test::EngineLogCapture log;
    // Refused values also answer 0, so the refusal is visible only in the values read back and in
    // the log.
    EXPECT_EQ(0, g.SetRSPacketRedundance(row.n, row.m, false));
    // Neither a valid value nor the 0 of a refusal, so a getter that writes nothing is noticed.
    int n = -5;
    int m = -5;
    g.GetRSPacketRedundance(&n, &m);
    EXPECT_EQ(row.wantN, n) << row.n << "," << row.m;
    EXPECT_EQ(row.wantM, m);
    if (row.log) {
      EXPECT_TRUE(log.Contains(row.log)) << row.n << "," << row.m;
      // A negative M is logged without the error mark, unlike the other refusals.
      if (row.m < 0) {
        EXPECT_FALSE(log.Contains("[ERROR]"));
      }
    }
  }
  // Packet redundance switches Reed-Solomon off, and Reed-Solomon switches redundance off.
  g.SetRSPacketRedundance(4, 2, false);
  EXPECT_EQ(0, g.SetPacketRedundance(30, false));
  int n = -1;
  int m = -1;
  int p = -1;
  g.GetRSPacketRedundance(&n, &m);
  g.GetPacketRedundance(&p);
  EXPECT_EQ(0, n);
  EXPECT_EQ(30, p);
  // The last call wins: this clears the 30 set above, just as that call cleared N.
  g.SetRSPacketRedundance(3, 1, false);
  g.GetPacketRedundance(&p);
  EXPECT_EQ(0, p);
}

TEST_F(FWTopoSettings, ReedSolomonParametersReachTheFECEncoder) {
  // Four audio packets to a group and two parity packets behind each group while N 4 M 2 holds;
  // refused parameters switch the parity packets off.
  ASSERT_EQ(0, g.Init());
  kyz_test::RecordingNetworkSink net;
  ASSERT_EQ(0, g.SetNetworkSink(&net));
  ASSERT_EQ(0, g.SetRSPacketRedundance(4, 2, false));
  ASSERT_EQ(0, g.Start());
  ASSERT_EQ(0, g.EnableMic(true));
  // Enough samples for both pushes below, 8 and then 9 frames.
  fakes.cap->SetSamples(Tone(17));
  ASSERT_EQ(8, fakes.cap->PushFrames(8));
  EXPECT_TRUE(
      kyz_test::WaitUntil([&] { return AudioPackets(net).size() >= 8 && net.PacketsOfType(2).size() >= 4; }));
  // Eight packets make two full groups of four with two parity packets each, hence 4. The exact
  // count also catches parity sent before a group is full.
  EXPECT_EQ(4u, net.PacketsOfType(2).size());
  // The refusal stores 0 and 0, so this switches the parity off while the graph is running instead
  // of keeping 4 and 2.
  ASSERT_EQ(0, g.SetRSPacketRedundance(11, 2, false));
  ASSERT_EQ(9, fakes.cap->PushFrames(9));
  EXPECT_TRUE(kyz_test::WaitUntil([&] { return AudioPackets(net).size() >= 17; }));
  // Seventeen audio packets would hold four full groups and bring 8 parity packets had the old
  // setting survived.
  EXPECT_EQ(4u, net.PacketsOfType(2).size());
  g.Stop();
}

TEST_F(FWTopoSettings, JitterSettingsAreClampedForEveryChannel) {
  // The jitter node shows its minimum and its maximum delay (the second threshold).
  g.SetJitterMaxDelayThreshold(300, 700, 20);
  g.SetJitterMinDelay(50);
  // A first threshold of 0 makes the maximum 2000, not the 500 given beside it. Had this call been
  // ignored, the 700 from the first call would still be read below.
  g.SetJitterMaxDelayThreshold(0, 500, 20);
  for (int i = 0; i < g.GetDecChannelCount(); ++i) {
    EXPECT_EQ(80, g.GetDecChannel(i)->Jitter()->GetMinDelayMs());
    EXPECT_EQ(2000, g.GetDecChannel(i)->Jitter()->GetMaxDelayMs());
  }
  g.SetJitterMinDelay(120);
  g.SetJitterMaxDelayThreshold(300, 500, 20);
  EXPECT_EQ(120, g.GetDecChannel(1)->Jitter()->GetMinDelayMs());
  EXPECT_EQ(500, g.GetDecChannel(1)->Jitter()->GetMaxDelayMs());
}

// Whether the demultiplexer has an active channel for the user.
bool HasChannel(PX::CFWTopo& g, uint64_t uid) {
  // The state is checked together with the id, so a channel that is no longer active does not
  // count even if it still holds the user's id.
  for (int i = 0; i < g.GetDmx()->GetStrmCnt(); ++i) {
    const PX::CDmxCh* ch = g.GetDmx()->GetChannel(i);
    if (ch->GetState() == PX::CDmxCh::kActive && ch->GetUID() == uid) return true;
  }
  return false;
}

TEST_F(FWTopoSettings, WhiteListLongerThanTheChannelsClearsNothing) {
  ASSERT_EQ(0, g.Init());
  ASSERT_EQ(0, g.Start());
  // Users 5 and 6 take the two channels.
  for (unsigned uid : {5u, 6u}) {
    std::vector<uint8_t> packet = kyz_test::UserPacket(1);
    // The demultiplexer takes the packet on another thread, so a return of 0 does not yet mean
    // that the user has a channel; the wait below covers that.
    ASSERT_EQ(0, g.ReceiveNetPacket(packet.data(), static_cast<int>(packet.size()), uid, 0, nullptr, 0));
  }
  ASSERT_TRUE(kyz_test::WaitUntil([&] { return HasChannel(g, 5) && HasChannel(g, 6); }));
  // User ids are passed as separate low and high halves. User 7 has sent nothing and serves only
  // to make the list longer than the two channels.
  unsigned lo[3] = {5, 6, 7};
  unsigned hi[3] = {0, 0, 0};
  {
    kyz_test::EngineLogCapture log;
    // A list that is too long is ignored as a whole but still answered with 0; only the log tells.
    EXPECT_EQ(0, g.WhiteListClearAudioRecvState(lo, hi, 3));
    EXPECT_TRUE(log.Contains("[CFWTopo]WhiteListClearAudioRecvState, nListNum: 3 > nStrmCnt: 2"));
    EXPECT_FALSE(log.Contains("Clear recv state of uin"));
  }
  // A list of one keeps user 5 and ends the other user's stream (one end of stream received).
  kyz_test::EngineLogCapture log;
  EXPECT_EQ(0, g.WhiteListClearAudioRecvState(lo, hi, 1));
  EXPECT_TRUE(log.Contains("[CFWTopo]WhiteListClearAudioRecvState, UID:5, DCS_STRM"));
  EXPECT_TRUE(log.Contains("WhiteListClearAudioRecvState, Clear recv state of uin 6"));
  EXPECT_FALSE(log.Contains("Clear recv state of uin 5"));
  // Two packets from the users plus one end of stream, which the graph feeds through its own
  // network source for user 6.
  EXPECT_TRUE(kyz_test::WaitUntil([&] { return g.GetNetSrc()->GetReceivedCount() == 3; }));
  g.Stop();
}

TEST_F(FWTopoSettings, SpeechMixCountWithinTheChannels) {
  EXPECT_EQ(PX::kFWErrInvalidArgument, g.SetSpeechMixCount(-1));
  // One more than the fixture's two channels.
  EXPECT_EQ(PX::kFWErrInvalidArgument, g.SetSpeechMixCount(3));
  EXPECT_EQ(0, g.SetSpeechMixCount(1));
  EXPECT_EQ(1, g.GetMix()->GetStreamCountMixLimit());
}

TEST_F(FWTopoSettings, CapabilityBlobsNeedRoomForThemselves) {
  int size = 0;
  EXPECT_EQ(0, g.GetSEAbilityPropertySize(&size));
  EXPECT_EQ(106, size);
  unsigned char buf[200];
  // A fill pattern that shows which bytes a call has touched.
  memset(buf, 0xAA, sizeof(buf));
  // One byte short is refused before anything is written, which the untouched first byte confirms.
  EXPECT_EQ(-1, g.GetSEAbilityProperty(buf, 105));
  EXPECT_EQ(0xAA, buf[0]);
  EXPECT_EQ(-1, g.GetSEAbilityProperty(nullptr, 200));
  EXPECT_EQ(-1, g.GetSEAbilityProperty(buf, 0));
  // With more room than the 106 bytes needed, the rest up to the given size is zeroed: byte 149 is
  // 0 while byte 150, just past the size, keeps the pattern.
  EXPECT_EQ(0, g.GetSEAbilityProperty(buf, 150));
  // The blob's begin and end words (big-endian).
  EXPECT_EQ(0x87, buf[0]);
  // The end word fills the last four of the 106 bytes, offsets 102 to 105.
  EXPECT_EQ(0x21, buf[3]);
  EXPECT_EQ(0x12, buf[102]);
  EXPECT_EQ(0x78, buf[105]);
  EXPECT_EQ(0, buf[149]);
  EXPECT_EQ(0xAA, buf[150]);
  EXPECT_EQ(0, g.GetSEAbilityPropertySizeDec(&size));
  EXPECT_EQ(1, size);
  EXPECT_EQ(0, g.GetSEAbilityPropertyDec(buf, 4));
  EXPECT_EQ(0, buf[0]);
}

TEST_F(FWTopoSettings, NamedMethodsCheckTheirArgument) {
  ASSERT_EQ(0, g.Init());
  kyz_test::EngineLogCapture log;
  int16_t shortArg = 3;
  EXPECT_EQ(-1, g.GetCtx()->call_method_name("SetScene", &shortArg, 2));
  EXPECT_TRUE(log.Contains("[CFWTopo][ERROR] SetScene("));
  // The log gives the size received, 2, and then the size required, 4.
  EXPECT_TRUE(log.Contains(",2) 4"));
  // The size is right here, so it is the null pointer that gets refused.
  EXPECT_EQ(-1, g.GetCtx()->call_method_name("ENABLE_WWise", nullptr, 4));
  int32_t scene = 5;
  EXPECT_EQ(0, g.GetCtx()->call_method_name("SetScene", &scene, 4));
  EXPECT_EQ(5, PX::CPYXOEngineStat::GetInstance()->GetCurrentScene());
  // The unit runs the scene as VoiceChat.
  EXPECT_TRUE(log.Contains(" SetScene Success Scene = ePyxoVoiceChat "));
  // Id 2 is GetScene, which needs no argument.
  EXPECT_EQ(0, g.GetCtx()->call_method_id(2, nullptr, 0));
  scene = 9;
  EXPECT_EQ(-1, g.GetCtx()->call_method_name("SetScene", &scene, 4));
  EXPECT_TRUE(log.Contains("[CFWTopo][_SetScene] error param, scene:9"));
  int32_t on = 1;
  // Id 8 is ENABLE_WWise; the switch lands in the shared audio unit and not in the graph.
  EXPECT_EQ(0, g.GetCtx()->call_method_id(8, &on, 4));
  EXPECT_TRUE(kyz_test::SharedUnit().IsEnableWWise());
  EXPECT_EQ(0, g.GetCtx()->call_method_id(7, nullptr, 0));  // not started: nothing to play
  // Pausing needs a started or resumed engine.
  EXPECT_EQ(-1, g.GetCtx()->call_method_id(0, nullptr, 0));
  EXPECT_TRUE(log.Contains("[CFWTopo]PauseEngine failed!! not in Engine ready state"));
}

}  // namespace
