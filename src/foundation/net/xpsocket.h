// xpsocket.h: thin wrappers over BSD sockets. Handles are descriptors in a signed 64-bit value, -1 the
// invalid one. Functions taking a handle and a buffer refuse -1, a null buffer or a zero length with 0
// before calling the platform. Sends never raise SIGPIPE.
// Threads: every function runs on the caller's thread; a handle belongs to one thread at a time.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "foundation/str/strutf8.h"

constexpr long long kXpInvalidSocket = -1;

// Reuse flags of xpsocket_create: address reuse, and port reuse only for the callers that need it.
constexpr int kXpSocketReuseAddr = 1;
constexpr int kXpSocketReusePort = 2;

// A non-blocking IPv4 socket (stream for TCP, datagram with broadcast otherwise); -1 on failure.
long long xpsocket_create(bool tcp, int reuse);
long long xpsocket_create6(bool tcp, int reuse, int family);
// A blocking IPv4 socket with address reuse; time-outs in milliseconds when non-zero.
long long xpsocket_create_block(bool tcp, uint32_t sendTimeoutMs, uint32_t recvTimeoutMs);
bool xpsocket_close(long long fd);
bool xpsocket_isvalid(long long fd);
// Resolves the host and starts an IPv4 connect; true when connected or in progress.
bool xpsocket_connect(long long fd, const char* host, uint16_t port);
bool xpsocket_bind(long long fd, uint32_t address, uint16_t port);
bool xpsocket_listen(long long fd, int backlog);
long long xpsocket_accept(long long fd);
int xpsocket_send(long long fd, const void* buffer, uint32_t length);
int xpsocket_recv(long long fd, void* buffer, uint32_t length);
// Byte count; the source is stored only when at least one byte arrived.
int xpsocket_recvfrom(long long fd, void* buffer, uint32_t length, uint32_t* address, uint16_t* port);
uint32_t xpsocket_getunreaddatalen(long long fd);
bool xpsocket_getsockname(long long fd, uint32_t* address, uint16_t* port);
bool xpsocket_getpeername(long long fd, uint32_t* address, uint16_t* port);
bool xpsocket_getsockname6(long long fd, nskyz::av::xp::strutf8& address, uint16_t& port);
bool xpsocket_getpeername6(long long fd, nskyz::av::xp::strutf8& address, uint16_t& port);
bool xpsocket_isipv4(long long fd);
bool xpsocket_setsendbufsize(long long fd, int bytes);
bool xpsocket_setrecvbufsize(long long fd, int bytes);
bool xpsocket_getsendbufsize(long long fd, int* bytes);
bool xpsocket_getrecvbufsize(long long fd, int* bytes);
bool xpsocket_setnodelay(long long fd, bool on);
bool xpsocket_setmulticastttl(long long fd, uint8_t ttl);
bool xpsocket_joingroup(long long fd, const char* group, const char* interfaceAddress);
// The pending error of the socket (SO_ERROR): 0 when none; -1 when it cannot be read.
int xpsocket_geterror(long long fd);

namespace nskyz {
namespace av {
// One datagram; 0 for a zero port, a null or zero address, a null buffer, a zero length or an invalid
// handle; otherwise the platform's byte count (negative on failure, errno set).
int xpsocket_sendto(long long fd, const void* buffer, uint32_t length, const char* address, uint16_t port);
int xpsocket_sendto(long long fd, const void* buffer, uint32_t length, uint32_t address, uint16_t port);
}  // namespace av
}  // namespace nskyz
