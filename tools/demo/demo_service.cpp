/*
 * Sets up the service side of the demo: a room server, an application server whose enter answer
 * names that room server's ports, and the tickets that let members in. One random key per object
 * links MakeTicket, which makes a ticket with it, and Check, which the application server calls
 * back to read the ticket with the same key. The counts are shared between that callback and the
 * asking thread, under m_mu.
 */
#include "demo_service.h"

#include <openssl/rand.h>

#include "kyz/kyz_auth_buffer.h"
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
  // Subtracting 1 leaves the terminator out of the 62 choices: byte 200 gives 200 % 62 = 14, the
  // letter 'O'.
  for (unsigned char b : bytes) key += kAlphabet[b % (sizeof kAlphabet - 1)];
  return key;
}

}  // namespace

DemoService::DemoService() : m_key(NewKey()), m_room(kDemoRoomId) {}

DemoService::~DemoService() {
  // Stopped by hand because m_voice, m_speech and m_mu are declared after m_app and so are
  // destroyed before it, while its ticket check still uses m_mu.
  m_app.Stop();
  m_room.server.Stop();
}

bool DemoService::Start() {
  // A key that could not be made is empty and ends the start here. The room server goes first
  // because the enter answer below needs its ports.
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
  unsigned char ticket[512];
  const unsigned length = DIRUDE_AuthBuffer_GenAuthBuffer(kDemoAppId, roomId.c_str(), openId.c_str(),
                                                          m_key.c_str(), ticket, sizeof ticket);
  // The ticket is binary, so it is copied by length. A length of 0 or one that reaches the full
  // 512 bytes counts as failure.
  return length > 0 && length < sizeof ticket ? std::string(reinterpret_cast<const char*>(ticket), length)
                                              : std::string();
}

bool DemoService::Check(const std::string& ticket, const std::string& relationId, const std::string& openId,
                        std::string* why) {
  nskyz::testservice::RoomTicket read;
  // The tests run in order and the first to fail sets the reason: a ticket made for room "123" but
  // shown for "124" stops at the room test. An empty openId skips the member test.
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
