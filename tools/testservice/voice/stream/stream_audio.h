// stream_audio.h: reads what the recognition clients stream. The room channel's binary messages
// hold the voice-file layout ("#!SILK_V3" once, then records of a little-endian 16-bit length and
// a SILK packet); the voice-message stream's messages hold a big-endian 16-bit sequence, an end
// byte and a piece of that layout. The records decode with the library's SILK decoder at 16 kHz.
// Threads: plain functions over their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

struct SilkBatches {
  bool ok = false;    // the layout held: magic first, whole records, nothing left over
  std::string error;  // why it did not
  std::vector<int> framesPerMessage;
  std::vector<std::string> packets;
};

// The records of consecutive messages of one connection.
SilkBatches ReadSilkBatches(const std::vector<std::string>& messages);

struct StreamChunk {
  int sequence = -1;
  int end = -1;
  std::string audio;
};
// False when the message is shorter than its three header bytes.
bool ReadStreamChunk(const std::string& message, StreamChunk* out);

// The records of a voice-file byte stream (magic included); false when it is not one.
bool ReadVoiceFileRecords(const std::string& bytes, std::vector<std::string>* packets, std::string* error);

// Decodes the packets one after another into 16 kHz samples; false when a packet does not decode.
bool DecodeSilk(const std::vector<std::string>& packets, std::vector<int16_t>* pcm);

}  // namespace testservice
}  // namespace nskyz
