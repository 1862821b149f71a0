// packet_write.h: what the nodes that build packets of their own share: the writer parameters of a
// version-3 packet with a type, flag byte, sequence number and time stamp (everything else 0), and
// the writable room of a packet buffer, and the copy of a queued packet into an output buffer.
// Threads: plain functions; any thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/stream/dat_buf.h"
#include "packet/format/pyxo_fmt.h"

namespace PX {

inline pyxo_fmt_param_t MakePacketParam(uint8_t type, uint8_t flags, uint16_t seq, uint32_t ts) {
  pyxo_fmt_param_t p;
  memset(&p, 0, sizeof p);
  p.size = sizeof p;
  p.type = type;
  p.flags = flags;
  p.seq = seq;
  p.ts = ts;
  return p;
}

// The buffer's block data at its offset and the bytes behind it; false without a block or room.
inline bool GetWritableRoom(CDatBuf* buf, uint8_t** data, int* room) {
  int len = 0;
  *data = nullptr;
  *room = 0;
  if (!buf || buf->GetBuf(data, &len) != 0 || !*data) return false;
  *room = buf->GetMaxLen();
  return *room > 0;
}

// Copies a queued packet (bytes and properties) into an output buffer; false when it does not fit.
inline bool CopyPacketInto(CDatBuf* packet, CDatBuf* out) {
  uint8_t* src = nullptr;
  int len = 0;
  uint8_t* dst = nullptr;
  int room = 0;
  packet->GetBuf(&src, &len);
  if ((len > 0 && !src) || !GetWritableRoom(out, &dst, &room) || len > room) return false;
  packet->CopyPropertiesTo(out);
  if (len > 0) memmove(dst, src, static_cast<size_t>(len));
  out->SetLen(len);
  return true;
}

}  // namespace PX
