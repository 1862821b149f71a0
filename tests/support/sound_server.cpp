/*
 * Runs a throwaway PulseAudio server as a child process and offers signal maths for judging what
 * was recorded through it. Start makes the folder and the server script, then Spawn forks the
 * server and polls it through Run until it answers. Restart goes through Kill and Spawn again,
 * reusing the folder and script Start left behind. m_dir and m_pid carry the state: an empty m_dir
 * means no folder to remove, and an m_pid of -1 means no child to signal or reap. The signal
 * helpers below share no state with the server.
 */
#include "support/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace kyz_test {

namespace {

// The time-out message in Spawn spells this bound out as 20 s, so change both together.
constexpr int kStartBoundMs = 20000;

// Makes one shell word of s, which must hold no single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

// The server has to be dead before its folder goes, or it could still write files there during the
// removal.
SoundServer::~SoundServer() {
  Kill();
  if (!m_dir.empty()) {
    const std::string rm = "rm -rf " + Quote(m_dir);
    if (std::system(rm.c_str()) != 0) {
    }
  }
}

// Call it once per object: a second call would overwrite m_dir and m_pid, and the first folder and
// process would no longer be cleaned up.
bool SoundServer::Start(std::string* why) {
  char pattern[] = "/tmp/kyz_pulse_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *why = "no temporary folder";
    return false;
  }
  // Set only once the folder exists; mkdtemp has by now replaced the X's in pattern with the real
  // name.
  m_dir = pattern;
  mkdir((m_dir + "/runtime").c_str(), 0700);
  std::ofstream script(m_dir + "/server.pa");
  // The socket name "native" has to match Address(), and "cli" has to lie in the folder that Run
  // passes as PULSE_RUNTIME_PATH.
  script << "load-module module-native-protocol-unix socket=" << m_dir << "/native auth-anonymous=1\n"
         << "load-module module-cli-protocol-unix socket=" << m_dir << "/cli\n"
         << "load-module module-null-sink sink_name=kyz_speaker rate=48000 channels=2 "
            "sink_properties=device.description=KyzSpeaker\n"
         << "load-module module-null-sink sink_name=kyz_mic_feed rate=48000 channels=1 "
            "sink_properties=device.description=KyzMicFeed\n"
         << "set-default-sink kyz_speaker\n"
         << "set-default-source kyz_mic_feed.monitor\n";
  // Closing flushes the script to disk before the server reads it.
  script.close();
  return Spawn(why);
}

bool SoundServer::Spawn(std::string* why) {
  const std::string runtime = m_dir + "/runtime";
  const std::string script = m_dir + "/server.pa";
  const std::string log = "--log-target=file:" + m_dir + "/server.log";
  // No configuration of the machine's: no default script (-n), no D-Bus, no exit when idle, and the
  // flags a root user needs to run a per-user server.
  std::vector<std::string> args = {"pulseaudio",
                                   "-n",
                                   "-F",
                                   script,
                                   "--system=false",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--disallow-exit",
                                   "--use-pid-file=false",
                                   "--realtime=false",
                                   "--high-priority=false",
                                   log};
  // This list replaces the whole environment, so a PULSE_SERVER or similar variable set for the
  // tests does not reach the server.
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime, "PULSE_RUNTIME_PATH=" + runtime + "/pulse",
                                  "HOME=" + m_dir, "PATH=/usr/bin:/bin"};
  // The pointers lead into the strings of args and env, so neither vector may change from here on.
  // Everything is built before the fork, which leaves the child no memory to allocate.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  m_pid = fork();
  if (m_pid == 0) {
    // The server ends with the test binary, however that ends, and holds none of its pipes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent pid reveals that. Linux ties the signal to the thread that forked, so Spawn belongs
    // on a thread that outlives the server.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvpe("pulseaudio", argv.data(), envp.data());
    // Reached only when exec fails. _exit skips the exit handlers and buffered output copied from
    // the test binary, and the parent's waitpid below reports the early end.
    _exit(127);
  }
  if (m_pid < 0) {
    m_pid = -1;
    *why = "pulseaudio cannot be started";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int code = -1;
    Run("pactl info", &code);
    if (code == 0) {
      // pacmd finds the server by the pid file beside its command socket.
      std::ofstream(m_dir + "/pid") << m_pid << "\n";
      return true;
    }
    int status;
    // WNOHANG keeps the loop polling while the server lives. Once the child is reaped its pid may
    // be reused, so m_pid is cleared and Kill cannot hit a stranger.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      *why = "pulseaudio ended at its start; see " + m_dir + "/server.log";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  *why = "pulseaudio did not answer within 20 s";
  // m_pid stays set here, so Kill or the destructor still ends the slow server.
  return false;
}

void SoundServer::RemoveFolderAtExit() {
  // One exit handler serves all registered folders. The list is never destroyed, so the handler
  // can still read it during exit.
  static std::vector<std::string>* folders = [] {
    auto* list = new std::vector<std::string>();
    std::atexit([] {
      for (const std::string& f : *folders) {
        if (std::system(("rm -rf " + Quote(f)).c_str()) != 0) {
        }
      }
    });
    return list;
  }();
  folders->push_back(m_dir);
}

void SoundServer::Kill() {
  // The guard matters beyond skipping work: kill() with pid -1 would signal every process the user
  // may signal.
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  int status;
  // Waiting reaps the child and ensures it is gone before Restart spawns another in the same
  // folder.
  waitpid(m_pid, &status, 0);
  m_pid = -1;
}

// The command is pasted into a shell line, so the variables reach only its first simple command,
// not later parts of a pipeline. The call blocks until the command closes its output.
std::string SoundServer::Run(const std::string& command, int* code) const {
  const std::string full = "PULSE_SERVER=" + Quote(Address()) + " PULSE_RUNTIME_PATH=" + Quote(m_dir) +
                           " HOME=" + Quote(m_dir) + " " + command + " 2>/dev/null";
  std::string out;
  FILE* p = popen(full.c_str(), "r");
  if (p == nullptr) {
    if (code) *code = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  // An exit status of 1 gives 1; a shell ended by a signal gives -1, as does a failed popen.
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// ---- Signals ----

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
  std::ofstream out(path, std::ios::binary);
  // Both writers copy the host's byte order, which is WAV's own on a little-endian machine.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // 36 counts the header bytes after this field: 4 for "WAVE", 24 for the format chunk, 8 for the
  // data chunk's header. 100 samples give 200 data bytes and a 236 here.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
  return static_cast<bool>(out);
}

std::vector<int16_t> ReadRawS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An odd last byte is dropped: 5 bytes give 2 samples. An unreadable file gives none.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(samples.size() * 2),
            reinterpret_cast<char*>(samples.data()));
  return samples;
}

std::vector<int16_t> Chirp(size_t samples, uint32_t rate, double amplitude) {
  std::vector<int16_t> v(samples);
  double phase = 0;
  for (size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / samples;
    const double hz = 300.0 + 2700.0 * t;
    // Summing the phase step by step keeps the wave continuous while the frequency rises.
    phase += 2 * M_PI * hz / rate;
    const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
    // The swell factor moves between 0.3 and 1, three cycles over the signal, so amplitude is the
    // peak's share of full scale and must not exceed 1.
    v[i] = static_cast<int16_t>(std::lround(32767.0 * amplitude * (0.3 + 0.7 * swell) * std::sin(phase)));
  }
  return v;
}

double ToneShare(const int16_t* x, size_t n, double hz, uint32_t rate) {
  if (n == 0) return 0;
  // The mean is removed first so that a constant offset does not count as energy.
  double mean = 0;
  for (size_t i = 0; i < n; ++i) mean += x[i];
  mean /= static_cast<double>(n);
  const double w = 2 * M_PI * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = x[i] - mean;
    energy += v * v;
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // A pure tone of the bin's frequency gives power = energy * n / 2.
  return energy > 0 ? power / (energy * static_cast<double>(n) / 2) : 0;
}

double MedianFrameLevelDb(const int16_t* x, size_t n, uint32_t rate) {
  // At 48000 Hz a frame is 960 samples, and a partial last frame is ignored. The rate must be at
  // least 50, or the loop would not advance.
  const size_t frame = rate / 50;
  std::vector<double> levels;
  for (size_t at = 0; at + frame <= n; at += frame) {
    double sum = 0;
    for (size_t i = 0; i < frame; ++i) sum += static_cast<double>(x[at + i]) * x[at + i];
    const double rms = std::sqrt(sum / frame) / 32768.0;
    // Digital silence gets -200 because its logarithm is not finite.
    levels.push_back(rms > 0 ? 20 * std::log10(rms) : -200);
  }
  if (levels.empty()) return -200;
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2),
                   levels.end());
  return levels[levels.size() / 2];
}

double Correlation(const std::vector<int16_t>& ref, const std::vector<int16_t>& sig, size_t offset) {
  if (offset >= sig.size()) return 0;
  const size_t n = std::min(ref.size(), sig.size() - offset);
  // A very short overlap could match well by chance, so it scores 0.
  if (n < 100) return 0;
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (size_t i = 0; i < n; ++i) {
    const double a = ref[i], b = sig[offset + i];
    sa += a;
    sb += b;
    saa += a * a;
    sbb += b * b;
    sab += a * b;
  }
  // The division by n is left out of covariance and variances alike, as it cancels in the ratio. A
  // copy at half the level still scores about 1, an inverted one about -1, a constant signal 0.
  const double cov = sab - sa * sb / n;
  const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

size_t BestOffset(const std::vector<int16_t>& ref, const std::vector<int16_t>& sig) {
  // The capture is silent until the file starts: its first loud sample is near the start.
  int16_t peak = 0;
  for (int16_t v : ref) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
  size_t onset = 0;
  while (onset < sig.size() && std::abs(sig[onset]) < peak / 8) ++onset;
  // Offsets are unsigned: an onset of 1000 has to start at 0 rather than wrap around.
  const size_t from = onset > 2400 ? onset - 2400 : 0;
  size_t best = from;
  // Below any possible correlation, so the first candidate is always taken.
  double bestCorr = -2;
  // A coarse step over 100 ms around the onset, then every sample near the best.
  for (size_t at = from; at < onset + 2400 && at < sig.size(); at += 16) {
    // The coarse pass compares at most the first 9600 reference samples to keep each step cheap.
    const double c = Correlation(
        std::vector<int16_t>(ref.begin(), ref.begin() + std::min<size_t>(ref.size(), 9600)), sig, at);
    if (c > bestCorr) {
      bestCorr = c;
      best = at;
    }
  }
  const size_t lo = best > 16 ? best - 16 : 0;
  // Coarse scores came from a shortened reference and cannot be compared with the full-length ones
  // that follow.
  bestCorr = -2;
  for (size_t at = lo; at < best + 16 && at < sig.size(); ++at) {
    const double c = Correlation(ref, sig, at);
    if (c > bestCorr) {
      bestCorr = c;
      best = at;
    }
  }
  return best;
}

}  // namespace kyz_test
