/*
 * Sends ICMP echo requests and returns their answers in one layout, whichever of two socket kinds
 * is open. Open picks the kind; the mode then steers SendTo, which rewrites echo requests on raw
 * sockets, and ReceiveFrom, which passes each wake-up to one of three private readers. Raw
 * datagrams are matched to the probe by identifier, while the ping-socket readers build the
 * headers the kernel leaves out. Until Open has succeeded, setting options, sending and receiving
 * fail with false or -1.
 */
#include "platform/net/icmp_probe.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace kyznet {
namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kUnreachable = 3;
constexpr uint8_t kTimeExceeded = 11;
constexpr size_t kIpHeaderBytes = 20;
constexpr size_t kIcmpHeaderBytes = 8;

// An option-less IPv4 header of an ICMP datagram of `total` bytes from `source` to `destination`.
void WriteIpHeader(uint8_t* out, size_t total, uint32_t source, uint32_t destination) {
  std::memset(out, 0, kIpHeaderBytes);
  // Version 4 and a header of 5 words: 5 * 4 = 20 bytes. The checksum at bytes 10 and 11 stays
  // zero, so a rebuilt header cannot be verified by it.
  out[0] = 0x45;
  // The length field has 16 bits; without the cap a total of 65536 would be stored as 0.
  const uint16_t length = htons(static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total));
  std::memcpy(out + 2, &length, 2);
  out[8] = 64;
  out[9] = IPPROTO_ICMP;
  std::memcpy(out + 12, &source, 4);
  std::memcpy(out + 16, &destination, 4);
}

// Copies as much of `length` bytes as fits behind `used` bytes of the caller's buffer.
size_t CopyTail(uint8_t* out, size_t size, size_t used, const void* data, size_t length) {
  // Chained calls cut at the buffer's end: with `size` 24 and a 20-byte header written, 4 bytes of
  // the next part fit.
  if (used >= size) return used;
  const size_t n = length < size - used ? length : size - used;
  std::memcpy(out + used, data, n);
  return used + n;
}

constexpr uint8_t kEchoRequest = 8;

// The Internet checksum of the bytes, as it is stored in the message.
uint16_t Checksum(const uint8_t* bytes, size_t length) {
  // Words are added in memory order without swapping; the one's complement sum then comes out in
  // the order in which it is stored.
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) {
    uint16_t word;
    std::memcpy(&word, bytes + i, 2);
    sum += word;
  }
  if (length % 2 == 1) {
    uint16_t word = 0;
    // The odd last byte goes into the word's first byte in memory, which pads it with a zero byte
    // on either byte order.
    std::memcpy(&word, bytes + length - 1, 1);
    sum += word;
  }
  // One fold can leave a carry: 0x1FFFF becomes 0x1 + 0xFFFF = 0x10000. The second adds it back,
  // giving 0x10001, and the cast keeps 0x0001 before the inversion's low bits are returned.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

// An identifier no other probe of this process uses at the same time, and unlikely in another's.
uint16_t NextIdentifier() {
  static std::atomic<uint32_t> counter{0};
  // The factor is odd, so the low 16 bits repeat only after 65536 probes; the XOR with the process
  // id keeps them distinct.
  const uint32_t n = counter.fetch_add(1) * 40503U;
  return htons(static_cast<uint16_t>((static_cast<uint32_t>(getpid()) ^ n) & 0xFFFF));
}

// Milliseconds left until `deadline`, at least 0.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  // The cast truncates, so less than a millisecond left counts as 0.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
          .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

IcmpProbe::~IcmpProbe() { Close(); }

bool IcmpProbe::Open() {
  Close();
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) {
    // Only the answers a probe can get; our own requests to a local target stay out.
    icmp_filter filter{};
    // A set bit blocks its type, hence the inversion: bits 0, 3 and 11 make 0x809, and the filter
    // is 0xFFFFF7F6.
    filter.data = ~((1U << kEchoReply) | (1U << kUnreachable) | (1U << kTimeExceeded));
    if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof(filter)) != 0) {
      close(fd);
      return false;
    }
    m_fd = fd;
    m_mode = Mode::kRaw;
    m_identifier = NextIdentifier();
    return true;
  }
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  const int on = 1;
  // Without this option routers' errors would not be queued for ReceiveError, and only echo
  // replies would come back.
  if (setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof(on)) != 0) {
    close(fd);
    return false;
  }
  m_fd = fd;
  m_mode = Mode::kPing;
  return true;
}

void IcmpProbe::Close() {
  if (m_fd >= 0) close(m_fd);
  // Resetting the descriptor makes a second Close, or the destructor after a Close, do nothing.
  m_fd = -1;
  m_mode = Mode::kClosed;
}

bool IcmpProbe::SetTtl(int ttl) {
  return m_fd >= 0 && setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl)) == 0;
}

bool IcmpProbe::SetReceiveTimeout(int timeoutMs) {
  if (m_fd < 0 || timeoutMs < 0) return false;
  // ReceiveFrom takes its deadline from this copy and reads with MSG_DONTWAIT, so poll enforces
  // the bound. The copy also outlasts a Close and a new Open.
  m_timeoutMs = timeoutMs;
  timeval tv{};
  tv.tv_sec = timeoutMs / 1000;
  // 2500 ms is split into 2 s and 500000 microseconds.
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  return setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == 0;
}

int IcmpProbe::SendTo(const void* message, size_t length, uint32_t address, uint16_t port) {
  if (m_fd < 0 || message == nullptr) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  const void* data = message;
  uint8_t echo[1500];
  // Only echo requests of 8 to 1500 bytes are stamped, in a copy because the caller's message is
  // const; other messages go out as given.
  if (m_mode == Mode::kRaw && length >= kIcmpHeaderBytes && length <= sizeof(echo) &&
      static_cast<const uint8_t*>(message)[0] == kEchoRequest) {
    std::memcpy(echo, message, length);
    std::memcpy(echo + 4, &m_identifier, 2);
    // The checksum covers the identifier and its own field, so the identifier goes in first and
    // the field is zero while summing.
    echo[2] = echo[3] = 0;
    const uint16_t sum = Checksum(echo, length);
    std::memcpy(echo + 2, &sum, 2);
    data = echo;
  }
  const ssize_t sent =
      sendto(m_fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int IcmpProbe::ReceiveFrom(void* buffer, size_t size, uint32_t* from) {
  if (m_fd < 0 || buffer == nullptr || size == 0) return -1;
  // One deadline covers the whole call, so foreign packets do not restart the wait: with 3000 ms
  // and a stray datagram after 1000, the next poll gets about 2000.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
  for (;;) {
    pollfd p{m_fd, POLLIN, 0};
    const int ready = poll(&p, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    int n = -1;
    if (m_mode == Mode::kRaw) {
      n = ReceiveRaw(buffer, size, from);
    } else if ((p.revents & POLLERR) != 0) {
      n = ReceiveError(buffer, size, from);
    } else {
      n = ReceiveReply(buffer, size, from);
    }
    if (n > 0) return n;
    // Nothing usable (a local error, a truncated read): wait on for the rest of the time.
    if (RemainingMs(deadline) == 0) return -1;
  }
}

// Reads straight into the caller's buffer, so a rejected datagram leaves its bytes there. IsOurs
// sees only what fitted: recognising an error takes at least 20 + 8 + 20 + 8 = 56 bytes.
int IcmpProbe::ReceiveRaw(void* buffer, size_t size, uint32_t* from) {
  sockaddr_in source{};
  socklen_t sourceLength = sizeof(source);
  const ssize_t n =
      recvfrom(m_fd, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &sourceLength);
  if (n <= 0 || !IsOurs(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n))) return -1;
  if (from) *from = source.sin_addr.s_addr;
  return static_cast<int>(n);
}

bool IcmpProbe::IsOurs(const uint8_t* datagram, size_t length) const {
  if (length < kIpHeaderBytes) return false;
  // The low nibble counts 32-bit words: 0x45 gives 20 bytes, 0x46 gives 24 with options. Each
  // length is checked before the bytes behind it are read.
  const size_t header = (datagram[0] & 0x0F) * 4u;
  if (length < header + kIcmpHeaderBytes) return false;
  const uint8_t* icmp = datagram + header;
  if (icmp[0] == kEchoReply) return std::memcmp(icmp + 4, &m_identifier, 2) == 0;
  // An error quotes the request's header and the first eight bytes of our echo request.
  const uint8_t* quoted = icmp + kIcmpHeaderBytes;
  if (length < header + kIcmpHeaderBytes + kIpHeaderBytes) return false;
  // The quoted header may carry options as well, so the echo request's place is computed and the
  // length checked again.
  const size_t quotedHeader = (quoted[0] & 0x0F) * 4u;
  if (length < header + kIcmpHeaderBytes + quotedHeader + kIcmpHeaderBytes) return false;
  const uint8_t* request = quoted + quotedHeader;
  return quoted[9] == IPPROTO_ICMP && request[0] == kEchoRequest &&
         std::memcmp(request + 4, &m_identifier, 2) == 0;
}

int IcmpProbe::ReceiveReply(void* buffer, size_t size, uint32_t* from) {
  uint8_t icmp[1500];
  sockaddr_in source{};
  socklen_t sourceLength = sizeof(source);
  const ssize_t n =
      recvfrom(m_fd, icmp, sizeof(icmp), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &sourceLength);
  if (n <= 0) return -1;
  uint8_t header[kIpHeaderBytes];
  // The length field holds the full size even if the copy below is cut: 64 ICMP bytes give 84. The
  // destination is left 0.
  WriteIpHeader(header, kIpHeaderBytes + static_cast<size_t>(n), source.sin_addr.s_addr, 0);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t used = CopyTail(out, size, 0, header, sizeof(header));
  used = CopyTail(out, size, used, icmp, static_cast<size_t>(n));
  if (from) *from = source.sin_addr.s_addr;
  return static_cast<int>(used);
}

int IcmpProbe::ReceiveError(void* buffer, size_t size, uint32_t* from) {
  uint8_t request[1500];
  uint8_t control[512];
  sockaddr_in target{};
  iovec iov{request, sizeof(request)};
  msghdr msg{};
  msg.msg_name = &target;
  msg.msg_namelen = sizeof(target);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  // From the error queue come the failed request as data, its original destination as the name,
  // and the error with the reporting host in a control message.
  const ssize_t n = recvmsg(m_fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (n < 0) return -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
    const auto* err = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    // Errors raised by the local host carry no ICMP type or answering router, so they are passed
    // over.
    if (err->ee_origin != SO_EE_ORIGIN_ICMP) continue;
    const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(err));
    if (offender->sin_family != AF_INET) continue;
    // What a router sends: its header, the error message, then the failed request's header and
    // the start of the request.
    const size_t quoted = static_cast<size_t>(n) < 8 ? static_cast<size_t>(n) : 8;
    const size_t total = kIpHeaderBytes + kIcmpHeaderBytes + kIpHeaderBytes + quoted;
    uint8_t outer[kIpHeaderBytes + kIcmpHeaderBytes + kIpHeaderBytes];
    WriteIpHeader(outer, total, offender->sin_addr.s_addr, 0);
    std::memset(outer + kIpHeaderBytes, 0, kIcmpHeaderBytes);
    outer[kIpHeaderBytes] = err->ee_type;
    outer[kIpHeaderBytes + 1] = err->ee_code;
    // The inner header states the request's full size, not the quoted part: a 64-byte request
    // gives 84 here.
    WriteIpHeader(outer + kIpHeaderBytes + kIcmpHeaderBytes, kIpHeaderBytes + static_cast<size_t>(n), 0,
                  target.sin_addr.s_addr);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t used = CopyTail(out, size, 0, outer, sizeof(outer));
    used = CopyTail(out, size, used, request, quoted);
    if (from) *from = offender->sin_addr.s_addr;
    return static_cast<int>(used);
  }
  return -1;
}

}  // namespace kyznet
