// The file recorder: it sets the formats of the sources it records, registers on them, mixes the
// microphone and the play side with saturation, pauses, lines the play side up after a silence
// frame, and writes a WAV file that sox reads back sample for sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/audio_file_record.h"
#include "effects/support/fake_registrar.h"
#include "support/command_output.h"
#include "support/disk_faults.h"
#include "support/sox_wav.h"

namespace {

using kyz_test::FakeRegistrar;
using PX::CAudioFileRecord;

class RecordTest : public testing::Test {
 protected:
  void SetUp() override { m_path = kyz_test::TempPath("record.wav"); }
  void TearDown() override { unlink(m_path.c_str()); }

  // Hands one frame to the callback on src as the observer would; the callback's result.
  int Feed(int src, std::vector<int16_t> frame, int rate, int channels) {
    std::vector<short> buf(frame.begin(), frame.end());
    int len = static_cast<int>(buf.size() * 2);
    PX::SPYXOAudioParam fmt{rate, channels, 16};
    return m_registrar.Call(src, &buf, &len, &fmt);
  }

  FakeRegistrar m_registrar;
  std::string m_path;
};

TEST_F(RecordTest, RecordsTheMicrophoneIntoAWavFileThatSoxReadsBack) {
  CAudioFileRecord rec(&m_registrar);
  EXPECT_EQ(rec.m_nState.load(), CAudioFileRecord::kStateNone);
  ASSERT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, true, false, false, false), 0);
  EXPECT_EQ(rec.m_nState.load(), CAudioFileRecord::kStateStart);
  ASSERT_TRUE(m_registrar.Has(PX::eSrcOutLoopback));
  EXPECT_FALSE(m_registrar.Has(PX::eSrcMixNetStream));
  EXPECT_FALSE(m_registrar.Has(PX::eSrcPostMixToPlay));
  const PX::SPYXOAudioParam fmt = m_registrar.Format(PX::eSrcOutLoopback);
  EXPECT_EQ(fmt.nSampleRate, 16000);
  EXPECT_EQ(fmt.nChannels, 1);
  std::vector<int16_t> expected;
  for (int i = 0; i < 10; ++i) {
    const std::vector<int16_t> frame = kyz_test::Ramp(320, i * 320 - 1600);
    expected.insert(expected.end(), frame.begin(), frame.end());
    ASSERT_EQ(Feed(PX::eSrcOutLoopback, frame, 16000, 1), 0);
  }
  // A frame in another format (another user of the source changed it) is not recorded.
  EXPECT_EQ(Feed(PX::eSrcOutLoopback, std::vector<int16_t>(960, 5), 48000, 1), -1);
  ASSERT_EQ(rec.StopRecord(), 0);
  EXPECT_EQ(rec.m_nState.load(), CAudioFileRecord::kStateStop);
  EXPECT_FALSE(m_registrar.Has(PX::eSrcOutLoopback));
  EXPECT_EQ(kyz_test::RunCommand("soxi -r '" + m_path + "'").out, "16000\n");
  EXPECT_EQ(kyz_test::RunCommand("soxi -c '" + m_path + "'").out, "1\n");
  EXPECT_EQ(kyz_test::ReadWavWithSox(m_path), expected);
}

TEST_F(RecordTest, MixesBothSidesWithSaturationAndPicksThePlaySource) {
  struct Case {
    bool remote;
    bool accompany;
    int playSrc;
  } cases[] = {
      {true, false, PX::eSrcMixNetStream},
      {false, true, PX::eSrcPostMixToPlay},
      {true, true, PX::eSrcPostMixToPlay},  // everything played already holds the remote talkers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playSrc);
    FakeRegistrar registrar;
    CAudioFileRecord rec(&registrar);
    ASSERT_EQ(rec.StartRecord(m_path.c_str(), 8000, 2, true, c.remote, c.accompany, true), 0);
    ASSERT_TRUE(registrar.Has(c.playSrc));
    std::vector<short> mic(320, 20000);
    std::vector<short> play(320, 20000);
    play[1] = -30000;  // right channel of the first stereo frame
    for (int i = 0; i < 3; ++i) {
      std::vector<short> a = mic;
      std::vector<short> b = play;
      int len = 640;
      PX::SPYXOAudioParam fmt{8000, 2, 16};
      ASSERT_EQ(registrar.Call(PX::eSrcOutLoopback, &a, &len, &fmt), 0);
      len = 640;
      ASSERT_EQ(registrar.Call(c.playSrc, &b, &len, &fmt), 0);
    }
    ASSERT_EQ(rec.StopRecord(), 0);
    const std::vector<int16_t> got = kyz_test::ReadWavWithSox(m_path);
    ASSERT_EQ(got.size(), 960u);
    EXPECT_EQ(got[0], 32767);
    EXPECT_EQ(got[1], -10000);
    EXPECT_EQ(got[959], 32767);
  }
}

TEST_F(RecordTest, PauseDropsFramesAndASilenceFrameDelaysThePlaySide) {
  CAudioFileRecord rec(&m_registrar);
  ASSERT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, false, true, false, false), 0);
  ASSERT_EQ(rec.AddSlienceFrame2PlayBuffer(), 0);
  ASSERT_EQ(Feed(PX::eSrcMixNetStream, std::vector<int16_t>(320, 100), 16000, 1), 0);
  ASSERT_EQ(rec.PauseRecord(), 0);
  EXPECT_EQ(rec.PauseRecord(), CAudioFileRecord::kErrState);
  EXPECT_EQ(Feed(PX::eSrcMixNetStream, std::vector<int16_t>(320, 200), 16000, 1), 0);  // dropped
  ASSERT_EQ(rec.ResumeRecord(), 0);
  ASSERT_EQ(Feed(PX::eSrcMixNetStream, std::vector<int16_t>(320, 300), 16000, 1), 0);
  ASSERT_EQ(rec.StopRecord(), 0);
  const std::vector<int16_t> got = kyz_test::ReadWavWithSox(m_path);
  ASSERT_EQ(got.size(), 960u);
  EXPECT_EQ(got[319], 0);
  EXPECT_EQ(got[320], 100);
  EXPECT_EQ(got[640], 300);
}

TEST_F(RecordTest, OneSideThatStaysSilentDoesNotHoldTheOtherBack) {
  CAudioFileRecord rec(&m_registrar);
  ASSERT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, true, true, false, false), 0);
  // Only the microphone runs: after the skew limit it is written alone.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Feed(PX::eSrcOutLoopback, std::vector<int16_t>(320, 7), 16000, 1), 0);
  ASSERT_TRUE(kyz_test::WaitUntil([&] { return rec.GetRecordedBytes() >= 640; }));
  ASSERT_EQ(rec.StopRecord(), 0);
  EXPECT_EQ(kyz_test::ReadWavWithSox(m_path), std::vector<int16_t>(8 * 320, 7));
}

TEST_F(RecordTest, RefusesBadArgumentsAndASecondStart) {
  CAudioFileRecord rec(&m_registrar);
  EXPECT_EQ(rec.StartRecord(nullptr, 16000, 1, true, false, false, false), CAudioFileRecord::kErrArgument);
  EXPECT_EQ(rec.StartRecord(m_path.c_str(), 11025, 1, true, false, false, false),
            CAudioFileRecord::kErrArgument);
  EXPECT_EQ(rec.StartRecord(m_path.c_str(), 16000, 3, true, false, false, false),
            CAudioFileRecord::kErrArgument);
  EXPECT_EQ(rec.StartRecord("/nonexistent/dir/rec.wav", 16000, 1, true, false, false, false),
            CAudioFileRecord::kErrOpenFile);
  EXPECT_EQ(rec.ResumeRecord(), CAudioFileRecord::kErrState);
  EXPECT_EQ(rec.StopRecord(), 0);
  ASSERT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, true, false, false, false), 0);
  EXPECT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, true, false, false, false),
            CAudioFileRecord::kErrState);
  ASSERT_EQ(rec.StopRecord(), 0);
  // A refused registration undoes the start and leaves an empty, valid file.
  m_registrar.refuse = PX::eSrcOutLoopback;
  EXPECT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, true, false, false, false),
            CAudioFileRecord::kErrStart);
  EXPECT_EQ(rec.m_nState.load(), CAudioFileRecord::kStateStop);
  EXPECT_EQ(kyz_test::RunCommand("soxi -s '" + m_path + "'").out, "0\n");
}

// A write that fails (a full disk) in the middle of the recording or only when the last data and
// the header reach the disk at the stop: the stop reports -2 (the host's 5002), the partial file is
// removed, and the next recording works.
TEST_F(RecordTest, AFailedWriteStopsWithTheFileErrorAndRemovesTheFile) {
  for (long long budget : {44 + 3 * 640 + 100, 44 + 10 * 640}) {
    SCOPED_TRACE(budget);
    CAudioFileRecord rec(&m_registrar);
    {
      kyz_test::ScopedWriteFault full(m_path, budget);
      ASSERT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, true, false, false, false), 0);
      for (int i = 0; i < 10; ++i) ASSERT_EQ(Feed(PX::eSrcOutLoopback, kyz_test::Ramp(320, i), 16000, 1), 0);
      EXPECT_EQ(rec.StopRecord(), CAudioFileRecord::kErrOpenFile);
    }
    EXPECT_NE(access(m_path.c_str(), F_OK), 0) << "the partial file is removed";
    ASSERT_EQ(rec.StartRecord(m_path.c_str(), 16000, 1, true, false, false, false), 0);
    ASSERT_EQ(Feed(PX::eSrcOutLoopback, kyz_test::Ramp(320, 0), 16000, 1), 0);
    EXPECT_EQ(rec.StopRecord(), 0);
    EXPECT_EQ(kyz_test::RunCommand("soxi -s '" + m_path + "'").out, "320\n");
  }
}

// The same on a real file system that fills while recording, where the test may mount one.
TEST_F(RecordTest, RecordingOntoAFullTmpfsStopsWithTheFileError) {
  kyz_test::SmallTmpfs disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string path = disk.path() + "/rec.wav";
  CAudioFileRecord rec(&m_registrar);
  ASSERT_EQ(rec.StartRecord(path.c_str(), 16000, 1, true, false, false, false), 0);
  ASSERT_TRUE(disk.Fill());
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Feed(PX::eSrcOutLoopback, kyz_test::Ramp(320, i), 16000, 1), 0);
  EXPECT_EQ(rec.StopRecord(), CAudioFileRecord::kErrOpenFile);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// A FIFO without reader, a directory or a device at the path: refused at once as a file that
// cannot be created.
TEST_F(RecordTest, NonRegularPathsAreRefusedWithoutBlocking) {
  kyz_test::TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  for (const std::string& path : {fifo, dir.path(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    CAudioFileRecord rec(&m_registrar);
    int result = 0;
    EXPECT_TRUE(kyz_test::ReturnsWithin(
        [&] { result = rec.StartRecord(path.c_str(), 16000, 1, true, false, false, false); }, fifo));
    EXPECT_EQ(result, CAudioFileRecord::kErrOpenFile);
    rec.StopRecord();
  }
}

}  // namespace
