/*
 * Serves HTTP/1.1 over TLS on loopback ports, with one thread accepting connections and one more
 * per connection. Start issues certificates, binds the listeners and launches AcceptLoop, which
 * hands an accepted socket to Serve; Serve parses requests, gets an answer from AnswerFor, logs
 * the request and writes the reply. m_mu guards the routes, the log, the connection list and the
 * stop flag, and m_changed wakes those waiting for requests or pausing. The listener list is read
 * without the lock by the threads, so listeners must be added before Start. Stop unblocks and
 * joins the threads before it closes the listening sockets.
 */
#include "tools/testservice/app/https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace nskyz {
namespace testservice {

namespace {

// Tested between reads, so the buffer can pass this limit by up to one chunk before the connection
// is dropped.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;

const char* ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes are kept as they stand instead of failing: "a%20b+c" becomes "a b c", while
// "%zz" and a trailing "%2" come out unchanged.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i] == '+' ? ' ' : text[i]);
  }
  return out;
}

// The caller owns the returned context; null means the context could not be made or the
// certificate or key did not load.
SSL_CTX* ContextFor(const TestCertificate& certificate) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  BIO* certBio =
      BIO_new_mem_buf(certificate.certificatePem.data(), static_cast<int>(certificate.certificatePem.size()));
  BIO* keyBio =
      BIO_new_mem_buf(certificate.privateKeyPem.data(), static_cast<int>(certificate.privateKeyPem.size()));
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  const bool ok =
      cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
  // The context holds its own references to the certificate and key, so the local ones are
  // released on success and failure alike. These free functions accept null, which covers a PEM
  // that did not parse.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!ok) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

// Names match without regard to case and the first match wins. The pointer refers into `headers`,
// so it holds only while the record lives and its headers are not changed.
const std::string* HttpRequestRecord::Header(const std::string& name) const {
  for (const auto& field : headers) {
    if (strcasecmp(field.first.c_str(), name.c_str()) == 0) return &field.second;
  }
  return nullptr;
}

// Names are compared as sent, without percent-decoding, and a name with no '=' counts:
// "seq=7&identifier" has both. The loop ends because the last pair sets start to query.size() + 1.
bool HttpRequestRecord::HasQuery(const std::string& name) const {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    if (pair.substr(0, pair.find('=')) == name) return true;
    start = end + 1;
  }
  return false;
}

// A missing name and a name without a value both give an empty string; HasQuery tells them apart.
// Only the value is decoded, and the first pair with the name wins.
std::string HttpRequestRecord::QueryValue(const std::string& name) const {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name)
      return eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
    start = end + 1;
  }
  return std::string();
}

HttpAnswer HttpAnswer::Respond(int status, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

HttpAnswer HttpAnswer::Silence() {
  HttpAnswer a;
  a.kind = kSilence;
  return a;
}

HttpAnswer HttpAnswer::Close() {
  HttpAnswer a;
  a.kind = kClose;
  return a;
}

// `piece` is sent again and again as one chunk at a time. How long that lasts is set by
// streamForMs, which the caller sets on the returned answer.
HttpAnswer HttpAnswer::Stream(int status, std::string piece, int intervalMs) {
  HttpAnswer a;
  a.kind = kStream;
  a.status = status;
  a.body = std::move(piece);
  a.streamIntervalMs = intervalMs;
  return a;
}

// Start fills in the socket, port and context. Stop closes the socket, but the context stays until
// the server is destroyed.
struct HttpsServer::Listener {
  CertificateKind kind = kTrusted;
  int fd = -1;
  uint16_t port = 0;
  SSL_CTX* ctx = nullptr;
};

// Owned by m_connections while its thread runs. `done` tells ReapFinished that the thread can be
// joined without a long wait.
struct HttpsServer::Connection {
  int fd = -1;
  int listener = 0;
  SSL* ssl = nullptr;
  std::thread thread;
  std::atomic<bool> done{false};
};

// Two authorities, since clients are given only the first one's root; a certificate issued by the
// second therefore fails their verification.
HttpsServer::HttpsServer() : m_ca("kyz loopback test root"), m_strangerCa("kyz stranger root") {}

HttpsServer::~HttpsServer() {
  Stop();
  // Freed only after Stop has joined the connection threads, which create their TLS sessions from
  // these contexts.
  for (auto& l : m_listeners) SSL_CTX_free(l->ctx);
  if (!m_rootFile.empty()) {
    // The file goes first because rmdir removes only an empty directory.
    unlink(m_rootFile.c_str());
    rmdir(m_rootFile.substr(0, m_rootFile.rfind('/')).c_str());
  }
}

int HttpsServer::AddListener(CertificateKind kind) {
  auto l = std::make_unique<Listener>();
  l->kind = kind;
  m_listeners.push_back(std::move(l));
  return static_cast<int>(m_listeners.size()) - 1;
}

bool HttpsServer::Start() {
  if (m_started) return false;
  // A client that hangs up must not end the process through a write to its socket.
  signal(SIGPIPE, SIG_IGN);
  if (m_listeners.empty()) AddListener(kTrusted);
  if (pipe2(m_wakeFds, O_CLOEXEC) != 0) return false;
  for (auto& l : m_listeners) {
    TestCertificate cert;
    switch (l->kind) {
      case kTrusted:
        // The three kinds differ in one thing at a time: a certificate that passes, one from the
        // same authority for another host name, and one with the right names from the stranger
        // authority.
        cert = m_ca.Issue({"127.0.0.1"}, {"localhost"});
        break;
      case kWrongName:
        cert = m_ca.Issue({}, {"wrong-name.invalid"});
        break;
      case kUntrusted:
        cert = m_strangerCa.Issue({"127.0.0.1"}, {"localhost"});
        break;
    }
    l->ctx = ContextFor(cert);
    if (!l->ctx) return false;
    l->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (l->fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads the choice back so that Port
    // can report it.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (bind(l->fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(l->fd, 64) != 0 ||
        getsockname(l->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return false;
    }
    l->port = ntohs(addr.sin_port);
  }
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_started = true;
    m_stopping = false;
  }
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

// Safe to repeat in sequence: once stopped, further calls return at once, as when a derived
// class's destructor stops the server and the base destructor does so again. Must not be called
// from a handler, because it joins the thread the handler runs on.
void HttpsServer::Stop() {
  {
    std::lock_guard<std::mutex> g(m_mu);
    if (!m_started || m_stopping) return;
    m_stopping = true;
    // Shutting the sockets down makes blocked TLS reads and writes return, so the connection
    // threads can finish. The descriptors are closed by those threads themselves.
    for (auto& c : m_connections) shutdown(c->fd, SHUT_RDWR);
  }
  m_changed.notify_all();
  if (m_wakeFds[1] >= 0) {
    const char b = 1;
    (void)!write(m_wakeFds[1], &b, 1);
  }
  // Joined before the connection list is taken, so no new connection can be added afterwards.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> g(m_mu);
    // Taken out under the lock but joined without it: a finishing Serve needs m_mu to close its
    // descriptor, and joining with the lock held would deadlock.
    connections.swap(m_connections);
  }
  for (auto& c : connections) {
    if (c->thread.joinable()) c->thread.join();
  }
  for (auto& l : m_listeners) {
    if (l->fd >= 0) close(l->fd);
    l->fd = -1;
  }
  for (int& fd : m_wakeFds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  std::lock_guard<std::mutex> g(m_mu);
  m_started = false;
}

// Gives 0 for an index that does not exist as well as for a listener not yet bound.
uint16_t HttpsServer::Port(int listener) const {
  if (listener < 0 || listener >= static_cast<int>(m_listeners.size())) return 0;
  return m_listeners[listener]->port;
}

std::string HttpsServer::HostPort(int listener) const {
  return "127.0.0.1:" + std::to_string(Port(listener));
}

// Written once and then reused; the destructor removes it. A failure returns an empty string and
// caches nothing, so a later call tries again.
std::string HttpsServer::RootFile() {
  if (!m_rootFile.empty()) return m_rootFile;
  // A writable array, since mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/kyz-test-ca-XXXXXX";
  if (!mkdtemp(dir)) return std::string();
  const std::string path = std::string(dir) + "/root.pem";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  std::fwrite(m_ca.RootPem().data(), 1, m_ca.RootPem().size(), f);
  std::fclose(f);
  m_rootFile = path;
  return m_rootFile;
}

// A lasting answer hides a handler on the same path, because AnswerFor looks at queued answers,
// then the lasting one, then the handler.
void HttpsServer::SetAnswer(const std::string& path, const HttpAnswer& answer) {
  std::lock_guard<std::mutex> g(m_mu);
  m_routes[path].lasting = std::make_unique<HttpAnswer>(answer);
}

void HttpsServer::QueueAnswer(const std::string& path, const HttpAnswer& answer) {
  std::lock_guard<std::mutex> g(m_mu);
  m_routes[path].queued.push_back(answer);
}

void HttpsServer::SetHandler(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> g(m_mu);
  m_routes[path].handler = std::move(handler);
}

void HttpsServer::ClearRoutes() {
  std::lock_guard<std::mutex> g(m_mu);
  m_routes.clear();
}

std::vector<HttpRequestRecord> HttpsServer::Requests() const {
  std::lock_guard<std::mutex> g(m_mu);
  return m_log;
}

size_t HttpsServer::RequestCount() const {
  std::lock_guard<std::mutex> g(m_mu);
  return m_log.size();
}

void HttpsServer::ClearRequests() {
  std::lock_guard<std::mutex> g(m_mu);
  m_log.clear();
}

// Counts what the log holds in total, not what arrives after the call, so ClearRequests starts the
// count afresh. False means the time ran out.
bool HttpsServer::WaitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> g(m_mu);
  return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_log.size() >= count; });
}

void HttpsServer::Log(const HttpRequestRecord& request) {
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_log.push_back(request);
  }
  m_changed.notify_all();
}

// True when the full time has passed, false as soon as the server is stopping. Log wakes this wait
// too, but the predicate sends it back to sleep.
bool HttpsServer::Pause(int ms) {
  std::unique_lock<std::mutex> g(m_mu);
  return !m_changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_stopping; });
}

HttpAnswer HttpsServer::AnswerFor(HttpRequestRecord& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> g(m_mu);
    auto it = m_routes.find(request.path);
    if (it == m_routes.end()) return HttpAnswer::Respond(404, "no route");
    Route& route = it->second;
    if (!route.queued.empty()) {
      // A queued answer serves one request; when the queue is empty the route falls back to its
      // lasting answer or handler.
      HttpAnswer a = route.queued.front();
      route.queued.pop_front();
      return a;
    }
    if (route.lasting) return *route.lasting;
    handler = route.handler;
  }
  if (!handler) return HttpAnswer::Respond(404, "no route");
  // Called without m_mu, so a handler can use this server's own methods that lock, and other
  // connections are not held up by it.
  return handler(request);
}

void HttpsServer::ReapFinished() {
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> g(m_mu);
    for (size_t i = 0; i < m_connections.size();) {
      if (m_connections[i]->done.load()) {
        finished.push_back(std::move(m_connections[i]));
        // The last entry fills the gap, and i stays put so that the moved entry is examined next.
        // The order of connections does not matter.
        m_connections[i] = std::move(m_connections.back());
        m_connections.pop_back();
      } else {
        ++i;
      }
    }
  }
  // Joined outside the lock; `done` is the last thing Serve sets, so these threads are about to
  // end.
  for (auto& c : finished) c->thread.join();
}

void HttpsServer::AcceptLoop() {
  std::vector<pollfd> fds;
  for (auto& l : m_listeners) fds.push_back({l->fd, POLLIN, 0});
  // The wake pipe goes last, which keeps index i equal to the listener's index in the loop below.
  fds.push_back({m_wakeFds[0], POLLIN, 0});
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds.back().revents) return;
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int one = 1;
      // Turns off the delay that gathers small writes, so short replies and stream pieces leave at
      // once.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      // Done per accepted connection so that finished threads do not pile up until Stop.
      ReapFinished();
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      c->listener = static_cast<int>(i);
      Connection* raw = c.get();
      std::lock_guard<std::mutex> g(m_mu);
      // Stop may already have gone through the list to shut sockets down. A connection added now
      // would be missed and its thread could block the join.
      if (m_stopping) {
        close(fd);
        return;
      }
      m_connections.push_back(std::move(c));
      raw->thread = std::thread([this, raw] { Serve(raw); });
    }
  }
}

namespace {

// Reads until the head is complete; false on a closed or broken connection or an oversized head.
bool ReadHead(SSL* ssl, std::string& buffer, size_t& headEnd) {
  char chunk[16384];
  for (;;) {
    // Searched before reading, since the buffer may already hold a complete head left over from
    // the previous read. Bytes after the blank line stay in the buffer as the start of the body.
    headEnd = buffer.find("\r\n\r\n");
    if (headEnd != std::string::npos) return true;
    if (buffer.size() > kMaxHeadBytes) return false;
    const int n = SSL_read(ssl, chunk, sizeof(chunk));
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

bool WriteAll(SSL* ssl, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

// Owns the connection from handshake to close and loops while it is kept open. `buffer` outlives a
// single request, so bytes of a following request read early are not lost. A failed handshake
// skips the loop and leaves no log entry.
void HttpsServer::Serve(Connection* c) {
  SSL* ssl = SSL_new(m_listeners[c->listener]->ctx);
  SSL_set_fd(ssl, c->fd);
  std::string buffer;
  bool keepOpen = ssl && SSL_accept(ssl) == 1;
  while (keepOpen) {
    size_t headEnd = 0;
    if (!ReadHead(ssl, buffer, headEnd)) break;
    HttpRequestRecord request;
    request.listener = c->listener;
    const std::string head = buffer.substr(0, headEnd);
    buffer.erase(0, headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    // Taking the first and last space splits "POST /?seq=1 HTTP/1.1" into the method POST and the
    // target "/?seq=1", hence path "/" and query "seq=1". A line with a single space gives equal
    // positions and is refused.
    const size_t sp2 = requestLine.rfind(' ');
    bool bad = sp1 == std::string::npos || sp2 == sp1;
    if (!bad) {
      request.method = requestLine.substr(0, sp1);
      request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
      const size_t q = request.target.find('?');
      request.path = request.target.substr(0, q);
      if (q != std::string::npos) request.query = request.target.substr(q + 1);
    }
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      // The head was cut before its blank line, so the last header has no line end of its own.
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(pos, end - pos);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) {
        bad = true;
      } else {
        request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
      }
      pos = end + 2;
    }
    size_t length = 0;
    if (const std::string* te = request.Header("Transfer-Encoding")) {
      (void)te;
      bad = true;
      request.error = "chunked request bodies are not served";
    }
    if (const std::string* cl = request.Header("Content-Length")) {
      char* end = nullptr;
      const unsigned long long v = strtoull(cl->c_str(), &end, 10);
      // The whole value must be a number: "12x" and an empty value are refused, and "-1" wraps to
      // a huge number that exceeds the limit.
      if (cl->empty() || *end != '\0' || v > kMaxBodyBytes) {
        bad = true;
      } else {
        length = static_cast<size_t>(v);
      }
    }
    // The body of a bad request is not read, which is why the connection is closed after its 400:
    // the next request's start would be unknown.
    while (!bad && buffer.size() < length) {
      char chunk[16384];
      const int n = SSL_read(ssl, chunk, sizeof(chunk));
      if (n <= 0) {
        keepOpen = false;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    // A client that leaves in the middle of its body gets no answer and no log entry.
    if (!keepOpen) break;
    if (!bad) {
      request.body = buffer.substr(0, length);
      buffer.erase(0, length);
    }

    HttpAnswer answer;
    if (bad) {
      if (request.error.empty()) request.error = "malformed request head";
      std::fprintf(stderr, "testservice: 400 for %s: %s\n", request.target.c_str(), request.error.c_str());
      answer = HttpAnswer::Respond(400, request.error);
    } else {
      answer = AnswerFor(request);
    }
    // Logged after AnswerFor so the entry has the fields and error the handler noted, but before
    // any delay or write, so WaitForRequests also sees requests that are answered late or not at
    // all.
    Log(request);
    if (answer.delayMs > 0 && !Pause(answer.delayMs)) break;
    if (answer.kind == HttpAnswer::kClose) break;
    if (answer.kind == HttpAnswer::kSilence) {
      // Hold the connection until the client lets go or the server stops.
      char sink[4096];
      while (SSL_read(ssl, sink, sizeof(sink)) > 0) {
      }
      break;
    }
    if (answer.kind == HttpAnswer::kStream) {
      std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonOf(answer.status) + "\r\n";
      head += "Transfer-Encoding: chunked\r\n";
      for (const auto& field : answer.headers) head += field.first + ": " + field.second + "\r\n";
      head += "\r\n";
      char size[24];
      // Chunk sizes are hexadecimal: a piece of 26 bytes is preceded by "1a".
      std::snprintf(size, sizeof(size), "%zx\r\n", answer.body.size());
      const std::string chunk = size + answer.body + "\r\n";
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.streamForMs);
      // Stop shuts the connection down, so a write fails then, as it does once the client is gone.
      bool open = !answer.body.empty() && WriteAll(ssl, head);
      while (open && std::chrono::steady_clock::now() < end) {
        open = WriteAll(ssl, chunk);
        // Counts the piece's bytes only, without the chunk framing.
        if (open) m_streamed.fetch_add(answer.body.size());
        if (open && answer.streamIntervalMs > 0) open = Pause(answer.streamIntervalMs);
      }
      // No zero-length chunk is sent, so the client sees the connection end before the response is
      // complete.
      break;
    }
    const std::string* connection = request.Header("Connection");
    const bool closeAfter = bad || (connection && strcasecmp(connection->c_str(), "close") == 0);
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonOf(answer.status) + "\r\n";
    const bool bodyAllowed = answer.status != 204 && answer.status != 304 && answer.status >= 200;
    if (bodyAllowed) out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    for (const auto& field : answer.headers) out += field.first + ": " + field.second + "\r\n";
    out += closeAfter ? "Connection: close\r\n\r\n" : "\r\n";
    // A cut reply still announces the full length: with a body of 10 and cutBodyAt 4,
    // Content-Length says 10, four bytes follow and the connection closes. A negative value, or
    // one at or past the body's size, cuts nothing.
    const bool cut = answer.cutBodyAt >= 0 && static_cast<size_t>(answer.cutBodyAt) < answer.body.size();
    // HEAD gets the Content-Length of the body it would have received, but no body.
    if (bodyAllowed && request.method != "HEAD")
      out += cut ? answer.body.substr(0, static_cast<size_t>(answer.cutBodyAt)) : answer.body;
    if (!WriteAll(ssl, out) || closeAfter || cut) break;
  }
  if (ssl) {
    // Sends the TLS close notice, so it must come before the descriptor is closed.
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  {
    std::lock_guard<std::mutex> g(m_mu);
    // Stop may still shut this descriptor down; it is closed only under the lock.
    close(c->fd);
    c->fd = -1;
  }
  OPENSSL_thread_stop();  // this thread's TLS library state, before the thread is reaped
  // Must stay the last use of c: once this is set, ReapFinished may take the connection and
  // destroy it after the join.
  c->done.store(true);
}

}  // namespace testservice
}  // namespace nskyz
