#include "voicemsgaudio/silk_player_mac.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/virtual_audio_device.h"
#include "support/log_file_capture.h"
#include "voicemsgaudio/jv_silk_file.h"
#include "voicemsgaudio/silk_codec_library.h"

namespace {

using nskyz::av::KYZSilkPlayerMac;
using nskyz::av::KYZVoicePlayer4Mac;
using nskyz::av::SilkPlayRequest;
using nskyz::av::VoiceThread;

// Not SILK: a record holds one 16-bit value, "decoded" into a frame of 320 samples of it.
class LevelCodec : public SilkCodecLibrary {
 public:
  // The comma operator stores 16 through the pointer first and then yields 0, the success code.
  int Get_Encoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitEncoder(void*, SilkEncControl*) override { return 0; }
  int Encode(void*, const SilkEncControl*, const int16_t*, int32_t, uint8_t*, int32_t*) override {
    return -1;
  }
  int Get_Decoder_Size(int32_t* size) override { return *size = 16, 0; }
  int InitDecoder(void*) override { return 0; }
  int Decode(void*, SilkDecControl* c, int32_t, const uint8_t* packet, int32_t length, int16_t* out,
             int32_t* count) override {
    // A packet shorter than two bytes leaves v at 0 and so decodes to silence.
    int16_t v = 0;
    if (length >= 2) std::memcpy(&v, packet, 2);
    for (int i = 0; i < 320; ++i) out[i] = v;
    *count = 320;
    // Zero tells the caller that the packet holds no further frame, so one record gives one 20 ms
    // frame.
    c->moreInternalDecoderFrames = 0;
    return 0;
  }
  int Decode_GetError(void*) override { return 0; }
};

class Events : public nskyz::av::KYZSilkPlayerMacDelegate {
 public:
  void onPlayBegin(std::string& path) override { log.push_back("begin " + path); }
  void onPlayEnd(std::string& path, nskyz::av::KYZSilkPlayerMacError error) override {
    log.push_back("end " + path + " " + std::to_string(error));
  }
  std::vector<std::string> log;
};

class SilkPlayerTest : public ::testing::Test {
 protected:
  SilkPlayerTest() : m_capture("silk_player"), m_thread(std::make_shared<VoiceThread>()) {
    SetSilkCodecLibrary(&m_codec);
    vad::Reset();
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(320, 16000);
    // The speaker is found by name; if no device matched, m_speaker would stay 0.
    for (AudioObjectID id : vad::DeviceIds()) {
      vad::DeviceInfo info;
      if (vad::GetDeviceInfo(id, &info) && info.config.name == vad::kDefaultOutputName) m_speaker = id;
    }
    // Room for ten seconds at 16 kHz, the same 160000 frames that PlayedFrames reads back.
    vad::SetOutputMemory(m_speaker, 16000 * 10);
    m_player = std::make_unique<KYZSilkPlayerMac>(
        [this](std::function<void()> task) {
          std::lock_guard<std::mutex> hold(m_mainLock);
          m_main.push_back(std::move(task));
        },
        m_thread);
    m_player->setDelegate(&m_events);
  }
  ~SilkPlayerTest() override {
    // The player goes first and on the voice thread, where its other calls ran; this needs
    // m_thread alive, so the thread is released afterwards.
    OnVoice([this] { m_player.reset(); });
    SetSilkCodecLibrary(DefaultSilkCodecLibrary());
    m_thread.reset();
    vad::Reset();
  }
  // Runs f on the voice thread after everything posted there so far.
  void OnVoice(std::function<void()> f) {
    // The posted lambda refers to f and done by reference, which is why the function waits for the
    // promise before it returns.
    std::promise<void> done;
    ASSERT_TRUE(m_thread->Post([&] {
      f();
      done.set_value();
    }));
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(10)));
  }
  void Steps(uint32_t periods) {
    for (uint32_t i = 0; i < periods; ++i) {
      ASSERT_TRUE(vad::Step(1));
      // The empty task is a round trip: whatever the period posted to the voice thread has run
      // before the clock moves again.
      OnVoice([] {});
    }
  }
  void RunMain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> hold(m_mainLock);
      // Swapping under the lock and running outside it lets a task post another one without
      // locking m_mainLock twice; such a task waits for the next RunMain.
      tasks.swap(m_main);
    }
    for (auto& t : tasks) t();
  }
  std::string VoiceFile(const std::string& name, int records, int16_t first) {
    const std::string path = m_capture.Root() + "/" + name;
    nskyz::av::JVSilkFile file(path, nskyz::av::kSilkUsageWrite);
    EXPECT_TRUE(file.openFile());
    file.writeSilkHeader();
    for (int i = 0; i < records; ++i) {
      // The value encodes the position: with first = 1000, record 50 holds 1050.
      const int16_t v = static_cast<int16_t>(first + i);
      file.writeFrame(reinterpret_cast<const uint8_t*>(&v), 2);
    }
    file.closeFile();
    return path;
  }
  // The left channel of what the speaker played, one value per 20 ms frame.
  std::vector<int16_t> PlayedFrames() {
    std::vector<int16_t> stereo(2 * 16000 * 10);
    const size_t frames = vad::ReadOutputMemory(m_speaker, stereo.data(), 16000 * 10);
    std::vector<int16_t> values;
    for (size_t f = 0; f + 320 <= frames; f += 320) {
      // Samples are interleaved, so frame f has its left sample at 2 * f. Zeros are dropped to
      // remove the silence around the voice, which means test files must hold nonzero values to be
      // seen here.
      if (stereo[2 * f] != 0) values.push_back(stereo[2 * f]);
    }
    return values;
  }
  bool Play(const SilkPlayRequest& r) {
    bool ok = false;
    OnVoice([&] { ok = m_player->play(r); });
    return ok;
  }

  kyz_test::LogFileCapture m_capture;
  LevelCodec m_codec;
  std::shared_ptr<VoiceThread> m_thread;
  AudioObjectID m_speaker = 0;
  Events m_events;
  // Guards m_main, which the player's poster may fill from the voice thread while the test thread
  // empties it.
  std::mutex m_mainLock;
  std::vector<std::function<void()>> m_main;
  std::unique_ptr<KYZSilkPlayerMac> m_player;
};

TEST_F(SilkPlayerTest, PlaysEveryRecordThenEndsOnce) {
  const std::string path = VoiceFile("seven.silk", 7, 100);
  ASSERT_TRUE(Play({path, 0, 0}));
  // Seven records last seven periods; the rest gives the queue time to run dry and report its end.
  Steps(20);
  RunMain();
  EXPECT_EQ((std::vector<std::string>{"begin " + path, "end " + path + " 0"}), m_events.log);
  EXPECT_EQ((std::vector<int16_t>{100, 101, 102, 103, 104, 105, 106}), PlayedFrames());
  // No output unit is left, so reaching the end of the file released the queue without a stop()
  // call.
  EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal")));
  EXPECT_EQ(0, m_player->playLevel());
}

TEST_F(SilkPlayerTest, SkipGainAndLevel) {
  const std::string path = VoiceFile("long.silk", 150, 1000);
  // 150 records of 20 ms make 3 s, and skipping 1 s passes over 50 of them, so playing begins at
  // value 1050.
  m_player->setSkipToTime(1.0f);
  m_player->setPlayGain(0);
  ASSERT_TRUE(Play({path, 0, 0}));
  Steps(3);
  // The level is measured after the gain: loud records are playing, yet gain 0 reads as 0.
  EXPECT_EQ(0, m_player->playLevel());
  m_player->setPlayGain(200);
  Steps(10);
  EXPECT_GT(m_player->playLevel(), 1050 * 2);  // gained, so above the first values
  OnVoice([&] { m_player->stop(); });
  RunMain();
  ASSERT_FALSE(m_events.log.empty());
  // Ending by stop() reports code 0, just as running out of records does.
  EXPECT_EQ("end " + path + " 0", m_events.log.back());
}

TEST_F(SilkPlayerTest, SkipStartsAtTheRecordOfThatTime) {
  const std::string path = VoiceFile("long.silk", 150, 1000);
  m_player->setSkipToTime(1.0f);
  ASSERT_TRUE(Play({path, 0, 0}));
  Steps(10);
  const std::vector<int16_t> frames = PlayedFrames();
  ASSERT_FALSE(frames.empty());
  // 1.0 s / 20 ms = 50 records skipped, and 1000 + 50 = 1050.
  EXPECT_EQ(1050, frames[0]);
}

TEST_F(SilkPlayerTest, SwitchingFilesEndsTheFirstAndPlaysTheSecondFromItsStart) {
  const std::string first = VoiceFile("first.silk", 100, 1000);
  const std::string second = VoiceFile("second.silk", 5, 3000);
  ASSERT_TRUE(Play({first, 0, 0}));
  Steps(3);
  // There is no stop() in between: play() itself has to end the file that is still running.
  ASSERT_TRUE(Play({second, 0, 0}));
  Steps(20);
  RunMain();
  // The switch logs an end for the first file and no begin for the second.
  EXPECT_EQ((std::vector<std::string>{"begin " + first, "end " + first + " 0", "end " + second + " 0"}),
            m_events.log);
  const std::vector<int16_t> frames = PlayedFrames();
  // How much of the first file was heard is left open, so only the last five values are compared;
  // they must be the whole second file.
  ASSERT_GE(frames.size(), 5u);
  EXPECT_EQ((std::vector<int16_t>{3000, 3001, 3002, 3003, 3004}),
            std::vector<int16_t>(frames.end() - 5, frames.end()));
}

TEST_F(SilkPlayerTest, RefusalsReachTheDelegateWithTheirCodes) {
  const std::string good = VoiceFile("good.silk", 3, 10);
  // Long enough to hold a nine-byte magic but with a 2 where a voice file has a 3, so it is the
  // content that gets refused and not the length.
  const std::string bad = m_capture.Root() + "/bad.silk";
  { std::ofstream(bad) << "#!SILK_V2xxxx"; }
  struct Case {
    const char* name;
    std::string path;
    // False installs a null codec library for the case.
    bool codec;
    // Name of the audio call made to fail, or null when none is.
    const char* failing;
    std::vector<std::string> log;
  };
  // Refusals before the queue exists log one end; the two queue failures log an end with 0 and
  // then one with 20481.
  const Case cases[] = {
      {"no path", "", true, nullptr, {"end  20483"}},
      {"wrong magic", bad, true, nullptr, {"end " + bad + " 20484"}},
      {"missing file",
       m_capture.Root() + "/none.silk",
       true,
       nullptr,
       {"end " + m_capture.Root() + "/none.silk 20484"}},
      {"no codec", good, false, nullptr, {"end " + good + " 20481"}},
      {"queue not made", good, true, "AudioQueueNewOutput", {"end " + good + " 0", "end " + good + " 20481"}},
      {"queue not started", good, true, "AudioQueueStart", {"end " + good + " 0", "end " + good + " 20481"}},
  };
  for (const Case& c : cases) {
    m_events.log.clear();
    SetSilkCodecLibrary(c.codec ? &m_codec : nullptr);
    // The last argument limits the fault to one call, so it does not spill into the next case,
    // which uses the same player.
    if (c.failing) vad::FailOperation(c.failing, -66680, 1);
    EXPECT_FALSE(Play({c.path, 0, 0})) << c.name;
    RunMain();
    EXPECT_EQ(c.log, m_events.log) << c.name;
    EXPECT_EQ(0, vad::LiveUnitCount(AudioFourCC("ahal"))) << c.name;
  }
}

TEST_F(SilkPlayerTest, AFileWithoutRecordsEndsNormally) {
  const std::string path = VoiceFile("empty.silk", 0, 0);
  // A file with just its magic is valid: play() succeeds and the end comes with code 0.
  ASSERT_TRUE(Play({path, 0, 0}));
  Steps(2);
  RunMain();
  EXPECT_EQ((std::vector<std::string>{"begin " + path, "end " + path + " 0"}), m_events.log);
}

TEST_F(SilkPlayerTest, OutputQueuePauseAndContinueCodes) {
  class Silence : public nskyz::av::IJVVoicePlayerDelegate {
   public:
    // Hands back as many bytes as were asked for, so the source does not run dry and the end
    // counted below comes from stop().
    std::vector<uint8_t> getAudioData(uint32_t bytes) override { return std::vector<uint8_t>(bytes, 1); }
    void onPlayBegin() override {}
    void onPlayEnd() override { ++ends; }
    int ends = 0;
  };
  Silence source;
  OnVoice([&] {
    KYZVoicePlayer4Mac player(16000, nullptr);
    EXPECT_EQ(1, player.play()) << "no delegate";
    EXPECT_EQ(-1, player.pause());
    player.setDelegate(&source);
    EXPECT_EQ(0, player.play());
    // Continuing is refused while playing, whereas pausing twice is accepted.
    EXPECT_EQ(-1, player.continuePlay());
    EXPECT_EQ(0, player.pause());
    EXPECT_EQ(0, player.pause());
    EXPECT_EQ(0, player.continuePlay());
    vad::FailOperation("AudioQueuePause", -1, 1);
    // -2 means the queue itself refused, as opposed to -1 for nothing to pause; stop() must still
    // work from here.
    EXPECT_EQ(-2, player.pause());
    player.stop();
    EXPECT_EQ(1, source.ends);
    player.stop();
    // The second stop() finds nothing playing and must not report another end.
    EXPECT_EQ(1, source.ends);
  });
}

}  // namespace
