/*
 * Plays the device's part by hand against the recording and playback engine, with no audio and no
 * waiting: a fake device answers from m_script, and the tests call OnCaptureData and
 * OnCaptureDataOK themselves. Time is counted in records of 20 ms. RecordToFile opens the file and
 * writes its magic, records are appended, StopRecord merely asks the device to end, and
 * OnCaptureDataOK closes the file, keeps or removes it, reports to the sink and resumes the room.
 * The later tests let the disk or the path fail.
 */
#include "voicemsgmanager/av_ptt_audio_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/disk_faults.h"
#include "support/log_file_capture.h"
#include "voicemsgmanager/ptt_interruption_handler.h"
#include "voicemsgmanager/support/voice_rig.h"

namespace {

using nskyz::av::AVPTTAudioEngine;
using nskyz::av::kAudioDataSilkRecord;
using ptt_test::FakeDevice;
using ptt_test::FileExists;

class Sink : public nskyz::av::SilkAudioManagerEvent {
 public:
  void OnRecordComplete(int code, bool, const std::string& path) override {
    events.push_back("record " + std::to_string(code) + " " + path);
  }
  void OnPlayComplete(bool, bool, const std::string& path) override { events.push_back("play " + path); }
  void OnCaptureMaxTime(bool, const std::string&, int elapsedMs) override { maxTimes.push_back(elapsedMs); }
  void OnCaptureData(const void*, int length) override { streamed += length; }
  std::vector<std::string> events;
  std::vector<int> maxTimes;
  int streamed = 0;
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the default stream iterator, which marks the end of the file.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stored record: the length 4 in two little-endian bytes, then four payload bytes, six in all.
const unsigned char kRecord[6] = {4, 0, 1, 2, 3, 4};

class AVPTTAudioEngineTest : public ::testing::Test {
 protected:
  AVPTTAudioEngineTest() : m_capture("ptt_engine") {
    // Runs when the engine needs a device, so a test can still change m_script before starting.
    m_engine.SetDeviceFactory([this] { return new FakeDevice(m_script, &m_calls); });
    m_engine.SetInterruptionHandler(&m_handler);
    m_handler.SetMediaEngine(&m_room);
    m_engine.Init(&m_sink);
  }
  std::string Path(const std::string& name) { return m_capture.Root() + "/" + name; }
  // A started recording as the manager makes one: the room paused first.
  int Start(const std::string& path, int maxMs = 58000,
            nskyz::av::RecordModel model = nskyz::av::kRecordModelFile) {
    // The engine resumes the room when the recording ends, so a pause made here is what that
    // resume balances.
    m_handler.PauseAudio();
    return m_engine.RecordToFile(path, maxMs, model);
  }
  void Records(int n) {
    for (int i = 0; i < n; ++i) m_engine.OnCaptureData(kAudioDataSilkRecord, kRecord, sizeof kRecord);
  }

  kyz_test::LogFileCapture m_capture;
  FakeDevice::Script m_script;
  std::vector<std::string> m_calls;
  nskyz::av::PTTInterruptionHandler m_handler;
  ptt_test::CountingMediaEngine m_room;
  Sink m_sink;
  // Declared last and so destroyed first, while the sink, handler and script it refers to still
  // exist.
  AVPTTAudioEngine m_engine;
};

TEST_F(AVPTTAudioEngineTest, RecordingsBelowTheMinimumEndWith4103AndNoFile) {
  struct Row {
    int records;
    int code;
    bool kept;
  };
  // 49 * 20 ms = 980 ms falls short of the minimum, while 50 * 20 ms = 1000 ms is just enough.
  for (const Row& r : {Row{49, 4103, false}, Row{50, 0, true}, Row{0, 4103, false}}) {
    SCOPED_TRACE(r.records);
    const std::string path = Path("min" + std::to_string(r.records) + ".silk");
    m_sink.events.clear();
    ASSERT_EQ(0, Start(path));
    EXPECT_TRUE(m_engine.IsRecording());
    Records(r.records);
    ASSERT_EQ(0, m_engine.StopRecord(false));
    EXPECT_TRUE(m_engine.IsRecording()) << "the file stays open until the device ends";
    m_engine.OnCaptureDataOK(0, false);
    EXPECT_FALSE(m_engine.IsRecording());
    EXPECT_EQ((std::vector<std::string>{"record " + std::to_string(r.code) + " " + path}), m_sink.events);
    EXPECT_EQ(r.kept, FileExists(path));
    if (r.kept) {
      const std::string bytes = FileBytes(path);
      // Magic plus records: 9 + 50 * 6 = 309 bytes, with nothing written at the close.
      ASSERT_EQ(9u + 50 * sizeof kRecord, bytes.size());
      EXPECT_EQ("#!SILK_V3", bytes.substr(0, 9));
      EXPECT_EQ(1000, m_engine.GetVoiceFileDuration(path));
    }
  }
  // One pause and one resume of the room per recording.
  EXPECT_EQ(3, m_room.pauses);
  EXPECT_EQ(3, m_room.resumes);
  // Rejected recordings resume the room as well; otherwise it would stay paused after a short
  // press.
  EXPECT_EQ(0, m_handler.PauseCount());
}

TEST_F(AVPTTAudioEngineTest, TheMaximumTimeFiresFirstWithRecord2900InWholeSeconds) {
  // The limit is cut to whole seconds, so 58999 acts like 58000.
  for (int maxMs : {58000, 58999}) {
    SCOPED_TRACE(maxMs);
    m_sink.maxTimes.clear();
    ASSERT_EQ(0, Start(Path("max.silk"), maxMs));
    // 2899 * 20 = 57980 ms, one record below the limit.
    Records(2899);
    EXPECT_TRUE(m_sink.maxTimes.empty());
    Records(2);
    // The event comes again with each record past the limit, and the engine does not stop by
    // itself; that is left to the receiver.
    EXPECT_EQ((std::vector<int>{58000, 58020}), m_sink.maxTimes);
    m_engine.StopRecord(false);
    m_engine.OnCaptureDataOK(0, false);
  }
}

TEST_F(AVPTTAudioEngineTest, RefusedStartsLeaveNothingOpenOrWritten) {
  EXPECT_EQ(4097, m_engine.RecordToFile("", 58000));
  // No folder can be created under /proc, so the file cannot be made.
  EXPECT_EQ(4101, m_engine.RecordToFile("/proc/no/such/dir/x.silk", 58000));
  EXPECT_FALSE(m_engine.IsRecording());

  const std::string path = Path("nested/deeper/a.silk");
  ASSERT_EQ(0, m_engine.RecordToFile(path, 58000));  // the folders are made
  // Refused while the first file is open, and the check comes before the second file is created.
  EXPECT_EQ(4099, m_engine.RecordToFile(Path("b.silk"), 58000));
  EXPECT_FALSE(FileExists(Path("b.silk")));
  Records(60);
  // The device may end without a StopRecord; with 60 records the file is kept all the same.
  m_engine.OnCaptureDataOK(0, false);
  EXPECT_TRUE(FileExists(path));
}

TEST_F(AVPTTAudioEngineTest, DeviceFailuresGive4098) {
  m_script.startRecording = 4100;
  const std::string path = Path("fail.silk");
  // The device's own 4100 is not passed on: a failed start gives 4098, and the file made before it
  // is removed.
  EXPECT_EQ(4098, m_engine.RecordToFile(path, 58000));
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(m_engine.IsRecording());
  // The device that failed to start is still shut down.
  EXPECT_EQ("UnInit", m_calls.back());

  AVPTTAudioEngine noDevice;
  noDevice.SetDeviceFactory([] { return nullptr; });
  EXPECT_EQ(4098, noDevice.RecordToFile(path, 58000));
  FakeDevice::Script refuses;
  // Any nonzero result of the device's initialisation would do; here it fails before recording is
  // tried.
  refuses.initResult = 1;
  std::vector<std::string> calls;
  noDevice.SetDeviceFactory([&] { return new FakeDevice(refuses, &calls); });
  EXPECT_EQ(4098, noDevice.RecordToFile(path, 58000));
  EXPECT_FALSE(FileExists(path));
}

TEST_F(AVPTTAudioEngineTest, APausedRecordingWritesAndCountsNothing) {
  EXPECT_EQ(4104, m_engine.PauseRecording());
  EXPECT_EQ(4104, m_engine.ResumeRecording());
  const std::string path = Path("pause.silk");
  ASSERT_EQ(0, Start(path));
  Records(30);
  EXPECT_EQ(1003, m_engine.ResumeRecording());
  EXPECT_EQ(0, m_engine.PauseRecording());
  EXPECT_EQ(1003, m_engine.PauseRecording());
  Records(100);
  EXPECT_EQ(0, m_engine.ResumeRecording());
  // 30 + 19 = 49 counted records, one below the minimum. If even one of the 100 paused records
  // counted, the result would be 0 and not 4103.
  Records(19);
  m_engine.OnCaptureDataOK(0, false);
  EXPECT_EQ((std::vector<std::string>{"record 4103 " + path}), m_sink.events) << "49 records counted";
}

TEST_F(AVPTTAudioEngineTest, CancelRemovesTheFileWithoutACompletion) {
  const std::string path = Path("cancel.silk");
  ASSERT_EQ(0, Start(path, 58000, nskyz::av::kRecordModelFileAndStream));
  Records(80);
  // In this model the records go to the file and to the sink, 80 * 6 = 480 bytes.
  EXPECT_EQ(80 * 6, m_sink.streamed);
  ASSERT_EQ(0, m_engine.StopRecord(true));
  Records(5);  // still arriving until the device ends: written, not streamed
  EXPECT_EQ(80 * 6, m_sink.streamed);
  m_engine.OnCaptureDataOK(0, false);
  EXPECT_TRUE(m_sink.events.empty());
  EXPECT_FALSE(FileExists(path));
  // The recording is over, so there is nothing left to cancel.
  EXPECT_EQ(4104, m_engine.StopRecord(true));
  EXPECT_EQ(1, m_room.resumes);
  m_engine.OnCaptureDataOK(0, false);  // a stray end changes nothing
  EXPECT_EQ(1, m_room.resumes);
  EXPECT_TRUE(m_sink.events.empty());
}

TEST_F(AVPTTAudioEngineTest, ADeviceErrorBeforeTheMinimumReports4103) {
  ASSERT_EQ(0, Start(Path("err.silk")));
  Records(10);
  m_engine.OnCaptureDataOK(4100, false);
  ASSERT_EQ(1u, m_sink.events.size());
  // Position 0 means the event begins with this code. Ten records are below the minimum, which
  // takes precedence over the device's 4100.
  EXPECT_EQ(0u, m_sink.events[0].find("record 4103"));
  ASSERT_EQ(0, Start(Path("err2.silk")));
  Records(60);
  m_engine.OnCaptureDataOK(4100, false);
  // With 60 records the minimum is met and the device's error comes through.
  EXPECT_EQ(0u, m_sink.events[1].find("record 4100"));
}

TEST_F(AVPTTAudioEngineTest, PlaybackChecksItsFileAndAFailedStartLeavesNoCount) {
  EXPECT_EQ(20483, m_engine.StartPlayback("", 0, 0));
  EXPECT_EQ(20484, m_engine.StartPlayback(Path("missing.silk"), 0, 0));
  // A directory exists but is no voice file, so it gets the same answer as a missing one.
  EXPECT_EQ(20484, m_engine.StartPlayback(m_capture.Root(), 0, 0));
  std::fclose(std::fopen(Path("empty.silk").c_str(), "wb"));
  EXPECT_EQ(20484, m_engine.StartPlayback(Path("empty.silk"), 0, 0));
  EXPECT_EQ(0, m_engine.GetVoiceFileSize(Path("missing.silk")));

  const std::string path = Path("play.silk");
  ptt_test::VoiceRig::WriteVoiceFile(path, 3);
  EXPECT_EQ(9 + 3 * 6, m_engine.GetVoiceFileSize(path));
  for (int failure : {-1, 20481, 20486, 20489, 1101}) {
    SCOPED_TRACE(failure);
    m_script.startPlayback = failure;
    // A new engine for each code, so the count checked below starts from zero.
    AVPTTAudioEngine engine;
    engine.SetDeviceFactory([this] { return new FakeDevice(m_script, &m_calls); });
    // The unspecific -1 becomes 20481; the other codes are returned unchanged.
    EXPECT_EQ(failure == -1 ? 20481 : failure, engine.StartPlayback(path, 0, 0));
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(0, engine.PlayCount());
  }
  m_script.startPlayback = 0;
  ASSERT_EQ(0, m_engine.StartPlayback(path, 200, 0));
  ASSERT_EQ(0, m_engine.StartPlayback(path, 200, 0));
  // Starting again while playing adds to the count, and the engine plays until as many ends have
  // come in.
  EXPECT_EQ(2, m_engine.PlayCount());
  m_engine.OnPlayDataOK(path, false, true, 0);
  EXPECT_TRUE(m_engine.IsPlaying());
  m_engine.OnPlayDataOK(path, false, true, 0);
  // One end more than there were starts: the count stays at 0 instead of going negative, though
  // the sink still hears of it.
  m_engine.OnPlayDataOK(path, false, true, 0);
  EXPECT_FALSE(m_engine.IsPlaying());
  EXPECT_EQ(0, m_engine.PlayCount());
  EXPECT_EQ((std::vector<std::string>{"play " + path, "play " + path, "play " + path}), m_sink.events);
}

TEST_F(AVPTTAudioEngineTest, DurationsOfStoredFiles) {
  struct Row {
    const char* name;
    std::string bytes;
    int ms;
  };
  // The length is given because the second byte is zero and would end a plain C string.
  const std::string rec = std::string("\x04\x00\x01\x02\x03\x04", 6);
  // In the third row the last record announces four payload bytes but has two, so it is not
  // counted: 2 * 20 = 40 ms.
  const std::vector<Row> rows = {
      {"magic only", "#!SILK_V3", 0},
      {"three records", "#!SILK_V3" + rec + rec + rec, 60},
      {"last cut short", "#!SILK_V3" + rec + rec + rec.substr(0, 4), 40},
      {"not a voice file", "abc", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = Path("d.silk");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // engine reads them.
    std::ofstream(path, std::ios::binary) << r.bytes;
    EXPECT_EQ(r.ms, m_engine.GetVoiceFileDuration(path));
  }
  EXPECT_EQ(0, m_engine.GetVoiceFileDuration(Path("none.silk")));
}

TEST_F(AVPTTAudioEngineTest, GainsAndLevels) {
  EXPECT_EQ(0, m_engine.GetRecordingLevel());
  EXPECT_EQ(100, m_engine.GetRecordingGain());
  m_engine.SetRecordingGain(150);
  m_script.inPeak = 16384;
  ASSERT_EQ(0, m_engine.RecordToFile(Path("g.silk"), 58000));
  // The gain was set when no device existed; the engine keeps it and hands it to the device it
  // creates.
  EXPECT_NE(m_calls.end(), std::find(m_calls.begin(), m_calls.end(), "SetInGain 150"));
  // Levels are percentages of a 32768 peak: 16384 gives 50, and the full peak used for playback
  // gives 100.
  EXPECT_EQ(50, m_engine.GetRecordingLevel());
  m_engine.OnCaptureDataOK(0, false);
  m_script.outPeak = 32768;
  ptt_test::VoiceRig::WriteVoiceFile(Path("p.silk"), 1);
  ASSERT_EQ(0, m_engine.StartPlayback(Path("p.silk"), 0, 0));
  EXPECT_EQ(100, m_engine.GetPlayingLevel());
}

}  // namespace

// A write that fails (a full disk) ends the recording as one whose file could not be made: 4101,
// never 0, its partial file removed and one log line; the magic itself failing refuses the start.
TEST_F(AVPTTAudioEngineTest, AFailedWriteEndsTheRecordingWith4101AndNoFile) {
  struct Row {
    const char* name;
    long long budget;  // bytes written before the disk is full
  };
  const long long whole = 9 + 60 * static_cast<long long>(sizeof kRecord);
  // The first budget is 9 + 60 + 3 = 72 bytes, so the disk fills inside the eleventh record. The
  // second covers all 369 bytes of the file, so the failure shows no earlier than the close.
  for (const Row& r : {Row{"during the records", 9 + 10 * sizeof kRecord + 3}, Row{"at the close", whole}}) {
    SCOPED_TRACE(r.name);
    const std::string path = Path("full.silk");
    m_sink.events.clear();
    // Separates this row's log lines from those of the row before, so that the count below is per
    // recording.
    m_capture.Mark();
    {
      kyz_test::ScopedWriteFault full(path, r.budget);
      ASSERT_EQ(0, Start(path));
      Records(60);
      m_engine.StopRecord(false);
      m_engine.OnCaptureDataOK(0, false);
    }
    // Enough records were captured to pass the minimum, but a file that is not whole must not be
    // reported with 0.
    EXPECT_EQ((std::vector<std::string>{"record 4101 " + path}), m_sink.events);
    EXPECT_FALSE(FileExists(path));
    int failures = 0;
    for (const kyz_test::LogLine& l : m_capture.Lines())
      failures += l.message.find("writeFailed") != std::string::npos;
    // Further records arrive after the first failed write; they must not log it again.
    EXPECT_EQ(1, failures);
  }
  {
    // Three bytes do not even hold the nine-byte magic.
    kyz_test::ScopedWriteFault full(Path("nomagic.silk"), 3);
    EXPECT_EQ(4101, Start(Path("nomagic.silk")));
  }
  EXPECT_FALSE(m_engine.IsRecording());
  EXPECT_FALSE(FileExists(Path("nomagic.silk")));
  // The next recording writes as usual.
  m_sink.events.clear();
  ASSERT_EQ(0, Start(Path("after.silk")));
  Records(60);
  m_engine.OnCaptureDataOK(0, false);
  EXPECT_EQ((std::vector<std::string>{"record 0 " + Path("after.silk")}), m_sink.events);
  EXPECT_EQ(1200, m_engine.GetVoiceFileDuration(Path("after.silk")));
}

// The same on a real file system that fills while recording, where the test may mount one.
TEST_F(AVPTTAudioEngineTest, RecordingOntoAFullTmpfsEndsWith4101AndNoFile) {
  kyz_test::SmallTmpfs disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string path = disk.path() + "/voice.silk";
  ASSERT_EQ(0, Start(path));
  // Filled after the start, so the file is already open and the trouble comes with the records.
  ASSERT_TRUE(disk.Fill());
  Records(1000);  // more than the last page of the file holds
  m_engine.StopRecord(false);
  m_engine.OnCaptureDataOK(0, false);
  EXPECT_EQ((std::vector<std::string>{"record 4101 " + path}), m_sink.events);
  EXPECT_FALSE(FileExists(path));
}

// Paths that are no regular file: a FIFO without writer (whose plain open blocks the calling
// thread), a directory, a character device. Each road answers its file error at once.
TEST_F(AVPTTAudioEngineTest, NonRegularPathsAreRefusedWithoutBlocking) {
  const std::string fifo = Path("fifo");
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  for (const std::string& path : {fifo, m_capture.Root(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    // Values that no call returns here, so a result that was never written is noticed.
    int size = -1;
    int duration = -1;
    int start = -1;
    EXPECT_TRUE(kyz_test::ReturnsWithin([&] { size = m_engine.GetVoiceFileSize(path); }, fifo));
    EXPECT_TRUE(kyz_test::ReturnsWithin([&] { duration = m_engine.GetVoiceFileDuration(path); }, fifo));
    EXPECT_EQ(0, size);
    EXPECT_EQ(0, duration);
    if (path == "/dev/zero") continue;  // not to be written to as the root that tests run as
    EXPECT_TRUE(kyz_test::ReturnsWithin([&] { start = m_engine.RecordToFile(path, 58000); }, fifo));
    // A path that cannot become a voice file gives the same code as a folder that cannot be made.
    EXPECT_EQ(4101, start);
    EXPECT_FALSE(m_engine.IsRecording());
    // Closes a recording that started against expectation, so that the next path is not answered
    // with 4099.
    if (m_engine.IsRecording()) m_engine.OnCaptureDataOK(0, false);
  }
  struct stat st;
  EXPECT_EQ(0, stat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is refused, not replaced";
}
