#include "tools/testservice/voice/stream/stream_recognition.h"

#include <json/json.h>

#include "silk/pyxo_skp_silk_sdk_api.h"
#include "tools/testservice/voice/recognizer/speech_recognizer.h"
#include "tools/testservice/voice/stream/stream_audio.h"

namespace nskyz {
namespace testservice {

namespace {

const std::string kMagic = "#!SILK_V3";

std::string Write(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

}  // namespace

struct StreamRecognition::Session {
  std::vector<unsigned char> decoder;
  PYXO_SKP_SILK_SDK_DecControlStruct control{};
  std::unique_ptr<SpeechRecognizer> recognizer;
  std::string pending;  // voice-file bytes not yet cut into records
  bool magicSeen = false;
  std::string partial;
  int index = 0;

  bool Init(std::string* error) {
    SKP_int32 size = 0;
    PYXO_SKP_Silk_SDK_Get_Decoder_Size(&size);
    decoder.assign(static_cast<size_t>(size), 0);
    control.API_sampleRate = kRecognizerRateHz;
    if (PYXO_SKP_Silk_SDK_InitDecoder(decoder.data()) != 0) {
      *error = "decoder init";
      return false;
    }
    recognizer = SpeechRecognizer::Create({}, error);
    return recognizer && recognizer->StartUtterance();
  }
  // Cuts the records out of the voice-file bytes so far and feeds their audio.
  bool Take(const std::string& bytes, std::string* error) {
    pending += bytes;
    if (!magicSeen) {
      if (pending.size() < kMagic.size()) return true;
      if (pending.compare(0, kMagic.size(), kMagic) != 0) {
        *error = "the stream does not begin with the magic";
        return false;
      }
      pending.erase(0, kMagic.size());
      magicSeen = true;
    }
    std::vector<SKP_int16> pcm(PYXO_SKP_SILK_MAX_DECODED_SAMPLES);
    while (pending.size() >= 2) {
      const size_t n = static_cast<unsigned char>(pending[0]) |
                       (static_cast<size_t>(static_cast<unsigned char>(pending[1])) << 8);
      if (pending.size() < 2 + n) break;
      const auto* packet = reinterpret_cast<const SKP_uint8*>(pending.data() + 2);
      do {
        SKP_int16 count = 0;
        if (PYXO_SKP_Silk_SDK_Decode(decoder.data(), &control, 0, packet, static_cast<SKP_int32>(n),
                                     pcm.data(), &count) != 0) {
          *error = "a record does not decode";
          return false;
        }
        recognizer->Feed(pcm.data(), static_cast<size_t>(count));
      } while (control.moreInternalDecoderFrames);
      pending.erase(0, 2 + n);
    }
    return true;
  }
};

StreamRecognition::StreamRecognition(Road road) : m_road(road) {}

StreamRecognition::~StreamRecognition() = default;

StreamPeer::Hook StreamRecognition::Hook() {
  return [this](size_t connection, const ClientFrame& frame) { return OnFrame(connection, frame); };
}

std::string StreamRecognition::Error() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_error;
}

std::vector<std::pair<int, std::string>> StreamRecognition::OnFrame(size_t connection,
                                                                    const ClientFrame& frame) {
  std::vector<std::pair<int, std::string>> out;
  if (frame.opcode != 2) return out;
  std::lock_guard<std::mutex> g(m_lock);
  std::unique_ptr<Session>& session = m_sessions[connection];
  std::string error;
  if (!session) {
    session = std::make_unique<Session>();
    if (!session->Init(&error)) {
      m_error = error;
      return out;
    }
  }
  std::string audio = frame.payload;
  bool end = false;
  if (m_road == Road::kVoiceMessageStream) {
    StreamChunk chunk;
    if (!ReadStreamChunk(frame.payload, &chunk)) return out;
    audio = chunk.audio;
    end = chunk.end != 0;
  }
  if (!session->Take(audio, &error)) {
    m_error = error;
    return out;
  }
  const std::string partial = session->recognizer->Partial();
  if (m_road == Road::kRoomChannel) {
    if (partial.empty() || partial == session->partial) return out;
    session->partial = partial;
    Json::Value r(Json::objectValue);
    r["code"] = 0;
    r["result"]["slice_type"] = 1;
    r["result"]["index"] = session->index++;
    r["result"]["voice_text_str"] = partial;
    out.emplace_back(2, Write(r));
    return out;
  }
  Json::Value r(Json::objectValue);
  r["event"] = "asr";
  r["code"] = 0;
  if (end) {
    r["text"] = session->recognizer->EndUtterance();
    r["end"] = 1;
    r["download_url"] = "stream-" + std::to_string(connection);
    out.emplace_back(1, Write(r));
  } else if (!partial.empty() && partial != session->partial) {
    session->partial = partial;
    r["text"] = partial;
    r["end"] = 0;
    out.emplace_back(1, Write(r));
  }
  return out;
}

}  // namespace testservice
}  // namespace nskyz
