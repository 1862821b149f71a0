// The manager's speech requests against the loopback voice service: speech-to-text of a stored
// voice file recognised for real, translation through the test's word table, text-to-speech into a
// stored voice file; the service checks every body as the client must send it. Failures scripted
// on the service (5xx pages, JSON without "ErrorCode", oversized and cut-short replies, service
// errors) end in the codes of the requests; without an auth buffer nothing is sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/host_manager.h"
#include "support/log_file_capture.h"
#include "tools/testservice/voice/recognizer/festival_speech.h"
#include "tools/testservice/voice/recognizer/speech_recognizer.h"
#include "tools/testservice/voice/recognizer/voice_file_audio.h"
#include "tools/testservice/voice/recognizer/word_error_rate.h"
#include "voicemsg/speech/support/speech_rig.h"
#include "voicemsgtransfer/ptt_http_client.h"

namespace {

using nskyz::testservice::HttpAnswer;
using nskyz::testservice::SpeechCommands;
using nskyz::testservice::VoiceService;
using speech_test::Done;
using speech_test::NextDone;

// Eleven words, three of them ("the", "dog", "door") in the French table and two ("master",
// "door") in the hot-word list, so one sentence exercises recognition, translation and hot words.
// As the reference of the word error rate, one wrong word costs about 9 %, so the 30 % bound below
// tolerates three.
constexpr const char* kSentence = "The dog waited by the door until his master came home.";

// Synthesises and encodes the sentence on the first call only; the function-local static keeps the
// bytes for the rest of the process. The lambda returns a value, so it uses EXPECT_TRUE: the
// ASSERT macros need a function returning void.
std::string SentenceVoiceFile() {
  static const std::string bytes = [] {
    std::vector<int16_t> pcm;
    std::string error, out;
    EXPECT_TRUE(nskyz::testservice::SynthesizeSpeech(kSentence, &pcm, &error)) << error;
    EXPECT_TRUE(nskyz::testservice::EncodeVoiceData(pcm, &out, &error)) << error;
    return out;
  }();
  return bytes;
}

// Member order matters: the log capture is constructed before the rig and destroyed after it, so
// it is in place for the rig's whole life, including the start and stop of the service.
class SpeechServiceTest : public ::testing::Test {
 protected:
  SpeechServiceTest() : m_log("speech_service") {
    // Keys are lower case, yet a test below translates "Hello world" through them: the lookup does
    // not depend on the capital.
    m_rig.speech.SetWordTable(
        "fr-FR",
        {{"the", "le"}, {"dog", "chien"}, {"door", "porte"}, {"hello", "bonjour"}, {"world", "monde"}});
    m_rig.speech.SetWordTable("de-DE", {{"hello", "hallo"}, {"world", "welt"}});
  }
  // After a timeout this returns a default Done, whose code is 0 like a success. Its empty `kind`
  // tells the two apart, which is why tests check the kind as well as the code.
  Done Next() {
    Done d;
    EXPECT_TRUE(NextDone(&d)) << "no completion";
    return d;
  }
  kyz_test::LogFileCapture m_log;
  speech_test::SpeechRig m_rig;
};

TEST_F(SpeechServiceTest, SpeechToTextRecognisesTheStoredFileAndTranslatesIt) {
  const std::string id = m_rig.service.StoreFile(SentenceVoiceFile(), VoiceService::kBlb);
  m_rig.manager.SetPTTHotWorldList("master|5,door|3");
  m_rig.manager.SpeechToText(id.c_str(), "en-US", "fr-FR", &speech_test::SpeechDone);
  const Done d = Next();
  // Fatal, so that a timed-out wait stops here instead of failing every check after it.
  ASSERT_EQ(d.kind, "stt");
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.fileId, id);
  EXPECT_EQ(d.audit, "normal");
  const double wer = nskyz::testservice::WordErrorRate(kSentence, d.text);
  std::printf("service text: \"%s\" WER %.1f %%\n", d.text.c_str(), wer);
  EXPECT_LE(wer, 30.0);
  // The expected translation is built from the text the service returned, not from kSentence, so a
  // misheard word counts against the error rate alone and cannot fail the translation check too.
  EXPECT_EQ(d.translated,
            SpeechCommands::TranslateWords(d.text, {{"the", "le"}, {"dog", "chien"}, {"door", "porte"}}));
  EXPECT_GE(d.cost, 0);
  const auto request = m_rig.LastRequest(nskyz::testservice::kCmdConvertVoiceToText);
  EXPECT_EQ(request.error, "");
  EXPECT_EQ(request.fields.at("hotword_list"), "master|5,door|3");

  // An empty hot-word list is left out; the same text comes back for the same file.
  m_rig.manager.SetPTTHotWorldList("");
  m_rig.manager.SpeechToText(id.c_str(), "en-US", "en-US", &speech_test::SpeechDone);
  const Done again = Next();
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.text, d.text);
  EXPECT_EQ(again.translated, "");  // same language: nothing to translate
  // count() instead of at(): the field is expected to be missing, and at() would throw for it.
  EXPECT_EQ(m_rig.LastRequest(nskyz::testservice::kCmdConvertVoiceToText).fields.count("hotword_list"), 0u);

  // The URL's query carries the auth buffer: it never reaches the log.
  const std::string log = m_log.Text();
  // The buffer holds '+', '/' and '=', which read differently once percent-encoded and would slip
  // past this search. The search for the parameter's name after it catches the encoded form.
  EXPECT_EQ(log.find(speech_test::kAuthBuffer), std::string::npos);
  EXPECT_EQ(log.find("authbuffer="), std::string::npos);
}

TEST_F(SpeechServiceTest, SpeechToTextOfWhatCannotBeRecognised) {
  // An unknown file id and a stored file that is not a voice file: the service's own errors.
  m_rig.manager.SpeechToText("https://nowhere/none", "en-US", "", &speech_test::SpeechDone);
  Done d = Next();
  EXPECT_EQ(d.code, nskyz::testservice::kVoiceErrorNoSuchFile);
  EXPECT_EQ(d.fileId, "https://nowhere/none");
  // The file is stored properly and its id is valid; only its content lacks the "#!SILK_V3" magic.
  // That sets the recognition error apart from the unknown id above.
  const std::string junk = m_rig.service.StoreFile("#!AMR\nnot silk at all", VoiceService::kBlb);
  m_rig.manager.SpeechToText(junk.c_str(), "en-US", "", &speech_test::SpeechDone);
  d = Next();
  EXPECT_EQ(d.code, nskyz::testservice::kVoiceErrorRecognition);
  EXPECT_EQ(d.text, "");
  EXPECT_EQ(d.audit, "");
}

// One scripted answer per row, for each of the three requests.
TEST_F(SpeechServiceTest, ScriptedFailuresEndInTheRequestsCodes) {
  // The rows fall into three groups. Replies that fail as HTTP exchanges (5xx status, empty, too
  // large, cut short, closed) give 32770, even when a 503 carries readable JSON. A complete 200
  // reply that is not a JSON object gives 32772. An object without "ErrorCode" counts as success,
  // code 0. The oversized body is 1100 * 1024 = 1126400 bytes, just over the 1048576 of 1 MiB.
  struct Case {
    const char* name;
    HttpAnswer answer;
    int code;  // of every kind
  } cases[] = {
      {"500 page", VoiceService::ErrorPage(500), 32770},
      {"JSON error body with a 503", VoiceService::JsonWithoutErrorCode(503), 32770},
      {"JSON without ErrorCode", VoiceService::JsonWithoutErrorCode(200), 0},
      {"not JSON", HttpAnswer::Respond(200, "<html>busy</html>"), 32772},
      {"an array", HttpAnswer::Respond(200, "[0]"), 32772},
      {"empty body", HttpAnswer::Respond(200, ""), 32770},
      {"over 1 MiB", VoiceService::Oversized(1100 * 1024), 32770},
      {"cut short",
       VoiceService::CutShort(HttpAnswer::Respond(200, "{\"ErrorCode\":0,\"text\":\"abc\"}"), 12), 32770},
      {"connection closed", HttpAnswer::Close(), 32770},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is queued before its request, and the completion is awaited before the next one
    // is queued, so each scripted answer meets the request it was meant for.
    m_rig.service.Server().QueueAnswer(VoiceService::CommandPath("convert_voice_to_text"), c.answer);
    m_rig.manager.SpeechToText("file-1", "en-US", "fr-FR", &speech_test::SpeechDone);
    Done d = Next();
    EXPECT_EQ(d.kind, "stt");
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.fileId, "file-1");
    // The joined string is empty only if all three parts are, so one check covers them.
    EXPECT_EQ(d.text + d.audit + d.translated, "");

    m_rig.service.Server().QueueAnswer(VoiceService::CommandPath("translate_text"), c.answer);
    m_rig.manager.TranslateText("hello", "en", "fr-FR", &speech_test::TranslateDone);
    d = Next();
    EXPECT_EQ(d.kind, "translate");
    EXPECT_EQ(d.code, c.code);
    // The result pointer is null on failure only; a reply that parses but has no "ErrorCode" still
    // yields a text.
    EXPECT_EQ(d.textIsNull, c.code != 0);

    m_rig.service.Server().QueueAnswer(VoiceService::CommandPath("text_to_speech"), c.answer);
    m_rig.manager.TextToSpeech("hello", nullptr, "en-US", 1.0f, &speech_test::TextToSpeechDone);
    d = Next();
    EXPECT_EQ(d.kind, "tts");
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.isBlb, c.code != 0);  // true on every failure; a reply without "is_blb" is false
    EXPECT_EQ(d.fileId, "");
  }
}

// A non-zero code in the reply reaches the completion unchanged, negative ones included. What
// survives beside it differs by request: speech-to-text still hands over the text and its
// translation, translation hands over null, and text-to-speech reports isBlb true with an empty
// file id whatever the reply says.
TEST_F(SpeechServiceTest, ServiceErrorsPassTheirCodeOn) {
  Json::Value texts;
  texts["text"] = "partial words";
  texts["target_text"] = "mots";
  texts["audit_result"] = "withheld";
  m_rig.speech.FailNext("convert_voice_to_text", 50123, texts);
  m_rig.manager.SpeechToText("file-2", "en-US", "fr-FR", &speech_test::SpeechDone);
  Done d = Next();
  EXPECT_EQ(d.code, 50123);
  EXPECT_EQ(d.text, "partial words");
  EXPECT_EQ(d.translated, "mots");
  EXPECT_EQ(d.audit, "");  // not read beside an error

  // The same members as before are sent, "target_text" among them, so the null result shows that
  // they are ignored beside an error.
  m_rig.speech.FailNext("translate_text", -3, texts);
  m_rig.manager.TranslateText("hello", nullptr, "fr-FR", &speech_test::TranslateDone);
  d = Next();
  EXPECT_EQ(d.code, -3);
  EXPECT_TRUE(d.textIsNull);

  Json::Value stored;
  // Both members are the opposite of what a failure must report (false against true, a URL against
  // an empty id), so either one leaking through would show.
  stored["is_blb"] = false;
  stored["voice_url"] = "somewhere";
  m_rig.speech.FailNext("text_to_speech", 7, stored);
  m_rig.manager.TextToSpeech("hello", nullptr, "en-US", 1.0f, &speech_test::TextToSpeechDone);
  d = Next();
  EXPECT_EQ(d.code, 7);
  EXPECT_TRUE(d.isBlb);
  EXPECT_EQ(d.fileId, "");
}

TEST_F(SpeechServiceTest, TranslationThroughTheWordTable) {
  m_rig.manager.TranslateText("Hello world", "en", "fr-FR", &speech_test::TranslateDone);
  Done d = Next();
  EXPECT_EQ(d.code, 0);
  // Compared as raw text, so the member order and the compact form of the result are fixed here as
  // well.
  EXPECT_EQ(d.text, R"({"source_language_code":"en","target_text":"bonjour monde"})");

  // Several targets: the service answers an object, handed on unchanged; no source language: the
  // one the service detects. Commas around the codes add nothing.
  m_rig.manager.TranslateText("hello world", nullptr, ",fr-FR,,de-DE,", &speech_test::TranslateDone);
  d = Next();
  EXPECT_EQ(d.code, 0);
  // In the answer "de-DE" precedes "fr-FR" because JSON object members come out sorted by name,
  // while the request's array below keeps the caller's order.
  EXPECT_EQ(d.text,
            R"({"source_language_code":"en","target_text":{"de-DE":"hallo welt","fr-FR":"bonjour monde"}})");
  const auto request = m_rig.LastRequest(nskyz::testservice::kCmdTranslateText);
  EXPECT_EQ(request.error, "");
  // A null source language leaves the member out of the body altogether; it is not sent as an
  // empty string.
  EXPECT_EQ(request.body.find("source_language_code"), std::string::npos);
  EXPECT_NE(request.body.find(R"("target_language_codes":["fr-FR","de-DE"])"), std::string::npos);

  // Only commas: no target list at all; the service leaves the text as it is.
  m_rig.manager.TranslateText("hello", "en", ",,", &speech_test::TranslateDone);
  d = Next();
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.text, R"({"source_language_code":"en","target_text":"hello"})");
  EXPECT_EQ(m_rig.LastRequest(nskyz::testservice::kCmdTranslateText).body.find("target_language_codes"),
            std::string::npos);
}

TEST_F(SpeechServiceTest, TextToSpeechMakesARecognisableVoiceFile) {
  // A set, so a repeated id would collapse into one entry and fail the size check after the loop.
  std::set<std::string> requestIds;
  std::vector<double> seconds;
  // The two ends of the range the service accepts; 0.5 and 1.6 are refused in the test of raw
  // bodies below.
  for (const float rate : {0.6f, 1.5f}) {
    SCOPED_TRACE(rate);
    m_rig.manager.TextToSpeech(kSentence, "slt", "en-US", rate, &speech_test::TextToSpeechDone);
    const Done d = Next();
    ASSERT_EQ(d.code, 0);
    EXPECT_TRUE(d.isBlb);
    const auto request = m_rig.LastRequest(nskyz::testservice::kCmdTextToSpeech);
    EXPECT_EQ(request.error, "");
    // The rate travels as a string in its short decimal form. The comparison is exact because both
    // sides are the same float; against the double 0.6 it would be false.
    EXPECT_EQ(request.fields.at("speaking_rate"), rate == 0.6f ? "0.6" : "1.5");
    const std::string requestId = request.fields.at("file_id");
    // 40 characters are the four of "tts-" and the 36 of a UUID. The rfind from position 0 on the
    // next line is a starts-with check.
    EXPECT_EQ(requestId.size(), 40u);
    EXPECT_EQ(requestId.rfind("tts-", 0), 0u);
    requestIds.insert(requestId);

    std::string bytes;
    // The file id from the completion must lead back to a file the service holds; the checks after
    // it decode and recognise that very file.
    ASSERT_TRUE(m_rig.service.FileById(d.fileId, &bytes));
    EXPECT_EQ(bytes.substr(0, 9), "#!SILK_V3");
    std::vector<int16_t> pcm;
    int hz = 0;
    std::string error;
    ASSERT_TRUE(nskyz::testservice::DecodeVoiceData(bytes, &pcm, &hz, &error)) << error;
    auto recognizer = nskyz::testservice::SpeechRecognizer::Create({}, &error);
    ASSERT_NE(recognizer, nullptr) << error;
    const std::string text = recognizer->Recognize(pcm);
    const double wer = nskyz::testservice::WordErrorRate(kSentence, text);
    std::printf("rate %.1f: %.2f s, \"%s\" WER %.1f %%\n", rate, pcm.size() / 16000.0, text.c_str(), wer);
    seconds.push_back(pcm.size() / 16000.0);
    // Drawn-out speech is beyond the recogniser's model; the faster one must still be understood.
    if (rate > 1.0f) {
      EXPECT_LE(wer, 50.0);
    }
  }
  EXPECT_EQ(requestIds.size(), 2u);  // a new request file id per call
  // The rate reached the voice: 1.5 / 0.6 = 2.5 times as fast, less the fixed pauses.
  ASSERT_EQ(seconds.size(), 2u);
  // The slow pass is first, so the ratio is slow over fast. Pauses that do not scale pull it below
  // 2.5: with 3 s of words and 0.3 s of pauses it would be (5 + 0.3) / (2 + 0.3), about 2.3. The
  // bound of 1.8 leaves room for that.
  EXPECT_GT(seconds[0] / seconds[1], 1.8);

  // On the S3 road the file is not in BLB storage.
  m_rig.speech.SetRoad(VoiceService::kS3);
  // The null voice must leave "voice_name" out of the body, since the service refuses an empty
  // one.
  m_rig.manager.TextToSpeech("Short.", nullptr, nullptr, 1.0f, &speech_test::TextToSpeechDone);
  const Done s3 = Next();
  EXPECT_EQ(s3.code, 0);
  EXPECT_FALSE(s3.isBlb);
  std::string s3Bytes;
  ASSERT_TRUE(m_rig.service.FileById(s3.fileId, &s3Bytes));
  EXPECT_EQ(s3Bytes.substr(0, 9), "#!SILK_V3");
  EXPECT_EQ(m_rig.LastRequest(nskyz::testservice::kCmdTextToSpeech).body.find("voice_name"),
            std::string::npos);
}

TEST_F(SpeechServiceTest, WithoutAnAuthBufferNothingIsSent) {
  // A request under way when the buffer goes still ends through the completion stored for it.
  m_rig.service.Server().QueueAnswer(VoiceService::CommandPath("convert_voice_to_text"), [] {
    HttpAnswer a = HttpAnswer::Respond(200, "{\"ErrorCode\":0,\"text\":\"late\"}");
    // Holds the reply back so that the request is still open while the buffer is cleared and the
    // three refused calls are made.
    a.delayMs = 300;
    return a;
  }());
  m_rig.manager.SpeechToText("earlier", "en-US", "", &speech_test::SpeechDone);
  // The request must have reached the service before the buffer goes; otherwise it could be
  // refused like the later ones.
  ASSERT_TRUE(m_rig.service.Server().WaitForRequests(1, 30000));
  m_rig.manager.SetAuthBuffer(nullptr, 0);
  const size_t sent = m_rig.service.Server().RequestCount();

  // Marks this thread until EndCall, so a completion that runs inside one of the three calls is
  // recorded as immediate, while the late reply is not.
  speech_test::BeginCall();
  // A different completion from the one given to "earlier". If the refused call replaced the
  // stored completion, the late reply would arrive as "stt-b" and fail the kind check below.
  m_rig.manager.SpeechToText("refused", "en-US", "", &speech_test::SpeechDoneB);
  m_rig.manager.TranslateText("hello", nullptr, "fr-FR", &speech_test::TranslateDone);
  m_rig.manager.TextToSpeech("hello", nullptr, "en-US", 1.0f, &speech_test::TextToSpeechDone);
  speech_test::EndCall();
  std::vector<Done> got;
  // Four completions are due: three refusals and the late reply. The loop after this sorts them by
  // `immediate`, so their order does not matter.
  for (int i = 0; i < 4; ++i) got.push_back(Next());
  int immediate = 0;
  for (const Done& d : got) {
    if (!d.immediate) {
      // The earlier request, through the completion stored before the refusal.
      EXPECT_EQ(d.kind, "stt");
      EXPECT_EQ(d.fileId, "earlier");
      EXPECT_EQ(d.text, "late");
      continue;
    }
    ++immediate;
    EXPECT_EQ(d.code, 32774) << d.kind;
    EXPECT_EQ(d.cost, 0) << d.kind;
    if (d.kind == "stt-b") {
      EXPECT_EQ(d.fileId, "refused");
    }
    if (d.kind == "translate") {
      EXPECT_TRUE(d.textIsNull);
    }
    if (d.kind == "tts") {
      EXPECT_TRUE(d.isBlb);
      EXPECT_EQ(d.fileId, "");
    }
  }
  EXPECT_EQ(immediate, 3);
  // Equal to the count taken before the three calls: none of them reached the service.
  EXPECT_EQ(m_rig.service.Server().RequestCount(), sent);
}

TEST_F(SpeechServiceTest, WithoutACompletionTheRequestIsSentAndItsOutcomeDropped) {
  for (const char* command : {"convert_voice_to_text", "translate_text", "text_to_speech"})
    m_rig.service.Server().SetAnswer(VoiceService::CommandPath(command),
                                     HttpAnswer::Respond(200, "{\"ErrorCode\":0}"));
  m_rig.manager.SpeechToText("f", "en-US", "", nullptr);
  m_rig.manager.TranslateText("hello", nullptr, "fr-FR", nullptr);
  m_rig.manager.TextToSpeech("hello", nullptr, "en-US", 1.0f, nullptr);
  ASSERT_TRUE(m_rig.service.Server().WaitForRequests(3, 30000));
  // The manager logs each reply it handles; once the three are, nothing may have been called.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Counts the manager's log lines by a plain text search. Each search resumes one character past
  // the last hit; resuming at the hit itself would find it again for ever.
  auto handled = [&] {
    const std::string text = m_log.Text();
    size_t n = 0;
    for (size_t at = text.find("PTTManager::OnFinish"); at != std::string::npos;
         at = text.find("PTTManager::OnFinish", at + 1))
      ++n;
    return n;
  };
  while (handled() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Checked again after the loop, because the loop also ends at the deadline.
  ASSERT_EQ(handled(), 3u);
  Done extra;
  // One second instead of the default 120, as the expected outcome is that nothing comes.
  EXPECT_FALSE(NextDone(&extra, 1)) << extra.kind;
}

// Posts bodies straight to the service, for what the manager never sends.
class RawPoster : public nskyz::av::IPTTHttpClientEvent {
 public:
  // Registers itself as the client's callback, so replies come back through OnFinish.
  RawPoster() : m_client(nskyz::av::IPTTHttpClient::Create()) { m_client->SetCallback(this); }
  ~RawPoster() { nskyz::av::IPTTHttpClient::Destroy(m_client); }
  // The reply body of a post of `body` (JsonCpp's compact form) to `command`.
  std::string Post(nskyz::av::PTTManager& manager, const std::string& command, const Json::Value& body) {
    Json::FastWriter writer;
    const std::string host = "https://" + nskyz::av::HostManager::GetInstance()->getPTTUrl_Stream_Host();
    m_client->PostTextToURL(manager.getUrl(host, command), writer.write(body), "", "{}");
    std::unique_lock<std::mutex> hold(m_mu);
    // The predicate covers a reply that arrives before the wait begins: OnFinish has set the flag
    // by then and the wait returns at once. The flag is cleared below for the next post, so posts
    // must go one at a time.
    m_changed.wait_for(hold, std::chrono::seconds(60), [this] { return m_done; });
    m_done = false;
    return m_reply;
  }
  // The reply is stored before the flag is raised, both under the lock, so Post never sees the
  // flag without its text. Only the body is kept.
  void OnFinish(const std::string&, int, const std::string&, const std::string& reply) override {
    std::lock_guard<std::mutex> hold(m_mu);
    m_reply = reply;
    m_done = true;
    m_changed.notify_all();
  }

 private:
  // Owned by this object: made by Create in the constructor and given back through Destroy.
  nskyz::av::IPTTHttpClient* m_client;
  std::mutex m_mu;
  std::condition_variable m_changed;
  bool m_done = false;
  std::string m_reply;
};

Json::Value ParseReply(const std::string& text) {
  Json::Value v;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, v)) << text;
  return v;
}

TEST_F(SpeechServiceTest, TheServiceRefusesBodiesTheClientMustNotSend) {
  // The three bodies are well formed by themselves. Each row below changes or adds one member, so
  // a refusal can be put down to that member.
  Json::Value tts(Json::objectValue);
  tts["text"] = "hello";
  tts["speaking_rate"] = "1";
  tts["file_id"] = "tts-0F8FAD5B-D9CB-469F-A165-70867728950E";
  Json::Value stt(Json::objectValue);
  stt["voice_url"] = "x";
  stt["samples_per_sec"] = 16000;
  stt["compress_type"] = "silk";
  stt["file_type"] = "raw";
  stt["srclanguage"] = "en-US";
  stt["dstlanguage"] = "";
  Json::Value tr(Json::objectValue);
  tr["source_text"] = "hello";
  tr["ts"] = "123";
  tr["file_id"] = "";
  // Takes the body by value, so a change made for one row does not carry over into the next.
  auto with = [](Json::Value v, const char* key, const Json::Value& value) {
    v[key] = value;
    return v;
  };
  struct Case {
    const char* name;
    const char* command;
    Json::Value body;
    // The first two rows show that 0.6 and 1.5 themselves are allowed, which makes the range
    // inclusive at both ends.
    bool refused;
  } cases[] = {
      {"rate 0.6", "text_to_speech", with(tts, "speaking_rate", "0.6"), false},
      {"rate 1.5", "text_to_speech", with(tts, "speaking_rate", "1.5"), false},
      {"rate 0.5", "text_to_speech", with(tts, "speaking_rate", "0.5"), true},
      {"rate 1.6", "text_to_speech", with(tts, "speaking_rate", "1.6"), true},
      {"rate as a number", "text_to_speech", with(tts, "speaking_rate", 1), true},
      {"file id without tts-", "text_to_speech", with(tts, "file_id", "0F8FAD5B-D9CB-469F-A165-70867728950E"),
       true},
      {"empty voice name", "text_to_speech", with(tts, "voice_name", ""), true},
      {"8 kHz", "convert_voice_to_text", with(stt, "samples_per_sec", 8000), true},
      {"not silk", "convert_voice_to_text", with(stt, "compress_type", "amr"), true},
      {"empty hot words", "convert_voice_to_text", with(stt, "hotword_list", ""), true},
      {"ts as a number", "translate_text", with(tr, "ts", 123), true},
      {"one target not in an array", "translate_text", with(tr, "target_language_codes", "fr"), true},
      {"a stray member", "translate_text", with(tr, "extra", 1), true},
  };
  RawPoster poster;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json::Value reply = ParseReply(poster.Post(m_rig.manager, c.command, c.body));
    // The default of -1 keeps a reply without "ErrorCode" from passing as the accepted code 0.
    const int code = reply.get("ErrorCode", -1).asInt();
    if (c.refused) {
      EXPECT_EQ(code, nskyz::testservice::kVoiceErrorBadBody);
      // The service's record must name an error too, so the refusal is tied to the check of the
      // body.
      EXPECT_NE(m_rig.LastRequest(c.command).error, "");
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(m_rig.LastRequest(c.command).error, "");
    }
  }
}

std::atomic<int> g_ticks{0};
// The first tick of a request sits just below a 32-bit wrap, every later one just past it.
uint64_t WrappingClock() { return g_ticks++ == 0 ? 0x2FFFFFFF0ull : 0x300000010ull; }

TEST_F(SpeechServiceTest, CostIsTakenOverTheLow32BitsOfTheTicks) {
  // Reset first, because only the tick numbered 0 lies below the wrap.
  g_ticks = 0;
  m_rig.manager.SetSpeechClock(&WrappingClock);
  m_rig.manager.SpeechToText("file-3", "en-US", "", &speech_test::SpeechDone);
  const Done d = Next();
  m_rig.manager.SetSpeechClock(nullptr);
  // The low 32 bits go from 0xFFFFFFF0 to 0x00000010. Subtracted modulo 2^32 that is 0x20 = 32,
  // where a plain signed difference would be hugely negative.
  EXPECT_EQ(d.cost, 32);
}

}  // namespace
