/*
 * Runs festival's text2wave as a child process to turn text into 16 kHz mono PCM. The text goes
 * into a private temporary folder, the program writes a WAVE file next to it, and ReadWavMono
 * loads the result, which is resampled only if its header gives another rate. SynthesizeVoiceFile
 * hands the same PCM on to EncodeVoiceFile. Once the folder exists, a failure is recorded in `ok`
 * instead of returning, so control always reaches the cleanup at the end.
 */
#include "tools/testservice/voice/recognizer/festival_speech.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tools/testservice/voice/recognizer/speech_recognizer.h"
#include "tools/testservice/voice/recognizer/voice_file_audio.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr const char* kVoiceDir = "/usr/share/festival/voices/us/cmu_us_slt_arctic_hts";
constexpr const char* kSelectVoice = "(voice_cmu_us_slt_arctic_hts)";

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Tries each PATH folder in turn; empty entries are skipped, so "/usr/bin::/bin" tests two
// folders.
bool OnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= all.size()) {
    const size_t end = all.find(':', at);
    const std::string dir = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// Runs argv with no shell, output and errors to /dev/null; its exit status, -1 when it could not
// start or outlived `timeoutS` (then it is killed).
int Run(const std::vector<std::string>& args, int timeoutS) {
  std::vector<char*> argv;
  // execvp wants non-const pointers but leaves the strings alone; `args` outlives them.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit keeps the child from flushing stdio buffers and
    // running exit handlers copied from the parent. The caller sees 127 here, not -1.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
  int status = 0;
  for (;;) {
    // Polling with WNOHANG leaves room to check the deadline between looks; a plain waitpid would
    // block past it.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be reaped, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal has no exit status and counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool SpeechSynthesisAvailable() {
  struct stat st {};
  return OnPath("text2wave") && stat(kVoiceDir, &st) == 0 && S_ISDIR(st.st_mode);
}

bool SynthesizeSpeech(const std::string& text, std::vector<int16_t>* pcm16k, std::string* error,
                      const SpeechOptions& options) {
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(options.rate > 0.0f)) {
    SetError(error, "speaking rate must be above 0");
    return false;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kyz-tts-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so `dir` holds the real name from here on.
  if (!mkdtemp(dir.data())) {
    SetError(error, "temporary folder cannot be made");
    return false;
  }
  const std::string textPath = dir + "/text.txt";
  const std::string wavPath = dir + "/speech.wav";
  bool ok = false;
  {
    // The inner block closes the stream before text2wave opens the file.
    std::ofstream out(textPath, std::ios::binary);
    out << text << "\n";
    ok = static_cast<bool>(out.flush());
  }
  if (!ok) {
    SetError(error, "text cannot be written for festival");
  } else {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", static_cast<double>(options.rate));
    // The HTS engine's own speed factor; festival's duration stretch does not reach HTS voices.
    const std::string speed =
        std::string("(set! hts_engine_params (append hts_engine_params (list (list \"-r\" ") + rate + "))))";
    const int status =
        Run({"text2wave", "-eval", kSelectVoice, "-eval", speed, "-F", "16000", "-o", wavPath, textPath},
            options.timeoutS);
    int rateHz = 0;
    std::vector<int16_t> pcm;
    if (status != 0) {
      SetError(error, status < 0 ? "festival did not run or did not finish in time" : "festival failed");
      ok = false;
    } else if (!ReadWavMono(wavPath, &pcm, &rateHz, error)) {
      ok = false;
    } else if (pcm.empty()) {
      SetError(error, "festival made no audio");
      ok = false;
    } else {
      if (rateHz != kRecognizerRateHz) pcm = ResamplePcm(pcm, rateHz, kRecognizerRateHz);
      if (pcm16k) *pcm16k = std::move(pcm);
    }
  }
  // rmdir takes only an empty folder, so both files go first; removing a WAVE file that was never
  // made does no harm.
  std::remove(textPath.c_str());
  std::remove(wavPath.c_str());
  rmdir(dir.c_str());
  return ok;
}

bool SynthesizeVoiceFile(const std::string& text, const std::string& path, std::string* error,
                         const SpeechOptions& options) {
  std::vector<int16_t> pcm;
  if (!SynthesizeSpeech(text, &pcm, error, options)) return false;
  return EncodeVoiceFile(pcm, path, error);
}

}  // namespace testservice
}  // namespace nskyz
