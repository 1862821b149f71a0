/*
 * Runs a room server on the loopback address with one thread around poll. TCP bytes are cut into
 * packets per peer and datagrams come in batches; both end in HandlePacket, which classifies a
 * packet, records it and runs the script for its sub-command. While the thread runs, peers, rooms
 * and sockets are its own and need no lock; m_lock guards scripts, records, held packets, tasks
 * and the stop flag. Other threads reach the peers through RunOnServer. Scripts run with m_lock
 * released, because Hold and Relay take it themselves.
 */
#include "tools/testservice/room/room_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "protocol/groupvideo_access/room_envelope.h"
#include "signalling/enter/cs0x109_0x10a.h"
#include "signalling/quit/cs0x11_0x12.h"
#include "tools/testservice/room/room_packet_reader.h"
#include "tools/testservice/room/room_push_codec.h"
#include "tools/testservice/room/room_request_codec.h"
#include "tools/testservice/room/room_udp_batch.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr size_t kReadChunkBytes = 65536;

// The port in the zeroed address is 0, which makes the system choose a free one; getsockname then
// reads it back. `port` is written only on success.
int BindLoopback(int type, uint16_t& port) {
  const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && listen(fd, 16) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

// The 32 address bits sit above the 16 port bits, so two senders never share a key. Both stay in
// network order, as keys are only compared.
uint64_t UdpPeerKey(const sockaddr_in& a) { return (uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port; }

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  // Resetting to -1 makes a second call on the same descriptor do nothing.
  fd = -1;
}

}  // namespace

// ---- RoomReply

bool RoomReply::Respond(uint32_t result, const std::vector<uint8_t>& body, const std::string& errorText,
                        std::optional<uint16_t> subCmd) {
  // By default the answer takes the number after the request's: 0x11 is answered with 0x12.
  const uint16_t sub = subCmd ? *subCmd : static_cast<uint16_t>(m_packet.subCmd + 1);
  const std::vector<uint8_t> bytes =
      EncodeRoomResponse(m_packet.seq, sub, m_packet.tinyId, result, errorText, body);
  return !bytes.empty() && m_server.SendOnServer(m_packet.peer, bytes);
}

bool RoomReply::RespondPB(int32_t result, const std::vector<uint8_t>& body, std::optional<uint32_t> subCmd) {
  RoomPBHead head;
  head.seq = m_packet.seq;
  head.subCmd = subCmd ? *subCmd : im::groupvideo::access::ReplySubCmd(m_packet.subCmd);
  head.result = result;
  const std::vector<uint8_t> bytes = EncodeRoomPBPacket(head, body);
  return !bytes.empty() && m_server.SendOnServer(m_packet.peer, bytes);
}

bool RoomReply::Send(const std::vector<uint8_t>& bytes) {
  return m_server.SendOnServer(m_packet.peer, bytes);
}

uint32_t RoomReply::Push(uint16_t subCmd, const std::vector<uint8_t>& body) {
  // The addressee and room are those the handled packet named, not what the server remembers of
  // the peer.
  return m_server.PushOnServer(m_packet.peer, subCmd, m_packet.tinyId, m_packet.roomId, body);
}

uint32_t RoomReply::PushPB(uint32_t subCmd, const std::vector<uint8_t>& body) {
  RoomPBHead head;
  head.subCmd = subCmd;
  head.tinyId = m_packet.tinyId;
  head.roomId = m_packet.roomId;
  return m_server.PushPBOnServer(m_packet.peer, head, body);
}

size_t RoomReply::PushPBToMember(uint64_t tinyId, uint32_t subCmd, const std::vector<uint8_t>& body) {
  std::vector<int> members;
  for (const auto& entry : m_server.m_peers) {
    // A tiny id in use on two connections is pushed to on both and counts as 2. Zero matches
    // nobody, so peers that have not named themselves are not hit by it.
    if (entry.second.tinyId == tinyId && tinyId != 0 && !entry.second.closing) members.push_back(entry.first);
  }
  size_t sent = 0;
  for (int id : members) {
    RoomPBHead head;
    head.subCmd = subCmd;
    head.tinyId = tinyId;
    head.roomId = m_packet.roomId;
    sent += m_server.PushPBOnServer(id, head, body) != 0;
  }
  return sent;
}

size_t RoomReply::PushPBToRoom(uint32_t subCmd, const std::vector<uint8_t>& body) {
  std::vector<std::pair<int, uint64_t>> members;
  for (const auto& entry : m_server.m_peers) {
    const auto& peer = entry.second;
    // The room is the one in the packet being answered; a packet that names room 0 reaches nobody.
    // The sender itself is left out.
    if (entry.first != m_packet.peer && m_packet.roomId != 0 && peer.roomId == m_packet.roomId &&
        !peer.closing)
      members.emplace_back(entry.first, peer.tinyId);
  }
  size_t sent = 0;
  for (const auto& member : members) {
    RoomPBHead head;
    head.subCmd = subCmd;
    // Each copy is addressed to its receiver, so the head differs from member to member while the
    // body is shared.
    head.tinyId = member.second;
    head.roomId = m_packet.roomId;
    sent += m_server.PushPBOnServer(member.first, head, body) != 0;
  }
  return sent;
}

void RoomReply::Close() { m_server.CloseOnServer(m_packet.peer); }

size_t RoomReply::Relay(const std::function<std::vector<uint8_t>(RoomTransport)>& frame) {
  return m_server.RelayOnServer(m_packet.peer, m_packet.roomId, frame);
}

void RoomReply::Hold(std::function<void(RoomReply&)> later) {
  // The packet is copied along with the script, as this reply is gone by the time ReleaseHeld runs
  // it. The lock is needed because HeldCount reads the list from other threads.
  std::lock_guard<std::mutex> g(m_server.m_lock);
  m_server.m_held.emplace_back(m_packet, std::move(later));
}

// ---- RoomServer: life

RoomServer::~RoomServer() { Stop(); }

bool RoomServer::Start() { return Start(Options()); }

bool RoomServer::Start(const Options& options) {
  // A running server refuses a second start; after Stop has joined the thread it may be started
  // again.
  if (m_thread.joinable()) return false;
  m_options = options;
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (options.tcp) m_tcpFd = BindLoopback(SOCK_STREAM, m_tcpPort);
  if (options.udp) m_udpFd = BindLoopback(SOCK_DGRAM, m_udpPort);
  if (m_udpFd >= 0) {
    // Room of its own for the bursts of a few hundred members (capped by the system's maximum).
    const int bytes = 4 << 20;
    setsockopt(m_udpFd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
  // It is all or nothing: if one requested socket failed, the others are closed as well and no
  // thread starts.
  if (m_wakeFd < 0 || (options.tcp && m_tcpFd < 0) || (options.udp && m_udpFd < 0)) {
    CloseFd(m_wakeFd);
    CloseFd(m_tcpFd);
    CloseFd(m_udpFd);
    return false;
  }
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Must be cleared before the thread starts: after an earlier Stop it is still true, and Loop
    // would leave at once.
    m_stop = false;
    m_received.reserve(options.expectedPackets);
  }
  m_thread = std::thread([this] { Loop(); });
  return true;
}

// The order matters: raise the flag, wake the poll, join, and only then take down peers and
// sockets, which need no lock once their thread has ended. Received packets and events are kept
// and can still be read.
void RoomServer::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = true;
  }
  const uint64_t one = 1;
  (void)!write(m_wakeFd, &one, sizeof one);
  m_thread.join();
  for (auto& entry : m_peers) CloseFd(entry.second.fd);
  m_peers.clear();
  m_udpPeers.clear();
  m_roomPeers.clear();
  // The batch was built around the old socket; dropping it makes ReadUdp build a new one after a
  // restart.
  m_udpBatch.reset();
  CloseFd(m_tcpFd);
  CloseFd(m_udpFd);
  CloseFd(m_wakeFd);
  // Tasks queued while stopping are dropped; their callers see `false`.
  std::lock_guard<std::mutex> g(m_lock);
  m_tasks.clear();
  m_changed.notify_all();
}

// ---- scripts and records

void RoomServer::SetRelayFilter(RelayFilter filter) {
  std::lock_guard<std::mutex> g(m_lock);
  m_relayFilter = std::move(filter);
}

void RoomServer::SetScript(uint32_t subCmd, RoomScript script) {
  std::lock_guard<std::mutex> g(m_lock);
  // An empty script removes the entry, so the default script takes over for that sub-command.
  if (script) {
    m_scripts[subCmd] = std::move(script);
  } else {
    m_scripts.erase(subCmd);
  }
}

void RoomServer::SetDefaultScript(RoomScript script) {
  std::lock_guard<std::mutex> g(m_lock);
  m_defaultScript = std::move(script);
}

// Answers in the framing the request came in. Acknowledgements and stream packets match neither
// test and get nothing.
RoomScript RoomServer::AnswerGeneric(int32_t result, std::vector<uint8_t> body) {
  return [result, body](RoomReply& r) {
    if (r.packet().kind == RoomPacketKind::kRequest) r.Respond(static_cast<uint32_t>(result), body);
    if (r.packet().kind == RoomPacketKind::kPB) r.RespondPB(result, body);
  };
}

RoomScript RoomServer::AnswerEnter(RoomEnterAnswer answer, int32_t result) {
  // Encoded once here, so later packets all get the same bytes as their body.
  const std::vector<uint8_t> body = EncodeEnterReplyBody(answer);
  return [body, result](RoomReply& r) {
    if (r.packet().kind == RoomPacketKind::kPB && r.packet().subCmd == Cs0x109_0x10A::kSubCmd)
      r.RespondPB(result, body);
  };
}

RoomScript RoomServer::AnswerQuit(uint32_t result, std::vector<uint8_t> body) {
  return [result, body](RoomReply& r) {
    if (r.packet().kind == RoomPacketKind::kRequest && r.packet().subCmd == Cs0x11_0x12::kSubCmd)
      r.Respond(result, body);
  };
}

RoomScript RoomServer::CloseConnection() {
  return [](RoomReply& r) { r.Close(); };
}

// Every round answers the same packet, so repeated replies carry the same sequence. With `times`
// at 0 or below nothing runs.
RoomScript RoomServer::Repeat(RoomScript script, int times) {
  return [script, times](RoomReply& r) {
    for (int i = 0; i < times; ++i) script(r);
  };
}

RoomScript RoomServer::Delay(RoomScript script) {
  // The script runs when ReleaseHeld is called. If the peer has gone by then, its sends find no
  // peer and return false.
  return [script](RoomReply& r) { r.Hold(script); };
}

RoomScript RoomServer::Withhold() {
  // This is a script that does nothing, not an empty one: HandlePacket finds it and so does not
  // fall back to the default.
  return [](RoomReply&) {};
}

size_t RoomServer::ReleaseHeld() {
  size_t ran = 0;
  RunOnServer([&] {
    std::vector<std::pair<RoomPacket, RoomScript>> held;
    {
      std::lock_guard<std::mutex> g(m_lock);
      // The list is taken out under the lock and run without it. A script that calls Hold again
      // can then take the lock, and its packet waits for the next release.
      held.swap(m_held);
    }
    for (auto& entry : held) {
      RoomReply reply(*this, entry.first);
      entry.second(reply);
      ++ran;
    }
  });
  return ran;
}

size_t RoomServer::HeldCount() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_held.size();
}

std::vector<RoomPacket> RoomServer::Received() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_received;
}

std::vector<RoomPeerEvent> RoomServer::PeerEvents() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_events;
}

bool RoomServer::WaitFor(
    const std::function<bool(const std::vector<RoomPacket>&, const std::vector<RoomPeerEvent>&)>& pred,
    int timeoutMs) const {
  std::unique_lock<std::mutex> g(m_lock);
  // The predicate runs with m_lock held, so it must use its arguments and not call Received or
  // PeerEvents, which would lock again. It sees everything recorded so far, not just what is new.
  return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                            [&] { return pred(m_received, m_events); });
}

bool RoomServer::WaitForPackets(size_t count, int timeoutMs) const {
  // Undecodable packets count too, as HandlePacket records every packet.
  return WaitFor([count](const std::vector<RoomPacket>& got,
                         const std::vector<RoomPeerEvent>&) { return got.size() >= count; },
                 timeoutMs);
}

bool RoomServer::WaitForPeerEvent(RoomPeerEventKind kind, size_t count, int timeoutMs) const {
  return WaitFor(
      [kind, count](const std::vector<RoomPacket>&, const std::vector<RoomPeerEvent>& events) {
        size_t n = 0;
        for (const RoomPeerEvent& e : events) n += e.kind == kind;
        return n >= count;
      },
      timeoutMs);
}

void RoomServer::AddEvent(int id, RoomTransport transport, RoomPeerEventKind kind) {
  std::lock_guard<std::mutex> g(m_lock);
  m_events.push_back(RoomPeerEvent{id, transport, kind});
  m_changed.notify_all();
}

// ---- peer actions from any thread

bool RoomServer::RunOnServer(std::function<void()> fn) {
  // On the server thread the call must run directly: waiting for a queued task would block the
  // very loop that has to run it.
  if (std::this_thread::get_id() == m_threadId.load()) {
    fn();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_stop || !m_thread.joinable()) return false;
    m_tasks.push_back([fn = std::move(fn), done, this] {
      fn();
      std::lock_guard<std::mutex> g(m_lock);
      *done = true;
      m_changed.notify_all();
    });
  }
  // The poll has no timeout, so without this write a task would sit until some network event came
  // in.
  const uint64_t one = 1;
  (void)!write(m_wakeFd, &one, sizeof one);
  std::unique_lock<std::mutex> g(m_lock);
  // True only when the task has finished; a stop, or kWaitMs running out first, gives false.
  return m_changed.wait_for(g, std::chrono::milliseconds(kWaitMs), [&] { return *done || m_stop; }) && *done;
}

bool RoomServer::SendRaw(int peer, const std::vector<uint8_t>& bytes) {
  bool ok = false;
  return RunOnServer([&] { ok = SendOnServer(peer, bytes); }) && ok;
}

uint32_t RoomServer::Push(int peer, uint16_t subCmd, uint64_t tinyId, uint32_t roomId,
                          const std::vector<uint8_t>& body) {
  uint32_t seq = 0;
  RunOnServer([&] { seq = PushOnServer(peer, subCmd, tinyId, roomId, body); });
  return seq;
}

uint32_t RoomServer::PushPB(int peer, RoomPBHead head, const std::vector<uint8_t>& body) {
  uint32_t seq = 0;
  RunOnServer([&] { seq = PushPBOnServer(peer, head, body); });
  return seq;
}

uint32_t RoomServer::ReservePushSeq(int peer, bool pb) {
  uint32_t seq = 0;
  // Registers a number without sending anything. A packet built by the caller with this number and
  // sent by SendRaw then has its acknowledgement recognised, provided `pb` names the framing used.
  RunOnServer([&] {
    Peer* p = FindPeer(peer);
    if (p == nullptr) return;
    seq = m_nextPushSeq++;
    (pb ? p->pbPushSeqs : p->pushSeqs).insert(seq);
  });
  return seq;
}

bool RoomServer::Close(int peer) {
  bool known = false;
  return RunOnServer([&] {
           // Looked up before closing, because a UDP peer is already gone when CloseOnServer
           // returns.
           known = FindPeer(peer) != nullptr;
           CloseOnServer(peer);
         }) &&
         known;
}

// ---- server thread

RoomServer::Peer* RoomServer::FindPeer(int id) {
  auto it = m_peers.find(id);
  return it == m_peers.end() ? nullptr : &it->second;
}

bool RoomServer::SendOnServer(int id, const std::vector<uint8_t>& bytes) {
  Peer* peer = FindPeer(id);
  if (peer == nullptr || peer->closing || bytes.empty()) return false;
  // While ReadUdp works through a batch, answers are queued and leave together at its Flush. True
  // then means queued, not sent.
  if (peer->transport == RoomTransport::kUdp && m_udpBatching) {
    m_udpBatch->Queue(peer->address, bytes.data(), bytes.size());
    return true;
  }
  if (peer->transport == RoomTransport::kUdp) {
    return sendto(m_udpFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer->address),
                  sizeof peer->address) == static_cast<ssize_t>(bytes.size());
  }
  // New bytes go behind those still unsent, which keeps packets whole and in order on the stream.
  // True means the connection took or still holds them.
  peer->out.insert(peer->out.end(), bytes.begin(), bytes.end());
  return FlushTcp(*peer);
}

uint32_t RoomServer::PushOnServer(int id, uint16_t subCmd, uint64_t tinyId, uint32_t roomId,
                                  const std::vector<uint8_t>& body) {
  Peer* peer = FindPeer(id);
  if (peer == nullptr) return 0;
  // One counter serves all peers and both framings, so a number is not handed out twice until it
  // wraps.
  const uint32_t seq = m_nextPushSeq++;
  peer->pushSeqs.insert(seq);
  // A body that cannot be framed encodes to nothing, which SendOnServer refuses, so the caller
  // gets 0.
  return SendOnServer(id, EncodeRoomPush(seq, subCmd, tinyId, roomId, body)) ? seq : 0;
}

uint32_t RoomServer::PushPBOnServer(int id, RoomPBHead head, const std::vector<uint8_t>& body) {
  Peer* peer = FindPeer(id);
  if (peer == nullptr) return 0;
  // Whatever sequence the caller put in the head is replaced here.
  head.seq = m_nextPushSeq++;
  peer->pbPushSeqs.insert(head.seq);
  return SendOnServer(id, EncodeRoomPBPacket(head, body)) ? head.seq : 0;
}

void RoomServer::CloseOnServer(int id) {
  Peer* peer = FindPeer(id);
  if (peer == nullptr) return;
  // A UDP peer has no output of its own to drain, so it goes at once; a later datagram from its
  // address makes a new peer with a new id.
  if (peer->transport == RoomTransport::kUdp) {
    ClosePeer(id, RoomPeerEventKind::kClosedByServer);
    return;
  }
  peer->closing = true;  // closed by the loop once its queued bytes went out
}

size_t RoomServer::RelayOnServer(int from, uint32_t roomId,
                                 const std::function<std::vector<uint8_t>(RoomTransport)>& frame) {
  if (roomId == 0) return 0;
  RelayFilter filter;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Copied so that the filter, which is the caller's code, is called without the lock.
    filter = m_relayFilter;
  }
  const Peer* sender = FindPeer(from);
  std::vector<int> members;
  auto room = m_roomPeers.find(roomId);
  if (room == m_roomPeers.end()) return 0;
  for (int id : room->second) {
    const Peer* peer = FindPeer(id);
    // The filter gets the sender's tiny id first and the receiver's second. Without a filter, or
    // when the sender is no longer known, no member is filtered out.
    if (id != from && peer != nullptr && !peer->closing &&
        (!filter || !sender || filter(sender->tinyId, peer->tinyId)))
      members.push_back(id);
  }
  size_t sent = 0;
  for (int id : members) {
    const Peer* peer = FindPeer(id);
    if (peer == nullptr) continue;
    // `frame` is asked once per receiver, so it can frame differently for TCP and UDP; an empty
    // result skips that receiver.
    const std::vector<uint8_t> bytes = frame(peer->transport);
    if (!bytes.empty() && SendOnServer(id, bytes)) ++sent;
  }
  return sent;
}

void RoomServer::ClosePeer(int id, RoomPeerEventKind why) {
  Peer* peer = FindPeer(id);
  if (peer == nullptr) return;
  // Kept for the event, which is recorded after the peer has been erased. Any Peer pointer or
  // reference to this id is invalid once this method returns.
  const RoomTransport transport = peer->transport;
  if (transport == RoomTransport::kUdp) {
    // The key is made from the peer's address, so this must come before the peer is erased.
    m_udpPeers.erase(UdpPeerKey(peer->address));
  }
  if (peer->roomId != 0) m_roomPeers[peer->roomId].erase(id);
  CloseFd(peer->fd);
  m_peers.erase(id);
  AddEvent(id, transport, why);
}

bool RoomServer::FlushTcp(Peer& peer) {
  while (!peer.out.empty()) {
    // A send may take only part: of 10 bytes it may accept 6, and the other 4 stay queued.
    // MSG_NOSIGNAL makes a closed connection an error here and not a SIGPIPE that ends the
    // process.
    const ssize_t n = send(peer.fd, peer.out.data(), peer.out.size(), MSG_NOSIGNAL);
    // A full socket buffer is no failure: the rest stays in `out` and Loop asks for POLLOUT. False
    // means the connection is broken.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    peer.out.erase(peer.out.begin(), peer.out.begin() + n);
  }
  return true;
}

void RoomServer::Loop() {
  // RunOnServer compares against this to tell whether it is already on the server thread.
  m_threadId.store(std::this_thread::get_id());
  std::vector<pollfd> fds;
  std::vector<int> ids;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (m_stop) break;
    }
    fds.clear();
    ids.clear();
    fds.push_back(pollfd{m_wakeFd, POLLIN, 0});
    if (m_tcpFd >= 0) fds.push_back(pollfd{m_tcpFd, POLLIN, 0});
    if (m_udpFd >= 0) fds.push_back(pollfd{m_udpFd, POLLIN, 0});
    const size_t firstPeer = fds.size();
    for (auto& entry : m_peers) {
      Peer& p = entry.second;
      if (p.transport != RoomTransport::kTcp) continue;
      // Writability is watched only while bytes wait; an idle socket is nearly always writable and
      // would keep the poll from ever sleeping.
      fds.push_back(pollfd{p.fd, static_cast<short>(POLLIN | (p.out.empty() ? 0 : POLLOUT)), 0});
      // Runs in step with the peer part of `fds`: ids[0] belongs to fds[firstPeer].
      ids.push_back(p.id);
    }
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      (void)!read(m_wakeFd, &count, sizeof count);
      RunTasks();
    }
    for (size_t i = 1; i < firstPeer; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      if (fds[i].fd == m_tcpFd) AcceptTcp();
      if (fds[i].fd == m_udpFd) ReadUdp();
    }
    for (size_t i = firstPeer; i < fds.size(); ++i) {
      // Tasks and datagram scripts earlier in this round may have closed a peer. Ids are looked
      // up, not descriptors, since a new connection can reuse a descriptor number.
      Peer* peer = FindPeer(ids[i - firstPeer]);
      if (peer == nullptr) continue;
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadTcp(*peer)) continue;  // closed
      if (!FlushTcp(*peer)) {
        ClosePeer(peer->id, RoomPeerEventKind::kClosedByPeer);
        continue;
      }
      // A connection closed by a script goes only when its queue is empty, so a last answer still
      // gets out.
      if (peer->closing && peer->out.empty()) ClosePeer(peer->id, RoomPeerEventKind::kClosedByServer);
    }
  }
}

void RoomServer::RunTasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Swapped out so that tasks run without the lock, which each one takes when it marks itself
    // done. Tasks added meanwhile run in the next round.
    tasks.swap(m_tasks);
  }
  for (auto& task : tasks) task();
  // A task may have closed a peer with nothing left to send.
  std::vector<int> drained;
  for (auto& entry : m_peers) {
    if (entry.second.closing && entry.second.out.empty()) drained.push_back(entry.first);
  }
  // The ids were collected first because ClosePeer erases from m_peers, which the loop above was
  // walking.
  for (int id : drained) ClosePeer(id, RoomPeerEventKind::kClosedByServer);
}

void RoomServer::AcceptTcp() {
  for (;;) {
    const int fd = accept4(m_tcpFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Takes in every waiting connection; the usual way out is that none is left on the
    // non-blocking socket.
    if (fd < 0) return;
    Peer peer;
    peer.id = m_nextPeerId++;
    peer.transport = RoomTransport::kTcp;
    peer.fd = fd;
    const int id = peer.id;
    m_peers.emplace(id, std::move(peer));
    AddEvent(id, RoomTransport::kTcp, RoomPeerEventKind::kConnected);
  }
}

void RoomServer::ReadUdp() {
  if (!m_udpBatch) m_udpBatch = std::make_unique<RoomUdpBatch>(m_udpFd);
  // Makes SendOnServer queue datagrams for as long as this method runs.
  m_udpBatching = true;
  // A batch short of full drained the socket: the next datagram wakes the loop again.
  for (size_t count = RoomUdpBatch::kSlots; count == RoomUdpBatch::kSlots;) {
    count = m_udpBatch->Receive();
    for (size_t i = 0; i < count; ++i) {
      const sockaddr_in& from = m_udpBatch->From(i);
      const uint64_t key = UdpPeerKey(from);
      auto known = m_udpPeers.find(key);
      int id = 0;
      if (known == m_udpPeers.end()) {
        Peer peer;
        // UDP has no connection, so the first datagram from an address counts as one and gets a
        // peer of its own.
        peer.id = id = m_nextPeerId++;
        peer.transport = RoomTransport::kUdp;
        peer.address = from;
        m_peers.emplace(id, std::move(peer));
        m_udpPeers.emplace(key, id);
        AddEvent(id, RoomTransport::kUdp, RoomPeerEventKind::kConnected);
      } else {
        id = known->second;
      }
      Peer* peer = FindPeer(id);
      if (peer == nullptr) continue;
      // The member buffer keeps its capacity from one datagram to the next, which saves an
      // allocation for each.
      m_datagram.assign(m_udpBatch->Data(i), m_udpBatch->Data(i) + m_udpBatch->Size(i));
      HandlePacket(*peer, m_datagram);
    }
    // The answers to one batch leave before the next is received.
    m_udpBatch->Flush();
  }
  m_udpBatching = false;
}

bool RoomServer::ReadTcp(Peer& peer) {
  uint8_t buffer[kReadChunkBytes];
  // One read per round: poll reports the socket again if more is waiting, so a busy connection
  // cannot hold up the others.
  const ssize_t n = recv(peer.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  // Zero bytes mean the client ended the stream. False tells Loop that the peer no longer exists
  // and must not be touched.
  if (n <= 0) {
    ClosePeer(peer.id, RoomPeerEventKind::kClosedByPeer);
    return false;
  }
  peer.cutter.Append(buffer, static_cast<size_t>(n));
  const int id = peer.id;
  std::vector<uint8_t> packet;
  for (;;) {
    Peer* p = FindPeer(id);  // a script may have closed it
    if (p == nullptr) return false;
    const RoomStreamCutter::Result r = p->cutter.Next(packet);
    // One read can hold several packets or part of one; an unfinished packet stays in the cutter
    // until more bytes arrive.
    if (r == RoomStreamCutter::kNeedMore) return true;
    if (r == RoomStreamCutter::kBroken) {
      ClosePeer(id, RoomPeerEventKind::kClosedForFraming);
      return false;
    }
    HandlePacket(*p, packet);
  }
}

void RoomServer::HandlePacket(Peer& peer, const std::vector<uint8_t>& bytes) {
  RoomPacket packet;
  packet.peer = peer.id;
  packet.transport = peer.transport;
  ReadRoomPacket(
      bytes, m_options.classes,
      [&peer](uint32_t seq, bool pb) { return (pb ? peer.pbPushSeqs : peer.pushSeqs).count(seq) != 0; },
      packet);
  const bool namesMember = packet.kind == RoomPacketKind::kRequest || packet.kind == RoomPacketKind::kPB ||
                           packet.kind == RoomPacketKind::kPushAck ||
                           packet.kind == RoomPacketKind::kPBPushAck ||
                           packet.kind == RoomPacketKind::kStream;  // its full tiny id, unlike version 1
  // A packet without a tiny id leaves the one learnt earlier in place.
  if (namesMember && packet.tinyId != 0) peer.tinyId = packet.tinyId;
  // A version 1 header names only the low half of the tiny id, but its room all the same.
  if (packet.kind != RoomPacketKind::kUndecodable && packet.roomId != 0 && packet.roomId != peer.roomId) {
    // A peer is listed in one room at a time: going from room 7 to room 9 takes it out of 7's set
    // before it joins 9's. This happens before the script runs, so a relay already sees the new
    // room.
    if (peer.roomId != 0) m_roomPeers[peer.roomId].erase(peer.id);
    peer.roomId = packet.roomId;
    m_roomPeers[peer.roomId].insert(peer.id);
  }
  RoomScript script;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Recorded before the script runs, so a thread woken from WaitFor may be ahead of the answer.
    m_received.push_back(packet);
    m_changed.notify_all();
    if (packet.kind != RoomPacketKind::kUndecodable) {
      // The lookup goes by sub-command alone, so an acknowledgement or stream packet with the same
      // number gets the same script; scripts that care check the kind. Undecodable packets are
      // recorded but get none.
      auto it = m_scripts.find(packet.subCmd);
      script = it != m_scripts.end() ? it->second : m_defaultScript;
    }
  }
  // The script is a copy and runs without the lock, so SetScript may replace the stored one
  // meanwhile.
  if (script) {
    RoomReply reply(*this, packet);
    script(reply);
  }
}

}  // namespace testservice
}  // namespace nskyz
