// xpi_socket_interfaces.h: the socket interfaces of the task event loop and their sinks.
// Threads: every socket behind these interfaces lives on the IO task thread that created it; all
// calls, all sink callbacks and the destruction happen on that thread only (the framed socket's
// multi-thread variant also takes Send from other threads). Objects are deleted through their virtual
// destructors by their owners.
#pragma once

#include <cstdint>

#include "foundation/obj/ref_count.h"
#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

// Interest values of the socket operations.
enum FESOCKET_EVNET : uint32_t {
  FESOCKET_EVENT_READ = 2,
  FESOCKET_EVENT_WRITE = 4,
  FESOCKET_EVENT_READWRITE = 6,
  FESOCKET_EVENT_ACCEPT = 16,
};
typedef FESOCKET_EVNET XPSOCKET_EVNET;

class CXPITCPSocket;

class CXPITCPSocketSink {
 public:
  virtual ~CXPITCPSocketSink() = default;
  virtual void OnRecv(CXPITCPSocket* socket) = 0;
  virtual void OnSend(CXPITCPSocket* socket) = 0;
  virtual void OnClose(CXPITCPSocket* socket) = 0;
};

// A connected stream.
class CXPITCPSocket {
 public:
  virtual ~CXPITCPSocket() = default;
  virtual void SetSink(CXPITCPSocketSink* sink) = 0;
  virtual int Attach(long long fd) = 0;
  virtual long long Detach() = 0;
  virtual long long NativeSocket() = 0;
  // The platform's byte count; -1 for null data, zero length or no descriptor.
  virtual int Send(const unsigned char* data, unsigned int len) = 0;
  virtual int Recv(unsigned char* buf, unsigned int len) = 0;
  virtual unsigned int GetUnReadDataLen() = 0;
  virtual int SetSendBufferSize(int bytes) = 0;
  virtual int GetSendBufferSize(int& bytes) = 0;
  virtual int SetRecvBufferSize(int bytes) = 0;
  virtual int GetRecvBufferSize(int& bytes) = 0;
  virtual int SetNoDelay(unsigned char on) = 0;
  virtual int GetSocketName(unsigned int& ip, unsigned short& port) = 0;
  virtual int GetPeerName(unsigned int& ip, unsigned short& port) = 0;
  virtual int SelectEvent(XPSOCKET_EVNET event, unsigned char remove) = 0;
  virtual int Close() = 0;
  virtual int GetSocketName(xp::strutf8& ip, unsigned short& port) = 0;
  virtual int GetPeerName(xp::strutf8& ip, unsigned short& port) = 0;
};

class CXPITCPCnnSocket;

class CXPITCPCnnSocketSink {
 public:
  virtual ~CXPITCPCnnSocketSink() = default;
  // One call per connect: result 1 connected; 0 with closed 1 for a refusal or error, 0 for the deadline.
  virtual void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char closed) = 0;
  virtual void SetIpAndPort2Bind(const char* /*ip*/, unsigned short /*port*/) {}
};

// An outgoing connector; the connected descriptor is taken with Detach.
class CXPITCPCnnSocket {
 public:
  virtual ~CXPITCPCnnSocket() = default;
  virtual void SetIpAndPort2Bind(const char* /*ip*/, unsigned short /*port*/) {}
  virtual void SetSink(CXPITCPCnnSocketSink* sink) = 0;
  // 1 when the connect is under way (one OnConnected follows), 0 when it failed at once.
  virtual int Connect(const char* host, unsigned short port, unsigned int timeoutMs) = 0;
  virtual long long Detach() = 0;
};

class CXPICombineTCPSocket;

class CXPICombineTCPSocketSink {
 public:
  virtual ~CXPICombineTCPSocketSink() = default;
  // One whole packet; the bytes stay owned by the socket and are valid during the call only.
  virtual void OnRecv(const unsigned char* data, unsigned int len, CXPICombineTCPSocket* socket) = 0;
  virtual void OnSend(CXPICombineTCPSocket* socket) = 0;
  virtual void OnClose(CXPICombineTCPSocket* socket) = 0;
};

// The counted form of the framed socket's sink, held by a reference.
class CXPICombineTCPSocketSinkSafe : public CRefCountSafe {
 public:
  virtual void OnRecv(const unsigned char* data, unsigned int len, CXPICombineTCPSocket* socket) = 0;
  virtual void OnSend(CXPICombineTCPSocket* socket) = 0;
  virtual void OnClose(CXPICombineTCPSocket* socket) = 0;
};

// Returns non-zero and the whole packet's length when `len` bytes (the head) suffice to know it.
typedef unsigned char (*XPGetPacketLenFn)(const unsigned char* data, unsigned int len,
                                          unsigned int& totalLen);

// A stream that delivers and sends whole length-framed packets.
class CXPICombineTCPSocket {
 public:
  virtual ~CXPICombineTCPSocket() = default;
  virtual void SetSink(CXPICombineTCPSocketSink* sink) = 0;
  virtual void SetSinkSafe(CXPICombineTCPSocketSinkSafe* sink) = 0;
  virtual int SetCombineInfo(unsigned int headLen, XPGetPacketLenFn getLen, unsigned int maxPacketSize) = 0;
  virtual int Attach(long long fd) = 0;
  virtual long long Detach() = 0;
  // len when sent or queued, 0 when refused (offer it again after the next OnSend).
  virtual unsigned int Send(const unsigned char* data, unsigned int len) = 0;
  virtual unsigned int GetUnReadDataLen() = 0;
  virtual int SetSendBufferSize(int bytes) = 0;
  virtual int SetRecvBufferSize(int bytes) = 0;
  virtual int SetNoDelay(unsigned char on) = 0;
  virtual int GetSocketName(unsigned int& ip, unsigned short& port) = 0;
  virtual int GetPeerName(unsigned int& ip, unsigned short& port) = 0;
  virtual int SelectEvent(XPSOCKET_EVNET event, unsigned char remove) = 0;
  virtual int Close() = 0;
  virtual int GetSocketName(xp::strutf8& ip, unsigned short& port) = 0;
  virtual int GetPeerName(xp::strutf8& ip, unsigned short& port) = 0;
};

class CXPIUDPSocket;

class CXPIUDPSocketSink {
 public:
  virtual ~CXPIUDPSocketSink() = default;
  virtual void OnBind(unsigned char result, unsigned int ip, unsigned short port, CXPIUDPSocket* socket) = 0;
  // The bytes stay owned by the socket and are valid during the call only.
  virtual void OnRecv(const unsigned char* data, unsigned int len, unsigned int ip, unsigned short port,
                      CXPIUDPSocket* socket) = 0;
};

// A datagram socket; addresses are IPv4 in network order, ports in host order.
class CXPIUDPSocket {
 public:
  virtual ~CXPIUDPSocket() = default;
  virtual int Create(unsigned int timeoutMs, unsigned int ip, unsigned short port) = 0;
  virtual void SetSink(CXPIUDPSocketSink* sink) = 0;
  virtual int Attach(long long fd) = 0;
  virtual long long Detach() = 0;
  virtual long long NativeSocket() = 0;
  virtual int SendTo(const char* ip, unsigned short port, const unsigned char* data, unsigned int len) = 0;
  virtual int SendTo(unsigned int ip, unsigned short port, const unsigned char* data, unsigned int len) = 0;
  virtual int RecvFrom(unsigned char* buf, unsigned int size, unsigned int& ip, unsigned short& port) = 0;
  virtual int SetSendBufferSize(int bytes) = 0;
  virtual int SetRecvBufferSize(int bytes) = 0;
  virtual int GetSocketName(unsigned int& ip, unsigned short& port) = 0;
  virtual int SelectEvent(XPSOCKET_EVNET event, unsigned char remove) = 0;
  virtual int Close() = 0;
};

}  // namespace av
}  // namespace nskyz
