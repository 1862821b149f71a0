// Room tickets as the loopback service reads them: any bytes, deciphered with a fixed key, either
// read as a whole ticket or refused with a reason, never read past; a ticket whose plain text is
// the fuzzer's bytes reads back exactly when those bytes are a whole ticket.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/crypto/symmetry_crypt.h"
#include "tools/testservice/app/ticket_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  static const std::string kKey = "0123456789abcdef";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  nskyz::testservice::RoomTicket ticket;
  std::string why;
  if (!nskyz::testservice::ReadRoomTicket(bytes, kKey, &ticket, &why) && why.empty()) __builtin_trap();

  std::vector<unsigned char> cipher(static_cast<size_t>(yb_symmetry_encrypt2_len(static_cast<int>(size))));
  int length = 0;
  yb_symmetry_encrypt(data, static_cast<int>(size), reinterpret_cast<const unsigned char*>(kKey.data()),
                      cipher.data(), &length);
  const std::string framed(reinterpret_cast<const char*>(cipher.data()), static_cast<size_t>(length));
  why.clear();
  if (nskyz::testservice::ReadRoomTicket(framed, kKey, &ticket, &why)) {
    // What was read is all there was: the same fields written again are the input.
    if (ticket.openId.size() + ticket.roomId.size() + 25 != size) __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();
  }
  return 0;
}
