// kyz_demo: the main job. Two game hosts, each a kyz_demo_host process that knows only the library's
// public interface, enter one room on the loopback service this process runs, speak and hear each
// other, and leave. Each host's virtual microphone plays its own spoken sentence and its virtual
// speaker records what it hears; afterwards the demo finds each sentence in what the other host
// heard, prints the delay and the correlation for each direction, the member and exit events each
// host saw, and a verdict that names each criterion with what was measured and PASS or FAIL; the
// exit code follows it. Progress lines say which leg runs.
// After the room, a voice message: one host records a sentence spoken by festival's HTS voice from
// its virtual microphone and uploads it; the other downloads it by its file id, plays it and asks
// for its text, which the demo prints beside what was said, with its word error rate. The verdict
// also asks every voice-message result to be 0 and the word error rate to be at most 30 %. The
// receiving host's speaker is kept as a WAV beside the other recordings, and the recogniser's log
// goes to a file there too.
//
//   kyz_demo [--host PATH] [--work DIR]
//
// Threads: the main thread; the servers and the readers of the hosts' lines run their own.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "demo_service.h"
#include "host_process.h"
#include "talk_analysis.h"
#include "tools/testservice/voice/recognizer/speech_recognizer.h"
#include "tools/testservice/voice/recognizer/word_error_rate.h"

namespace {

using kyzdemo::HostProcess;

constexpr const char* kRoom = "demo-room";
constexpr int kSettleMs = 1500;  // after the audio is switched on, the receiving ends' buffers settle
constexpr int kSpokenMs = 5000;  // then one round of the microphone's file: 1 s of silence and the sentence
constexpr int kStayMs = 8500;    // each host's time in the room with its audio on
constexpr int kHostTimeoutMs = 60000;  // only turns a hang into a failure
constexpr int kMaxDelayMs = 400;
constexpr double kMinCorrelation = 0.8;
constexpr const char* kVoiceSentence = "Meet me at the old bridge after the rain stops";
constexpr int kRecordMs =
    4000;  // of the virtual microphone's file: the 0.3 s lead, the sentence (about 3 s), silence
constexpr double kMaxWer = 30.0;  // percent

struct Speaker {
  const char* openId;
  const char* voice;
  const char* sentence;
};
const Speaker kSpeakers[] = {
    {"161", "en", "The quick brown fox jumps over the lazy dog near the quiet river bank"},
    {"178", "en+f3", "Seven green apples rolled slowly down the hill on a sunny morning"},
};

std::string Dir(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string SelfDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? Dir(std::string(path, static_cast<size_t>(n))) : ".";
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The spoken sentence, at most 4 s, mono 16-bit at 48 kHz, behind 1 s of silence: the microphone plays
// it over and over, so any 5 s of what it captured hold the whole sentence.
bool MakeSentence(const Speaker& s, const std::string& path) {
  const std::string raw = path + ".espeak.wav";
  const bool ok = Run("espeak-ng -v " + std::string(s.voice) + " -w '" + raw + "' '" + s.sentence + "'") &&
                  Run("sox -V1 -D '" + raw + "' -r 48000 -c 1 -b 16 '" + path + "' trim 0 4 pad 1 0");
  std::remove(raw.c_str());
  return ok;
}

// The voice message's sentence in festival's HTS voice, mono 16-bit at the virtual device's 48 kHz
// (the recorder's queue converts to its own rate), behind 0.3 s of silence and before 12 s of it, so
// that the microphone, which plays it over and over, gives it once.
bool MakeVoiceSentence(const std::string& path) {
  const std::string text = path + ".txt", raw = path + ".festival.wav";
  if (std::FILE* f = std::fopen(text.c_str(), "w")) {
    std::fprintf(f, "%s.\n", kVoiceSentence);
    std::fclose(f);
  } else {
    return false;
  }
  const bool ok = Run("text2wave -eval '(voice_cmu_us_slt_arctic_hts)' -o '" + raw + "' '" + text + "'") &&
                  Run("sox -V1 -D '" + raw + "' -r 48000 -c 1 -b 16 '" + path + "' pad 0.3 12");
  std::remove(text.c_str());
  std::remove(raw.c_str());
  return ok;
}

// One line of the verdict: what was asked, what was measured, and whether it held.
struct Criterion {
  std::string name;
  std::string measured;
  bool pass;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

void Progress(const char* text) {
  std::printf("kyz demo: %s\n", text);
  std::fflush(stdout);
}

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// What one host did, read from its lines.
struct HostReport {
  std::string openId;
  std::string micFile;
  std::string speakerFile;
  int exitCode = -1;
  std::string micEnergy;
  std::string speakerEnergy;
  std::vector<std::string> memberEvents;  // "<event_id>:<ids>"
  std::vector<std::string> exitEvents;
  std::vector<std::string> errors;
  bool sawJoin(const std::string& other) const {
    for (const std::string& e : memberEvents) {
      if (e.rfind("1:", 0) == 0 && e.find(other) != std::string::npos) return true;
    }
    return false;
  }
  bool leftCleanly() const {
    return exitEvents.size() == 1 && exitEvents[0].find("\"result\":0") != std::string::npos;
  }
};

HostReport Report(const std::string& openId, HostProcess& process, int exitCode) {
  HostReport r;
  r.openId = openId;
  r.exitCode = exitCode;
  for (const Json::Value& line : process.Lines()) {
    if (line.isMember("event")) {
      const int event = line["event"].asInt();
      const Json::Value& data = line["data"];
      if (event == 4) {
        std::string ids;
        for (const Json::Value& id : data["user_list"]) ids += (ids.empty() ? "" : ",") + id.asString();
        r.memberEvents.push_back(std::to_string(data["event_id"].asInt()) + ":" + ids);
      } else if (event == 2) {
        r.exitEvents.push_back(Compact(data));
      }
    } else if (line.isMember("energy")) {
      r.micEnergy = line["energy"]["mic"].asString();
      r.speakerEnergy = line["energy"]["speaker"].asString();
    } else if (line.isMember("error")) {
      r.errors.push_back(line["error"].asString());
    }
  }
  return r;
}

// How `listener` heard `talker`: the talker's whole microphone file against what the listener played.
kyzdemo::Heard Direction(const HostReport& talker, const HostReport& listener, int spokenMs) {
  std::vector<kyzdemo::EnergyBlock> spoken, heard;
  if (!kyzdemo::ReadEnergies(talker.micEnergy, &spoken) ||
      !kyzdemo::ReadEnergies(listener.speakerEnergy, &heard))
    return kyzdemo::Heard();
  return kyzdemo::Align(spoken, heard, kSettleMs, spokenMs, 2 * kMaxDelayMs);
}

// The result code and JSON of each voice-message event a host printed (the last of each id).
std::map<int, Json::Value> VoiceEvents(HostProcess& process) {
  std::map<int, Json::Value> events;
  for (const Json::Value& line : process.Lines()) {
    if (line.isMember("event") && line["event"].asInt() >= 5001 && line["event"].asInt() <= 5009)
      events[line["event"].asInt()] = line["data"];
  }
  return events;
}

int CodeOf(const std::map<int, Json::Value>& events, int id) {
  auto it = events.find(id);
  return it == events.end() || !it->second.isMember("result") ? -1 : it->second["result"].asInt();
}

// One host sends a voice message, the other plays it and reads its text; adds the leg's criteria:
// every result 0 and the text within the word error rate.
void VoiceLeg(kyzdemo::DemoService& service, const std::string& hostProgram, const std::string& work,
              std::vector<Criterion>* criteria) {
  const std::string wav = work + "/voice_sentence.wav";
  if (!MakeVoiceSentence(wav)) {
    std::printf("voice message: festival and sox made no sentence (scripts/install-deps installs them)\n");
    criteria->push_back({"voice message: its sentence made", "no", false});
    return;
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string hostAsan = asan ? asan : "";
  auto run = [&](const char* openId, const std::string& micWav, const std::string& speakerWav,
                 std::vector<std::string> extra, std::map<int, Json::Value>* events) {
    const std::string docs = work + "/voice_" + openId;
    Run("mkdir -p '" + docs + "'");
    std::map<std::string, std::string> env = {{"KYZ_AUDIO_BACKEND", "virtual"},
                                              {"ASAN_OPTIONS", hostAsan},
                                              {"KYZ_DEV_EXTRA_CA_FILE", service.RootFile()},
                                              {"XDG_DOCUMENTS_DIR", docs}};
    if (!micWav.empty()) env["KYZ_DEV_MIC_WAV"] = micWav;
    if (!speakerWav.empty()) env["KYZ_DEV_SPEAKER_WAV"] = speakerWav;
    std::vector<std::string> args = {"--app-host",   service.AppHost(),
                                     "--app-id",     std::to_string(kyzdemo::kDemoAppId),
                                     "--open-id",    openId,
                                     "--room",       kRoom,
                                     "--ticket-fd",  std::to_string(HostProcess::kSecretFd),
                                     "--timeout-ms", std::to_string(kHostTimeoutMs)};
    args.insert(args.end(), extra.begin(), extra.end());
    HostProcess process;
    if (!process.Start(hostProgram, args, env, docs, service.MakeTicket(kRoom, openId))) return -1;
    const int code = process.Wait(4 * kHostTimeoutMs);
    *events = VoiceEvents(process);
    return code;
  };
  std::map<int, Json::Value> sent, received;
  Progress("voice message: one host records the sentence and uploads it");
  const int sender =
      run(kSpeakers[0].openId, wav, "",
          {"--voice-send", work + "/voice_sent.silk", "--record-ms", std::to_string(kRecordMs)}, &sent);
  const std::string fileId = sent.count(5002) ? sent[5002]["file_id"].asString() : "";
  std::printf("voice message: %s recorded (%d) and uploaded (%d) it as %s; host exit code %d\n",
              kSpeakers[0].openId, CodeOf(sent, 5001), CodeOf(sent, 5002),
              fileId.empty() ? "(no file id)" : fileId.c_str(), sender);
  auto result = [&](const char* what, const std::map<int, Json::Value>& events, int id) {
    const int code = CodeOf(events, id);
    criteria->push_back({Format("voice message: %s result (event %d)", what, id),
                         code < 0 ? std::string("no event") : std::to_string(code), code == 0});
  };
  criteria->push_back(
      {Format("voice message: host %s exit code", kSpeakers[0].openId), std::to_string(sender), sender == 0});
  result("record", sent, 5001);
  result("upload", sent, 5002);
  if (fileId.empty()) return;
  Progress("voice message: the other host downloads it, plays it and asks for its text");
  const std::string played = work + "/voice_played_" + kSpeakers[1].openId + ".wav";
  const int receiver =
      run(kSpeakers[1].openId, "", played,
          {"--voice-receive", work + "/voice_received.silk", "--file-id", fileId}, &received);
  const std::string text = received.count(5005) ? received[5005]["text"].asString() : "";
  const double wer = nskyz::testservice::WordErrorRate(kVoiceSentence, text);
  std::printf("voice message: %s downloaded (%d), played (%d) and read it (%d); host exit code %d\n",
              kSpeakers[1].openId, CodeOf(received, 5003), CodeOf(received, 5004), CodeOf(received, 5005),
              receiver);
  std::printf("voice message: said \"%s\"\n               read \"%s\"  (WER %.0f %%)\n", kVoiceSentence,
              text.c_str(), wer);
  std::printf("voice message: as %s played it: %s\n", kSpeakers[1].openId, played.c_str());
  criteria->push_back({Format("voice message: host %s exit code", kSpeakers[1].openId),
                       std::to_string(receiver), receiver == 0});
  result("download", received, 5003);
  result("playback", received, 5004);
  result("speech-to-text", received, 5005);
  criteria->push_back(
      {Format("voice message: word error rate <= %.0f %%", kMaxWer), Format("%.0f %%", wer), wer <= kMaxWer});
}

}  // namespace

int main(int argc, char** argv) {
  std::string hostProgram = SelfDir() + "/host/kyz_demo_host";
  std::string work;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--host") {
      hostProgram = argv[i + 1];
    } else if (key == "--work") {
      work = argv[i + 1];
    }
  }
  if (work.empty()) {
    char dir[] = "/tmp/kyz-demo-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    work = dir;
  }
  Run("mkdir -p '" + work + "'");

  // The recogniser's settings dump and progress lines go to a file, not the console.
  const std::string recognizerLog = work + "/recognizer.log";
  nskyz::testservice::SetRecognizerLogFile(recognizerLog);
  kyzdemo::DemoService service;
  if (!service.Start()) {
    std::fprintf(stderr, "kyz demo: the loopback service did not start\n");
    return 1;
  }
  std::printf(
      "kyz demo: loopback service at %s (application server with its own test authority, room server); "
      "two kyz_demo_host processes enter room \"%s\"\n",
      service.AppHost().c_str(), kRoom);
  std::fflush(stdout);

  Progress("room: both hosts enter, switch their audio on, talk and listen for about 10 s, then leave");
  HostProcess processes[2];
  HostReport reports[2];
  for (int i = 0; i < 2; ++i) {
    const Speaker& s = kSpeakers[i];
    reports[i].micFile = work + "/mic_" + s.openId + ".wav";
    reports[i].speakerFile = work + "/speaker_" + s.openId + ".wav";
    if (!MakeSentence(s, reports[i].micFile)) {
      std::fprintf(stderr,
                   "kyz demo: espeak-ng and sox made no sentence (scripts/install-deps installs them)\n");
      return 1;
    }
    const std::string docs = work + "/host_" + s.openId;
    Run("mkdir -p '" + docs + "'");
    // The hosts speak and hear files through the virtual devices, never the machine's sound server.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string hostAsan = asan ? asan : "";
    const std::map<std::string, std::string> env = {{"KYZ_AUDIO_BACKEND", "virtual"},
                                                    {"ASAN_OPTIONS", hostAsan},
                                                    {"KYZ_DEV_MIC_WAV", reports[i].micFile},
                                                    {"KYZ_DEV_SPEAKER_WAV", reports[i].speakerFile},
                                                    {"KYZ_DEV_EXTRA_CA_FILE", service.RootFile()},
                                                    {"XDG_DOCUMENTS_DIR", docs}};
    const std::vector<std::string> args = {"--app-host",   service.AppHost(),
                                           "--app-id",     std::to_string(kyzdemo::kDemoAppId),
                                           "--open-id",    s.openId,
                                           "--room",       kRoom,
                                           "--ticket-fd",  std::to_string(HostProcess::kSecretFd),
                                           "--stay-ms",    std::to_string(kStayMs),
                                           "--timeout-ms", std::to_string(kHostTimeoutMs),
                                           "--energy-dir", docs};
    if (!processes[i].Start(hostProgram, args, env, docs, service.MakeTicket(kRoom, s.openId))) {
      std::fprintf(stderr, "kyz demo: cannot start %s\n", hostProgram.c_str());
      return 1;
    }
  }
  for (int i = 0; i < 2; ++i) {
    const int code = processes[i].Wait(2 * kHostTimeoutMs + kStayMs);
    reports[i] = [&] {
      HostReport r = Report(kSpeakers[i].openId, processes[i], code);
      r.micFile = reports[i].micFile;
      r.speakerFile = reports[i].speakerFile;
      return r;
    }();
  }

  std::vector<Criterion> criteria;
  for (int i = 0; i < 2; ++i) {
    const HostReport& r = reports[i];
    const HostReport& other = reports[1 - i];
    std::string members, exits;
    for (const std::string& e : r.memberEvents) members += " [" + e + "]";
    for (const std::string& e : r.exitEvents) exits += " " + e;
    std::printf("host %s: member events (event_id:ids)%s; exit events%s; exit code %d\n", r.openId.c_str(),
                members.empty() ? " none" : members.c_str(), exits.empty() ? " none" : exits.c_str(),
                r.exitCode);
    for (const std::string& e : r.errors) std::printf("host %s: %s\n", r.openId.c_str(), e.c_str());
    const char* id = r.openId.c_str();
    criteria.push_back({Format("room: host %s exit code", id), std::to_string(r.exitCode), r.exitCode == 0});
    criteria.push_back({Format("room: host %s saw %s join (event 4)", id, other.openId.c_str()),
                        r.sawJoin(other.openId) ? "yes" : "no", r.sawJoin(other.openId)});
    criteria.push_back({Format("room: host %s left with event 2, result 0", id),
                        exits.empty() ? std::string("no event 2") : exits.substr(1), r.leftCleanly()});
  }
  for (int i = 0; i < 2; ++i) {
    const HostReport& talker = reports[i];
    const HostReport& listener = reports[1 - i];
    const kyzdemo::Heard h = Direction(talker, listener, kSpokenMs);
    const std::string way = talker.openId + " -> " + listener.openId;
    if (h.found) {
      std::printf("%s: delay %d ms, correlation %.3f\n", way.c_str(), h.delayMs, h.correlation);
    } else {
      std::printf("%s: nothing to compare (no energy files)\n", way.c_str());
    }
    criteria.push_back({Format("%s: delay within %d ms", way.c_str(), kMaxDelayMs),
                        h.found ? Format("%d ms", h.delayMs) : std::string("not found"),
                        h.found && h.delayMs >= -kyzdemo::kFrameMs && h.delayMs <= kMaxDelayMs});
    criteria.push_back({Format("%s: correlation >= %.1f", way.c_str(), kMinCorrelation),
                        h.found ? Format("%.3f", h.correlation) : std::string("not found"),
                        h.found && h.correlation >= kMinCorrelation});
  }
  std::printf("tickets: %d accepted, %d refused by the application server\n", service.Accepted(),
              service.Refused());
  VoiceLeg(service, hostProgram, work, &criteria);
  bool pass = true;
  size_t held = 0;
  std::printf("verdict:\n");
  for (const Criterion& c : criteria) {
    std::printf("  %s  %s: %s\n", c.pass ? "PASS" : "FAIL", c.name.c_str(), c.measured.c_str());
    pass = pass && c.pass;
    held += c.pass ? 1 : 0;
  }
  std::printf("verdict: %s (%zu of %zu criteria held); files in %s (the recogniser's log: %s)\n",
              pass ? "PASS" : "FAIL", held, criteria.size(), work.c_str(), recognizerLog.c_str());
  return pass ? 0 : 1;
}
