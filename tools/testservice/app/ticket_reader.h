// ticket_reader.h: what the loopback service reads of a room ticket (auth buffer): the TEA-CBC
// frame deciphered with the app's 16-byte key, then the plain text: version 1, the open id, the app
// id, 0, the expiry time, the auth bits, 0 and the room id, all integers big-endian and each text
// behind its 16-bit length. The service checks tickets its side made; no host holds the key.
// Threads: plain functions, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace testservice {

struct RoomTicket {
  std::string openId;
  uint32_t appId = 0;
  uint32_t expiry = 0;
  uint32_t authBits = 0;
  std::string roomId;
};

// False, with the reason, for a key that is not 16 bytes, a frame that does not decipher with it
// or a plain text that is not a whole ticket of version 1.
bool ReadRoomTicket(const std::string& cipher, const std::string& key, RoomTicket* ticket, std::string* why);

}  // namespace testservice
}  // namespace nskyz
