#include "tools/testservice/app/sso_peer.h"

#include <vector>

#include "foundation/crypto/symmetry_crypt.h"
#include "tools/testservice/app/wire_reader.h"

namespace nskyz {
namespace testservice {

uint32_t SsoRequest::AppId() const {
  if (idField.size() < 4) return 0;
  return (static_cast<uint32_t>(static_cast<uint8_t>(idField[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(idField[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(idField[2])) << 8) | static_cast<uint8_t>(idField[3]);
}

bool ParseSsoRequest(const std::string& packet, const unsigned char* key, SsoRequest& out, std::string& why) {
  WireReader outer(packet);
  if (!outer.U32(out.totalLength) || !outer.U32(out.fixedWord) || !outer.U8(out.fixedByte) ||
      !outer.Prefixed32(out.ticket) || !outer.U8(out.separatorByte) || !outer.Prefixed32(out.identifier)) {
    why = "outer frame does not read";
    return false;
  }
  if (out.totalLength != packet.size() || out.fixedWord != 2000 || out.fixedByte != 2 ||
      out.separatorByte != 30) {
    why = "outer frame values are wrong";
    return false;
  }
  const std::string cipher = outer.Rest();
  std::vector<unsigned char> plain(cipher.size() + 16);
  int plainLength = static_cast<int>(plain.size());
  if (cipher.size() > 0x7FFFFFF0u ||
      !yb_symmetry_decrypt2(reinterpret_cast<const unsigned char*>(cipher.data()),
                            static_cast<int>(cipher.size()), key, plain.data(), &plainLength)) {
    why = "cipher text does not decipher";
    return false;
  }
  const std::string inner(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(plainLength));
  WireReader r(inner);
  if (!r.U32(out.headLength) || !r.U32(out.sequence) || !r.U32(out.reservedWord) ||
      !r.Bytes(16, out.idField) || !r.Prefixed32(out.fieldB) || !r.Prefixed32(out.serviceName) ||
      !r.Prefixed32(out.cookie) || !r.Prefixed32(out.extraField) || !r.Prefixed32(out.fieldF) ||
      !r.Prefixed16(out.fieldG) || !r.Prefixed32(out.body)) {
    why = "inner packet does not read";
    return false;
  }
  const size_t head = 34 + out.idField.size() + out.fieldB.size() + out.serviceName.size() +
                      out.cookie.size() + out.extraField.size() + out.fieldF.size() + out.fieldG.size();
  if (out.headLength != head || r.Left() != 0) {
    why = "inner head length or size is wrong";
    return false;
  }
  return true;
}

std::string BuildSsoAnswer(const SsoRequest& request, const std::string& body, const unsigned char* key) {
  std::string inner;
  PutU32(inner, static_cast<uint32_t>(28 + request.serviceName.size()));  // everything before the body
  PutU32(inner, request.sequence);
  PutU32(inner, 0);
  PutPrefixed32(inner, std::string());
  PutPrefixed32(inner, request.serviceName);
  PutPrefixed32(inner, std::string());
  PutU32(inner, 0);
  PutPrefixed32(inner, body);
  std::vector<unsigned char> cipher(inner.size() + 32);
  int cipherLength = 0;
  yb_symmetry_encrypt2(reinterpret_cast<const unsigned char*>(inner.data()), static_cast<int>(inner.size()),
                       key, cipher.data(), &cipherLength);
  std::string out;
  PutU32(out, static_cast<uint32_t>(14 + request.identifier.size() + static_cast<size_t>(cipherLength)));
  PutU32(out, 2000);
  PutU8(out, 2);
  PutU8(out, 30);
  PutPrefixed32(out, request.identifier);
  out.append(reinterpret_cast<const char*>(cipher.data()), static_cast<size_t>(cipherLength));
  return out;
}

}  // namespace testservice
}  // namespace nskyz
