// What a host in a room costs its machine, as the demo runs it: the loopback service in this process
// and two kyz_demo_host processes (the library's public interface only) in one room on the virtual
// devices. Sampled from 2.5 s to 8 s after each host's microphone opens, from /proc: per named
// thread, its wake-ups a second (voluntary context switches: each is one return from a sleep) and
// its share of one core, and the host's whole share. "Idle": both microphones play silence. "Talking":
// one host speaks a sentence over and over and the other listens (one remote speaker). Beside them,
// the floor neither can go below: libopus encoding a second of that speech with the engine's
// settings, as a share of one core, and the talking host's share over it (ours, the anchor and their
// ratio on the talking run's label). Counters: host_pct (the listener, or an idle host), talker_pct,
// opus_floor_pct, talker_over_opus; the per-thread table is printed. Where the build has the
// LD_PRELOAD allocation counter, both hosts run under it and the table also gives each thread's
// heap allocations in the window (the shared libraries' included), per second and per 20 ms frame.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <opus/opus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_service.h"
#include "host_process.h"

namespace {

using kyzdemo::HostProcess;

constexpr const char* kRoom = "load-room";
constexpr int kStayMs = 9500;  // in the room with the audio on; the window ends at 8 s
constexpr int kWindowFromMs = 2500;
constexpr int kWindowToMs = 8000;
constexpr int kTimeoutMs = 60000;  // only turns a hang into a failure
constexpr int kRate = 48000;
const char* const kOpenIds[2] = {"161", "178"};

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

struct ThreadSample {
  std::string name;
  uint64_t cpuTicks = 0;
  uint64_t wakeups = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every thread of a process by its kernel id: name, CPU ticks (user and system), voluntary switches.
std::map<long, ThreadSample> SampleThreads(pid_t pid) {
  std::map<long, ThreadSample> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = dir + "/" + e->d_name;
    const std::string stat = ReadFile(base + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    ThreadSample t;
    t.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    // Fields after the name: state is the 3rd of the line, utime the 14th, stime the 15th.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14 || i == 15) t.cpuTicks += std::stoull(field);
    }
    std::istringstream status(ReadFile(base + "/status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakeups = std::stoull(line.substr(24));
    }
    out[std::atol(e->d_name)] = t;
  }
  closedir(d);
  return out;
}

// This process's child whose command line names the open id.
pid_t ChildFor(const std::string& openId) {
  DIR* d = opendir("/proc");
  pid_t found = -1;
  while (d != nullptr && found < 0) {
    dirent* e = readdir(d);
    if (e == nullptr) break;
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid != getpid()) continue;
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    if (cmdline.find("--open-id " + openId + " ") != std::string::npos) found = pid;
  }
  if (d != nullptr) closedir(d);
  return found;
}

struct NamedLoad {
  int threads = 0;
  double wakeupsPerSecond = 0;
  double corePct = 0;
  double allocations = -1;  // in the window, where the counter ran
};

// Per thread id, its allocation count at the last snapshot at or before `atMs` (CLOCK_MONOTONIC) of
// the preload counter's file; a thread not yet seen counts 0.
std::map<long, uint64_t> AllocationsAt(const std::string& file, uint64_t atMs,
                                       std::map<long, std::string>* names) {
  std::map<long, uint64_t> out;
  std::ifstream f(file);
  unsigned long long t = 0, count = 0;
  long tid = 0;
  std::string name;
  while (f >> t >> tid >> count >> name) {
    if (t > atMs) continue;
    out[tid] = count;
    if (name != "?") (*names)[tid] = name;  // "?": the thread had ended
  }
  return out;
}

// What each thread name allocated between the two times, into `load`.
void AddAllocations(const std::string& file, uint64_t fromMs, uint64_t toMs,
                    std::map<std::string, NamedLoad>* load) {
  std::map<long, std::string> names;
  const std::map<long, uint64_t> a = AllocationsAt(file, fromMs, &names);
  const std::map<long, uint64_t> b = AllocationsAt(file, toMs, &names);
  // A thread that never allocated has no line: none.
  for (auto& entry : *load) entry.second.allocations = 0;
  for (const auto& [tid, end] : b) {
    const auto from = a.find(tid);
    const uint64_t start = from != a.end() ? from->second : 0;
    const auto named = names.find(tid);
    NamedLoad& n = (*load)[named != names.end() ? named->second : "?"];
    if (n.allocations < 0) n.allocations = 0;
    n.allocations += static_cast<double>(end - start);
  }
}

uint64_t MonotonicMs(std::chrono::steady_clock::time_point t) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// Per thread name: what the window cost; the host's whole share in `total`.
std::map<std::string, NamedLoad> Load(const std::map<long, ThreadSample>& a,
                                      const std::map<long, ThreadSample>& b, double seconds, double* total) {
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::map<std::string, NamedLoad> out;
  *total = 0;
  for (const auto& [tid, end] : b) {
    const auto from = a.find(tid);
    const uint64_t cpu0 = from != a.end() ? from->second.cpuTicks : 0;
    const uint64_t wake0 = from != a.end() ? from->second.wakeups : 0;
    NamedLoad& n = out[end.name];
    n.threads += 1;
    n.wakeupsPerSecond += static_cast<double>(end.wakeups - wake0) / seconds;
    const double pct = 100.0 * static_cast<double>(end.cpuTicks - cpu0) / hz / seconds;
    n.corePct += pct;
    *total += pct;
  }
  return out;
}

bool AudioOn(HostProcess& p, double* atMs) {
  for (const Json::Value& line : p.Lines()) {
    if (line.isMember("audio_on")) {
      *atMs = line["t_ms"].asDouble();
      return true;
    }
  }
  return false;
}

// libopus on a second of the talker's microphone, as the engine sets it up at 48 kHz mono: the
// share of one core that encoding takes.
double OpusFloorPct(const std::string& wav) {
  std::ifstream f(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 + kRate * 2) return 0;
  const auto* pcm = reinterpret_cast<const int16_t*>(bytes.data() + 44);
  const size_t samples = (bytes.size() - 44) / 2;
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &err);
  if (enc == nullptr) return 0;
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(0));
  opus_encoder_ctl(enc, OPUS_SET_DTX(0));
  constexpr int kFrame = kRate / 50;
  unsigned char out[1500];
  const size_t frames = samples / kFrame;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < frames; ++i) opus_encode(enc, pcm + i * kFrame, kFrame, out, sizeof out);
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  opus_encoder_destroy(enc);
  return 100.0 * spent / (static_cast<double>(frames) / 50.0);
}

// On standard error for a direct run, and as counters, which scripts/bench prints (it reads the
// benchmark's standard output as JSON).
void ReportHost(benchmark::State& state, const char* role, const std::string& openId,
                const std::map<std::string, NamedLoad>& load, double total) {
  std::fprintf(stderr, "  %s host %s: %.2f %% of one core\n", role, openId.c_str(), total);
  const double seconds = (kWindowToMs - kWindowFromMs) / 1000.0;
  for (const auto& [name, n] : load) {
    if (n.wakeupsPerSecond < 1 && n.corePct < 0.05 && n.allocations <= 0) continue;
    if (n.allocations >= 0) {
      std::fprintf(stderr,
                   "    %-24s x%-2d %8.1f wake-ups/s %6.2f %%  %7.0f allocations (%.1f/s, %.3f per frame)\n",
                   name.c_str(), n.threads, n.wakeupsPerSecond, n.corePct, n.allocations,
                   n.allocations / seconds, n.allocations / seconds / 50.0);
      state.counters[std::string(role) + " " + name + " allocs/s"] = n.allocations / seconds;
    } else {
      std::fprintf(stderr, "    %-24s x%-2d %8.1f wake-ups/s %6.2f %%\n", name.c_str(), n.threads,
                   n.wakeupsPerSecond, n.corePct);
    }
    state.counters[std::string(role) + " " + name + " wake/s"] = n.wakeupsPerSecond;
    state.counters[std::string(role) + " " + name + " %"] = n.corePct;
  }
}

void RoomHostLoad(benchmark::State& state) {
#ifndef KYZ_DEMO_HOST_PROGRAM
  state.SkipWithError("built without the demo host (KYZ_BUILD_TOOLS=OFF)");
  return;
#else
  const bool talking = state.range(0) != 0;
  char dir[] = "/tmp/kyz-load-XXXXXX";
  if (mkdtemp(dir) == nullptr) return state.SkipWithError("no work folder");
  const std::string work = dir;
  const std::string silence = work + "/silence.wav", speech = work + "/speech.wav";
  if (!Run("sox -V1 -n -r 48000 -c 1 -b 16 '" + silence + "' trim 0 10") ||
      !Run("espeak-ng -w '" + work +
           "/raw.wav' 'The quick brown fox jumps over the lazy dog near the quiet "
           "river bank, and seven green apples rolled slowly down the hill on a sunny morning' && sox -V1 -D "
           "'" +
           work + "/raw.wav' -r 48000 -c 1 -b 16 '" + speech + "'")) {
    return state.SkipWithError("espeak-ng and sox made no microphone files (scripts/install-deps)");
  }
  for (auto _ : state) {
    kyzdemo::DemoService service;
    if (!service.Start()) return state.SkipWithError("the loopback service did not start");
    HostProcess hosts[2];
    for (int i = 0; i < 2; ++i) {
      const std::string docs = work + "/host_" + kOpenIds[i] + (talking ? "_talk" : "_idle");
      Run("mkdir -p '" + docs + "'");
      const std::map<std::string, std::string> env = {
          {"KYZ_AUDIO_BACKEND", "virtual"},
          {"KYZ_DEV_MIC_WAV", talking && i == 1 ? speech : silence},
          {"KYZ_DEV_SPEAKER_WAV", docs + "/speaker.wav"},
          {"KYZ_DEV_EXTRA_CA_FILE", service.RootFile()},
          {"XDG_DOCUMENTS_DIR", docs},
#ifdef KYZ_ALLOC_PRELOAD_LIB
          {"LD_PRELOAD", KYZ_ALLOC_PRELOAD_LIB},
          {"KYZ_ALLOC_PRELOAD_OUT", docs + "/allocations.txt"},
#endif
      };
      const std::vector<std::string> args = {"--app-host",   service.AppHost(),
                                             "--app-id",     std::to_string(kyzdemo::kDemoAppId),
                                             "--open-id",    kOpenIds[i],
                                             "--room",       kRoom,
                                             "--ticket-fd",  std::to_string(HostProcess::kSecretFd),
                                             "--stay-ms",    std::to_string(kStayMs),
                                             "--timeout-ms", std::to_string(kTimeoutMs),
                                             "--energy-dir", docs};
      if (!hosts[i].Start(KYZ_DEMO_HOST_PROGRAM, args, env, docs, service.MakeTicket(kRoom, kOpenIds[i])))
        return state.SkipWithError("cannot start the demo host");
    }
    // Each host is sampled on its own window after its microphone opened.
    double totals[2] = {0, 0};
    std::map<std::string, NamedLoad> loads[2];
    std::thread samplers[2];
    uint64_t onMsMono[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      samplers[i] = std::thread([&, i] {
        const pid_t pid = ChildFor(kOpenIds[i]);
        const auto start = std::chrono::steady_clock::now();
        double onMs = 0;
        while (!AudioOn(hosts[i], &onMs)) {
          if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kTimeoutMs)) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto on = std::chrono::steady_clock::now();
        onMsMono[i] = MonotonicMs(on);
        std::this_thread::sleep_until(on + std::chrono::milliseconds(kWindowFromMs));
        const auto a = SampleThreads(pid);
        std::this_thread::sleep_until(on + std::chrono::milliseconds(kWindowToMs));
        const auto b = SampleThreads(pid);
        loads[i] = Load(a, b, (kWindowToMs - kWindowFromMs) / 1000.0, &totals[i]);
      });
    }
    for (auto& s : samplers) s.join();
    for (auto& h : hosts) h.Wait(2 * kTimeoutMs);
#ifdef KYZ_ALLOC_PRELOAD_LIB
    for (int i = 0; i < 2; ++i) {
      const std::string docs = work + "/host_" + kOpenIds[i] + (talking ? "_talk" : "_idle");
      if (onMsMono[i] != 0)
        AddAllocations(docs + "/allocations.txt", onMsMono[i] + kWindowFromMs, onMsMono[i] + kWindowToMs,
                       &loads[i]);
    }
#endif
    std::fprintf(stderr, "%s: per thread from %.1f s to %.1f s after the microphone opened\n",
                 talking ? "one host talking, the other listening" : "two idle hosts in a room",
                 kWindowFromMs / 1000.0, kWindowToMs / 1000.0);
    ReportHost(state, talking ? "listening" : "idle", kOpenIds[0], loads[0], totals[0]);
    ReportHost(state, talking ? "talking" : "idle2", kOpenIds[1], loads[1], totals[1]);
    state.counters["host_pct"] = totals[0];
    state.counters["talker_pct"] = totals[1];
  }
  const double floor = OpusFloorPct(speech);
  state.counters["opus_floor_pct"] = floor;
  std::fprintf(stderr, "  floor: libopus encoding 48 kHz mono speech takes %.2f %% of one core\n", floor);
  if (talking && floor > 0) {
    const double ours = state.counters["talker_pct"];
    state.counters["talker_over_opus"] = ours / floor;
    char label[128];
    std::snprintf(label, sizeof label, "talking host ours %.2f %%, anchor libopus encode %.2f %%, ratio %.2f",
                  ours, floor, ours / floor);
    std::fprintf(stderr, "  %s\n", label);
    state.SetLabel(label);
  }
  Run("rm -rf '" + work + "'");
#endif
}
BENCHMARK(RoomHostLoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
