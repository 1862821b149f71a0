// Reads arbitrary bytes as an SSO answer packet. With the first byte odd, the rest is taken as the
// inner answer instead: it is enciphered with the deployment key and framed, so that the inner
// decoder sees every shape of plaintext, not only what survives the cipher's checks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "config/sso_cipher.h"
#include "config/sso_cipher_key.h"
#include "config/sso_coder.h"
#include "transport/binary/bi_buffer.h"

using namespace nskyz::av;

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  std::vector<uint8_t> packet;
  if ((data[0] & 1) == 0) {
    packet.assign(data + 1, data + size);
  } else {
    unsigned char key[kSsoCipherKeyBytes];
    GetSsoCipherKey(key);
    const int plainLength = static_cast<int>(size - 1);
    std::vector<uint8_t> cipher(static_cast<size_t>(HBNyb_symmetry_encrypt2_len(plainLength)) + 8);
    int cipherLength = 0;
    HBNyb_symmetry_encrypt2(data + 1, plainLength, key, cipher.data(), &cipherLength);
    const uint8_t identifier[] = {'4', '2'};
    PutU32(packet, static_cast<uint32_t>(14 + sizeof(identifier) + cipherLength));
    PutU32(packet, 2000);
    packet.push_back(2);
    packet.push_back(30);
    PutU32(packet, sizeof(identifier) + 4);
    packet.insert(packet.end(), identifier, identifier + sizeof(identifier));
    packet.insert(packet.end(), cipher.begin(), cipher.begin() + cipherLength);
  }
  SSoCoder coder;
  CBIBuffer body;
  if (coder.DecodeSSoPacket(packet.empty() ? nullptr : packet.data(), static_cast<unsigned>(packet.size()),
                            body)) {
    // A decoded body is never empty and never longer than what came in.
    if (body.IsEmpty() || body.GetSize() > packet.size()) __builtin_trap();
  }
  return 0;
}
