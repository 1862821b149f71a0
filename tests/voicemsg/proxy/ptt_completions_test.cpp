// The voice-message completions: the code each kind of request hands the host for each code it
// receives, when the host's function runs (at once on the main thread, else in a later Poll, in
// order), which function a result goes to, what a missing text becomes, and what the completions
// change in the proxy's counters and record for the usage report.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "support/sched_test_support.h"
#include "voicemsg/av_ptt_data_report_proxy.h"
#include "voicemsg/av_ptt_poll_callback.h"
#include "voicemsg/av_ptt_proxy.h"
#include "voicemsg/proxy/ptt_report_channel.h"

namespace {

namespace av = nskyz::av;
using av::HPollCallback;
using ptt_proxy_test::At;
using ptt_proxy_test::ReadPacket;
using ptt_proxy_test::ReportChannel;

// The host functions are plain function pointers with no user argument, so what they see has to go
// into globals.
std::mutex g_mu;
std::vector<std::string> g_done;  // guarded by g_mu
int g_lastCode = INT_MIN;         // guarded by g_mu
bool g_lastTextNull = false;      // guarded by g_mu

void Note(const std::string& line, int code) {
  std::lock_guard<std::mutex> g(g_mu);
  g_done.push_back(line);
  g_lastCode = code;
}
// Makes a null text visible, so that the expected lines can tell null from empty.
std::string S(const char* text) { return text ? text : "<null>"; }

void RecordDone(int code, const char* path) { Note("record " + std::to_string(code) + " " + S(path), code); }
void UploadDone(int code, const char* path, const char* id) {
  Note("upload " + std::to_string(code) + " " + S(path) + " " + S(id), code);
}
// Differs from UploadDone only in its prefix, which shows in the log which of the two functions
// took a result.
void UploadDoneB(int code, const char* path, const char* id) {
  Note("uploadB " + std::to_string(code) + " " + S(path) + " " + S(id), code);
}
// The brackets make an empty audit result visible as [].
void DownloadDone(int code, const char* path, const char* id, const char* audit) {
  Note("download " + std::to_string(code) + " " + S(path) + " " + S(id) + " [" + S(audit) + "]", code);
}
void PlayDone(int code, const char* path) { Note("play " + std::to_string(code) + " " + S(path), code); }
void SpeechDone(int code, const char* id, const char* text, const char* audit, const char* target) {
  Note("speech " + std::to_string(code) + " " + S(id) + " " + S(text) + " [" + S(audit) + "] " + S(target),
       code);
}
void TranslateDone(int code, const char* text) {
  {
    // This lock has to end before Note takes the same mutex, which is not recursive.
    std::lock_guard<std::mutex> g(g_mu);
    g_lastTextNull = text == nullptr;
  }
  Note("translate " + std::to_string(code) + " " + S(text), code);
}
void StreamingDone(int code, const char* path, const char* id, const char* text, bool final) {
  Note("streaming " + std::to_string(code) + " " + S(path) + " " + S(id) + " " + S(text) +
           (final ? " final" : ""),
       code);
}
void TtsDone(int code, bool stored, const char* id) {
  Note("tts " + std::to_string(code) + (stored ? " stored " : " ") + S(id), code);
}

std::vector<std::string> Done() {
  std::lock_guard<std::mutex> g(g_mu);
  return g_done;
}
// Reads the code and resets it, so a kind whose function was not called shows INT_MIN instead of
// the code left by the kind before it.
int LastCode() {
  std::lock_guard<std::mutex> g(g_mu);
  const int code = g_lastCode;
  g_lastCode = INT_MIN;
  return code;
}

// One Poll may leave results queued, so it is repeated until it returns true.
void PollAll() {
  while (!av::MainThreadHelp::GetInstance()->Poll()) {
  }
}

class PTTCompletionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    // Makes the test's thread the main thread, which decides whether a completion runs at once or
    // waits for a Poll.
    av::MainThreadHelp::GetInstance()->InitTreadId();
    m_channel = ReportChannel::Install();
    // Results left in the queue by an earlier test are delivered now, and what they logged is
    // cleared right after. The other way round, they would show up in this test's log.
    PollAll();
    {
      std::lock_guard<std::mutex> g(g_mu);
      g_done.clear();
    }
    // The queue is a singleton and keeps requests between tests. The functions are stored first
    // and the pending requests removed afterwards; the latest function of each kind survives that
    // removal.
    HPollCallback* queue = HPollCallback::GetInstance();
    // Each kind's latest function takes what no pending request claims.
    queue->record.Store("", &RecordDone);
    queue->upload.Store("", &UploadDone);
    queue->download.Store("", &DownloadDone);
    queue->play.Store("", &PlayDone);
    queue->speech.Store("", &SpeechDone);
    queue->translate.Store("", &TranslateDone);
    queue->streaming.Store("", &StreamingDone);
    queue->tts.Store("", &TtsDone);
    while (queue->record.Pending()) queue->record.DropNewest();
    for (int i = 0; i < 70; ++i) {  // the other kinds' pending requests go with results nobody keeps
      queue->upload.Take("");
      queue->download.Take("");
      queue->play.Take("");
      queue->speech.Take("");
      queue->translate.Take("");
      queue->streaming.Take("");
      queue->tts.Take("");
    }
  }
  void TearDown() override {
    // Sends off the usage records still stored; the packet this makes is dropped by the Clear that
    // follows, so the next test starts with none.
    av::AVPTTDataProxy::GetInstance()->AsyUnInit();
    m_channel->Clear();
    PollAll();
  }
  ReportChannel* m_channel = nullptr;
};

// Every named code of the table and one code of each range; "kept" rows pass the received code.
TEST_F(PTTCompletionsTest, EachKindHandsTheHostItsOwnCodeForEachReceivedCode) {
  struct Row {
    int received;
    int upload;
    // The file id decides between the two download columns. 12291 stays as it is for a URL and
    // becomes 1004 for a plain id, and an unrelated code such as 8193 becomes 12294 or 1004.
    int downloadUrl;    // file id "HTTPS://store/f"
    int downloadPlain;  // file id "abc"
    // Speech-to-text keeps 32787 and 32788, which streaming turns into 32775 and the service kinds
    // into 7020. An unrelated code falls back to 32769.
    int speech;
    // Streaming and the service kinds agree on many codes, such as 4097, 10003 and 50012, but part
    // in their fallbacks: 8193 becomes 32775 here and 7020 there.
    int streaming;
    int service;  // translation and text-to-speech
  };
  // Some codes mean the same to all kinds in the table: 10002 becomes 7012 and 20003 becomes 7005
  // in every column. Others depend on the kind: 10003 is 8194 for an upload, 12290 for a download
  // and 32776 for the rest.
  const Row rows[] = {
      {0, 0, 0, 0, 0, 0, 0},
      {-1, 8197, 12294, 1004, 32769, 32785, 32785},
      {1000, 8197, 12294, 1004, 32769, 32775, 7019},
      {1004, 8193, 12294, 1004, 32769, 32775, 7020},
      {4001, 8197, 12294, 1004, 32769, 32775, 1005},
      {4097, 8197, 12294, 1004, 32769, 4097, 4097},
      {4099, 8197, 12294, 1004, 32769, 4099, 4099},
      {4104, 8197, 12294, 1004, 32769, 4104, 4104},
      {7000, 8197, 12294, 1004, 32769, 32775, 7021},
      {8193, 8193, 12294, 1004, 32769, 32775, 7020},
      {8194, 8194, 12294, 1004, 32769, 32775, 7020},
      {8195, 8195, 12294, 1004, 32769, 32775, 7020},
      {8196, 8196, 12294, 1004, 32769, 32775, 7020},
      {8198, 8198, 12294, 1004, 32769, 32775, 7020},
      {8200, 8200, 12294, 1004, 32769, 32775, 7020},
      {8197, 8197, 12294, 1004, 32769, 32775, 7020},
      {8199, 8197, 12294, 1004, 32769, 32775, 7020},
      {10002, 7012, 7012, 7012, 7012, 7012, 7012},
      {10010, 7012, 7012, 7012, 7012, 7012, 7012},
      {10011, 7012, 7012, 7012, 7012, 7012, 7012},
      {10003, 8194, 12290, 12290, 32776, 32776, 32776},
      {10004, 8197, 12294, 1004, 32769, 32777, 32777},
      {10009, 8197, 12294, 1004, 32769, 32777, 32777},
      {10005, 8197, 12294, 1004, 32769, 32775, 32775},
      {10008, 8197, 12294, 1004, 32769, 32775, 32775},
      {10012, 8197, 12294, 1004, 32769, 32775, 32775},
      {12289, 8197, 12289, 12289, 32769, 32775, 7020},
      {12290, 8197, 12290, 12290, 32769, 32775, 7020},
      {12297, 8197, 12297, 12297, 32769, 32775, 7020},
      {12291, 8197, 12291, 1004, 32769, 32775, 7020},
      {12292, 8197, 12292, 1004, 32769, 32775, 7020},
      {12293, 8197, 12293, 1004, 32769, 32775, 7020},
      {12295, 8197, 12295, 1004, 32769, 32775, 7020},
      {12294, 8197, 12294, 1004, 32769, 32775, 7020},
      {12296, 8197, 12294, 1004, 32769, 32775, 7020},
      {20003, 7005, 7005, 7005, 7005, 7005, 7005},
      {20004, 1004, 1004, 1004, 1004, 1004, 1004},
      {20005, 1004, 1004, 1004, 1004, 1004, 1004},
      {30001, 8197, 12294, 1004, 32769, 32775, 1004},
      {30002, 8197, 12294, 1004, 32769, 32775, 7022},
      {32769, 8197, 12294, 1004, 32769, 32769, 32769},
      {32770, 8197, 12294, 1004, 32770, 32770, 32770},
      {32771, 8197, 12294, 1004, 32769, 32775, 7020},
      {32772, 8197, 12294, 1004, 32772, 32772, 32772},
      {32774, 8197, 12294, 1004, 32774, 32774, 32774},
      {32777, 8197, 12294, 1004, 32777, 32777, 32777},
      {32784, 8197, 12294, 1004, 32784, 32784, 32784},
      {32786, 8197, 12294, 1004, 32786, 32786, 32786},
      {32787, 8197, 12294, 1004, 32787, 32775, 7020},
      {32788, 8197, 12294, 1004, 32788, 32775, 7020},
      {40000, 8197, 12294, 1004, 32789, 32775, 7020},
      {50012, 8197, 12294, 1004, 32769, 50012, 50012},
      {200014, 8197, 12294, 1004, 32769, 32775, 1004},
      {200015, 8197, 12294, 1004, 32769, 32775, 1004},
      {200020, 8197, 12294, 1004, 32769, 32775, 1004},
      {200016, 8197, 12294, 1004, 32769, 32775, 7020},
      {INT_MIN, 8197, 12294, 1004, 32769, 32775, 7020},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.received);
    const int c = row.received;
    // The test runs on the main thread, so the host's function has finished when the call returns
    // and its code can be read without a Poll.
    av::OnUploadComplete(c, "up.silk", "id", 1, 2);
    EXPECT_EQ(LastCode(), row.upload) << "upload";
    // The upper-case scheme here and the missing slashes in the next id must both still count as a
    // URL.
    av::OnDownloadComplete(c, "down.silk", "HTTPS://store/f", "", 1, 2);
    EXPECT_EQ(LastCode(), row.downloadUrl) << "download by URL";
    av::OnDownloadComplete(c, "down.silk", "http:x", "", 1, 2);
    EXPECT_EQ(LastCode(), row.downloadUrl) << "download by http URL";
    av::OnDownloadComplete(c, "down.silk", "abc", "", 1, 2);
    EXPECT_EQ(LastCode(), row.downloadPlain) << "download by file id";
    av::OnSpeech2TextComplete(c, "id", "text", "", "", 3);
    EXPECT_EQ(LastCode(), row.speech) << "speech-to-text";
    // false marks an intermediate result, whose code is translated like that of a final one.
    av::OnRecordingWithStreamingRecognition(c, "s.silk", "id", "text", 3, false);
    EXPECT_EQ(LastCode(), row.streaming) << "streaming";
    av::OnTranslateTextComplete(c, "t", 3);
    EXPECT_EQ(LastCode(), row.service) << "translation";
    av::OnTextToSpeechComplete(c, false, "id", 3);
    EXPECT_EQ(LastCode(), row.service) << "text-to-speech";
    // Recording and playback pass every code on.
    av::OnRecordFileCompete(c, "r.silk");
    EXPECT_EQ(LastCode(), c) << "record";
    av::OnPlayFileComplete(c, "p.silk");
    EXPECT_EQ(LastCode(), c) << "play";
  }
}

TEST_F(PTTCompletionsTest, OnTheMainThreadAtOnceFromElsewhereInALaterPollInOrder) {
  av::OnUploadComplete(0, "a.silk", "id-a", 1, 2);
  EXPECT_EQ(Done(), (std::vector<std::string>{"upload 0 a.silk id-a"})) << "before the call returned";

  // The completions come from another thread, so they are queued although their calls have
  // returned and the thread has ended.
  std::thread([] {
    av::OnDownloadComplete(12289, "b.silk", "id-b", "", 1, 2);
    av::OnTextToSpeechComplete(0, true, "https://tts/x", 5);
    av::OnPlayFileComplete(0, "c.silk");
  }).join();
  EXPECT_EQ(Done().size(), 1u) << "nothing outside a Poll";
  PollAll();
  // The three kinds come out in the order they went in, so they share one order instead of being
  // delivered kind by kind.
  EXPECT_EQ(Done(), (std::vector<std::string>{"upload 0 a.silk id-a", "download 12289 b.silk id-b []",
                                              "tts 0 stored https://tts/x", "play 0 c.silk"}));
}

// Each request's function is the one its own request gave: here two uploads with different
// functions end in the other order, on a transfer thread.
TEST_F(PTTCompletionsTest, AResultGoesToTheFunctionOfItsOwnRequest) {
  HPollCallback* queue = HPollCallback::GetInstance();
  // A request is found again by its file path, so each result can be matched whatever the order of
  // arrival.
  queue->upload.Store("a.silk", &UploadDone);
  queue->upload.Store("b.silk", &UploadDoneB);
  std::thread([] {
    // b ends before a. A queue that took the oldest request first would give b to UploadDone, and
    // one that used the latest function would give a to UploadDoneB.
    av::OnUploadComplete(0, "b.silk", "id-b", 1, 2);
    av::OnUploadComplete(0, "a.silk", "id-a", 1, 2);
  }).join();
  // A request made between a completion and its Poll must not take over the results already
  // waiting.
  queue->upload.Store("c.silk", &UploadDone);  // a later request before the Poll
  PollAll();
  EXPECT_EQ(Done(), (std::vector<std::string>{"uploadB 0 b.silk id-b", "upload 0 a.silk id-a"}));
  av::OnUploadComplete(0, "c.silk", "id-c", 1, 2);
  // No request was stored for d.silk, so it goes to the function stored last, the one given with
  // c.silk.
  av::OnUploadComplete(0, "d.silk", "id-d", 1, 2);
  EXPECT_EQ(Done().back(), "upload 0 d.silk id-d") << "no request of its own: the latest function";
}

TEST_F(PTTCompletionsTest, MissingTextsReachTheHostAsTheirKindWants) {
  // Null path, id and audit become empty strings, so the host can read them without a check.
  // Translation is the exception: its text stays null.
  av::OnDownloadComplete(0, nullptr, nullptr, nullptr, 0, 0);
  av::OnSpeech2TextComplete(32784, nullptr, nullptr, nullptr, nullptr, 0);
  av::OnTranslateTextComplete(0, nullptr, 0);
  {
    std::lock_guard<std::mutex> g(g_mu);
    EXPECT_TRUE(g_lastTextNull) << "a translation without text reaches the host null";
  }
  av::OnRecordingWithStreamingRecognition(0, nullptr, nullptr, nullptr, 0, true);
  // The runs of spaces are the separators around empty texts: the download line has an empty path
  // and an empty id before its brackets.
  EXPECT_EQ(Done(), (std::vector<std::string>{"download 0   []", "speech 32784   [] ", "translate 0 <null>",
                                              "streaming 0    final"}))
      << "a missing audit result is delivered empty, not dropped";
}

// Writes the magic and `records` records of 4 bytes: 20 ms each.
void WriteVoiceFile(const std::string& path, int records) {
  std::ofstream out(path, std::ios::binary);
  out << "#!SILK_V3";
  // A record is a 2-byte length, 04 00, and 4 bytes of data. The size is given because the literal
  // contains a zero byte. 50 records make 9 + 50 * 6 = 309 bytes and 50 * 20 = 1000 ms, the values
  // expected in the report below.
  for (int i = 0; i < records; ++i) out.write("\x04\x00\x01\x02\x03\x04", 6);
}

TEST_F(PTTCompletionsTest, CountersAndUsageRecordsFollowTheFinishedTasks) {
  av::AVPTTProxy* proxy = av::AVPTTProxy::GetInstance();
  proxy->start();
  // The start queues work on the report proxy's task. It is waited for, flushed and cleared here,
  // so that the packets counted below come from this test's completions alone.
  ASSERT_TRUE(kyz_test::FlushTask(av::AVPTTDataProxy::GetInstance()->Task()));
  av::AVPTTDataProxy::GetInstance()->AsyUnInit();
  m_channel->Clear();

  // A refused second recording leaves the first counted; the first one's end clears it.
  proxy->SetRecordingState(true);
  proxy->SetRecordingState(true);
  // 4099 ends just the refused attempt: the state stays on until the first recording delivers its
  // own result.
  av::OnRecordFileCompete(4099, "r.silk");
  EXPECT_TRUE(proxy->IsRecordingState());
  av::OnRecordFileCompete(0, "r.silk");
  EXPECT_FALSE(proxy->IsRecordingState()) << "no count is left behind by the refused start";
  proxy->SetPlayState(true);
  // A playback that ends with an error clears the state just as a successful one does.
  av::OnPlayFileComplete(20484, "p.silk");
  EXPECT_FALSE(proxy->IsPlayingState());

  // An intermediate streaming result changes nothing; the final one ends the recording and records.
  proxy->SetRecordingState(true);
  av::OnRecordingWithStreamingRecognition(0, "s.silk", "", "hel", 10, false);
  EXPECT_TRUE(proxy->IsRecordingState());
  // Zero here also shows that the recordings and the playback above stored nothing.
  EXPECT_EQ(av::AVPTTDataProxy::GetInstance()->StoredTasks(), 0u);
  av::OnRecordingWithStreamingRecognition(0, "s.silk", "https://f/s", "hello", 700, true);
  EXPECT_FALSE(proxy->IsRecordingState());
  EXPECT_EQ(av::AVPTTDataProxy::GetInstance()->StoredTasks(), 1u);

  const std::string voice = std::string(::testing::TempDir()) + "ptt_completions_voice.silk";
  WriteVoiceFile(voice, 50);
  // The last two arguments are the whole cost and the storage cost in milliseconds, reported as
  // cost_ms 40 and storage_cost_ms 1500.
  av::OnUploadComplete(0, voice.c_str(), "https://f/u", 40, 1500);
  // The same file with a failing code: it is not measured, so size and duration are reported as 0.
  av::OnUploadComplete(8196, voice.c_str(), "", 40, 0);
  av::OnSpeech2TextComplete(0, "https://f/u", "hello", "", "", 900);
  av::OnDownloadComplete(0, voice.c_str(), "https://f/u", "", 30, 60);
  av::OnTranslateTextComplete(0, "bonjour", 200);
  av::OnTextToSpeechComplete(0, true, "https://f/t", 300);
  // Sends the stored tasks as one packet, in which they keep the order of their completions. The
  // streaming result from further up is therefore task 0.
  av::AVPTTDataProxy::GetInstance()->AsyUnInit();
  ASSERT_EQ(m_channel->Packets().size(), 1u);
  const auto f = ReadPacket(m_channel->Packets()[0]);
  // The fields are compared as text, the form in which At returns them.
  struct Expect {
    const char* type;
    const char* code;
    const char* cost;
    const char* fileId;
    const char* size;
    const char* duration;
    const char* storage;
  };
  const Expect expect[] = {
      {"4", "0", "700", "https://f/s", "0", "0", "0"},         // streaming: no path to measure
      {"1", "0", "40", "https://f/u", "309", "1000", "1500"},  // the uploaded file's size and duration
      {"1", "8196", "40", "", "0", "0", "0"},                  // the manager's code, before translation
      {"3", "0", "900", "https://f/u", "0", "0", "0"},
      {"2", "0", "30", "https://f/u", "309", "1000", "60"},
      {"5", "0", "200", "", "0", "0", "0"},
      {"6", "0", "300", "https://f/t", "0", "0", "0"},
  };
  for (size_t i = 0; i < sizeof(expect) / sizeof(expect[0]); ++i) {
    const std::string t = "report.tasks[" + std::to_string(i) + "].";
    SCOPED_TRACE(t);
    EXPECT_EQ(At(f, t + "task_type"), expect[i].type);
    EXPECT_EQ(At(f, t + "result_code"), expect[i].code);
    EXPECT_EQ(At(f, t + "cost_ms"), expect[i].cost);
    EXPECT_EQ(At(f, t + "file_id"), expect[i].fileId);
    EXPECT_EQ(At(f, t + "file_size"), expect[i].size);
    EXPECT_EQ(At(f, t + "voice_duration_ms"), expect[i].duration);
    EXPECT_EQ(At(f, t + "storage_cost_ms"), expect[i].storage);
  }
  // Tasks 0 to 6 are the seven expected ones, so index 7 must not exist.
  EXPECT_EQ(At(f, "report.tasks[7].task_type"), "<absent>") << "recording and playback are not recorded";

  // After the stop a finished upload records 0, never a code, as its size.
  proxy->stop();
  // The voice file is still there with its 309 bytes, so the zeros checked below come from the
  // stopped proxy and not from a missing file.
  av::OnUploadComplete(0, voice.c_str(), "https://f/u", 40, 1500);
  av::AVPTTDataProxy::GetInstance()->AsyUnInit();
  ASSERT_EQ(m_channel->Packets().size(), 2u);
  // The channel was not cleared in between, so the new packet is the second one.
  const auto after = ReadPacket(m_channel->Packets()[1]);
  EXPECT_EQ(At(after, "report.tasks[0].file_size"), "0");
  EXPECT_EQ(At(after, "report.tasks[0].voice_duration_ms"), "0");
  std::remove(voice.c_str());
}

}  // namespace
