// The voice-message usage report: when a batch goes (ten records, the five-minute tick, the stop),
// the packet's frame and every field of head, report and records as the service's python3-protobuf
// reads them, and the bound on what is kept while no channel exists.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/context/av_context_info.h"
#include "foundation/sys/xp_time.h"
#include "support/fresh_process.h"
#include "support/sched_test_support.h"
#include "voicemsg/av_ptt_data_report_proxy.h"
#include "voicemsg/proxy/ptt_report_channel.h"

namespace {

using nskyz::av::AVPTTDataProxy;
using nskyz::av::PttTaskInfo;
using ptt_proxy_test::At;
using ptt_proxy_test::ReadPacket;
using ptt_proxy_test::ReportChannel;

// Joins four bytes, most significant first, so 00 00 01 02 reads as 258. The inner cast to uint8_t
// stops a byte of 0x80 or more from being sign-extended where char is signed. Nothing here checks
// the length, so the caller must know that at + 3 lies inside the string.
uint32_t BigEndian(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// Makes records that can be told apart in the packet: the cost is 100 plus the type, so type 2
// gives 102, and type 1 alone carries a size and a duration. The network type and the report time
// are left alone here, yet the first test expects both in the packet.
PttTaskInfo Task(uint32_t type, uint32_t code, const std::string& fileId, uint32_t storageMs = 0) {
  PttTaskInfo info;
  info.taskType = type;
  info.resultCode = code;
  info.costMs = 100 + type;
  info.fileId = fileId;
  info.fileSize = type == 1 ? 309 : 0;
  info.voiceDurationMs = type == 1 ? 1000 : 0;
  info.storageCostMs = storageMs;
  return info;
}

// The report is a singleton that outlives a test, so records, timer and identity would carry over.
// SetUp and TearDown therefore both stop it and clear the channel. The two pointers are borrowed
// and never deleted here.
class PTTUsageReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    m_channel = ReportChannel::Install();
    nskyz::av::AVContextStartParam param;
    // The first test reads this id and the identifier back from the packet, so they are set before
    // AsyInit starts the report.
    param.sdk_app_id = 1400089;
    param.app_id_at3rd = "1400";
    param.identifier = "1234567";
    nskyz::av::AVContextInfoInternal::SetStartParam(param);
    m_report = AVPTTDataProxy::GetInstance();
    m_report->AsyUnInit();  // what an earlier test left goes now
    m_report->AsyInit();
    ASSERT_TRUE(kyz_test::FlushTask(m_report->Task()));
    // Clearing comes last because AsyUnInit sends whatever was stored; cleared any earlier, that
    // packet would be counted as one of the test's own.
    m_channel->Clear();
  }
  void TearDown() override {
    // The stop may still send a packet, so it goes before Clear. The empty parameters then take
    // the identity away from whatever test runs next.
    m_report->AsyUnInit();
    m_channel->Clear();
    nskyz::av::AVContextInfoInternal::SetStartParam(nskyz::av::AVContextStartParam());
  }

  ReportChannel* m_channel = nullptr;
  AVPTTDataProxy* m_report = nullptr;
};

TEST_F(PTTUsageReportTest, TheTenthRecordSendsAllTenInOnePacketAsTheServiceReadsIt) {
  // This reading and the one after the tenth record bracket all ten calls, so every report_time
  // has to lie between them, ends included.
  const uint32_t before = static_cast<uint32_t>(xp_time());
  for (uint32_t i = 0; i < 9; ++i)
    m_report->setPtttask(Task(1 + i % 6, i, "id" + std::to_string(i), i * 500));
  EXPECT_TRUE(m_channel->Packets().empty()) << "nine records wait";
  // The packet is read straight after this call with no flush in between, so the tenth record has
  // to be sent inside setPtttask itself.
  m_report->setPtttask(Task(2, 12294, "https://store/x", 1500));
  const uint32_t after = static_cast<uint32_t>(xp_time());
  const auto packets = m_channel->Packets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(m_channel->Callbacks(), 0) << "no reply is awaited";
  EXPECT_EQ(m_report->StoredTasks(), 0u);

  const std::string& p = packets[0];
  // Ten bytes is the smallest frame: two brackets and two four-byte lengths. The check must stop
  // the test here, since the reads at offsets 1 and 5 rely on it.
  ASSERT_GE(p.size(), 10u);
  EXPECT_EQ(p.front(), '(');
  EXPECT_EQ(p.back(), ')');
  // The frame is '(', the head's length, the body's length, the head, the body and ')'. The 10 is
  // 1 + 4 + 4 + 1.
  EXPECT_EQ(BigEndian(p, 1) + BigEndian(p, 5) + 10, p.size());
  // In protobuf's wire form a small enum takes one tag byte and one value byte, hence 2.
  EXPECT_EQ(BigEndian(p, 1), 2u) << "the head is its one enum field";

  const auto f = ReadPacket(p);
  EXPECT_EQ(At(f, "head.service_type"), "4");
  EXPECT_EQ(At(f, "report.app_id"), "1400089") << "the numeric app id from the start on";
  // rfind with position 0 can match at the very start alone, which makes it a prefix test; the
  // rest of the name varies by machine.
  EXPECT_EQ(At(f, "report.device_info").rfind("Mac_Device_", 0), 0u) << At(f, "report.device_info");
  EXPECT_EQ(At(f, "report.os_type"), "Mac");
  EXPECT_EQ(At(f, "report.identifier"), "1234567");
  EXPECT_NE(At(f, "report.sdk_version"), "<absent>");
  // A missing field reads as "<absent>", so an empty string here shows that the field is on the
  // wire although it holds nothing.
  EXPECT_EQ(At(f, "report.reserved_text"), "");
  EXPECT_EQ(At(f, "report.reserved_int"), "0");
  EXPECT_EQ(At(f, "report.tasks[10].task_type"), "<absent>");
  // Oldest first, every field written.
  struct Row {
    int index;
    const char* type;
    const char* code;
    const char* cost;
    const char* fileId;
    const char* size;
    const char* duration;
    const char* storage;
  };
  // Rows for the first record, a plain one, the one where the type wraps round, and the last. For
  // i = 6 the type is 1 + 6 % 6 = 1, the cost 101 and the storage time 6 * 500 = 3000.
  const Row rows[] = {
      {0, "1", "0", "101", "id0", "309", "1000", "0"},
      {1, "2", "1", "102", "id1", "0", "0", "500"},
      {6, "1", "6", "101", "id6", "309", "1000", "3000"},
      {9, "2", "12294", "102", "https://store/x", "0", "0", "1500"},
  };
  for (const Row& row : rows) {
    const std::string t = "report.tasks[" + std::to_string(row.index) + "].";
    SCOPED_TRACE(t);
    EXPECT_EQ(At(f, t + "task_type"), row.type);
    EXPECT_EQ(At(f, t + "result_code"), row.code);
    EXPECT_EQ(At(f, t + "cost_ms"), row.cost);
    EXPECT_EQ(At(f, t + "file_id"), row.fileId);
    EXPECT_EQ(At(f, t + "file_size"), row.size);
    EXPECT_EQ(At(f, t + "voice_duration_ms"), row.duration);
    EXPECT_EQ(At(f, t + "network_type"), "1") << "AP_WIFI";
    EXPECT_EQ(At(f, t + "storage_cost_ms"), row.storage);
    EXPECT_EQ(At(f, t + "reserved_text1"), "");
    EXPECT_EQ(At(f, t + "reserved_text2"), "");
    const uint32_t when = static_cast<uint32_t>(std::stoul(At(f, t + "report_time")));
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
  }

  // The report's own fields stay for the next batch; its records do not.
  for (uint32_t i = 0; i < 10; ++i) m_report->setPtttask(Task(5, 0, ""));
  ASSERT_EQ(m_channel->Packets().size(), 2u);
  const auto next = ReadPacket(m_channel->Packets()[1]);
  EXPECT_EQ(At(next, "report.identifier"), "1234567");
  EXPECT_EQ(At(next, "report.tasks[9].task_type"), "5");
  EXPECT_EQ(At(next, "report.tasks[10].task_type"), "<absent>");
}

TEST_F(PTTUsageReportTest, TheFiveMinuteTickAndTheStopSendWhatIsStoredAndNothingWhenEmpty) {
  // Nine is one short of a full batch, so nothing but the timer can send these.
  for (int i = 0; i < 9; ++i) m_report->setPtttask(Task(3, 32769, "f"));
  // The test moves the clock by hand, and stopping one millisecond short pins the exact tick. The
  // flush after each move comes before the packets are counted.
  kyz_test::SharedTaskClock().Advance(AVPTTDataProxy::kPeriodMs - 1);
  ASSERT_TRUE(kyz_test::FlushTask(m_report->Task()));
  EXPECT_TRUE(m_channel->Packets().empty()) << "one millisecond early";
  kyz_test::SharedTaskClock().Advance(1);
  ASSERT_TRUE(kyz_test::FlushTask(m_report->Task()));
  ASSERT_EQ(m_channel->Packets().size(), 1u);
  EXPECT_EQ(At(ReadPacket(m_channel->Packets()[0]), "report.tasks[8].result_code"), "32769");
  EXPECT_EQ(At(ReadPacket(m_channel->Packets()[0]), "report.tasks[9].result_code"), "<absent>");

  kyz_test::SharedTaskClock().Advance(AVPTTDataProxy::kPeriodMs);
  ASSERT_TRUE(kyz_test::FlushTask(m_report->Task()));
  EXPECT_EQ(m_channel->Packets().size(), 1u) << "a tick with nothing stored sends nothing";

  for (int i = 0; i < 3; ++i) m_report->setPtttask(Task(6, 0, "tts" + std::to_string(i)));
  m_report->AsyUnInit();
  ASSERT_EQ(m_channel->Packets().size(), 2u);
  const auto stop = ReadPacket(m_channel->Packets()[1]);
  EXPECT_EQ(At(stop, "report.tasks[2].file_id"), "tts2");
  EXPECT_EQ(At(stop, "report.tasks[3].file_id"), "<absent>");
  // The first stop emptied the store, so a repeated stop must be harmless and silent.
  m_report->AsyUnInit();
  EXPECT_EQ(m_channel->Packets().size(), 2u) << "a stop with nothing stored sends nothing";

  // After the stop the timer no longer runs, and ten records still go at once.
  m_report->setPtttask(Task(5, 0, ""));
  // One record is waiting now. Had the timer survived the stop, this full period would send it and
  // the count would become 3.
  kyz_test::SharedTaskClock().Advance(AVPTTDataProxy::kPeriodMs);
  ASSERT_TRUE(kyz_test::FlushTask(m_report->Task()));
  EXPECT_EQ(m_channel->Packets().size(), 2u);
  // These nine join the record left waiting above and make ten, so the batch limit works without
  // AsyInit having been called again.
  for (int i = 0; i < 9; ++i) m_report->setPtttask(Task(5, 0, ""));
  EXPECT_EQ(m_channel->Packets().size(), 3u);
}

// Without a channel nothing is let go but the oldest beyond the bound; the first channel takes them
// all in one packet.
TEST(PTTUsageReport, WithoutAChannelAtMostAThousandRecordsWaitForTheFirstOne) {
  // The other tests in this process have already installed a channel for the singleton, so the
  // state before the first one needs a process of its own.
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& faults) {
    kyz_test::InitSchedTestProcess();
    ReportChannel::Refused() = true;
    ReportChannel* channel = ReportChannel::Install();
    AVPTTDataProxy* report = AVPTTDataProxy::GetInstance();
    // Records get the codes 0 to 1004. With a bound of 1000 the five oldest, 0 to 4, are dropped
    // one by one as the later ones arrive.
    for (uint32_t i = 0; i < AVPTTDataProxy::kMaxStoredTasks + 5; ++i) report->setPtttask(Task(5, i, ""));
    faults.Check(channel->Packets().empty(), "a packet without a channel");
    faults.Check(report->StoredTasks() == AVPTTDataProxy::kMaxStoredTasks,
                 "the stored records are not bounded");
    ReportChannel::Refused() = false;
    // AsyInit was never called here, so the stop is what makes the report try again now that a
    // channel can be had.
    report->AsyUnInit();
    const auto packets = channel->Packets();
    faults.Check(packets.size() == 1, "the first channel got no single packet");
    // A failed Check does not leave the body, so this return keeps packets[0] from being read out
    // of an empty list.
    if (packets.size() != 1) return;
    const auto f = ReadPacket(packets[0]);
    // Index 0 holds code 5 and index 999 holds 5 + 999 = 1004, which shows that the order was kept
    // and nothing in between was lost.
    faults.Check(At(f, "report.tasks[0].result_code") == "5", "the oldest kept record is not the sixth");
    faults.Check(At(f, "report.tasks[999].result_code") == "1004", "the newest record is missing");
    faults.Check(At(f, "report.tasks[1000].result_code") == "<absent>", "more than the bound was sent");
    faults.Check(report->StoredTasks() == 0, "records stayed after the send");
  });
}

}  // namespace
