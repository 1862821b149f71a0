// The room-ticket generator. The app key is the caller's input and is never logged or kept.
#include <cstring>

#include "apiauth/byte_writer.h"
#include "foundation/log/log_writer.h"
#include "kyz/kyz_auth_buffer.h"

namespace {

constexpr size_t kAppKeyBytes = 16;
constexpr size_t kMaxIdBytes = 127;  // longer ids are cut to their first 127 bytes
constexpr int kTicketBufferBytes = 512;
constexpr signed char kTicketVersion = 1;
constexpr unsigned kExpTime = 2100000000;
constexpr unsigned kAuthBits = 0xFFFFFFFFu;

// Writes an id as its 16-bit length and its first bytes, up to kMaxIdBytes.
void WriteId(xel::byte_writer& writer, const char* id) {
  const size_t length = strnlen(id, kMaxIdBytes);
  writer.write_int16(static_cast<short>(length));
  writer.write_bytes(id, static_cast<int>(length));
}

}  // namespace

unsigned DIRUDE_AuthBuffer_GenAuthBuffer(unsigned appId, const char* roomId, const char* openId,
                                         const char* key, unsigned char* buffer, unsigned bufferLength) {
  if (roomId == nullptr) roomId = "";
  KYZ_LOGI("dwSdkAppid = %u, strRoomID = %s, dwExpTime = %u, dwAuthBits = %u\n", appId, roomId, kExpTime,
           kAuthBits);
  if (openId == nullptr || key == nullptr || strnlen(key, kAppKeyBytes + 1) != kAppKeyBytes) {
    KYZ_LOGE("auth buffer: %s", openId == nullptr ? "no open id" : "the app key is not 16 bytes long");
    return 0;
  }

  unsigned char plain[kTicketBufferBytes] = {};
  xel::byte_writer writer(plain, sizeof plain);
  writer.write_byte(kTicketVersion);
  WriteId(writer, openId);
  writer.write_int32(static_cast<int>(appId));
  writer.write_int32(0);
  writer.write_int32(static_cast<int>(kExpTime));
  writer.write_int32(static_cast<int>(kAuthBits));
  writer.write_int32(0);
  WriteId(writer, roomId);

  unsigned char cipher[kTicketBufferBytes] = {};
  int cipherLength = 0;
  symmetry_encrypt(plain, writer.bytes_write(), reinterpret_cast<const unsigned char*>(key), cipher,
                   &cipherLength);
  const unsigned length = static_cast<unsigned>(cipherLength);
  if (buffer != nullptr && length < bufferLength) {
    memset(buffer + length, 0, bufferLength - length);
    memcpy(buffer, cipher, length);
  }
  return length;
}
