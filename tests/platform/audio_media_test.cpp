/*
 * Runs audio from sources to sinks through the virtual devices and compares samples: WAV files,
 * generated noise, sine and silence as input, and a WAV file or a memory buffer as output. The
 * manual clock makes the length exact, as one vad::Step moves 480 frames at 48 kHz, which is 10
 * ms. The external tools sox and soxi make the input files and read the results, so the WAV
 * reading and writing is checked by other code. Output files have to be closed, by CloseOutputFile
 * or by a reset, before they are read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/development_media.h"
#include "platform/audio/virtual_audio_device.h"
#include "platform/support/audio_test_unit.h"
#include "support/command_output.h"

namespace {

using kyz_test::AudioTestUnit;
using kyz_test::PcmFormat;
using kyz_test::RunCommand;

// soxi ends its answer with a newline, which would spoil the comparison with a plain number.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class AudioMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
  }
  // The reset comes first because it finishes output files that are still open; the files are
  // deleted after that.
  void TearDown() override {
    vad::Reset();
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  // Notes the path for deletion in TearDown, so a test that stops halfway leaves no file behind. A
  // path that was never created does no harm there, as the result of the removal is ignored.
  std::string Path(const std::string& name) {
    paths_.push_back(kyz_test::TempPath(name));
    return paths_.back();
  }
  std::vector<std::string> paths_;
};

TEST_F(AudioMediaTest, SoxWavThroughCaptureAndRenderComesOutSampleForSample) {
  const std::string in = Path("vad_in.wav");
  const std::string out = Path("vad_out.wav");
  // 0.5 s of a chirp with noise, mono, 48 kHz, made by sox.
  ASSERT_EQ(RunCommand("sox -n -r 48000 -c 1 -b 16 " + in +
                       " synth 0.5 sine 300-3000 synth 0.5 whitenoise amod 0.3 gain -6")
                .exitCode,
            0);
  // Both devices have one channel, like the unit's formats, so no mixing changes the samples on
  // the way.
  vad::DeviceConfig mic;
  mic.name = "Test Mic";
  mic.inputChannels = 1;
  vad::DeviceConfig spk;
  spk.name = "Test Speaker";
  spk.outputChannels = 1;
  const AudioObjectID micId = vad::AddDevice(mic);
  const AudioObjectID spkId = vad::AddDevice(spk);
  // The false means that the file is played once. It has 24000 frames, the length of the run, so
  // no silence follows it.
  ASSERT_TRUE(vad::SetInputWavFile(micId, in.c_str(), false));
  ASSERT_TRUE(vad::SetOutputWavFile(spkId, out.c_str()));

  // The shapes the device layer uses: float32 on the unit side both ways.
  AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
  ASSERT_EQ(vpio.SetDevice(kAudioUnitBusInput, micId), 0);
  ASSERT_EQ(vpio.SetDevice(kAudioUnitBusOutput, spkId), 0);
  ASSERT_EQ(vpio.SetCaptureFormat(PcmFormat(1, true)), 0);
  ASSERT_EQ(vpio.SetPlayFormat(PcmFormat(1, true)), 0);
  // What the input callback captures is what the render callback plays, which joins the two files
  // through the unit.
  vpio.LoopCapturedToRender(true);
  ASSERT_EQ(vpio.Run(), 0);
  ASSERT_TRUE(vad::Step(50));  // exactly 24000 frames
  // The file must be complete before soxi and sox open it.
  ASSERT_TRUE(vad::CloseOutputFile(spkId));

  EXPECT_EQ(Trim(RunCommand("soxi -r " + out).out), "48000");
  EXPECT_EQ(Trim(RunCommand("soxi -c " + out).out), "1");
  EXPECT_EQ(Trim(RunCommand("soxi -s " + out).out), "24000");
  const auto want = RunCommand("sox " + in + " -t raw -");
  const auto got = RunCommand("sox " + out + " -t raw -");
  // 24000 mono frames of 2 bytes. The samples pass through float32 on the way, which is lossless
  // for int16, so the bytes can be compared for equality.
  ASSERT_EQ(want.out.size(), 48000u);
  EXPECT_TRUE(want.out == got.out) << "the samples differ";
}

TEST_F(AudioMediaTest, StereoWavInputMeetsAMonoClientAveragedAndLoops) {
  const std::string in = Path("vad_stereo.wav");
  // Left 0.5, right 0.25 of full scale: the mono client gets their average.
  ASSERT_EQ(RunCommand("sox -n -r 48000 -c 2 -b 16 " + in + " synth 0.01 sine 0 remix 1v0 1v0 dcshift 0.5")
                .exitCode,
            0);
  const auto raw = RunCommand("sox " + in + " -t raw -").out;
  // 0.01 s at 48 kHz is 480 frames, each with two 2-byte samples.
  ASSERT_EQ(raw.size(), 480u * 4);
  vad::DeviceConfig mic;
  mic.name = "Stereo Mic";
  mic.inputChannels = 2;
  const AudioObjectID micId = vad::AddDevice(mic);
  ASSERT_TRUE(vad::SetInputWavFile(micId, in.c_str(), true));
  AudioTestUnit hal(kAudioUnitSubTypeHALOutput, true);
  ASSERT_EQ(hal.SetDevice(1, micId), 0);
  ASSERT_EQ(hal.SetCaptureFormat(PcmFormat(1, false)), 0);
  ASSERT_EQ(hal.Run(), 0);
  // Two steps ask for 960 frames from a file of 480, so the second half of the capture is the file
  // played again.
  vad::Step(2);
  const auto got = hal.Captured();
  ASSERT_EQ(got.size(), 960u);
  std::vector<int16_t> frames(480 * 2);
  memcpy(frames.data(), raw.data(), raw.size());
  for (size_t i = 0; i < 960; ++i) {
    // The expected value is worked out from the file's own frames, with i % 480 going back to the
    // start of the file. Integer division drops the half towards zero, for example (3 + 4) / 2 =
    // 3.
    const int expected = (frames[(i % 480) * 2] + frames[(i % 480) * 2 + 1]) / 2;
    ASSERT_EQ(got[i], expected) << i;
  }
  EXPECT_FALSE(vad::SetInputWavFile(micId, "/nonexistent.wav", false));
}

TEST_F(AudioMediaTest, GeneratedInputsAreDeterministic) {
  const AudioObjectID micId = vad::DeviceIds()[0];
  // Captures 4 steps from a fresh table with the source that setSource picks. The id is looked up
  // after the reset, because the reset gives the default microphone a new one, and the source is
  // set before the unit runs.
  auto capture = [&](auto setSource) {
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    const AudioObjectID id = vad::DeviceIds()[0];
    setSource(id);
    AudioTestUnit hal(kAudioUnitSubTypeHALOutput, true);
    EXPECT_EQ(hal.SetDevice(1, id), 0);
    EXPECT_EQ(hal.SetCaptureFormat(PcmFormat(1, false)), 0);
    EXPECT_EQ(hal.Run(), 0);
    vad::Step(4);
    return hal.Captured();
  };
  (void)micId;
  // The last argument is the seed: equal seeds give equal samples, and a different one gives
  // others.
  const auto n1 = capture([](AudioObjectID id) { vad::SetInputNoise(id, 8000, 42); });
  const auto n2 = capture([](AudioObjectID id) { vad::SetInputNoise(id, 8000, 42); });
  const auto n3 = capture([](AudioObjectID id) { vad::SetInputNoise(id, 8000, 43); });
  EXPECT_EQ(n1, n2);
  EXPECT_NE(n1, n3);
  int peak = 0;
  for (int16_t v : n1) peak = std::max(peak, std::abs(static_cast<int>(v)));
  // 8000 is the amplitude asked for and so the upper limit. The lower limit shows that the noise
  // comes near it and is not almost silent.
  EXPECT_LE(peak, 8000);
  EXPECT_GT(peak, 4000);

  const auto sine = capture([](AudioObjectID id) { vad::SetInputSine(id, 1000, 10000); });
  ASSERT_EQ(sine.size(), 1920u);
  EXPECT_EQ(sine[0], 0);
  // A period is 48000 / 1000 = 48 frames, so the peak falls at frame 12 and frame 48 is back at
  // the start value.
  EXPECT_EQ(sine[12], 10000) << "a quarter period of 1 kHz at 48 kHz";
  EXPECT_EQ(sine[48], sine[0]);
  const auto silent = capture([](AudioObjectID id) { vad::SetInputSilence(id); });
  EXPECT_EQ(silent, std::vector<int16_t>(1920, 0));
}

// The memory keeps 600 frames while two steps render 960, so the first 360 have to go.
TEST_F(AudioMediaTest, MemoryOutputDropsTheOldestFramesWhenFull) {
  const AudioObjectID spk = vad::DeviceIds()[1];
  ASSERT_TRUE(vad::SetOutputMemory(spk, 600));
  AudioTestUnit hal(kAudioUnitSubTypeHALOutput, false);
  ASSERT_EQ(hal.SetPlayFormat(PcmFormat(2, false)), 0);
  std::vector<int16_t> samples(480 * 2 * 2);
  // Both samples of a frame hold the frame's number, as i / 2 is 0, 0, 1, 1 and so on. A value
  // read back therefore tells which frame it came from.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i / 2);
  hal.QueueRender(samples);
  ASSERT_EQ(hal.Run(), 0);
  vad::Step(2);
  EXPECT_EQ(vad::OutputMemoryFrames(spk), 600u);
  std::vector<int16_t> out(1200);
  // The 600 frames left are 360 to 959, which puts 360 in the first sample and 959 in the last.
  ASSERT_EQ(vad::ReadOutputMemory(spk, out.data(), 1000), 600u);
  EXPECT_EQ(out[0], 360) << "frames 0..359 were dropped";
  EXPECT_EQ(out[1199], 959);
  // Reading takes the frames out, so a second read finds none.
  EXPECT_EQ(vad::ReadOutputMemory(spk, out.data(), 10), 0u);
  EXPECT_FALSE(vad::SetOutputMemory(vad::DeviceIds()[0], 10)) << "a microphone has no output";
}

// The environment's development media reach the default devices whenever the table is installed: the
// microphone plays its file over and over, the speaker writes what it renders; without the settings,
// nothing.
TEST_F(AudioMediaTest, TheEnvironmentNamesTheDefaultMicrophonesAndSpeakersFiles) {
  const std::string in = Path("vad_dev_in.wav");
  const std::string out = Path("vad_dev_out.wav");
  ASSERT_EQ(RunCommand("sox -n -r 48000 -c 1 -b 16 " + in + " synth 0.1 sine 300-3000 gain -6").exitCode, 0);
  // plays tells whether the microphone's file exists, and with it whether the output is the file's
  // sound or silence.
  struct Case {
    std::string mic;
    bool plays;
  };
  const Case cases[] = {{in, true}, {Path("vad_dev_missing.wav"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mic);
    // The settings are read when the reset installs the table, so they have to be set before it.
    // They are cleared right after, so that later resets install plain devices.
    setenv(vad::kDevelopmentMicVariable, c.mic.c_str(), 1);
    setenv(vad::kDevelopmentSpeakerVariable, out.c_str(), 1);
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    unsetenv(vad::kDevelopmentMicVariable);
    unsetenv(vad::kDevelopmentSpeakerVariable);
    const std::vector<AudioObjectID> ids = vad::DeviceIds();
    ASSERT_EQ(ids.size(), 2u);
    {
      // The inner block ends the unit's life before the reset below finishes the file.
      AudioTestUnit vpio(kAudioUnitSubTypeVoiceProcessingIO, false);
      ASSERT_EQ(vpio.SetDevice(kAudioUnitBusInput, ids[0]), 0);
      ASSERT_EQ(vpio.SetDevice(kAudioUnitBusOutput, ids[1]), 0);
      ASSERT_EQ(vpio.SetCaptureFormat(PcmFormat(1, true)), 0);
      ASSERT_EQ(vpio.SetPlayFormat(PcmFormat(1, true)), 0);
      vpio.LoopCapturedToRender(true);
      ASSERT_EQ(vpio.Run(), 0);
      ASSERT_TRUE(vad::Step(15));  // the 0.1 s of the file, then its first half again
    }
    vad::Reset();  // finishes the speaker's file
    EXPECT_EQ(Trim(RunCommand("soxi -c " + out).out), "2");
    // 15 steps of 480 frames. The length is the same for the missing microphone file, as the
    // speaker then writes silence for the same time.
    EXPECT_EQ(Trim(RunCommand("soxi -s " + out).out), "7200");
    // The speaker's file is stereo while the unit plays mono, so the first channel alone is
    // compared with the mono input.
    const std::string played = RunCommand("sox " + out + " -t raw - remix 1").out;
    ASSERT_EQ(played.size(), 7200u * 2);
    const std::string spoken = RunCommand("sox " + in + " -t raw -").out;
    ASSERT_EQ(spoken.size(), 4800u * 2);
    // The 0.1 s file has 4800 frames, so the first 9600 bytes are one full pass and the remaining
    // 2400 frames are its first half. With no microphone file both comparisons must come out
    // false.
    EXPECT_EQ(played.substr(0, spoken.size()) == spoken, c.plays);
    EXPECT_EQ(played.substr(spoken.size()) == spoken.substr(0, 2400u * 2), c.plays) << "played again";
    if (!c.plays) {
      // Both cases write to the same path, so this also shows that the second run replaced the
      // sound of the first.
      EXPECT_EQ(played, std::string(7200u * 2, '\0')) << "silence";
    }
  }
  // The variables are no longer set, and the reset still installs the two default devices.
  vad::Reset();
  EXPECT_EQ(vad::DeviceIds().size(), 2u);
}

}  // namespace
