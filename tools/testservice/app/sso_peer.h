// sso_peer.h: the service's side of the SSO packet: reading a client's request (outer frame,
// deciphered inner packet) and framing an answer. Written from the packet layout, apart from the
// client's coder, so that a fault of one is not hidden by the other.
// Threads: reentrant.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace testservice {

struct SsoRequest {
  // Outer frame.
  uint32_t totalLength = 0;
  uint32_t fixedWord = 0;
  uint8_t fixedByte = 0;
  std::string ticket;
  uint8_t separatorByte = 0;
  std::string identifier;
  // Inner packet.
  uint32_t headLength = 0;
  uint32_t sequence = 0;
  uint32_t reservedWord = 0;
  std::string idField;  // 16 bytes: the app id big-endian, then zeros
  std::string fieldB;
  std::string serviceName;
  std::string cookie;
  std::string extraField;
  std::string fieldF;
  std::string fieldG;
  std::string body;

  uint32_t AppId() const;
};

// Reads a request with the 16-byte key; false with the reason in `why`.
bool ParseSsoRequest(const std::string& packet, const unsigned char* key, SsoRequest& out, std::string& why);

// An answer to `request` carrying `body`: the request's sequence, service name and identifier.
std::string BuildSsoAnswer(const SsoRequest& request, const std::string& body, const unsigned char* key);

}  // namespace testservice
}  // namespace nskyz
