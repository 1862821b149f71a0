// kyz_demo_host: a game host built only against the public headers (include/kyz) and the library.
// It enters one room, and when it sees another member there it switches its microphone and speaker
// on, stays a while, leaves and ends. The virtual microphone plays and the virtual speaker records
// the files the environment names (KYZ_DEV_MIC_WAV, KYZ_DEV_SPEAKER_WAV); the HTTPS client trusts
// the service's root named by KYZ_DEV_EXTRA_CA_FILE. Every event and the moments the microphone and
// the speaker started (the machine's monotonic clock, ms) go to standard output as JSON lines; the
// energy of every block of audio that passed the microphone and the speaker, with its time, goes to
// two files in the energy folder.
//
//   kyz_demo_host --app-host 127.0.0.1:PORT --app-id ID --open-id ID --room ROOM --ticket-fd FD
//                 [--stay-ms MS] [--timeout-ms MS] [--energy-dir DIR]
//                 [--voice-send PATH [--record-ms MS] | --voice-receive PATH --file-id ID]
//
// With --voice-send the host enters no room: it records a voice message of MS (default 3000) from
// its microphone into PATH, with the ticket as its voice-message auth buffer, and uploads it. With
// --voice-receive it downloads the message FILE ID names into PATH, plays it and asks for its text
// (English). The results arrive as the events 5001 to 5005 on its standard output.
//
// The ticket's bytes are read from descriptor FD up to its end (a pipe the parent filled, or a
// file given as standard input with 0), never from the command line, which any user may read.
//
// Threads: everything on the main thread, except the two audio-data callbacks (audio-engine threads).
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kyz/izkw_context.h"

namespace {

double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Options {
  std::string appHost;
  std::string appId;
  std::string openId;
  std::string room;
  std::string ticket;  // bytes
  int stayMs = 6000;
  int timeoutMs = 60000;
  std::string energyDir = ".";  // where the microphone's and speaker's energies are written
  std::string voiceSend;        // the voice message's path: record and upload it
  std::string voiceReceive;     // the voice message's path: download, play and read it
  std::string fileId;           // of the message to receive
  int recordMs = 3000;
};

// Reads descriptor `text` names to its end, then closes it; false for a bad number, a read error or
// more bytes than any ticket has.
bool ReadTicket(const std::string& text, std::string* bytes) {
  char* end = nullptr;
  const long fd = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || fd < 0 || fd > 1024) return false;
  constexpr size_t kMaxTicketBytes = 4096;
  bytes->clear();
  char buffer[512];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(static_cast<int>(fd), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes->append(buffer, static_cast<size_t>(n));
    if (bytes->size() > kMaxTicketBytes) {
      ok = false;
      break;
    }
  }
  close(static_cast<int>(fd));
  return ok;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--app-host") {
      o->appHost = value;
    } else if (key == "--app-id") {
      o->appId = value;
    } else if (key == "--open-id") {
      o->openId = value;
    } else if (key == "--room") {
      o->room = value;
    } else if (key == "--ticket-fd") {
      if (!ReadTicket(value, &o->ticket)) return false;
    } else if (key == "--stay-ms") {
      o->stayMs = std::atoi(value.c_str());
    } else if (key == "--energy-dir") {
      o->energyDir = value;
    } else if (key == "--timeout-ms") {
      o->timeoutMs = std::atoi(value.c_str());
    } else if (key == "--voice-send") {
      o->voiceSend = value;
    } else if (key == "--voice-receive") {
      o->voiceReceive = value;
    } else if (key == "--file-id") {
      o->fileId = value;
    } else if (key == "--record-ms") {
      o->recordMs = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  const bool voiceOk = (o->voiceSend.empty() || (o->voiceReceive.empty() && o->recordMs > 0)) &&
                       (o->voiceReceive.empty() || !o->fileId.empty());
  return argc % 2 == 1 && !o->appHost.empty() && !o->appId.empty() && !o->openId.empty() &&
         !o->room.empty() && !o->ticket.empty() && o->stayMs > 0 && o->timeoutMs > 0 && voiceOk;
}

// The library's event texts end with a newline; a JSON line has none.
std::string OneLine(const char* json) {
  std::string text = json ? json : "null";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "null" : text;
}

// The ids of a member event's "user_list"; open ids carry no quotes or escapes.
std::vector<std::string> UserList(const std::string& json) {
  std::vector<std::string> ids;
  const std::string key = "\"user_list\":[";
  const size_t begin = json.find(key);
  if (begin == std::string::npos) return ids;
  const size_t end = json.find(']', begin);
  size_t at = begin + key.size();
  while (true) {
    const size_t open = json.find('"', at);
    if (open >= end) break;
    const size_t close = json.find('"', open + 1);
    if (close >= end) break;
    ids.push_back(json.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return ids;
}

void Emit(const std::string& openId, const std::string& body) {
  std::printf("{\"host\":\"%s\",\"t_ms\":%.1f,%s}\n", openId.c_str(), NowMs(), body.c_str());
  std::fflush(stdout);
}

// The energy of every block of audio that passed the microphone or the speaker, with the monotonic
// time it began: written by one audio-engine thread each, read once the callbacks are gone.
class EnergyLog {
 public:
  void Add(const nskyz::av::KYZAudioFrame& frame) {
    const int n = m_count.load(std::memory_order_relaxed);
    const uint32_t bytes = frame.bits / 8;
    if (n >= kMaxBlocks || frame.data == nullptr || frame.sampleRate == 0 || frame.channelNum == 0 ||
        (bytes != 2 && bytes != 4))
      return;
    const uint32_t samples = frame.length / bytes;
    double sum = 0;
    for (uint32_t i = 0; i < samples; ++i) {
      // 32-bit blocks are float, 16-bit ones integer.
      const double v = bytes == 2 ? static_cast<const int16_t*>(frame.data)[i]
                                  : static_cast<const float*>(frame.data)[i] * 32768.0;
      sum += v * v;
    }
    const double ms = 1000.0 * samples / frame.channelNum / frame.sampleRate;
    // A thread that woke late hands over several blocks at once: they follow one another in time.
    const double begin = std::max(m_last, NowMs() - ms);
    m_last = begin + ms;
    m_begin[n] = begin;
    m_ms[n] = ms;
    m_energy[n] = samples ? sum / samples : 0;
    m_count.store(n + 1, std::memory_order_release);
  }
  // "begin_ms length_ms mean_square" lines.
  bool Write(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    const int n = m_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) std::fprintf(f, "%.2f %.2f %.1f\n", m_begin[i], m_ms[i], m_energy[i]);
    return std::fclose(f) == 0;
  }
  double FirstMs() const { return m_count.load(std::memory_order_acquire) > 0 ? m_begin[0] : 0; }

 private:
  static constexpr int kMaxBlocks = 12000;  // two minutes of 10 ms blocks
  std::atomic<int> m_count{0};
  double m_last = 0;
  double m_begin[kMaxBlocks];
  double m_ms[kMaxBlocks];
  double m_energy[kMaxBlocks];
};

EnergyLog g_mic;
EnergyLog g_speaker;

void OnAudioData(AUDIO_DATA_TYPE type, nskyz::av::KYZAudioFrame* frame, void*) {
  if (frame == nullptr) return;
  (type == AUDIO_DATA_TYPE_MIC ? g_mic : g_speaker).Add(*frame);
}

// The game's side: what it saw in the room and what it does next. Runs on the main thread.
class DemoGame : public IZKWDelegate {
 public:
  explicit DemoGame(const Options& options)
      : m_options(options),
        m_deadline(NowMs() + options.timeoutMs),
        m_nextFrame(std::chrono::steady_clock::now()) {}

  void DeliverEvent(int eventId, const char* json) override {
    Emit(m_options.openId, "\"event\":" + std::to_string(eventId) + ",\"data\":" + OneLine(json));
    const std::string text = json ? json : "";
    if (eventId == IZKW_EVENTID_ENTER_ROOM && text.find("\"result\":0") == std::string::npos) {
      Fail("the enter failed");
      m_exited = true;  // no room to leave
    } else if (eventId == IZKW_EVENTID_EXIT_ROOM) {
      m_exited = true;
    } else if (eventId == IZKW_EVENTID_ENDPOINTS_UPDATE_INFO &&
               text.find("\"event_id\":1,") != std::string::npos) {
      for (const std::string& id : UserList(text)) m_sawOther = m_sawOther || id != m_options.openId;
    }
  }

  // One frame of the game: audio on once another member came, and after a while the wish to leave
  // (true once). A host that waits too long for either gives up.
  bool Frame(IZKWContext* context) {
    const double now = NowMs();
    if (m_leaving) {
      if (now > m_deadline) {
        Fail("no exit completion");
        m_exited = true;
      }
      return false;
    }
    if (!m_audioOn && m_sawOther) {
      SwitchAudioOn(context);
      m_leaveAt = now + m_options.stayMs;
    }
    const bool timedOut = !m_audioOn && now > m_deadline;
    if (timedOut) Fail("no other member came");
    if (!m_failed && !(m_audioOn && now >= m_leaveAt)) return false;
    if (m_audioOn) SwitchAudioOff();
    m_leaving = true;
    m_deadline = now + m_options.timeoutMs;
    return true;
  }

  bool Exited() const { return m_exited; }
  bool Failed() const { return m_failed; }
  // The game loop runs at 60 Hz.
  void WaitForNextFrame() {
    m_nextFrame += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(m_nextFrame);
  }

 private:
  void Fail(const std::string& why) {
    if (!m_failed) Emit(m_options.openId, "\"error\":\"" + why + "\"");
    m_failed = true;
  }
  void SwitchAudioOn(IZKWContext* context) {
    ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_MIC, &OnAudioData, nullptr);
    ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_PLAY, &OnAudioData, nullptr);
    IZKWAudioCtrl* audio = context->GetAudioCtrl();
    const int mic = audio->EnableMic(true);
    const int speaker = audio->EnableSpeaker(true);
    Emit(m_options.openId,
         "\"audio_on\":{\"mic\":" + std::to_string(mic) + ",\"speaker\":" + std::to_string(speaker) + "}");
    m_audioOn = true;
    if (mic != IZKW_OK || speaker != IZKW_OK) Fail("the microphone or speaker did not switch on");
  }
  void SwitchAudioOff() {
    ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_MIC, nullptr, nullptr);
    ZKWSetAudioDataCallback(AUDIO_DATA_TYPE_PLAY, nullptr, nullptr);
    // A block already handed to a callback is finished well within this.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string mic = m_options.energyDir + "/mic_energy.txt";
    const std::string speaker = m_options.energyDir + "/speaker_energy.txt";
    if (!g_mic.Write(mic) || !g_speaker.Write(speaker)) Fail("cannot write the energy files");
    char line[160];
    std::snprintf(line, sizeof line, "\"started\":{\"mic_ms\":%.1f,\"speaker_ms\":%.1f}", g_mic.FirstMs(),
                  g_speaker.FirstMs());
    Emit(m_options.openId,
         line + std::string(",\"energy\":{\"mic\":\"") + mic + "\",\"speaker\":\"" + speaker + "\"}");
  }

  const Options& m_options;
  double m_deadline;
  double m_leaveAt = 0;
  std::chrono::steady_clock::time_point m_nextFrame;
  bool m_sawOther = false;
  bool m_audioOn = false;
  bool m_leaving = false;
  bool m_exited = false;
  bool m_failed = false;
};

// The voice-message side of the game: each request's result arrives as an event in a Poll.
class VoiceGame : public IZKWDelegate {
 public:
  explicit VoiceGame(const Options& options) : m_options(options) {}
  void DeliverEvent(int eventId, const char* json) override {
    Emit(m_options.openId, "\"event\":" + std::to_string(eventId) + ",\"data\":" + OneLine(json));
    m_last[eventId] = json ? json : "";
  }
  // Polls at 60 Hz until the event came or the time is up; its JSON text, empty when none came.
  std::string Await(IZKWContext* context, int eventId) {
    const double deadline = NowMs() + m_options.timeoutMs;
    while (m_last.count(eventId) == 0 && NowMs() < deadline) {
      context->Poll();
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    if (m_last.count(eventId) == 0) Fail("no event " + std::to_string(eventId));
    return m_last.count(eventId) ? m_last[eventId] : std::string();
  }
  void PollFor(IZKWContext* context, int ms) {
    const double end = NowMs() + ms;
    while (NowMs() < end) {
      context->Poll();
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
  }
  void Fail(const std::string& why) {
    Emit(m_options.openId, "\"error\":\"" + why + "\"");
    m_failed = true;
  }
  bool Failed() const { return m_failed; }

 private:
  const Options& m_options;
  std::map<int, std::string> m_last;
  bool m_failed = false;
};

// A result's "result" member is 0.
bool Succeeded(const std::string& json) { return json.find("\"result\":0") != std::string::npos; }

// The file id of an upload's result; empty when there is none.
std::string FileIdOf(const std::string& json) {
  const std::string key = "\"file_id\":\"";
  const size_t begin = json.find(key);
  if (begin == std::string::npos) return "";
  const size_t end = json.find('"', begin + key.size());
  return end == std::string::npos ? "" : json.substr(begin + key.size(), end - begin - key.size());
}

int RunVoice(const Options& options) {
  VoiceGame game(options);
  IZKWContext* context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
  context->SetZKWDelegate(&game);
  context->SetHost(options.appHost.c_str(), options.appHost.c_str());
  if (context->Init(options.appId.c_str(), options.openId.c_str()) != IZKW_OK) return 1;
  IZKWPTT* ptt = context->GetPTT();
  ptt->SetAppInfo(options.appId.c_str(), options.openId.c_str());
  ptt->ApplyPTTAuthbuffer(options.ticket.data(), static_cast<int>(options.ticket.size()));
  if (!options.voiceSend.empty()) {
    if (ptt->StartRecording(options.voiceSend.c_str()) != IZKW_OK) game.Fail("the recording did not start");
    game.PollFor(context, options.recordMs);
    ptt->StopRecording();
    if (Succeeded(game.Await(context, IZKW_EVENTID_PTT_RECORD_COMPLETE)) &&
        ptt->UploadRecordedFile(options.voiceSend.c_str()) == IZKW_OK) {
      const std::string uploaded = game.Await(context, IZKW_EVENTID_PTT_UPLOAD_COMPLETE);
      if (!Succeeded(uploaded) || FileIdOf(uploaded).empty()) game.Fail("the upload failed");
    } else {
      game.Fail("the recording failed");
    }
  } else {
    const char* path = options.voiceReceive.c_str();
    if (ptt->DownloadRecordedFile(options.fileId.c_str(), path) == IZKW_OK &&
        Succeeded(game.Await(context, IZKW_EVENTID_PTT_DOWNLOAD_COMPLETE)) &&
        ptt->PlayRecordedFile(path) == IZKW_OK) {
      if (!Succeeded(game.Await(context, IZKW_EVENTID_PTT_PLAY_COMPLETE))) game.Fail("the playback failed");
    } else {
      game.Fail("the download failed");
    }
    if (ptt->SpeechToText(options.fileId.c_str(), "en-US") != IZKW_OK ||
        !Succeeded(game.Await(context, IZKW_EVENTID_PTT_SPEECH2TEXT_COMPLETE)))
      game.Fail("no text");
  }
  context->Uninit();
  context->SetZKWDelegate(nullptr);
  Emit(options.openId, "\"closed\":true");
  return game.Failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(
        stderr,
        "usage: kyz_demo_host --app-host HOST:PORT --app-id ID --open-id ID --room ROOM --ticket-fd FD\n"
        "                     [--stay-ms MS] [--timeout-ms MS] [--energy-dir DIR]\n"
        "                     [--voice-send PATH [--record-ms MS] | --voice-receive PATH --file-id ID]\n");
    return 2;
  }
  if (!options.voiceSend.empty() || !options.voiceReceive.empty()) {
    IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION)
        ->SetLogLevel(IZKW_LOG_LEVEL_INFO, IZKW_LOG_LEVEL_NONE);
    return RunVoice(options);
  }
  DemoGame game(options);
  const char* appHost = options.appHost.c_str();
  const char* appId = options.appId.c_str();
  const char* openId = options.openId.c_str();
  const char* room = options.room.c_str();
  const char* ticket = options.ticket.data();
  const int ticketLength = static_cast<int>(options.ticket.size());

  // The library's log goes to its file only: this host's standard output carries its JSON lines.
  IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION)->SetLogLevel(IZKW_LOG_LEVEL_INFO, IZKW_LOG_LEVEL_NONE);

  // host loop begin
  IZKWContext* context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
  context->SetZKWDelegate(&game);                         // events come to the game's delegate
  context->SetHost(appHost, appHost);                     // "name:port"; Init keeps the hosts set
  if (context->Init(appId, openId) != IZKW_OK) return 1;  // starts the context
  context->EnterRoom(room, IZKW_ROOM_TYPE_FLUENCY, ticket, ticketLength);
  while (!game.Exited()) {                         // the game's frame loop
    context->Poll();                               // events arrive here, on this thread
    if (game.Frame(context)) context->ExitRoom();  // completes in a later Poll
    game.WaitForNextFrame();
  }
  context->Uninit();
  // host loop end

  context->SetZKWDelegate(nullptr);
  Emit(options.openId, "\"closed\":true");
  return game.Failed() ? 1 : 0;
}
