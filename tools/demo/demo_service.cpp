#include "demo_service.h"

#include <openssl/rand.h>

#include "foundation/crypto/symmetry_crypt.h"
#include "tools/testservice/app/open_id_service.h"
#include "tools/testservice/app/tarn_service.h"
#include "tools/testservice/app/ticket_reader.h"

namespace kyzdemo {

namespace {

constexpr uint32_t kDemoRoomId = 1001;
constexpr const char* kRoomKey = "demo-room-key";
constexpr const char* kClientConfigService = "VideoCCSvc.opensdkhttp_emp";
constexpr size_t kKeyBytes = 16;

// A printable key of 16 characters, new for every run.
std::string NewKey() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kKeyBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
  std::string key;
  for (unsigned char b : bytes) key += kAlphabet[b % (sizeof kAlphabet - 1)];
  return key;
}

void PutU16(std::string* out, size_t v) {
  out->push_back(static_cast<char>(v >> 8 & 0xFF));
  out->push_back(static_cast<char>(v & 0xFF));
}

void PutU32(std::string* out, uint32_t v) {
  PutU16(out, v >> 16);
  PutU16(out, v & 0xFFFF);
}

// The ticket as the game's own server makes it: the plain text of the auth-buffer format
// enciphered with the app's key (texts cut to 127 bytes).
std::string WriteTicket(uint32_t appId, const std::string& roomId, const std::string& openId,
                        const std::string& key) {
  const std::string oid = openId.substr(0, 127);
  const std::string rid = roomId.substr(0, 127);
  std::string plain(1, '\x01');
  PutU16(&plain, oid.size());
  plain += oid;
  for (uint32_t v : {appId, 0u, 2100000000u, 0xFFFFFFFFu, 0u}) PutU32(&plain, v);
  PutU16(&plain, rid.size());
  plain += rid;
  std::string cipher(static_cast<size_t>(yb_symmetry_encrypt2_len(static_cast<int>(plain.size()))), '\0');
  int length = 0;
  yb_symmetry_encrypt(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()),
                      reinterpret_cast<const unsigned char*>(key.data()),
                      reinterpret_cast<unsigned char*>(&cipher[0]), &length);
  cipher.resize(static_cast<size_t>(length));
  return cipher;
}

}  // namespace

DemoService::DemoService() : m_key(NewKey()), m_room(kDemoRoomId) {}

DemoService::~DemoService() {
  m_app.Stop();
  m_room.server.Stop();
}

bool DemoService::Start() {
  if (m_key.size() != kKeyBytes || !m_room.server.Start()) return false;
  nskyz::testservice::EnterAnswer answer;
  answer.roomKey = kRoomKey;
  answer.servers = nskyz::testservice::LoopbackRoomEntries(m_room.server.TcpPort(), m_room.server.UdpPort());
  m_app.SetEnterAnswer(answer);
  m_app.SetTicketCheck([this](const std::string& ticket, const std::string& relationId,
                              const std::string& openId,
                              std::string* why) { return Check(ticket, relationId, openId, why); });
  // The start sequence's background requests: a small role document, no client configuration.
  nskyz::testservice::ServeTarn(m_app, 200, nskyz::testservice::SampleTarnDocument(1));
  m_app.SetServiceAnswer(kClientConfigService, "");
  return m_app.Start();
}

std::string DemoService::AppHost() const { return m_app.HostPort(0); }

std::string DemoService::RootFile() { return m_app.RootFile(); }

std::string DemoService::MakeTicket(const std::string& roomId, const std::string& openId) {
  return WriteTicket(kDemoAppId, roomId, openId, m_key);
}

bool DemoService::Check(const std::string& ticket, const std::string& relationId, const std::string& openId,
                        std::string* why) {
  nskyz::testservice::RoomTicket read;
  bool ok = nskyz::testservice::ReadRoomTicket(ticket, m_key, &read, why);
  if (ok && (read.appId != kDemoAppId || read.roomId != relationId)) {
    *why = "the ticket is for another app or room";
    ok = false;
  }
  if (ok && !openId.empty() && read.openId != openId) {
    *why = "the ticket is another member's";
    ok = false;
  }
  std::lock_guard<std::mutex> g(m_mu);
  (ok ? m_accepted : m_refused)++;
  return ok;
}

int DemoService::Accepted() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_accepted;
}

int DemoService::Refused() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_refused;
}

}  // namespace kyzdemo
