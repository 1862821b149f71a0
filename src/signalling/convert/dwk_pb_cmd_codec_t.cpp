/*
 * Wraps the serialising and parsing of a message in checks, so that a failed step returns false.
 */
#include "signalling/convert/dwk_pb_cmd_codec_t.h"

#include <climits>

namespace DWKRoomLogic {
namespace PBCmdCodec {

bool SerializeBody(const nskyz::av::MessageLite& message, nskyz::av::CBIBuffer& out) {
  const int size = message.ByteSize();
  if (!KYZ_CHECK(size >= 1)) return false;
  if (!KYZ_CHECK(out.Resize(static_cast<uint32_t>(size)) != nullptr)) return false;
  return KYZ_CHECK(message.SerializeToArray(out.GetNativeBuf(), size));
}

bool ParseBody(const uint8_t* data, uint32_t length, nskyz::av::MessageLite& message) {
  // The parser takes a signed int, so a length above INT_MAX would turn negative in the cast
  // below.
  if (!KYZ_CHECK(length <= static_cast<uint32_t>(INT_MAX))) return false;
  if (!KYZ_CHECK(data != nullptr || length == 0)) return false;
  return KYZ_CHECK(message.ParseFromArray(data, static_cast<int>(length)));
}

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
