// sso_coder.h: builds the SSO request packet that every service request carries as its HTTPS body,
// and takes the service's SSO answer apart. The inner packet is enciphered with the SSO cipher and
// the deployment's key (sso_cipher_key.h).
// Threads: a coder keeps no state between calls but its cookie; encode and decode may run on any
// thread, one call per coder at a time.
#pragma once

#include <cstdint>
#include <string>

#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

// The service command names, by service index.
constexpr int kSSoServiceCount = 11;
// The name of a service index; "" outside 0 to 10.
const char* SSoServiceName(int serviceIndex);

// One request's parameters, filled by the request unit.
struct SSOCmdInfo {
  uint32_t sequence = 0;
  uint32_t firstAppId = 0;   // not used by the encoder
  uint32_t secondAppId = 0;  // written into the inner id field
  int32_t serviceIndex = 0;  // outside 0 to 10: an empty service name
  std::string identifier;    // the user's identifier, in clear in the outer frame
  std::string extraField;    // when not empty, its first 16 bytes (zero-filled) go into the packet
};

class SSoCoder {
 public:
  // Builds the request packet into `out`; false, with `out` unchanged, when either layer cannot be
  // written or the cipher yields nothing.
  bool EncodeSSoPacket(SSOCmdInfo& info, const unsigned char* payload, unsigned int length, CBIBuffer& out);
  // Takes an answer packet apart: true with `body` set to the inner answer's body; false (logged,
  // `body` untouched) for a frame that does not read, a cipher text that does not decipher, or an
  // empty inner packet or body.
  bool DecodeSSoPacket(unsigned char* data, unsigned int length, CBIBuffer& body);

  // The inner packet's cookie; empty unless set.
  CBIBuffer& Cookie() { return m_cookie; }

 private:
  CBIBuffer m_cookie;
};

}  // namespace av
}  // namespace nskyz
