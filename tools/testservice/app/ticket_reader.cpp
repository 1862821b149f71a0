/*
 * Deciphers a room ticket and parses its plain text as one fixed sequence of fields.
 * ReadRoomTicket checks the key size, decrypts into a local buffer and walks it with Fields, whose
 * position only moves forward. The caller's ticket is written after the last check, so a failure
 * changes nothing but the reason.
 */
#include "tools/testservice/app/ticket_reader.h"

#include <vector>

#include "foundation/crypto/symmetry_crypt.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr size_t kKeyBytes = 16;
constexpr uint8_t kTicketVersion = 1;

// Reads big-endian fields in order; every read checks what is left.
class Fields {
 public:
  Fields(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool U8(uint8_t* v) {
    // m_at never passes m_size, so this unsigned difference cannot wrap.
    if (m_size - m_at < 1) return false;
    *v = m_data[m_at++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (m_size - m_at < 2) return false;
    *v = static_cast<uint16_t>(m_data[m_at] << 8 | m_data[m_at + 1]);
    m_at += 2;
    return true;
  }
  bool U32(uint32_t* v) {
    if (m_size - m_at < 4) return false;
    *v = static_cast<uint32_t>(m_data[m_at]) << 24 | static_cast<uint32_t>(m_data[m_at + 1]) << 16 |
         static_cast<uint32_t>(m_data[m_at + 2]) << 8 | m_data[m_at + 3];
    m_at += 4;
    return true;
  }
  bool Text(std::string* v) {
    uint16_t length = 0;
    // The bytes 00 03 61 62 63 read as "abc". A short text fails with its length already consumed,
    // so the caller must stop there.
    if (!U16(&length) || m_size - m_at < length) return false;
    v->assign(reinterpret_cast<const char*>(m_data + m_at), length);
    m_at += length;
    return true;
  }
  bool AtEnd() const { return m_at == m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

}  // namespace

bool ReadRoomTicket(const std::string& cipher, const std::string& key, RoomTicket* ticket, std::string* why) {
  if (key.size() != kKeyBytes) {
    *why = "the key is not 16 bytes";
    return false;
  }
  // The extra byte keeps the buffer non-empty for an empty cipher. plainLength goes in as the
  // buffer's size and is then used as the plain text's length.
  std::vector<uint8_t> plain(cipher.size() + 1);
  int plainLength = static_cast<int>(plain.size());
  if (cipher.size() > 4096 ||
      !yb_symmetry_decrypt(reinterpret_cast<const unsigned char*>(cipher.data()),
                           static_cast<int>(cipher.size()),
                           reinterpret_cast<const unsigned char*>(key.data()), plain.data(), &plainLength)) {
    *why = "the ticket does not decipher with the app's key";
    return false;
  }
  Fields f(plain.data(), static_cast<size_t>(plainLength));
  uint8_t version = 0;
  uint32_t zero1 = 0;
  uint32_t zero2 = 0;
  RoomTicket t;
  // The order of the calls is the order of the fields. With both texts empty a whole ticket is 25
  // bytes, and AtEnd refuses trailing ones.
  if (!f.U8(&version) || !f.Text(&t.openId) || !f.U32(&t.appId) || !f.U32(&zero1) || !f.U32(&t.expiry) ||
      !f.U32(&t.authBits) || !f.U32(&zero2) || !f.Text(&t.roomId) || !f.AtEnd()) {
    *why = "the ticket's plain text is cut short or too long";
    return false;
  }
  if (version != kTicketVersion || zero1 != 0 || zero2 != 0) {
    *why = "the ticket is of another version";
    return false;
  }
  *ticket = t;
  return true;
}

}  // namespace testservice
}  // namespace nskyz
