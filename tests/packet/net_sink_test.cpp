// The network send node behind a scripted packet source, handing packets to a recording network
// sink from its own thread, on an engine clock the test moves: the end-of-stream rule of the first
// six packets, late-input logs, capture time stamps, pauses, front-queued requests and reports,
// the status text, the queue cap and the developer dumps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/parser/topo.h"
#include "engineos/full_path.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/fw_file.h"
#include "packet/net/net_sink.h"
#include "packet/support/fec_packets.h"
#include "packet/support/net_test_sinks.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using packet_test::AudioPacket;
using packet_test::Bytes;
using packet_test::SentPacket;
using packet_test::WaitFor;

class NetSinkGraph : public ::testing::Test {
 protected:
  NetSinkGraph() : src(packet_test::PacketStreamType().get(), 2560) {}
  void SetUp() override {
    node.reset(new PX::CNetSink());
    node->SetSink(&sink);
    topo.Init();
    PX::CTopoNode* vs = topo.AddParser(&src);
    PX::CTopoNode* vn = topo.AddParser(node.get());
    ASSERT_EQ(0, topo.Link(vs, vn, nullptr, 0));
    ASSERT_EQ(0, topo.Start());
  }
  void TearDown() override {
    sink.OpenGate();
    topo.Stop();
    topo.Uninit();
    node.reset();
  }
  // An audio packet (or an end of stream) of number seq with capture time ts2.
  void Push(uint16_t seq, uint32_t flags = 0x2004, uint32_t ts2 = 1000) {
    src.Push(AudioPacket(seq, 40), flags, seq, [ts2](PX::CDatBuf* b) { b->SetTS2(ts2); });
  }
  // The send thread counts a packet before it hands it on: the sink's count says it is through.
  bool WaitDelivered(size_t n) {
    return WaitFor([&] { return sink.Count() >= n; });
  }

  kyz_test::EngineLogCapture log;
  kyz_test::FakeEngineClock clock;
  packet_test::RecordingNetworkSink sink;
  packet_test::ScriptedSource src;
  std::unique_ptr<PX::CNetSink> node;
  PX::CTopo topo;
};

TEST_F(NetSinkGraph, EndOfStreamAmongTheFirstSixIsDroppedAndSentAsTheSeventh) {
  for (uint16_t s = 1; s <= 4; ++s) Push(s);
  Push(5, PX::DATBUF_FLAG_EOS);
  ASSERT_TRUE(
      WaitFor([&] { return log.Contains("Ignore First 6 packet include EOS Packet, sendPacketCnt: 5"); }));
  EXPECT_EQ(4u, sink.Count());
  Push(6);
  Push(7, PX::DATBUF_FLAG_EOS);
  ASSERT_TRUE(WaitDelivered(6));
  const std::vector<SentPacket> sent = sink.Sent();
  ASSERT_EQ(6u, sent.size());
  EXPECT_EQ(7, sent.back().sequence);
  EXPECT_EQ(1u, log.Matching("CNetSink Send First Packet").size());
}

TEST_F(NetSinkGraph, InputsTwoHundredMillisecondsApartAreLogged) {
  Push(1);
  clock.AdvanceMs(160);
  Push(2);
  EXPECT_FALSE(log.Contains("Netsink Processin AudioPacket deleta"));
  clock.AdvanceMs(200);
  Push(3);
  EXPECT_TRUE(log.Contains("Netsink Processin AudioPacket deleta 200"));
}

TEST_F(NetSinkGraph, CaptureTimeZeroSendsTheMonotonicMilliseconds) {
  Push(1, 0x2004, 4321);
  Push(2, 0x2004, 0);
  ASSERT_TRUE(WaitDelivered(2));
  const std::vector<SentPacket> sent = sink.Sent();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(4321u, sent[0].timeMs);
  EXPECT_EQ(5000u, sent[1].timeMs) << "the fake clock's monotonic 5 s";
  EXPECT_EQ(AudioPacket(1, 40), sent[0].bytes);
  EXPECT_EQ(1, sent[0].sequence) << "the low 32 bits of TS0";
}

TEST_F(NetSinkGraph, PacketsQueuedWhileThePauseLastsAreDroppedNeverSentLater) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::CreateInstance();
  ASSERT_EQ(0, observer->Pause());
  for (uint16_t s = 1; s <= 3; ++s) Push(s);
  // The send thread lets the last packet go once it has found the pause (out of the queue is not
  // enough: a resume before that check would send it).
  ASSERT_TRUE(WaitFor([&] { return node->GetQueueCount() == 0 && src.Last()->GetRefCount() == 1; }));
  observer->Resume();
  Push(4);
  ASSERT_TRUE(WaitDelivered(1));
  PX::CPYXODataObserver::DestroyInstance();
  const std::vector<SentPacket> sent = sink.Sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(4, sent[0].sequence);
}

TEST_F(NetSinkGraph, RequestsAnswersAndReportsOvertakeWaitingAudio) {
  sink.CloseGate();
  Push(1);
  ASSERT_TRUE(WaitFor([&] { return sink.Entered() == 1; })) << "the send thread holds packet 1";
  Push(2);
  Push(3);
  const uint8_t request[] = {1, 2, 3, 4, 5, 6};
  node->SendArqRequest(sizeof request, request, 0);
  uint8_t answer[40] = {};
  const uint32_t word = 0x0001ABCD;
  memcpy(answer, &word, sizeof word);
  node->SendArqRequestAck(sizeof answer, answer, 0);
  RReport_t report;
  memset(&report, 0, sizeof report);
  report.dwSourceFirst = 0x11;
  report.dwSourceSecond = 0x22;
  report.dwLossRate = 300;
  struct {
    int32_t kind;
    RReport_t* report;
  } event{0, &report};
  node->SendRRFeedback(&event);
  EXPECT_EQ(0, node->SendArqRequestAck(2, answer, 0)) << "too short for its sequence word: nothing queued";
  sink.OpenGate();
  ASSERT_TRUE(WaitFor([&] { return sink.Count() == 6; }));
  const std::vector<SentPacket> sent = sink.Sent();
  std::vector<int> types;
  for (const SentPacket& p : sent) types.push_back(p.bytes[0] >> 4);
  EXPECT_EQ((std::vector<int>{0, 3, 14, 13, 0, 0}), types) << "the last in front leaves first";
  pyxo_fmt_info_t info;
  ASSERT_EQ(0, packet_test::Parse(sent[3].bytes, &info));
  EXPECT_EQ(0x0E, info.flags);
  EXPECT_EQ(0, info.seq);
  const uint8_t* frame = nullptr;
  int len = 0;
  ASSERT_EQ(0, pyxo_fmt_payload(&info, &frame, &len));
  EXPECT_EQ(Bytes(request, request + sizeof request), Bytes(frame, frame + len));
  ASSERT_EQ(0, packet_test::Parse(sent[2].bytes, &info));
  EXPECT_EQ(0xABCD, info.seq) << "the answer's number is the low 16 bits of its first word";
  EXPECT_EQ(static_cast<int>(word), sent[2].sequence);
  EXPECT_EQ(46u, sent[1].bytes.size()) << "a receiver report";
  ASSERT_EQ(0, packet_test::Parse(sent[1].bytes, &info));
  pyxo_fmt_rr_t rr;
  ASSERT_EQ(0, pyxo_fmt_dec_tlv(info.payload, info.payload_left, &rr));
  EXPECT_EQ(0x11u, rr.source_first);
  EXPECT_EQ(300u & 0xFF, rr.loss_rate);
}

TEST_F(NetSinkGraph, StatusTextCountsTheCycleSinceThePreviousText) {
  node->GetTips();
  for (uint16_t s = 1; s <= 3; ++s) Push(s);
  ASSERT_TRUE(WaitDelivered(3));
  clock.AdvanceMs(250);
  EXPECT_EQ(std::string("NetSend : TotalAudCnt: 3      Last(250 ms)Cycle: 3    \n"), node->GetTips());
  EXPECT_EQ(std::string("NetSend : TotalAudCnt: 3      Last(0 ms)Cycle: 0    \n"), node->GetTips());
}

TEST_F(NetSinkGraph, StalledSinkKeepsTheNewestTwoSecondsAndCountsTheRest) {
  sink.CloseGate();
  Push(1);
  ASSERT_TRUE(WaitFor([&] { return sink.Entered() == 1; }));
  for (uint16_t s = 2; s <= 151; ++s) Push(s);
  EXPECT_EQ(static_cast<uint32_t>(PX::CNetSink::kMaxQueuedPackets), node->GetQueueCount());
  EXPECT_EQ(50u, node->GetDroppedCount());
  EXPECT_TRUE(log.Contains("Send queue full"));
  sink.OpenGate();
  ASSERT_TRUE(WaitFor([&] { return sink.Count() == 101; }));
  const std::vector<SentPacket> sent = sink.Sent();
  EXPECT_EQ(1, sent[0].sequence);
  EXPECT_EQ(52, sent[1].sequence);
  EXPECT_EQ(151, sent.back().sequence);
}

TEST_F(NetSinkGraph, ASinkLetGoIsNotCalledAfterSetSinkReturns) {
  sink.CloseGate();
  Push(1);
  ASSERT_TRUE(WaitFor([&] { return sink.Entered() == 1; }));
  std::atomic<bool> swapped{false};
  std::atomic<size_t> sentWhenSwapped{0};
  std::thread swapper([&] {
    node->SetSink(nullptr);
    sentWhenSwapped = sink.Count();
    swapped = true;
  });
  // Whether the swap started before the gate opens or not, it must not return while the packet is
  // still inside the old sink.
  for (int i = 0; i < 1000 && !swapped; ++i) std::this_thread::yield();
  sink.OpenGate();
  swapper.join();
  EXPECT_EQ(sentWhenSwapped.load(), 1u) << "SetSink returned while the sink was still being called";
  Push(2);
  ASSERT_TRUE(WaitFor([&] { return node->GetQueueCount() == 0; }));
  EXPECT_EQ(sink.Entered(), 1u) << "nothing reaches a sink let go";
}

// The documents folder of a test: the switch files live there, the dumps below it.
class DumpFolder {
 public:
  DumpFolder() : m_docs(kyz_test::TempPath("netdump_docs")) {
    kyz_test::RunCommand("rm -rf '" + m_docs + "' && mkdir -p '" + m_docs + "'");
    setenv("XDG_DOCUMENTS_DIR", m_docs.c_str(), 1);
  }
  ~DumpFolder() {
    PX::SetDeveloperDumpEnabled(false);
    unsetenv("XDG_DOCUMENTS_DIR");
    kyz_test::RunCommand("rm -rf '" + m_docs + "'");
  }
  void Switch(const char* name) { std::ofstream(m_docs + "/" + name) << "1"; }
  std::string Dumps() const { return m_docs + "/" + PX::kDebugDumpFolder; }
  // The dump files whose names start with prefix--.
  std::vector<std::string> Files(const std::string& prefix) const {
    const kyz_test::CommandResult out = kyz_test::RunCommand("ls '" + Dumps() + "' 2>/dev/null");
    std::vector<std::string> names;
    size_t at = 0;
    while (at < out.out.size()) {
      const size_t end = out.out.find('\n', at);
      const std::string name = out.out.substr(at, end - at);
      if (name.rfind(prefix + "--", 0) == 0) names.push_back(Dumps() + "/" + name);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return names;
  }

 private:
  std::string m_docs;
};

TEST(NetSinkDump, SwitchFileDumpsOnlyWithTheDeveloperSettingIntoAnOwnerOnlyFolder) {
  kyz_test::EngineLogCapture quiet;
  DumpFolder folder;
  folder.Switch(PX::CNetSink::kDumpSwitch);
  {
    PX::CNetSink off;  // the setting is off: the switch file alone records nothing
  }
  EXPECT_TRUE(folder.Files("NetSinkDump").empty());
  PX::SetDeveloperDumpEnabled(true);
  packet_test::RecordingNetworkSink sink;
  {
    PX::CNetSink node;
    node.SetSink(&sink);
    node.StartParser();
    for (uint16_t s = 1; s <= 3; ++s) {
      PX::CRefPtr<PX::CDatBuf> b = packet_test::BufferOf(AudioPacket(s, 30));
      b->SetUID(0x0A, 0x0B);
      b->SetTS0(s);
      node.ProcessInput(0, b.get());
    }
    ASSERT_TRUE(WaitFor([&] { return sink.Count() == 3; }));
    node.StopParser();
  }
  struct stat st;
  ASSERT_EQ(0, stat(folder.Dumps().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  for (const char* prefix : {"NetSinkDump", "NetSinkDump_Input"}) {
    const std::vector<std::string> files = folder.Files(prefix);
    ASSERT_EQ(1u, files.size()) << prefix;
    PX::CFWFile f;
    ASSERT_EQ(0, f.OpenRead(files[0].c_str()));
    uint8_t buf[256];
    int64_t ts = 0;
    uint32_t a = 0, b = 0;
    int records = 0;
    while (f.Read(buf, sizeof buf, &ts, &a, &b) > 0) {
      ++records;
      EXPECT_EQ(0x0Bu, a) << "the low user id word";
      EXPECT_EQ(0x0Au, b);
    }
    EXPECT_EQ(3, records) << prefix;
  }
}

}  // namespace
