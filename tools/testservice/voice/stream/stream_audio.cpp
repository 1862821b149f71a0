/*
 * Splits streamed voice messages into SILK packets and decodes packets into samples.
 * ReadSilkBatches and ReadVoiceFileRecords check the magic and share ReadRecords for the
 * length-prefixed records behind it, while ReadStreamChunk only takes the three-byte header off a
 * message. The packets either reader collects can go to DecodeSilk, in stream order.
 */
#include "tools/testservice/voice/stream/stream_audio.h"

#include "silk/pyxo_skp_silk_sdk_api.h"

namespace nskyz {
namespace testservice {

namespace {

const std::string kMagic = "#!SILK_V3";

// Appends the records of `bytes` from `at`; false with the reason on a cut record.
bool ReadRecords(const std::string& bytes, size_t at, std::vector<std::string>* packets, int* count,
                 std::string* error) {
  // The length is little-endian: bytes 03 01 mean 3 + 256 = 259. A length of 0 yields an empty
  // packet that still counts. Packets read before a cut record stay in `packets`.
  while (at < bytes.size()) {
    if (bytes.size() - at < 2) {
      *error = "a record length is cut";
      return false;
    }
    const size_t n = static_cast<unsigned char>(bytes[at]) |
                     (static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
    at += 2;
    if (bytes.size() - at < n) {
      *error = "a record is cut";
      return false;
    }
    packets->push_back(bytes.substr(at, n));
    at += n;
    ++*count;
  }
  return true;
}

}  // namespace

// Every message must end on a record boundary, as a record cannot continue in the next one. No
// messages at all gives ok with no packets. On failure framesPerMessage covers only the messages
// before the bad one.
SilkBatches ReadSilkBatches(const std::vector<std::string>& messages) {
  SilkBatches out;
  for (size_t i = 0; i < messages.size(); ++i) {
    size_t at = 0;
    if (i == 0) {
      // A message shorter than the magic compares unequal, so an empty first message is an error
      // as well.
      if (messages[0].compare(0, kMagic.size(), kMagic) != 0) {
        out.error = "the first message does not begin with the magic";
        return out;
      }
      at = kMagic.size();
    } else if (messages[i].compare(0, kMagic.size(), kMagic) == 0) {
      out.error = "the magic comes again in message " + std::to_string(i);
      return out;
    }
    int count = 0;
    if (!ReadRecords(messages[i], at, &out.packets, &count, &out.error)) return out;
    out.framesPerMessage.push_back(count);
  }
  out.ok = true;
  return out;
}

bool ReadStreamChunk(const std::string& message, StreamChunk* out) {
  if (message.size() < 3) return false;
  // Big-endian, unlike the record lengths: bytes 01 02 give 258.
  out->sequence = (static_cast<unsigned char>(message[0]) << 8) | static_cast<unsigned char>(message[1]);
  out->end = static_cast<unsigned char>(message[2]);
  out->audio = message.substr(3);
  return true;
}

bool ReadVoiceFileRecords(const std::string& bytes, std::vector<std::string>* packets, std::string* error) {
  if (bytes.compare(0, kMagic.size(), kMagic) != 0) {
    *error = "no magic";
    return false;
  }
  int count = 0;
  return ReadRecords(bytes, kMagic.size(), packets, &count, error);
}

// One decoder state serves all packets, because SILK carries state from packet to packet. Samples
// are appended to `pcm`, and those decoded before a failure remain there.
bool DecodeSilk(const std::vector<std::string>& packets, std::vector<int16_t>* pcm) {
  SKP_int32 size = 0;
  PYXO_SKP_Silk_SDK_Get_Decoder_Size(&size);
  std::vector<unsigned char> state(static_cast<size_t>(size));
  if (PYXO_SKP_Silk_SDK_InitDecoder(state.data()) != 0) return false;
  PYXO_SKP_SILK_SDK_DecControlStruct control{};
  control.API_sampleRate = 16000;
  std::vector<SKP_int16> out(PYXO_SKP_SILK_MAX_DECODED_SAMPLES);
  for (const std::string& p : packets) {
    // A packet may hold several frames; the same packet is passed again until the decoder reports
    // no more.
    do {
      SKP_int16 n = 0;
      if (PYXO_SKP_Silk_SDK_Decode(state.data(), &control, 0, reinterpret_cast<const SKP_uint8*>(p.data()),
                                   static_cast<SKP_int32>(p.size()), out.data(), &n) != 0) {
        return false;
      }
      pcm->insert(pcm->end(), out.begin(), out.begin() + n);
    } while (control.moreInternalDecoderFrames);
  }
  return true;
}

}  // namespace testservice
}  // namespace nskyz
