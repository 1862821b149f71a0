// The node report cycle: which part each call sends or saves, save before send, the quality gate,
// completions on the main thread, the backup slots (written whole through a rename, emptied only
// by a successful send of what they still hold, parsed before a resend), the debug copies at level
// 2, and a host killed right after a save whose part the next start sends once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/im_channel.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "report/av_node_record.h"
#include "report/av_node_report_impl.h"
#include "report/av_quality_report.h"
#include "report/av_room_info_record.h"
#include "report/report_instance.h"
#include "report/support/fake_channel.h"
#include "report/support/node_test_support.h"
#include "support/node_report_peer.h"
#include "support/sched_test_support.h"

// Counts the disk flushes of this test process (this definition takes the place of the C library's).
std::atomic<int> g_fsyncCalls{0};
// The forwarding goes through the raw system call, because calling fsync by name would come back
// into this function. The counter is atomic so that flushes from several threads are all counted.
extern "C" int fsync(int fd) {
  g_fsyncCalls.fetch_add(1);
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

using nskyz::av::AVCallback;
using nskyz::av::AVNodeRecord;
using nskyz::av::AVNodeReport;
using nskyz::av::AVNodeReportImpl;
using nskyz::av::CBIBuffer;
using nskyz::av::IMChannel;
using reporttest::FakeChannel;
using Part = AVNodeReport::tagReportPart;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives a marker text and not an empty string, so that it can't be mistaken for a
  // slot that exists but is empty. The stream is binary because the result is compared byte for
  // byte with what was sent.
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The channel, the store, the quality data and the room state are shared by the whole process, so
// SetUp brings those it relies on to a known state. The report object is the fixture's own.
class NodeReportCycle : public reporttest::NodeLogTest {
 protected:
  void SetUp() override {
    NodeLogTest::SetUp();
    kyz_test::InitSchedTestProcess();
    // Makes the fake channel the one created for kIMChannel, so requests are collected there and
    // end when a test calls Complete.
    nskyz::av::SingletonObjectManager::RegisterFactory(nskyz::av::SingletonObjectManager::kIMChannel,
                                                       &FakeChannel::Create);
    channel_ = FakeChannel::Instance();
    // Tests address requests by index from 0, so none may be left over from an earlier test.
    channel_->Clear();
    // The process id keeps parallel runs apart. The killed-host test also relies on this form: its
    // child rebuilds the same name from its parent's id.
    dir_ = ::testing::TempDir() + "kyz_node_report_" + std::to_string(getpid()) + "/";
    mkdir(dir_.c_str(), 0700);
    AVNodeReport* raw = nullptr;
    ASSERT_TRUE(AVNodeReport::CreateInstance(&raw));
    report_.Attach(static_cast<AVNodeReportImpl*>(raw));
    report_->Init(nullptr, dir_);
    store_ = nskyz::av::InstanceOf<AVNodeRecord>();
    store_->ResetNodeInfo(AVNodeRecord::kResetAllPaths);
    nskyz::av::AVRoomInfoRecord::GetInstance()->SetRoomState(false);
  }
  void TearDown() override {
    // Polling before and after the channel is cleared lets queued main-thread work run while
    // report_ still exists. The files must go before rmdir, which removes only an empty directory.
    kyz_test::PollAll();
    channel_->Clear();
    kyz_test::PollAll();
    report_ = nullptr;
    for (const char* name : {"node_report_seried_data_part_room.dat", "node_report_seried_data_part_sdk.dat",
                             "DIRUDEROOM.dat", "DIRUDESDK.dat"}) {
      std::remove((dir_ + name).c_str());
    }
    rmdir(dir_.c_str());
    store_->ResetNodeInfo(AVNodeRecord::kResetAllPaths);
    NodeLogTest::TearDown();
  }
  std::string RoomFile() { return dir_ + "node_report_seried_data_part_room.dat"; }
  std::string SdkFile() { return dir_ + "node_report_seried_data_part_sdk.dat"; }
  // Ends request i and polls until its completion line has been written.
  void CompleteAndPoll(size_t i, int code, const std::string& line) {
    // The same line may already have been written earlier in the test, so the wait is for the
    // count to rise and not for the line to exist. Complete by itself does not run the completion;
    // the polling does.
    const int before = Count(line);
    channel_->Complete(i, code);
    EXPECT_TRUE(kyz_test::PollUntil([&] { return Count(line) > before; })) << line;
  }

  FakeChannel* channel_ = nullptr;
  std::string dir_;
  AVScopePtr<AVNodeReportImpl> report_;
  AVScopePtr<AVNodeRecord> store_;
};

TEST_F(NodeReportCycle, InitFormsTheFourPathsWithOrWithoutTheFinalSlash) {
  struct Case {
    std::string dir, room;
  };
  for (const Case& c : {Case{"", "./node_report_seried_data_part_room.dat"},
                        Case{"/tmp/a", "/tmp/a/node_report_seried_data_part_room.dat"},
                        Case{"/tmp/a/", "/tmp/a/node_report_seried_data_part_room.dat"}}) {
    // Init is called again on a report that is already initialised, and each call replaces the
    // paths. The checks after the loop therefore see the last directory, /tmp/a/.
    report_->Init(nullptr, c.dir);
    EXPECT_EQ(report_->BackupPath(AVNodeReportImpl::kPBFileRoom), c.room);
  }
  EXPECT_EQ(report_->BackupPath(AVNodeReportImpl::kPBFileSdk), "/tmp/a/node_report_seried_data_part_sdk.dat");
  EXPECT_EQ(report_->DebugCopyPath(AVNodeReportImpl::kPBFileRoom), "/tmp/a/DIRUDEROOM.dat");
  EXPECT_EQ(report_->DebugCopyPath(AVNodeReportImpl::kPBFileSdk), "/tmp/a/DIRUDESDK.dat");
  report_->Uninit();
  EXPECT_EQ(report_->BackupPath(AVNodeReportImpl::kPBFileSdk), "/tmp/a/node_report_seried_data_part_sdk.dat")
      << "the paths outlive Uninit";
}

TEST_F(NodeReportCycle, OtherPartsSendNothing) {
  Mark();
  report_->Report(static_cast<Part>(0));
  report_->Report(static_cast<Part>(5));
  report_->ReportExt(AVNodeReport::kSdkCurrent);
  EXPECT_EQ(channel_->Count(), 0u);
  EXPECT_EQ(Messages().size(), 4u) << "only the entry lines";
  EXPECT_EQ(Count("=W=, AVNODEREPORT AVREPORT ReportExt.no support currently!!"), 1);
  // A backup part can't be saved and gives false. A save with the second argument true while no
  // room is active gives true without writing a file, so true does not prove that a slot was
  // filled.
  EXPECT_FALSE(report_->Save(AVNodeReport::kRoomBackup, false));
  EXPECT_TRUE(report_->Save(AVNodeReport::kRoomCurrent, true)) << "no room: nothing to save";
  EXPECT_FALSE(Exists(RoomFile()));
}

TEST_F(NodeReportCycle, ACurrentPartIsSavedBeforeItIsSentAndTheSuccessEmptiesItsSlot) {
  report_->SetAppVersion("host 3.1");
  report_->Report(AVNodeReport::kSdkCurrent);
  ASSERT_EQ(channel_->Count(), 1u);
  // Copied before the completion is run, so the slot can be compared with the bytes that went out
  // while the request is still open.
  const FakeChannel::Request sent = channel_->At(0);
  EXPECT_EQ(sent.type, 2);
  EXPECT_EQ(Read(SdkFile()), sent.bytes) << "saved before the request";
  EXPECT_FALSE(Exists(dir_ + "DIRUDESDK.dat")) << "level 1: no debug copy";
  const auto f = kyz_test::DecodeNodeReport(sent.bytes);
  EXPECT_EQ(f.at("1.13"), "host 3.1");
  EXPECT_EQ(f.count("12"), 0u) << "the SDK part has no quality fields";

  CompleteAndPoll(0, 0, "=W=, AVNODEREPORT AVREPORT ReportSdkCur_OnComplete. ret_code = 0.");
  EXPECT_FALSE(Exists(SdkFile()));
  EXPECT_EQ(Count("=W=, AVNODEREPORT AVREPORT DeletePartSdkBackup = " + SdkFile() + ". ret = 0"), 1);
}

TEST_F(NodeReportCycle, AFailedSendKeepsThePartAndTheNextStartSendsItAgain) {
  report_->Report(AVNodeReport::kRoomCurrent);
  ASSERT_EQ(channel_->Count(), 1u);
  const std::string bytes = channel_->At(0).bytes;
  // Any removal depends on the result code: with 1005 the slot must still hold the part, as it is
  // the copy the next call sends.
  CompleteAndPoll(0, 1005, "=W=, AVNODEREPORT AVREPORT ReportRoomCur_OnComplete. ret_code = 1005.");
  EXPECT_EQ(Read(RoomFile()), bytes) << "not delivered: kept";

  // The resend takes its bytes from the slot and does not build the part anew, hence the
  // comparison with the first request.
  report_->Report(AVNodeReport::kRoomBackup);
  ASSERT_EQ(channel_->Count(), 2u);
  EXPECT_EQ(channel_->At(1).bytes, bytes) << "the backup goes out unchanged";
  CompleteAndPoll(1, 0, "=W=, AVNODEREPORT AVREPORT ReportRoomBackup_OnComplete. ret_code = 0.");
  EXPECT_FALSE(Exists(RoomFile()));
  report_->Report(AVNodeReport::kRoomBackup);
  EXPECT_EQ(channel_->Count(), 2u) << "an empty slot sends nothing";
}

TEST_F(NodeReportCycle, ACompletionSparesANewerFormSavedMeanwhile) {
  // First form: the path has its start but no end. Recording 1999 later changes the part, so the
  // slot and the open request then hold different bytes.
  store_->RecordNodeInfo(AVNodeRecord::kPathStartContext, 1000, 0, reporttest::kT0);
  ASSERT_TRUE(report_->Save(AVNodeReport::kSdkCurrent, false));
  report_->Report(AVNodeReport::kSdkBackup);
  ASSERT_EQ(channel_->Count(), 1u);
  // The start completes: a newer SDK part replaces the slot while the resend is on its way.
  store_->RecordNodeInfo(AVNodeRecord::kPathStartContext, 1999, 0, reporttest::kT0 + 50);
  ASSERT_TRUE(report_->Save(AVNodeReport::kSdkCurrent, false));
  const std::string newer = Read(SdkFile());
  // Secures the premise of the test: with equal bytes the completion would rightly empty the slot.
  EXPECT_NE(newer, channel_->At(0).bytes);
  CompleteAndPoll(0, 0, "=W=, AVNODEREPORT AVREPORT ReportSdkBackup_OnComplete. ret_code = 0.");
  EXPECT_EQ(Read(SdkFile()), newer) << "the slot holds what was not sent";
  // The removal reports -1 because the slot no longer matches what was sent. Emptying it here
  // would lose the newer part, which no request has carried yet.
  EXPECT_EQ(Count("DeletePartSdkBackup = " + SdkFile() + ". ret = -1"), 1);
}

TEST_F(NodeReportCycle, ABackupThatIsNoNodeReportIsRemovedUnsent) {
  // The temporary stream is destroyed at the end of the statement, which closes the file, so the
  // bytes are there when Report reads the slot.
  std::ofstream(SdkFile(), std::ios::binary) << std::string("\x0a\x7f\x01", 3);  // a cut message
  report_->Report(AVNodeReport::kSdkBackup);
  EXPECT_EQ(channel_->Count(), 0u);
  // A part that can't be parsed is dropped at the first attempt; left in place, it would be met
  // again at every later start.
  EXPECT_FALSE(Exists(SdkFile()));
  std::ofstream(SdkFile(), std::ios::binary).close();  // empty: nothing, and it stays
  report_->Report(AVNodeReport::kSdkBackup);
  EXPECT_EQ(channel_->Count(), 0u);
}

TEST_F(NodeReportCycle, TheQualityGateAndTheHelloSave) {
  // The quality data is shared, and the value expected for field 16.1 below is the one it has
  // after this reset.
  nskyz::av::AVQualityReport::GetInstance()->ResetAll();
  report_->Report(AVNodeReport::kRoomCurrent);
  ASSERT_EQ(channel_->Count(), 1u);
  EXPECT_EQ(kyz_test::DecodeNodeReport(channel_->At(0).bytes).count("12"), 0u)
      << "the enter path has no end: no quality fields";
  EXPECT_EQ(Count("=W=, AVNODEREPORT AVREPORT ReportPartRoomCur. Not need to Report Quality data!"), 1);

  // The hello save does nothing outside a room, so the state has to be set first. The enter path
  // still has no end at this point, which shows that this save adds the quality fields without
  // passing the gate.
  nskyz::av::AVRoomInfoRecord::GetInstance()->SetRoomState(true);
  Mark();
  ASSERT_TRUE(report_->Save(AVNodeReport::kRoomCurrent, true));
  const auto saved = kyz_test::DecodeNodeReport(Read(RoomFile()));
  EXPECT_EQ(saved.at("16.1"), "4294967295") << "the hello save carries the quality fields";
  EXPECT_EQ(saved.at("4.1"), "10000");
  EXPECT_EQ(Count("AVNODEREPORT"), 0) << "a silent save writes none of the report's lines";
  nskyz::av::AVRoomInfoRecord::GetInstance()->SetRoomState(false);

  // With start and end recorded the gate opens for a normal send. The room state is false again by
  // now, so the gate follows the enter path and not that state.
  store_->RecordNodeInfo(AVNodeRecord::kPathEnterRoom, 10000, 0, reporttest::kT0);
  store_->RecordNodeInfo(AVNodeRecord::kPathEnterRoom, 19999, 0, reporttest::kT0 + 900);
  report_->Report(AVNodeReport::kRoomCurrent);
  ASSERT_EQ(channel_->Count(), 2u);
  const auto f = kyz_test::DecodeNodeReport(channel_->At(1).bytes);
  EXPECT_EQ(f.at("4.19"), std::to_string(reporttest::kT0 + 900));
  EXPECT_EQ(f.at("16.1"), "4294967295") << "an entered room reports its quality";
}

// The hello save runs on the room logic's task, beside the media: a flush to the disk there would hold
// the stream for as long as the disk takes under load.
TEST_F(NodeReportCycle, SavesAndSendsLeaveTheDiskFlushToTheSystem) {
  // Level 2 adds the write of the debug copy, so the count below covers that file as well as the
  // slot.
  report_->SetReportLevel(2);
  nskyz::av::AVRoomInfoRecord::GetInstance()->SetRoomState(true);
  // The counter runs for the whole process, so the check is on the difference and not on zero.
  const int before = g_fsyncCalls.load();
  ASSERT_TRUE(report_->Save(AVNodeReport::kRoomCurrent, true));
  ASSERT_TRUE(report_->Save(AVNodeReport::kSdkCurrent, false));
  report_->Report(AVNodeReport::kRoomCurrent);
  ASSERT_EQ(channel_->Count(), 1u);
  EXPECT_EQ(g_fsyncCalls.load(), before);
  EXPECT_EQ(Read(RoomFile()), channel_->At(0).bytes) << "the slot holds the part all the same";
  // The slot is written under the .tmp name and then renamed, so a finished save leaves no such
  // file behind.
  EXPECT_FALSE(Exists(RoomFile() + ".tmp"));
  nskyz::av::AVRoomInfoRecord::GetInstance()->SetRoomState(false);
}

TEST_F(NodeReportCycle, AtLevelTwoEachCurrentSendKeepsADebugCopy) {
  report_->SetReportLevel(2);
  report_->Report(AVNodeReport::kSdkCurrent);
  ASSERT_EQ(channel_->Count(), 1u);
  EXPECT_EQ(Read(dir_ + "DIRUDESDK.dat"), channel_->At(0).bytes);
  // This save replaces the slot but must leave the debug copy alone, which stays the record of the
  // last current send.
  ASSERT_TRUE(report_->Save(AVNodeReport::kSdkCurrent, false));
  EXPECT_EQ(Read(dir_ + "DIRUDESDK.dat"), channel_->At(0).bytes) << "a save writes no copy";
  report_->Report(AVNodeReport::kSdkBackup);
  EXPECT_EQ(Read(dir_ + "DIRUDESDK.dat"), channel_->At(0).bytes) << "nor does a resend";
  struct stat st {};
  ASSERT_EQ(stat(SdkFile().c_str(), &st), 0);
  // The mask strips the file type bits and leaves the permissions: read and write for the owner
  // and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the files hold user ids";
}

TEST_F(NodeReportCycle, ThePartOfAHostKilledRightAfterASaveIsSentOnceAtTheNextStart) {
  store_->RecordNodeInfo(AVNodeRecord::kPathStopContext, 50000, 0, reporttest::kT0);
  // In this style the child starts the test program again and runs this test from its beginning,
  // so SetUp and the record above happen there too and its store holds path 50000.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // SIGKILL leaves no chance for TearDown, so the child removes its own empty directory first and
  // then works in its parent's. A failed save exits with code 3, which does not match the expected
  // signal and fails the test.
  EXPECT_EXIT(
      {
        // The host runs this test afresh in a process of its own; the slots are those of the
        // process that started it.
        rmdir(dir_.c_str());
        const std::string dir = ::testing::TempDir() + "kyz_node_report_" + std::to_string(getppid()) + "/";
        AVNodeReport* host = nullptr;
        AVNodeReport::CreateInstance(&host);
        host->Init(nullptr, dir);
        if (!host->Save(AVNodeReport::kSdkCurrent, false)) std::_Exit(3);
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  ASSERT_TRUE(Exists(SdkFile()));
  EXPECT_FALSE(Exists(SdkFile() + ".tmp"));
  report_->Report(AVNodeReport::kSdkBackup);
  ASSERT_EQ(channel_->Count(), 1u);
  // The part is read from the file the child left, so its path id shows that the save was whole
  // before the kill.
  EXPECT_EQ(kyz_test::DecodeNodeReport(channel_->At(0).bytes).at("8.1"), "50000");
  CompleteAndPoll(0, 0, "=W=, AVNODEREPORT AVREPORT ReportSdkBackup_OnComplete. ret_code = 0.");
  report_->Report(AVNodeReport::kSdkBackup);
  EXPECT_EQ(channel_->Count(), 1u) << "sent once";
}

TEST_F(NodeReportCycle, CompletionsRunOnTheMainThreadInALaterPollAndNotAfterTheSenderIsGone) {
  report_->Report(AVNodeReport::kSdkCurrent);
  ASSERT_EQ(channel_->Count(), 1u);
  // Completing the request only queues the result; the slot is emptied by the poll that follows.
  channel_->Complete(0, 0);
  EXPECT_TRUE(Exists(SdkFile())) << "nothing happens before the poll";
  kyz_test::PollAll();
  EXPECT_FALSE(Exists(SdkFile()));

  report_->Report(AVNodeReport::kSdkCurrent);
  ASSERT_EQ(channel_->Count(), 2u);
  // Released while the request is still open. The late success must then neither reach the old
  // object nor empty the slot, so the part remains available for a resend.
  report_ = nullptr;  // the sender goes
  channel_->Complete(1, 0);
  kyz_test::PollAll();
  EXPECT_TRUE(Exists(SdkFile())) << "no sender, no removal";
}

}  // namespace
