// i_net_emulation.h: INetEmulation, the impairment emulator of a room connection, and
// INetEmulationDelegate, the owner that gets the surviving datagrams back.
// Threads: the stream operations and the setters may be called from any thread; they serialise on
// the emulator's lock, and the delegate is called while it is held, so a delegate never calls
// back into its emulator. The delegate pointer is written under the base's lock.
#pragma once

#include <cstdint>

#include "foundation/sys/xp_lock.h"
#include "signalling/netemu/net_parameter.h"

namespace nskyz {
namespace av {

class INetEmulationDelegate {
 public:
  virtual ~INetEmulationDelegate() = default;
  // Each takes over a block of the C allocator holding one datagram and frees it when done.
  virtual void SendDataEx(uint8_t* data, uint32_t len) = 0;
  virtual void RecvDataEx(uint8_t* data, uint32_t len) = 0;
};

class INetEmulation {
 public:
  // A new emulator without limits; the caller owns it.
  static INetEmulation* CreateInstance();

  virtual ~INetEmulation() = default;

  virtual void SetNetParameter(NetParameter parameter) = 0;
  // Each copies the datagram (length 0 is allowed) and hands every datagram that is due to the
  // delegate's SendDataEx or RecvDataEx; 1.
  virtual int SendStream(unsigned char* data, unsigned int length) = 0;
  virtual int RecvStream(unsigned char* data, unsigned int length) = 0;
  // The throttle as configured (the low 22 bits).
  virtual uint32_t GetBandWidth() = 0;
  virtual uint32_t GetDropRate() = 0;

  // Null detaches. Once it returns, no call reaches the old delegate.
  virtual void SetDelegate(INetEmulationDelegate* delegate);

 protected:
  INetEmulationDelegate* Delegate();

 private:
  nskyz::av::CXPLock m_baseLock;                                            // guards m_pDelegate
  INetEmulationDelegate* m_pDelegate KYZ_GUARDED_BY(m_baseLock) = nullptr;  // not owned
};

}  // namespace av
}  // namespace nskyz
