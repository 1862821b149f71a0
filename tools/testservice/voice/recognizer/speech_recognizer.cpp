#include "tools/testservice/voice/recognizer/speech_recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <cctype>
#include <cstdio>
#include <mutex>
#include <sstream>

#include "tools/testservice/voice/recognizer/voice_file_audio.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr const char* kDebianModelDir = "/usr/share/pocketsphinx/model/en-us";

// The decoder library logs through process-wide state, and a "-logfn" setting closes the file an
// earlier decoder still writes to; so its chatter is dropped once for the process instead, and
// decoders are made and freed one at a time.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

void Discard(void*, err_lvl_t, const char*, ...) {}

// The library's own log file, once a caller named one; it stays open for the process.
std::FILE*& LogFile() {
  static std::FILE* file = nullptr;
  return file;
}

// The callback takes the library's messages, the log stream its settings dump (printed straight to
// the stream): both go to the named file, or nowhere.
void SilenceLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (LogFile()) {
      err_set_callback(&err_logfp_cb, nullptr);
      err_set_logfp(LogFile());
    } else {
      err_set_callback(&Discard, nullptr);
      err_set_logfp(nullptr);
    }
  });
}

// One blank between words, lower case; the decoder's fillers ("<sil>", "[noise]") never reach a
// hypothesis text, but trim defensively.
std::string Normalise(const char* hyp) {
  if (!hyp) return std::string();
  std::istringstream in(hyp);
  std::string word, out;
  while (in >> word) {
    if (word.empty() || word[0] == '<' || word[0] == '[') continue;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Alternate pronunciations come back as "word(2)".
    const size_t paren = word.find('(');
    if (paren != std::string::npos && paren > 0) word.resize(paren);
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace

bool SetRecognizerLogFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(LibraryLock());
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return false;
  if (LogFile()) std::fclose(LogFile());
  LogFile() = file;
  err_set_callback(&err_logfp_cb, nullptr);
  err_set_logfp(file);
  return true;
}

struct SpeechRecognizer::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  // The cepstral mean the model starts from. The decoder adapts it over each utterance; putting it
  // back at every start makes each utterance's text depend on that utterance alone.
  std::vector<mfcc_t> initialMean;
  cmn_t* Cmn() {
    feat_t* feat = ps_get_feat(ps);
    return feat ? feat->cmn_struct : nullptr;
  }
  ~Decoder() {
    std::lock_guard<std::mutex> hold(LibraryLock());
    if (ps) ps_free(ps);
    if (config) cmd_ln_free_r(config);
  }
};

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::Create(const RecognizerOptions& options,
                                                           std::string* error) {
  const std::string dir = options.modelDir.empty() ? kDebianModelDir : options.modelDir;
  const std::string hmm = dir + "/en-us";
  const std::string lm = dir + "/en-us.lm.bin";
  const std::string dict = dir + "/cmudict-en-us.dict";
  auto decoder = std::make_unique<Decoder>();
  std::unique_lock<std::mutex> hold(LibraryLock());
  SilenceLibrary();
  decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                dict.c_str(), "-samprate", "16000", nullptr);
  if (!decoder->config) {
    if (error) *error = "recogniser settings refused (model folder " + dir + ")";
    return nullptr;
  }
  decoder->ps = ps_init(decoder->config);
  if (!decoder->ps) {
    if (error) *error = "recogniser model cannot be loaded from " + dir;
    return nullptr;
  }
  if (cmn_t* cmn = decoder->Cmn()) {
    decoder->initialMean.resize(static_cast<size_t>(cmn->veclen));
    cmn_live_get(cmn, decoder->initialMean.data());
  }
  hold.unlock();
  return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(std::move(decoder)));
}

SpeechRecognizer::SpeechRecognizer(std::unique_ptr<Decoder> decoder) : m_decoder(std::move(decoder)) {}

SpeechRecognizer::~SpeechRecognizer() {
  if (m_inUtterance) ps_end_utt(m_decoder->ps);
}

bool SpeechRecognizer::StartUtterance() {
  if (m_inUtterance) EndUtterance();
  cmn_t* cmn = m_decoder->Cmn();
  if (cmn && !m_decoder->initialMean.empty()) cmn_live_set(cmn, m_decoder->initialMean.data());
  m_inUtterance = ps_start_utt(m_decoder->ps) == 0;
  return m_inUtterance;
}

bool SpeechRecognizer::Feed(const int16_t* samples, size_t count) {
  if (!m_inUtterance) return false;
  if (count == 0) return true;
  if (!samples) return false;
  return ps_process_raw(m_decoder->ps, samples, count, FALSE, FALSE) >= 0;
}

std::string SpeechRecognizer::Partial() {
  if (!m_inUtterance) return std::string();
  int32 score = 0;
  return Normalise(ps_get_hyp(m_decoder->ps, &score));
}

std::string SpeechRecognizer::EndUtterance() {
  if (!m_inUtterance) return std::string();
  m_inUtterance = false;
  if (ps_end_utt(m_decoder->ps) < 0) return std::string();
  int32 score = 0;
  return Normalise(ps_get_hyp(m_decoder->ps, &score));
}

std::string SpeechRecognizer::Recognize(const int16_t* samples, size_t count) {
  if (!StartUtterance()) return std::string();
  Feed(samples, count);
  return EndUtterance();
}

bool RecognizeVoiceFile(SpeechRecognizer& recognizer, const std::string& path, std::string* text,
                        std::string* error) {
  std::vector<int16_t> pcm;
  int rate = 0;
  if (!DecodeVoiceFile(path, &pcm, &rate, error)) return false;
  if (rate != kRecognizerRateHz) pcm = ResamplePcm(pcm, rate, kRecognizerRateHz);
  const std::string result = recognizer.Recognize(pcm);
  if (text) *text = result;
  return true;
}

bool RecognizeVoiceFile(const std::string& path, std::string* text, std::string* error) {
  std::unique_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::Create({}, error);
  if (!recognizer) return false;
  return RecognizeVoiceFile(*recognizer, path, text, error);
}

}  // namespace testservice
}  // namespace nskyz
