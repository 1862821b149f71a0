// https_server.h: a loopback HTTPS/1.1 server for tests and the demo. It listens on 127.0.0.1 with
// ephemeral ports, each listener with a certificate of its own kind from a certificate authority made
// at start, answers each request from a scripted route (status, header fields, body, delay, silence,
// or closing the connection) or a handler, and keeps a log of every request.
// Threads: Start, Stop and the route and log members may be called from any thread. One thread
// accepts; each connection is served on a thread of its own; handlers run there. Stop closes every
// connection, waits for the threads and is run by the destructor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/testservice/app/test_ca.h"

namespace nskyz {
namespace testservice {

// One request as the server read it, and what its handler noted about it.
struct HttpRequestRecord {
  int listener = 0;  // index of the listener that took it
  std::string method;
  std::string target;  // as on the request line
  std::string path;    // the target before "?"
  std::string query;   // the target after "?", without it
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Set by handlers: the fields they read, and why a request was refused (empty when it was not).
  std::map<std::string, std::string> fields;
  std::string error;

  // The value of the first header field of that name (compared without case), or null.
  const std::string* Header(const std::string& name) const;
  // The percent-decoded value of a query parameter, empty when absent.
  std::string QueryValue(const std::string& name) const;
  bool HasQuery(const std::string& name) const;
};

struct HttpAnswer {
  enum Kind {
    kRespond = 0,  // the status, fields and body after the delay
    kSilence = 1,  // nothing, until the client gives up or the server stops
    kClose = 2,    // the connection is closed without an answer (after the delay)
    // The head with a chunked body that never ends: `body` as one chunk every `streamIntervalMs`,
    // until the client lets go, the server stops or `streamForMs` have passed (the connection then
    // closes without the last chunk).
    kStream = 3,
  };
  Kind kind = kRespond;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int delayMs = 0;
  // When 0 or more: the head announces the whole body, only this many of its bytes are sent, and the
  // connection closes (a reply cut short).
  long cutBodyAt = -1;
  int streamIntervalMs = 0;
  int streamForMs = 60000;

  static HttpAnswer Respond(int status, std::string body = std::string());
  static HttpAnswer Silence();
  static HttpAnswer Close();
  // A reply that trickles or streams for ever (kStream).
  static HttpAnswer Stream(int status, std::string piece, int intervalMs);
};

class HttpsServer {
 public:
  enum CertificateKind {
    kTrusted = 0,    // issued by the server's authority for 127.0.0.1 and "localhost"
    kWrongName = 1,  // issued by the authority, but only for "wrong-name.invalid"
    kUntrusted = 2,  // issued for 127.0.0.1 by an authority nobody trusts
  };
  using Handler = std::function<HttpAnswer(HttpRequestRecord& request)>;

  HttpsServer();
  virtual ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Listeners are added before Start; the index of the new one.
  int AddListener(CertificateKind kind = kTrusted);
  // Starts every listener (one trusted listener when none was added); false when one cannot start.
  bool Start();
  void Stop();

  uint16_t Port(int listener = 0) const;
  // "127.0.0.1:<port>"
  std::string HostPort(int listener = 0) const;
  // The authority's root certificate, for the client's trusted roots.
  const std::string& RootPem() const { return m_ca.RootPem(); }
  // The root written to a file in a private temporary folder (for command-line clients); made once.
  std::string RootFile();

  // Answers for a path: queued answers first, one per request, then the route's lasting answer,
  // then its handler; a path with none of them gets 404.
  void SetAnswer(const std::string& path, const HttpAnswer& answer);
  void QueueAnswer(const std::string& path, const HttpAnswer& answer);
  void SetHandler(const std::string& path, Handler handler);
  void ClearRoutes();

  std::vector<HttpRequestRecord> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  // The body bytes every streamed reply has sent so far (kStream).
  uint64_t StreamedBytes() const { return m_streamed.load(); }
  // Waits until at least `count` requests were logged; false after `timeoutMs`.
  bool WaitForRequests(size_t count, int timeoutMs) const;

 private:
  struct Listener;
  struct Connection;
  struct Route {
    std::deque<HttpAnswer> queued;
    std::unique_ptr<HttpAnswer> lasting;
    Handler handler;
  };

  void AcceptLoop();
  void Serve(Connection* connection);
  HttpAnswer AnswerFor(HttpRequestRecord& request);
  void Log(const HttpRequestRecord& request);
  // Waits for `ms` or until Stop; false when stopping.
  bool Pause(int ms);
  void ReapFinished();

  TestCa m_ca;
  TestCa m_strangerCa;
  std::vector<std::unique_ptr<Listener>> m_listeners;  // fixed once started
  int m_wakeFds[2] = {-1, -1};                         // written by Stop to end the accept loop
  std::thread m_acceptThread;
  std::string m_rootFile;
  std::atomic<uint64_t> m_streamed{0};

  mutable std::mutex m_mu;  // guards everything below
  mutable std::condition_variable m_changed;
  bool m_stopping = false;
  bool m_started = false;
  std::map<std::string, Route> m_routes;
  std::vector<HttpRequestRecord> m_log;
  std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace testservice
}  // namespace nskyz
