// icmp_probe.h: the ICMP echo probe of the traceroute. Every answer is handed back as the IPv4
// header followed by the ICMP message, with the answering host as source, whichever way it came:
// - a raw ICMP socket (needs CAP_NET_RAW) receives exactly that; it is filtered to echo replies,
//   unreachable and time-exceeded messages, so the probe never reads its own requests on loopback;
//   as it also sees every other program's ICMP traffic, the probe puts an identifier of its own into
//   each echo request (as the kernel does for ping sockets) and hands back only the answers to it;
// - without that right, a ping socket (allowed by net.ipv4.ping_group_range) receives only the ICMP
//   part of echo replies, and routers' errors arrive on its error queue (IP_RECVERR) as the offender
//   address plus the request that failed; the probe rebuilds the header and the error message.
// Threads: one probe belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyznet {

class IcmpProbe {
 public:
  enum class Mode { kClosed, kRaw, kPing };

  IcmpProbe() = default;
  ~IcmpProbe();
  IcmpProbe(const IcmpProbe&) = delete;
  IcmpProbe& operator=(const IcmpProbe&) = delete;

  // A raw socket when the process may open one, else a ping socket; false when neither opens.
  bool Open();
  void Close();
  Mode GetMode() const { return m_mode; }

  bool SetTtl(int ttl);
  // Upper bound of one ReceiveFrom, in milliseconds.
  bool SetReceiveTimeout(int timeoutMs);
  // Sends an ICMP message (header and payload) to the IPv4 address (network byte order); the
  // port is handed to the socket layer, which ignores it for ICMP. Bytes sent, or -1.
  int SendTo(const void* message, size_t length, uint32_t address, uint16_t port);
  // Waits up to the receive time-out for one answer and writes its IPv4 header and ICMP message
  // (cut to `size`). Bytes written, or -1 when nothing came; `from` (network order) is set when
  // something came.
  int ReceiveFrom(void* buffer, size_t size, uint32_t* from);

 private:
  int ReceiveRaw(void* buffer, size_t size, uint32_t* from);
  int ReceiveReply(void* buffer, size_t size, uint32_t* from);
  int ReceiveError(void* buffer, size_t size, uint32_t* from);
  // Whether a raw datagram (IPv4 header and ICMP) answers one of this probe's requests.
  bool IsOurs(const uint8_t* datagram, size_t length) const;

  int m_fd = -1;
  uint16_t m_identifier = 0;  // network order, raw sockets only
  Mode m_mode = Mode::kClosed;
  int m_timeoutMs = 3000;
};

}  // namespace kyznet
