// A voice message through the host's voice-message object: a sentence spoken by festival's HTS
// voice plays into the virtual microphone, is recorded into a voice file, and plays back into the
// virtual speaker; the record and play results arrive as events 5001 and 5004 in the host's Poll on
// its main thread. The virtual device runs by hand, period by period, so no step waits on the
// clock. Checked: the 20 ms energy envelope of what the speaker played against the sentence
// (correlation at least 0.9 at the best lag), the file's duration against the sentence's.
// Between two hosts (one process after the other, as two players would): the first uploads the
// message to the loopback voice service, the second downloads it by its file id, plays it and has
// it converted to text, whose word error rate is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "api/support/host_test_env.h"
#include "context/av_context_proxy.h"
#include "platform/audio/virtual_audio_device.h"
#include "support/command_output.h"
#include "support/sched_test_support.h"
#include "support/sox_wav.h"
#include "tools/testservice/voice/recognizer/word_error_rate.h"
#include "tools/testservice/voice/speech/speech_commands.h"
#include "tools/testservice/voice/voice_service.h"
#include "voicemsgaudio/voice_thread_helper.h"

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 320;
constexpr const char* kSentence = "Meet me at the old bridge after the rain stops.";

// The sentence in festival's HTS voice, 16 kHz mono 16-bit, as a WAV file and as samples.
std::vector<int16_t> FestivalSentence(const std::string& dir, const std::string& wav) {
  const std::string text = dir + "/sentence.txt";
  std::ofstream(text) << kSentence << "\n";
  const std::string raw = dir + "/festival.wav";
  const kyz_test::CommandResult spoken = kyz_test::RunCommand(
      "text2wave -eval '(voice_cmu_us_slt_arctic_hts)' -o " + raw + " " + text + " 2>&1");
  if (spoken.exitCode != 0) return {};
  const kyz_test::CommandResult converted =
      kyz_test::RunCommand("sox -D " + raw + " -r 16000 -c 1 -b 16 " + wav + " 2>&1");
  if (converted.exitCode != 0) return {};
  return kyz_test::ReadWavWithSox(wav);
}

std::vector<double> Envelope(const std::vector<int16_t>& x) {
  std::vector<double> e;
  for (size_t s = 0; s + kFrame <= x.size(); s += kFrame) {
    double sum = 0;
    for (size_t i = s; i < s + kFrame; ++i) sum += double(x[i]) * x[i];
    e.push_back(10 * std::log10(sum / kFrame + 1.0));
  }
  return e;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b, size_t lag) {
  const size_t n = std::min(a.size(), b.size() > lag ? b.size() - lag : 0);
  if (n < 10) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i + lag];
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i + lag] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i + lag] - mb) * (b[i + lag] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

AudioObjectID DeviceNamed(const std::string& name) {
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (vad::GetDeviceInfo(id, &info) && info.config.name == name) return id;
  }
  return 0;
}

// What the voice thread was given so far has run.
bool DrainVoice() {
  std::promise<void> done;
  if (!nskyz::av::VoiceThreadHelper::thread()->Post([&] { done.set_value(); })) return false;
  return done.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// The first event of that id, taken; its id is 0 when none came.
hosttest::Event EventOf(hosttest::RecordingHostDelegate& delegate, int id) {
  for (const hosttest::Event& e : delegate.Events()) {
    if (e.id == id) return e;
  }
  return {};
}

// Polls (marked) until the event comes; the bound only turns a hang into a failure.
hosttest::Event AwaitEvent(hosttest::RecordingHostDelegate& delegate, int id) {
  kyz_test::PollMarked([&] { return EventOf(delegate, id).id != 0; });
  return EventOf(delegate, id);
}

// Records the WAV's sentence period by period and stops; the record result arrives in a Poll.
void RecordSentence(hosttest::HostTestEnv& env, const std::string& wav, size_t samples,
                    const std::string& path) {
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(kFrame, kRate);
  ASSERT_TRUE(vad::SetInputWavFile(DeviceNamed(vad::kDefaultInputName), wav.c_str(), false));
  IZKWPTT* ptt = env.Context()->GetPTT();
  ASSERT_EQ(ptt->StartRecording(path.c_str()), 0);
  ASSERT_TRUE(kyz_test::FlushWorker());
  ASSERT_TRUE(DrainVoice());
  for (size_t i = 0; i < (samples + kFrame - 1) / kFrame; ++i) {
    ASSERT_TRUE(vad::Step(1));
    ASSERT_TRUE(DrainVoice());
  }
  ASSERT_EQ(ptt->StopRecording(), 0);
  ASSERT_TRUE(kyz_test::FlushWorker());
  ASSERT_TRUE(DrainVoice());
}

// Plays the file period by period until its end arrives in a Poll; what the speaker played, left
// channel.
std::vector<int16_t> PlayFile(hosttest::HostTestEnv& env, const std::string& path, size_t samples) {
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(kFrame, kRate);
  const AudioObjectID speaker = DeviceNamed(vad::kDefaultOutputName);
  vad::SetOutputMemory(speaker, samples + 4 * kRate);
  if (env.Context()->GetPTT()->PlayRecordedFile(path.c_str()) != 0) return {};
  kyz_test::FlushWorker();
  DrainVoice();
  for (size_t i = 0; i < samples / kFrame + 5 * kRate / kFrame; ++i) {
    vad::Step(1);
    DrainVoice();
    kyz_test::InPollFlag() = true;
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    kyz_test::InPollFlag() = false;
    if (EventOf(env.Delegate(), IZKW_EVENTID_PTT_PLAY_COMPLETE).id) break;
  }
  std::vector<int16_t> stereo(2 * (samples + 4 * kRate));
  const size_t frames = vad::ReadOutputMemory(speaker, stereo.data(), stereo.size() / 2);
  std::vector<int16_t> left(frames);
  for (size_t i = 0; i < frames; ++i) left[i] = stereo[2 * i];
  return left;
}

// The best envelope correlation of the played audio with the sentence, and its lag in frames.
double BestCorrelation(const std::vector<int16_t>& speech, const std::vector<int16_t>& played,
                       size_t* lagOut) {
  const std::vector<double> said = Envelope(speech), heard = Envelope(played);
  double best = -1;
  for (size_t lag = 0; lag < 50; ++lag) {
    const double c = Correlation(said, heard, lag);
    if (c > best) best = c, *lagOut = lag;
  }
  return best;
}

// The virtual device as the other tests of the process expect it: a silent microphone and the
// default period, whatever a round left behind.
struct DeviceRestore {
  ~DeviceRestore() {
    vad::SetInputSilence(DeviceNamed(vad::kDefaultInputName));
    vad::SetPeriod(vad::kDefaultPeriodFrames, vad::kDefaultClockRate);
  }
};

TEST(PttHostRound, ARecordedSentencePlaysBackWithItsResultsInThePoll) {
  DeviceRestore restore;
  hosttest::HostTestEnv env;
  ASSERT_EQ(env.Context()->Init("1400", "1234567"), 0);
  ASSERT_TRUE(
      kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; }));
  char dirTemplate[] = "/tmp/kyz_ptt_round_XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string wav = dir + "/sentence16k.wav";
  const std::vector<int16_t> speech = FestivalSentence(dir, wav);
  ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "festival spoke the sentence";

  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(kFrame, kRate);
  const AudioObjectID mic = DeviceNamed(vad::kDefaultInputName);
  const AudioObjectID speaker = DeviceNamed(vad::kDefaultOutputName);
  ASSERT_TRUE(vad::SetInputWavFile(mic, wav.c_str(), false));
  ASSERT_TRUE(vad::SetOutputMemory(speaker, speech.size() + 4 * kRate));

  IZKWPTT* ptt = env.Context()->GetPTT();
  const std::string path = dir + "/message.silk";
  ASSERT_EQ(ptt->StartRecording(path.c_str()), 0);
  ASSERT_TRUE(kyz_test::FlushWorker());
  ASSERT_TRUE(DrainVoice());
  const uint32_t periods = static_cast<uint32_t>((speech.size() + kFrame - 1) / kFrame);
  for (uint32_t i = 0; i < periods; ++i) {
    ASSERT_TRUE(vad::Step(1));
    ASSERT_TRUE(DrainVoice());
  }
  ASSERT_EQ(ptt->StopRecording(), 0);
  ASSERT_TRUE(kyz_test::FlushWorker());
  ASSERT_TRUE(DrainVoice());
  EXPECT_EQ(EventOf(env.Delegate(), IZKW_EVENTID_PTT_RECORD_COMPLETE).id, 0) << "nothing outside a Poll";
  ASSERT_TRUE(
      kyz_test::PollMarked([&] { return EventOf(env.Delegate(), IZKW_EVENTID_PTT_RECORD_COMPLETE).id; }));
  const hosttest::Event recorded = EventOf(env.Delegate(), IZKW_EVENTID_PTT_RECORD_COMPLETE);
  EXPECT_TRUE(recorded.onMain);
  EXPECT_TRUE(recorded.inPoll);
  const Json::Value record = hosttest::ParseJson(recorded.text);
  EXPECT_EQ(record["result"].asInt(), 0) << recorded.text;
  EXPECT_EQ(record["file_path"].asString(), path);
  const double sentenceMs = 1000.0 * speech.size() / kRate;
  EXPECT_NEAR(ptt->GetVoiceFileDuration(path.c_str()), sentenceMs, 60.0);
  EXPECT_GT(ptt->GetFileSize(path.c_str()), 9);

  ASSERT_EQ(ptt->PlayRecordedFile(path.c_str()), 0);
  ASSERT_TRUE(kyz_test::FlushWorker());
  ASSERT_TRUE(DrainVoice());
  // Period by period until the end arrives in a Poll; the bound only turns a hang into a failure.
  for (uint32_t i = 0; i < periods + 5 * kRate / kFrame; ++i) {
    ASSERT_TRUE(vad::Step(1));
    ASSERT_TRUE(DrainVoice());
    kyz_test::InPollFlag() = true;
    nskyz::av::MainThreadHelp::GetInstance()->Poll();
    kyz_test::InPollFlag() = false;
    if (EventOf(env.Delegate(), IZKW_EVENTID_PTT_PLAY_COMPLETE).id) break;
  }
  const hosttest::Event played = EventOf(env.Delegate(), IZKW_EVENTID_PTT_PLAY_COMPLETE);
  ASSERT_EQ(played.id, IZKW_EVENTID_PTT_PLAY_COMPLETE);
  EXPECT_TRUE(played.onMain);
  EXPECT_TRUE(played.inPoll);
  EXPECT_EQ(hosttest::ParseJson(played.text)["result"].asInt(), 0) << played.text;

  std::vector<int16_t> stereo(2 * (speech.size() + 4 * kRate));
  const size_t frames = vad::ReadOutputMemory(speaker, stereo.data(), stereo.size() / 2);
  std::vector<int16_t> left(frames);
  for (size_t i = 0; i < frames; ++i) left[i] = stereo[2 * i];
  const std::vector<double> said = Envelope(speech), heard = Envelope(left);
  double best = -1;
  size_t bestLag = 0;
  for (size_t lag = 0; lag < 50; ++lag) {
    const double c = Correlation(said, heard, lag);
    if (c > best) best = c, bestLag = lag;
  }
  std::printf("[ voice message ] %.0f ms sentence, %zu frames played, envelope correlation %.3f at %zu ms\n",
              sentenceMs, frames, best, bestLag * 20);
  EXPECT_GE(best, 0.9);

  vad::SetClockMode(vad::ClockMode::kRealTime);
  ASSERT_EQ(env.Context()->Uninit(), 0);
  kyz_test::RunCommand("rm -rf " + dir);
}

// The account the voice service expects of both players.
constexpr const char* kAppId = "1400";
constexpr const char* kAuth = "loopback-voice-ticket";

void StartPlayer(hosttest::HostTestEnv& env, const char* openId) {
  ASSERT_EQ(env.Context()->Init(kAppId, openId), 0);
  ASSERT_TRUE(
      kyz_test::PollMarked([] { return nskyz::av::AVContextProxy::CreateInstance()->GetState() == 2; }));
  const std::string host = env.Server().HostPort(0);
  env.Context()->SetHost(host.c_str(), host.c_str());
  IZKWPTT* ptt = env.Context()->GetPTT();
  ASSERT_EQ(ptt->SetAppInfo(kAppId, openId), 0);
  ASSERT_EQ(ptt->ApplyPTTAuthbuffer(kAuth, static_cast<int>(std::strlen(kAuth))), 0);
}

TEST(PttHostRound, OnePlayerSendsAVoiceMessageTheOtherPlaysItAndReadsItsText) {
  DeviceRestore restore;
  hosttest::HostTestEnv env;
  nskyz::testservice::VoiceService service(&env.Server());
  nskyz::testservice::SpeechCommands speech(service);
  service.ExpectAccount(kAppId, "");
  char dirTemplate[] = "/tmp/kyz_ptt_two_XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string wav = dir + "/sentence16k.wav";
  const std::vector<int16_t> sentence = FestivalSentence(dir, wav);
  ASSERT_GT(sentence.size(), static_cast<size_t>(kRate)) << "festival spoke the sentence";

  // The first player records and uploads.
  StartPlayer(env, "2001");
  const std::string sent = dir + "/sent.silk";
  RecordSentence(env, wav, sentence.size(), sent);
  const hosttest::Event recorded = AwaitEvent(env.Delegate(), IZKW_EVENTID_PTT_RECORD_COMPLETE);
  ASSERT_EQ(hosttest::ParseJson(recorded.text)["result"].asInt(), 0) << recorded.text;
  ASSERT_EQ(env.Context()->GetPTT()->UploadRecordedFile(sent.c_str()), 0);
  const hosttest::Event uploaded = AwaitEvent(env.Delegate(), IZKW_EVENTID_PTT_UPLOAD_COMPLETE);
  EXPECT_TRUE(uploaded.onMain);
  EXPECT_TRUE(uploaded.inPoll) << "the transfer's result waits for a Poll";
  const Json::Value upload = hosttest::ParseJson(uploaded.text);
  ASSERT_EQ(upload["result"].asInt(), 0) << uploaded.text;
  const std::string fileId = upload["file_id"].asString();
  ASSERT_FALSE(fileId.empty()) << uploaded.text;
  vad::SetClockMode(vad::ClockMode::kRealTime);
  ASSERT_EQ(env.Context()->Uninit(), 0);
  env.Delegate().Take();

  // The second player downloads it by its id, plays it and asks for its text.
  StartPlayer(env, "2002");
  const std::string received = dir + "/received.silk";
  ASSERT_EQ(env.Context()->GetPTT()->DownloadRecordedFile(fileId.c_str(), received.c_str()), 0);
  const hosttest::Event downloaded = AwaitEvent(env.Delegate(), IZKW_EVENTID_PTT_DOWNLOAD_COMPLETE);
  EXPECT_TRUE(downloaded.onMain);
  EXPECT_TRUE(downloaded.inPoll);
  const Json::Value download = hosttest::ParseJson(downloaded.text);
  ASSERT_EQ(download["result"].asInt(), 0) << downloaded.text;
  EXPECT_EQ(download["file_path"].asString(), received);
  EXPECT_EQ(download["file_id"].asString(), fileId);

  const std::vector<int16_t> played = PlayFile(env, received, sentence.size());
  const hosttest::Event ended = EventOf(env.Delegate(), IZKW_EVENTID_PTT_PLAY_COMPLETE);
  ASSERT_EQ(ended.id, IZKW_EVENTID_PTT_PLAY_COMPLETE);
  EXPECT_TRUE(ended.onMain);
  EXPECT_EQ(hosttest::ParseJson(ended.text)["result"].asInt(), 0) << ended.text;
  size_t lag = 0;
  const double correlation = BestCorrelation(sentence, played, &lag);

  ASSERT_EQ(env.Context()->GetPTT()->SpeechToText(fileId.c_str(), "en-US"), 0);
  const hosttest::Event converted = AwaitEvent(env.Delegate(), IZKW_EVENTID_PTT_SPEECH2TEXT_COMPLETE);
  EXPECT_TRUE(converted.onMain);
  EXPECT_TRUE(converted.inPoll);
  const Json::Value text = hosttest::ParseJson(converted.text);
  EXPECT_EQ(text["result"].asInt(), 0) << converted.text;
  const std::string recognised = text["text"].asString();
  const double wer = nskyz::testservice::WordErrorRate(kSentence, recognised);
  std::printf("[ two players ] envelope correlation %.3f at %zu ms; said \"%s\", read \"%s\": WER %.0f %%\n",
              correlation, lag * 20, kSentence, recognised.c_str(), wer);
  EXPECT_GE(correlation, 0.9);
  EXPECT_LE(wer, 30.0) << converted.text;

  vad::SetClockMode(vad::ClockMode::kRealTime);
  ASSERT_EQ(env.Context()->Uninit(), 0);
  kyz_test::RunCommand("rm -rf " + dir);
}

}  // namespace
