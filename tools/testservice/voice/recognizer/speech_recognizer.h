// speech_recognizer.h: the voice service's recogniser: pocketsphinx with its US English model over
// 16 kHz mono 16-bit PCM, one utterance at a time, fed in pieces of any size. The partial
// hypothesis can be read at any time while an utterance runs; its end gives the final text.
// Threads: one recogniser is used by one thread at a time; several recognisers may run at once on
// different threads (each holds its own decoder). The model is loaded once per recogniser (about
// half a second).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

constexpr int kRecognizerRateHz = 16000;

struct RecognizerOptions {
  // The model folder; empty: the Debian package's US English model.
  std::string modelDir;
};

// Where the decoder library writes its settings dump and progress lines: the file at `path`
// (appended), for the whole process. Until it is called they go nowhere. False when the file cannot
// be opened.
bool SetRecognizerLogFile(const std::string& path);

class SpeechRecognizer {
 public:
  // A recogniser with its model loaded, or null with `error` saying why (model missing, decoder
  // refused its settings).
  static std::unique_ptr<SpeechRecognizer> Create(const RecognizerOptions& options = {},
                                                  std::string* error = nullptr);
  ~SpeechRecognizer();
  SpeechRecognizer(const SpeechRecognizer&) = delete;
  SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

  // Starts an utterance; one already running is ended first and its text dropped. False when the
  // decoder refuses.
  bool StartUtterance();
  // Feeds samples of the running utterance; false without one or when the decoder fails.
  bool Feed(const int16_t* samples, size_t count);
  // The best hypothesis so far, lower case words separated by one blank; "" before any word or
  // without an utterance.
  std::string Partial();
  // Ends the utterance and gives its final text ("" when nothing was recognised or none ran).
  std::string EndUtterance();
  bool InUtterance() const { return m_inUtterance; }

  // One whole utterance: start, feed everything, end.
  std::string Recognize(const int16_t* samples, size_t count);
  std::string Recognize(const std::vector<int16_t>& samples) {
    return Recognize(samples.data(), samples.size());
  }

 private:
  struct Decoder;
  explicit SpeechRecognizer(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> m_decoder;
  bool m_inUtterance = false;
};

// The text of a voice file ("#!SILK_V3" and its records): decoded with the library's SILK decoder
// and recognised. False with `error` set when the file cannot be read, is not a voice file, holds
// no decodable record, or no recogniser can be made.
bool RecognizeVoiceFile(const std::string& path, std::string* text, std::string* error = nullptr);
// The same with a recogniser of the caller's (so that the model is loaded once).
bool RecognizeVoiceFile(SpeechRecognizer& recognizer, const std::string& path, std::string* text,
                        std::string* error = nullptr);

}  // namespace testservice
}  // namespace nskyz
