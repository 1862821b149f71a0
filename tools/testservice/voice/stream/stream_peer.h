// stream_peer.h: the loopback peer of the two speech-recognition WebSocket clients. A raw-TCP
// server on 127.0.0.1 with an ephemeral port: it takes any upgrade request (the clients send a fixed
// GUID or a UUID as their key, which a strict server refuses), answers it with a configurable reply,
// reads every client frame (it must be masked), keeps what each connection sent, and sends the
// frames a test or a recogniser asks for: text or binary, pings, silence.
// Threads: every member may be called from any thread. One thread accepts; each connection is read
// on a thread of its own; the hook runs there. Stop closes every connection and joins the threads;
// the destructor runs it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nskyz {
namespace testservice {

enum class UpgradeReply {
  kAccept,         // 101 with Upgrade, Connection and Sec-WebSocket-Accept
  kMissingAccept,  // 101 without the Sec-WebSocket-Accept line
  kNotHttp,        // a reply that does not begin with "HTTP"
  kSplit,          // the accepting reply in three pieces, a pause between them
  kEndlessHeader,  // a status line and 96 KiB of header that never ends
};

// One frame as a client sent it, unmasked.
struct ClientFrame {
  int opcode = 0;
  bool fin = false;
  bool masked = false;
  std::string payload;
};

struct PeerConnection {
  std::string request;  // the upgrade request as received, up to its empty line
  std::vector<ClientFrame> frames;
  bool closed = false;
  // The request line's query value of that name, percent-decoded ("" when absent).
  std::string QueryValue(const std::string& name) const;
  bool HasQuery(const std::string& name) const;
  // The request line without its protocol version ("GET /...").
  std::string Target() const;
};

class StreamPeer {
 public:
  // Called on the connection's thread for every client frame after the upgrade; what it returns
  // goes back to the client as frames (opcode, payload), in order.
  using Hook = std::function<std::vector<std::pair<int, std::string>>(size_t connection, const ClientFrame&)>;

  StreamPeer();
  ~StreamPeer();
  StreamPeer(const StreamPeer&) = delete;
  StreamPeer& operator=(const StreamPeer&) = delete;

  bool Start();
  void Stop();
  uint16_t port() const { return m_port; }

  void SetUpgradeReply(UpgradeReply reply);
  // Frames sent right after the upgrade reply of every connection (in the same write).
  void SetGreeting(std::vector<std::pair<int, std::string>> frames);
  void SetHook(Hook hook);

  // To the newest connection: one unmasked frame, or raw bytes. False without an open connection.
  bool SendFrame(int opcode, const std::string& payload);
  bool SendRaw(const std::string& bytes);
  // Closes the newest connection from the server's side.
  void CloseConnection();

  // Bounded waits (seconds), true when the condition came.
  bool WaitConnections(size_t n, int timeoutMs = 20000);
  bool WaitFrames(size_t connection, size_t n, int timeoutMs = 20000);
  bool WaitFor(const std::function<bool(const std::vector<PeerConnection>&)>& pred, int timeoutMs = 20000);
  std::vector<PeerConnection> Connections();

  // The unmasked server frame of a payload.
  static std::string Frame(int opcode, const std::string& payload);

 private:
  struct Conn;
  void AcceptLoop();
  void Serve(std::shared_ptr<Conn> conn, size_t index);

  int m_listen = -1;
  uint16_t m_port = 0;
  std::thread m_acceptThread;

  std::mutex m_mu;  // guards everything below
  std::condition_variable m_cv;
  bool m_stopping = false;
  UpgradeReply m_reply = UpgradeReply::kAccept;
  std::vector<std::pair<int, std::string>> m_greeting;
  Hook m_hook;
  std::vector<PeerConnection> m_records;
  std::vector<std::shared_ptr<Conn>> m_conns;
  std::vector<std::thread> m_threads;
};

}  // namespace testservice
}  // namespace nskyz
