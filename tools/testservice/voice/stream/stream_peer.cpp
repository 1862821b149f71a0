/*
 * Plays a scripted WebSocket server on a loopback port and records what clients send. AcceptLoop
 * runs on one thread and starts a Serve thread per connection, which reads the upgrade request,
 * sends the chosen reply and greeting, then parses client frames and passes them to the hook.
 * m_conns and m_records grow together, so one index names a connection in both; m_mu guards them
 * and the script, and m_cv wakes the waiting callers. Start comes first, and Stop ends and joins
 * the threads.
 */
#include "tools/testservice/voice/stream/stream_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace nskyz {
namespace testservice {

namespace {

// The largest client frame the peer takes; a longer one ends the connection.
constexpr uint64_t kMaxFrameBytes = 1 << 20;

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has gone
// into an error return instead of a SIGPIPE that would end the process. Callers hold the
// connection's sendMu so that two writes cannot mix.
bool WriteAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a%20b+c" gives "a b c". A '%' without two hex digits behind it is kept as it stands.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The query of the request line, "" when it has none.
std::string QueryOf(const std::string& request) {
  // Only the first line is searched, so a '?' in a header does not count. "GET /s?a=1 HTTP/1.1"
  // gives "a=1".
  const size_t lineEnd = request.find("\r\n");
  const std::string line = request.substr(0, lineEnd);
  const size_t q = line.find('?');
  if (q == std::string::npos) return "";
  const size_t sp = line.find(' ', q);
  return line.substr(q + 1, sp == std::string::npos ? std::string::npos : sp - q - 1);
}

// The first match wins. Names are compared without decoding, only the value is decoded, and
// `value` may be null when just presence matters.
bool FindQuery(const std::string& request, const std::string& name, std::string* value) {
  const std::string query = QueryOf(request);
  size_t at = 0;
  while (at <= query.size()) {
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) amp = query.size();
    const std::string part = query.substr(at, amp - at);
    const size_t eq = part.find('=');
    // For a part without '=' eq is npos, so the whole part is the name: "flag" is found with the
    // value "".
    if (part.substr(0, eq) == name) {
      if (value) *value = eq == std::string::npos ? "" : PercentDecode(part.substr(eq + 1));
      return true;
    }
    at = amp + 1;
  }
  return false;
}

}  // namespace

// Shared by m_conns and the Serve thread. The descriptor stays open until Stop closes it, even
// after the connection has ended.
struct StreamPeer::Conn {
  int fd = -1;
  std::mutex sendMu;  // one writer at a time
};

// Gives "" both for an absent name and for an empty value; HasQuery tells them apart.
std::string PeerConnection::QueryValue(const std::string& name) const {
  std::string v;
  FindQuery(request, name, &v);
  return v;
}

bool PeerConnection::HasQuery(const std::string& name) const { return FindQuery(request, name, nullptr); }

// Keeps the method: "GET /s?a=1 HTTP/1.1" gives "GET /s?a=1".
std::string PeerConnection::Target() const {
  const std::string line = request.substr(0, request.find("\r\n"));
  const size_t v = line.rfind(" HTTP/");
  return v == std::string::npos ? line : line.substr(0, v);
}

StreamPeer::StreamPeer() = default;

StreamPeer::~StreamPeer() { Stop(); }

bool StreamPeer::Start() {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  if (m_listen < 0) return false;
  const int one = 1;
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname reads it back below.
  addr.sin_port = 0;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

// Shutting the sockets down wakes the threads blocked in recv and accept. The accept thread is
// joined first, so that no Serve thread can be added after m_threads is taken. The joins run
// without m_mu, because Serve needs it to finish. Connection descriptors are closed last, since a
// number closed earlier could be reused while a thread still reads from it. A hook must not call
// this: its own thread would be among those joined.
void StreamPeer::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(m_mu);
    if (m_stopping && m_listen < 0) return;
    m_stopping = true;
    for (auto& c : m_conns) {
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
  }
  if (m_listen >= 0) ::shutdown(m_listen, SHUT_RDWR);
  if (m_acceptThread.joinable()) m_acceptThread.join();
  if (m_listen >= 0) ::close(m_listen);
  m_listen = -1;
  {
    std::lock_guard<std::mutex> g(m_mu);
    threads.swap(m_threads);
  }
  for (auto& t : threads) t.join();
  std::lock_guard<std::mutex> g(m_mu);
  for (auto& c : m_conns) {
    if (c->fd >= 0) ::close(c->fd);
    c->fd = -1;
  }
}

void StreamPeer::SetUpgradeReply(UpgradeReply reply) {
  std::lock_guard<std::mutex> g(m_mu);
  m_reply = reply;
}

void StreamPeer::SetGreeting(std::vector<std::pair<int, std::string>> frames) {
  std::lock_guard<std::mutex> g(m_mu);
  m_greeting = std::move(frames);
}

void StreamPeer::SetHook(Hook hook) {
  std::lock_guard<std::mutex> g(m_mu);
  m_hook = std::move(hook);
}

// Builds one final, unmasked frame, as a server sends it. The length takes the shortest form: 125
// fits in the second byte, 300 becomes 126, 01, 2C, and 70000 becomes 127 and eight bytes, high
// byte first.
std::string StreamPeer::Frame(int opcode, const std::string& payload) {
  std::string f;
  f += static_cast<char>(0x80 | (opcode & 0x0F));
  const uint64_t n = payload.size();
  if (n < 126) {
    f += static_cast<char>(n);
  } else if (n <= 0xFFFF) {
    f += static_cast<char>(126);
    f += static_cast<char>((n >> 8) & 0xFF);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(127);
    for (int i = 7; i >= 0; --i) f += static_cast<char>((n >> (8 * i)) & 0xFF);
  }
  return f + payload;
}

// Writes to the newest connection only. m_mu is released before the write, so a client that reads
// slowly holds up other writers of its connection but not the whole peer.
bool StreamPeer::SendRaw(const std::string& bytes) {
  std::shared_ptr<Conn> conn;
  {
    std::lock_guard<std::mutex> g(m_mu);
    if (m_conns.empty() || m_records.back().closed) return false;
    conn = m_conns.back();
  }
  std::lock_guard<std::mutex> g(conn->sendMu);
  return conn->fd >= 0 && WriteAll(conn->fd, bytes);
}

bool StreamPeer::SendFrame(int opcode, const std::string& payload) { return SendRaw(Frame(opcode, payload)); }

// Only shuts the newest connection down. Its Serve thread then sees the end of the stream and
// marks the record closed.
void StreamPeer::CloseConnection() {
  std::lock_guard<std::mutex> g(m_mu);
  if (!m_conns.empty() && m_conns.back()->fd >= 0) ::shutdown(m_conns.back()->fd, SHUT_RDWR);
}

// `pred` runs with m_mu held, so it must look only at its argument; calling a peer method that
// locks m_mu would deadlock. At the time-out the result is what `pred` says then.
bool StreamPeer::WaitFor(const std::function<bool(const std::vector<PeerConnection>&)>& pred, int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_mu);
  return m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_records); });
}

bool StreamPeer::WaitConnections(size_t n, int timeoutMs) {
  return WaitFor([n](const std::vector<PeerConnection>& c) { return c.size() >= n; }, timeoutMs);
}

bool StreamPeer::WaitFrames(size_t connection, size_t n, int timeoutMs) {
  return WaitFor(
      [&](const std::vector<PeerConnection>& c) {
        return c.size() > connection && c[connection].frames.size() >= n;
      },
      timeoutMs);
}

std::vector<PeerConnection> StreamPeer::Connections() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_records;
}

void StreamPeer::AcceptLoop() {
  for (;;) {
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0) return;
    const int one = 1;
    // Without this the system could hold back small writes and join them, undoing the pieces of
    // kSplit.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> g(m_mu);
    // Tested under the lock Stop uses to go through m_conns: a connection is either listed in time
    // to be shut down there or closed here.
    if (m_stopping) {
      ::close(fd);
      return;
    }
    auto conn = std::make_shared<Conn>();
    conn->fd = fd;
    const size_t index = m_records.size();
    m_records.emplace_back();
    m_conns.push_back(conn);
    // The thread gets an index, not a reference, because m_records may move its elements as it
    // grows.
    m_threads.emplace_back([this, conn, index] { Serve(conn, index); });
    m_cv.notify_all();
  }
}

void StreamPeer::Serve(std::shared_ptr<Conn> conn, size_t index) {
  // Bytes received but not yet used. TCP keeps no message borders, so one recv may bring half a
  // frame or several.
  std::string in;
  char buf[4096];
  bool upgraded = false;
  auto finish = [&] {
    std::lock_guard<std::mutex> g(m_mu);
    m_records[index].closed = true;
    m_cv.notify_all();
  };
  for (;;) {
    const ssize_t n = ::recv(conn->fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    if (!upgraded) {
      const size_t end = in.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      UpgradeReply reply;
      std::vector<std::pair<int, std::string>> greeting;
      {
        std::lock_guard<std::mutex> g(m_mu);
        m_records[index].request = in.substr(0, end + 4);
        reply = m_reply;
        greeting = m_greeting;
        m_cv.notify_all();
      }
      // What follows the blank line stays in `in` and is parsed as frames below.
      in.erase(0, end + 4);
      upgraded = true;
      std::string frames;
      // The greeting goes out right behind the headers, so the client may get both in one read.
      // Only kAccept and kSplit send it.
      for (const auto& f : greeting) frames += Frame(f.first, f.second);
      // Held through the whole reply, pauses included, so that SendRaw cannot put bytes between
      // the pieces.
      std::lock_guard<std::mutex> g(conn->sendMu);
      switch (reply) {
        case UpgradeReply::kAccept:
          WriteAll(conn->fd,
                   "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n" +
                       frames);
          break;
        case UpgradeReply::kMissingAccept:
          WriteAll(conn->fd,
                   "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
          break;
        case UpgradeReply::kEndlessHeader:
          // 98304 bytes of one header and no blank line, so the client never sees the headers end.
          WriteAll(conn->fd, "HTTP/1.1 101 Switching Protocols\r\nX-Pad: " + std::string(96 * 1024, 'p'));
          break;
        case UpgradeReply::kNotHttp:
          WriteAll(conn->fd, "SSH-2.0-peer\r\n\r\n");
          break;
        case UpgradeReply::kSplit: {
          const std::string whole =
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n" +
              frames;
          // The cuts fall inside the status line, after "HTTP/1.1 101 Switchi", and inside a
          // header name, after "Sec-W".
          const size_t a = 20, b = whole.find("Sec-WebSocket") + 5;
          WriteAll(conn->fd, whole.substr(0, a));
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          WriteAll(conn->fd, whole.substr(a, b - a));
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          WriteAll(conn->fd, whole.substr(b));
          break;
        }
      }
    }
    // Client frames.
    for (;;) {
      // Each break here waits for more input. Nothing is removed from `in` until the frame is
      // complete, so parsing starts again at its first byte.
      if (in.size() < 2) break;
      const auto* p = reinterpret_cast<const unsigned char*>(in.data());
      ClientFrame f;
      f.fin = (p[0] & 0x80) != 0;
      f.opcode = p[0] & 0x0F;
      f.masked = (p[1] & 0x80) != 0;
      uint64_t len = p[1] & 0x7F;
      size_t head = 2;
      if (len == 126) {
        if (in.size() < 4) break;
        len = (static_cast<uint64_t>(p[2]) << 8) | p[3];
        head = 4;
      } else if (len == 127) {
        if (in.size() < 10) break;
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
        head = 10;
      }
      // Checked before waiting for the payload; otherwise `in` would keep growing towards whatever
      // length the client announced.
      if (len > kMaxFrameBytes) {
        ::shutdown(conn->fd, SHUT_RDWR);
        finish();
        return;
      }
      const size_t maskAt = head;
      if (f.masked) head += 4;
      // A masked frame with 5 payload bytes needs 2 + 4 + 5 = 11 bytes.
      if (in.size() < head + len) break;
      f.payload = in.substr(head, static_cast<size_t>(len));
      // The four mask bytes repeat over the payload. `p` points into `in`, so this must come
      // before the erase.
      if (f.masked) {
        for (size_t i = 0; i < f.payload.size(); ++i)
          f.payload[i] = static_cast<char>(f.payload[i] ^ p[maskAt + (i & 3)]);
      }
      in.erase(0, head + static_cast<size_t>(len));
      Hook hook;
      {
        std::lock_guard<std::mutex> g(m_mu);
        m_records[index].frames.push_back(f);
        hook = m_hook;
        m_cv.notify_all();
      }
      // Runs on a copy and without m_mu, so the hook may call SendFrame or SetHook. It sees
      // control frames too; a ping or close gets no answer unless the hook returns one. All its
      // answers go out in one write.
      if (hook) {
        std::string out;
        for (const auto& r : hook(index, f)) out += Frame(r.first, r.second);
        if (!out.empty()) {
          std::lock_guard<std::mutex> g(conn->sendMu);
          WriteAll(conn->fd, out);
        }
      }
    }
  }
  finish();
}

}  // namespace testservice
}  // namespace nskyz
