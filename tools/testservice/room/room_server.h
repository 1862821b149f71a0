// room_server.h: RoomServer, the loopback room server of the test service: 127.0.0.1 with an
// ephemeral TCP port and an ephemeral UDP port, started and stopped by the test that owns it.
// TCP is cut into packets by the room length rule (a broken stream closes the connection); a UDP
// datagram is one packet. Every packet is read (ReadRoomPacket) and recorded; then the script
// registered for its sub-command (or the default script) answers it through a RoomReply. Without a
// script nothing is answered. Tests also push, send raw bytes and close peers from their own thread.
// Threads: the server runs one thread of its own, where sockets, scripts and RoomReply live. Every
// public member may be called from any thread; the peer actions run on the server thread and return
// once they ran (called from a script, they run at once). Records and scripts are guarded by m_lock.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_packet.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "tools/testservice/room/room_stream_cutter.h"
#include "tools/testservice/room/room_udp_batch.h"

namespace nskyz {
namespace testservice {

class RoomServer;

// A script's view of one received packet and the answers it can give, all to the packet's peer.
// Lives on the server thread for the duration of the script call.
class RoomReply {
 public:
  RoomReply(RoomServer& server, const RoomPacket& packet) : m_server(server), m_packet(packet) {}
  const RoomPacket& packet() const { return m_packet; }

  // Binary response with the request's sequence and tiny id; sub-command the request's + 1 unless
  // given.
  bool Respond(uint32_t result, const std::vector<uint8_t>& body = {}, const std::string& errorText = "",
               std::optional<uint16_t> subCmd = std::nullopt);
  // Protocol-message reply: head fields 1 (the request's sequence), 2 (its reply sub-command
  // unless given) and 11 (result) only.
  bool RespondPB(int32_t result, const std::vector<uint8_t>& body = {},
                 std::optional<uint32_t> subCmd = std::nullopt);
  bool Send(const std::vector<uint8_t>& bytes);
  // A push to the packet's peer addressed to its tiny id and room id; the push's sequence.
  uint32_t Push(uint16_t subCmd, const std::vector<uint8_t>& body);
  uint32_t PushPB(uint32_t subCmd, const std::vector<uint8_t>& body);
  // A protocol-message push to every peer whose packets name `tinyId` (the packet's room); how many
  // were sent.
  size_t PushPBToMember(uint64_t tinyId, uint32_t subCmd, const std::vector<uint8_t>& body);
  // The same push to every other peer in the packet's room, each addressed to its own tiny id.
  size_t PushPBToRoom(uint32_t subCmd, const std::vector<uint8_t>& body);
  // Closes the peer's connection once what was queued for it has gone out.
  void Close();
  // Keeps the packet; `later` answers it when the test calls RoomServer::ReleaseHeld.
  void Hold(std::function<void(RoomReply&)> later);
  // Sends `frame(transport)` to every other peer in the packet's room (a peer joins the room of the
  // last packet it sent that named one); how many were sent to. An empty frame is not sent.
  size_t Relay(const std::function<std::vector<uint8_t>(RoomTransport)>& frame);

 private:
  RoomServer& m_server;
  const RoomPacket& m_packet;
};

using RoomScript = std::function<void(RoomReply&)>;

class RoomServer {
 public:
  static constexpr int kWaitMs = 20000;  // only turns a hang into a failure
  // Push sequences start above every 16-bit sequence a client numbers its requests with.
  static constexpr uint32_t kFirstPushSeq = 0x10001;

  struct Options {
    bool tcp = true;
    bool udp = true;
    RoomPacketClasses classes;
    // Room kept for this many records from the start: a server carrying heavy traffic would
    // otherwise stall its relay each time the record grows (and moves).
    size_t expectedPackets = 0;
  };

  RoomServer() = default;
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  bool Start();
  bool Start(const Options& options);
  void Stop();
  uint16_t TcpPort() const { return m_tcpPort; }
  uint16_t UdpPort() const { return m_udpPort; }

  // The script of a sub-command (of requests, protocol-message packets, reliable-UDP packets and
  // acknowledgements alike); an empty script removes it.
  void SetScript(uint32_t subCmd, RoomScript script);
  void SetDefaultScript(RoomScript script);

  // Ready-made scripts. AnswerGeneric answers any request in its own framing: a binary request
  // with a binary response (sub-command + 1), a protocol-message request with a protocol-message
  // reply (its reply sub-command), both with the request's sequence, `result` and `body`; other
  // packets are not answered. Repeat runs a script `times` times on the same packet (a reply sent
  // twice); Delay holds the packet until ReleaseHeld and answers it then; Withhold records the
  // packet and answers nothing (it overrides a default script for one sub-command).
  static RoomScript AnswerGeneric(int32_t result = 0, std::vector<uint8_t> body = {});
  // The enter request 0x109 answered with 0x10A carrying `answer` and head result `result` (-101:
  // overloaded); the quit 0x11 answered with 0x12, result `result` and `body` (the four-byte reply
  // value 0 by default; a shorter body does not decode). Other packets are not answered.
  static RoomScript AnswerEnter(RoomEnterAnswer answer, int32_t result = 0);
  static RoomScript AnswerQuit(uint32_t result = 0, std::vector<uint8_t> body = {0, 0, 0, 0});
  // Closes the connection of the packet's peer without answering.
  static RoomScript CloseConnection();
  static RoomScript Repeat(RoomScript script, int times);
  static RoomScript Delay(RoomScript script);
  static RoomScript Withhold();
  // Whether a relayed packet of member `from` goes to member `to` (tiny ids); every one when unset.
  using RelayFilter = std::function<bool(uint64_t from, uint64_t to)>;
  void SetRelayFilter(RelayFilter filter);
  // Runs the scripts of the held packets, oldest first; how many ran.
  size_t ReleaseHeld();
  size_t HeldCount() const;

  std::vector<RoomPacket> Received() const;
  std::vector<RoomPeerEvent> PeerEvents() const;
  // Waits until `pred` holds over what was received and seen; false on time-out.
  bool WaitFor(
      const std::function<bool(const std::vector<RoomPacket>&, const std::vector<RoomPeerEvent>&)>& pred,
      int timeoutMs = kWaitMs) const;
  bool WaitForPackets(size_t count, int timeoutMs = kWaitMs) const;
  bool WaitForPeerEvent(RoomPeerEventKind kind, size_t count = 1, int timeoutMs = kWaitMs) const;

  // Peer actions; false or 0 when the peer is unknown or closed.
  bool SendRaw(int peer, const std::vector<uint8_t>& bytes);
  uint32_t Push(int peer, uint16_t subCmd, uint64_t tinyId, uint32_t roomId,
                const std::vector<uint8_t>& body);
  // head.seq is replaced by a fresh push sequence, which is returned.
  uint32_t PushPB(int peer, RoomPBHead head, const std::vector<uint8_t>& body);
  // A fresh push sequence taken for `peer` in either framing, for a push the test frames itself
  // (one that travels inside a multi-part push): its acknowledgement is read as one.
  uint32_t ReservePushSeq(int peer, bool pb);
  bool Close(int peer);

 private:
  friend class RoomReply;

  struct Peer {
    int id = 0;
    RoomTransport transport = RoomTransport::kTcp;
    int fd = -1;               // TCP; the shared UDP socket is m_udpFd
    sockaddr_in address = {};  // UDP
    RoomStreamCutter cutter;
    std::vector<uint8_t> out;  // TCP bytes not yet written
    bool closing = false;
    std::set<uint32_t> pushSeqs;    // binary pushes sent
    std::set<uint32_t> pbPushSeqs;  // protocol-message pushes sent
    uint64_t tinyId = 0;            // named by its last request, acknowledgement or stream packet; 0 for none
    uint32_t roomId = 0;            // the room of its last packet that named one; 0 for none
  };

  void Loop();
  // Runs `fn` on the server thread and returns once it ran; false when the server is not running.
  bool RunOnServer(std::function<void()> fn);
  void RunTasks();
  void AcceptTcp();
  void ReadUdp();
  // False when the connection is to be closed (the reason is recorded).
  bool ReadTcp(Peer& peer);
  bool FlushTcp(Peer& peer);
  void HandlePacket(Peer& peer, const std::vector<uint8_t>& bytes);
  void ClosePeer(int id, RoomPeerEventKind why);
  void AddEvent(int id, RoomTransport transport, RoomPeerEventKind kind);

  // Server thread only.
  Peer* FindPeer(int id);
  bool SendOnServer(int peer, const std::vector<uint8_t>& bytes);
  uint32_t PushOnServer(int peer, uint16_t subCmd, uint64_t tinyId, uint32_t roomId,
                        const std::vector<uint8_t>& body);
  uint32_t PushPBOnServer(int peer, RoomPBHead head, const std::vector<uint8_t>& body);
  void CloseOnServer(int peer);
  size_t RelayOnServer(int from, uint32_t roomId,
                       const std::function<std::vector<uint8_t>(RoomTransport)>& frame);

  Options m_options;
  int m_tcpFd = -1;
  int m_udpFd = -1;
  int m_wakeFd = -1;
  uint16_t m_tcpPort = 0;
  uint16_t m_udpPort = 0;
  std::thread m_thread;
  std::atomic<std::thread::id> m_threadId{};
  bool m_stop = false;  // guarded by m_lock

  // Server thread only.
  std::map<int, Peer> m_peers;
  std::unordered_map<uint64_t, int> m_udpPeers;   // address and port (UdpPeerKey) to peer id
  std::map<uint32_t, std::set<int>> m_roomPeers;  // room id to the peers in it
  int m_nextPeerId = 1;
  uint32_t m_nextPushSeq = kFirstPushSeq;
  // UDP datagrams are read in batches; while one is handled (m_udpBatching) the UDP datagrams its
  // scripts send are queued and go out together once the batch is handled.
  std::unique_ptr<RoomUdpBatch> m_udpBatch;
  bool m_udpBatching = false;
  std::vector<uint8_t> m_datagram;  // the datagram being handled

  mutable std::mutex m_lock;  // guards the records, the scripts, m_tasks and m_stop
  mutable std::condition_variable m_changed;
  std::vector<RoomPacket> m_received;
  std::vector<RoomPeerEvent> m_events;
  std::map<uint32_t, RoomScript> m_scripts;
  RoomScript m_defaultScript;
  std::deque<std::function<void()>> m_tasks;
  std::vector<std::pair<RoomPacket, RoomScript>> m_held;  // guarded by m_lock
  RelayFilter m_relayFilter;                              // guarded by m_lock
};

}  // namespace testservice
}  // namespace nskyz
