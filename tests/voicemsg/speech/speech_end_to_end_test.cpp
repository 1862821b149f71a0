// Speech-to-text end to end: ten English sentences spoken by festival's HTS voice are played into
// the virtual microphone, recorded by the manager into voice files with the library's SILK encoder,
// uploaded by the manager to the voice service's storage and converted by the service. The word error rate of
// the texts that come back is printed beside pocketsphinx's on the clean sentences, and may exceed it by 10
// points.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/voice/recognizer/festival_speech.h"
#include "tools/testservice/voice/recognizer/speech_recognizer.h"
#include "tools/testservice/voice/recognizer/word_error_rate.h"
#include "voicemsg/speech/support/speech_rig.h"
#include "voicemsgaudio/voice_thread_helper.h"
#include "voicemsgmanager/ptt_audio_device_linux.h"

namespace {

using nskyz::testservice::CountWordErrors;
using nskyz::testservice::WordErrors;

const char* const kSentences[] = {
    "The little girl found a silver coin under the old bridge.",
    "We need more chairs for the party on Saturday night.",
    "He opened the window to let the fresh air into the room.",
    "My sister bought a red coat at the store on the corner.",
    "The price of coffee went up again this month.",
    "She wrote her name at the top of the page in blue ink.",
    "The kitchen smelled of fresh bread and hot soup.",
    "Nobody answered the phone when I called last night.",
    "The boys played football in the field behind the school.",
    "I would like a glass of water and a piece of cake.",
};

constexpr uint32_t kPeriod = 320;  // 20 ms at 16 kHz
// Works out to 4800 samples, 0.3 seconds or 15 periods. The multiplication has to come first,
// because 3 / 10 alone is 0 in integers.
constexpr size_t kLeadSamples = 16000 * 3 / 10;

std::mutex g_recordMu;
std::vector<int> g_recordCodes;
// A plain function has no object to write to, so its codes go into a global list under the lock.
// Keeping every code, not just the last, lets Record notice a second call.
void RecordDone(int code, const char*) {
  std::lock_guard<std::mutex> hold(g_recordMu);
  g_recordCodes.push_back(code);
}

// The code starts at -1 so that an upload which has not answered cannot be taken for a success,
// which is 0.
struct Uploaded {
  bool done = false;
  int code = -1;
  std::string fileId;
};
Uploaded g_uploaded;  // guarded by g_recordMu
// All three values change under one hold of the lock, so whoever sees done also sees the matching
// code and id. A null id is stored as an empty string.
void UploadDone(int code, const char*, const char* fileId, int, int) {
  std::lock_guard<std::mutex> hold(g_recordMu);
  g_uploaded = {true, code, fileId ? fileId : ""};
}

// Runs the real recorder with time and main-thread work in the test's hands: audio moves when
// vad::Step is called, and what the device posts for the main thread waits in m_main until
// RunMain.
class SpeechEndToEndTest : public ::testing::Test {
 protected:
  SpeechEndToEndTest() : m_log("speech_e2e"), m_thread(std::make_shared<nskyz::av::VoiceThread>()) {
    nskyz::av::MainThreadHelp::GetInstance()->InitTreadId();
    while (!nskyz::av::MainThreadHelp::GetInstance()->Poll()) {
    }
    vad::Reset();
    // With a manual clock the recording depends on the steps taken and not on how fast the machine
    // runs.
    vad::SetClockMode(vad::ClockMode::kManual);
    vad::SetPeriod(kPeriod, 16000);
    // Finds the microphone by its configured name; m_mic stays 0 if no device bears it.
    for (AudioObjectID id : vad::DeviceIds()) {
      vad::DeviceInfo info;
      if (vad::GetDeviceInfo(id, &info) && info.config.name == vad::kDefaultInputName) m_mic = id;
    }
    m_rig.manager.Engine().SetDeviceFactory([this] {
      return nskyz::av::PTTAudioDeviceLinux::Create(
          [this](std::function<void()> task) {
            std::lock_guard<std::mutex> hold(m_mainMu);
            m_main.push_back(std::move(task));
          },
          m_thread);
    });
  }
  // The order matters: finish the voice thread's work, run what it posted, then give up the
  // thread, and reset the virtual devices last, when that work no longer needs them.
  ~SpeechEndToEndTest() override {
    Drain();
    RunMain();
    while (!nskyz::av::MainThreadHelp::GetInstance()->Poll()) {
    }
    m_thread.reset();
    vad::Reset();
  }

  // Each round posts a marker and waits for it, so work queued ahead of it is done. One round is
  // not enough, because a task may post another behind the marker; four rounds follow such a chain
  // four deep. The 30-second limit turns a hang into a failure.
  void Drain() {
    for (int round = 0; round < 4; ++round) {
      std::promise<void> done;
      ASSERT_TRUE(m_thread->Post([&] { done.set_value(); }));
      ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(std::chrono::seconds(30)));
    }
  }
  // The list is swapped out under the lock and run without it. A task that posts again would
  // otherwise lock the same mutex twice; what it posts waits for the next RunMain.
  void RunMain() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> hold(m_mainMu);
      tasks.swap(m_main);
    }
    for (auto& t : tasks) t();
  }

  // Records `pcm` from the virtual microphone into a voice file at `path`, through the manager.
  void Record(const std::vector<int16_t>& pcm, const std::string& path) {
    {
      std::lock_guard<std::mutex> hold(g_recordMu);
      g_recordCodes.clear();
    }
    ASSERT_TRUE(vad::SetInputMemory(m_mic, pcm.data(), pcm.size(), 1, false));
    ASSERT_EQ(0, m_rig.manager.StartRecord(path, &RecordDone));
    Drain();
    // Every period of the sentence, then half a second more so the last capture buffer fills.
    const uint32_t periods = static_cast<uint32_t>((pcm.size() + kPeriod - 1) / kPeriod) + 25;
    // One second of speech is 50 periods, and with the 25 extra ones 75 are stepped. Draining
    // after every five, 100 ms of sound, keeps the voice thread from falling behind the capture.
    for (uint32_t done = 0; done < periods; done += 5) {
      ASSERT_TRUE(vad::Step(5));
      Drain();
    }
    ASSERT_EQ(0, m_rig.manager.StopRecord());
    // The voice thread has to finish its part of the stop first, since RunMain runs nothing but
    // the tasks already posted.
    Drain();
    Drain();
    RunMain();
    std::lock_guard<std::mutex> hold(g_recordMu);
    // Exactly one callback with code 0 passes; none, two or an error all make the lists differ.
    ASSERT_EQ(g_recordCodes, std::vector<int>{0});
  }

  kyz_test::LogFileCapture m_log;
  speech_test::SpeechRig m_rig;
  std::shared_ptr<nskyz::av::VoiceThread> m_thread;
  AudioObjectID m_mic = 0;
  std::mutex m_mainMu;
  std::vector<std::function<void()>> m_main;
};

TEST_F(SpeechEndToEndTest, RecordedSentencesConvertNearlyAsWellAsCleanOnes) {
  ASSERT_TRUE(nskyz::testservice::SpeechSynthesisAvailable());
  std::string error;
  auto recognizer = nskyz::testservice::SpeechRecognizer::Create({}, &error);
  ASSERT_NE(recognizer, nullptr) << error;
  WordErrors clean, converted;
  std::printf("%-60s | %-6s | %-6s | %s\n", "sentence", "clean", "served", "text returned");
  int index = 0;
  for (const char* sentence : kSentences) {
    SCOPED_TRACE(sentence);
    std::vector<int16_t> pcm;
    ASSERT_TRUE(nskyz::testservice::SynthesizeSpeech(sentence, &pcm, &error)) << error;
    // A little silence before the speech, as a player who presses the button and then talks.
    pcm.insert(pcm.begin(), kLeadSamples, 0);
    // The silence is already in front, so the direct path and the recorded one start from the same
    // samples and differ in the recording, coding and service alone.
    const WordErrors c = CountWordErrors(sentence, recognizer->Recognize(pcm));

    const std::string path = m_log.Root() + "/sentence" + std::to_string(index++) + ".silk";
    Record(pcm, path);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.substr(0, 9), "#!SILK_V3");

    {
      std::lock_guard<std::mutex> hold(g_recordMu);
      // Without this reset the done flag of the previous sentence would end the wait below at once
      // and hand back its file id.
      g_uploaded = Uploaded();
    }
    ASSERT_EQ(0, m_rig.manager.UploadRecordedFile(path, &UploadDone));
    // The lock is taken afresh for each look and released in between, which lets UploadDone in.
    ASSERT_TRUE(kyz_test::PollUntil([] {
      std::lock_guard<std::mutex> hold(g_recordMu);
      return g_uploaded.done;
    }));
    std::string id;
    {
      std::lock_guard<std::mutex> hold(g_recordMu);
      ASSERT_EQ(g_uploaded.code, 0);
      id = g_uploaded.fileId;
    }
    std::string stored;
    ASSERT_TRUE(m_rig.service.FileById(id, &stored));
    // Comparing with the bytes read before the upload shows that storage changed nothing, so any
    // loss of words comes from elsewhere.
    EXPECT_EQ(stored, bytes);

    m_rig.manager.SpeechToText(id.c_str(), "en-US", "", &speech_test::SpeechDone);
    speech_test::Done d;
    ASSERT_TRUE(speech_test::NextDone(&d));
    ASSERT_EQ(d.code, 0);
    const WordErrors s = CountWordErrors(sentence, d.text);
    std::printf("%-60s | %5.1f%% | %5.1f%% | %s\n", sentence, c.Percent(), s.Percent(), d.text.c_str());
    // Errors and words are summed, so long sentences weigh more: 1 error in 8 words and none in 12
    // give 5 %, not the mean of 6.25 %.
    clean += c;
    converted += s;
  }
  std::printf("word error rate over %zu words: clean %.1f %%, recorded and converted %.1f %%\n", clean.words,
              clean.Percent(), converted.Percent());
  // The allowance is in points and not a ratio: a clean rate of 12 % lets the converted one reach
  // 22 %.
  EXPECT_LE(converted.Percent(), clean.Percent() + 10.0);
}

}  // namespace
