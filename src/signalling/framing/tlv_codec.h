// tlv_codec.h: CTLVCodec, the type-length-value list of a version 2 reliable-UDP extension.
// Entry on the wire (big-endian): type u16 | length L u16 | L value bytes; entries follow each
// other without padding. A codec either writes entries into its output or reads them from an
// input it was given (its first operation decides, as for every CBIPack).
// Threads: a local object of one packet, on the caller's thread.
#pragma once

#include <cstdint>

#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_buffer.h"
#include "transport/binary/bi_pack.h"

// Entry types of the media extension.
enum UDTExTLVTypes : uint16_t {
  UDTEX_TLV_ACCOMPANY_TIME = 1,  // two u32: accompaniment total time and played time, ms
  UDTEX_TLV_CUSTOM_DATA = 2,     // the room logic's pending custom data record
};

class CTLVCodec : public nskyz::av::CBIPack {
 public:
  static constexpr uint32_t kEntryHeadBytes = 4;
  static constexpr uint32_t kMaxValueBytes = 0xFFFF;
  static constexpr uint32_t kGrowBytes = 64;

  using nskyz::av::CBIPack::GetBufferOut;

  // An extension holds a few short entries: its output grows in small steps.
  CTLVCodec() { SetGrowLen(kGrowBytes); }

  // Appends type, the length of value's output and then moves value's output in. A value longer
  // than 65535 bytes is refused with a log line and nothing is written.
  bool AddTLV(UDTExTLVTypes type, nskyz::av::CBIPack& value);
  // Reads the next entry and gives its value to `value` as input (copied). On a truncated entry:
  // false, `value` empty, and the input counts as used up, so IsEnd() ends a reading loop.
  bool GetTLV(UDTExTLVTypes& type, nskyz::av::CBIPack& value);
  // Sets the input (copied).
  void SetBufferIn(const nskyz::av::tag_bi_buf& in);
  // Moves the packed entries out.
  int GetBufferOut(nskyz::av::tag_bi_buf& out) { return nskyz::av::CBIPack::GetBufferOut(out); }
  // True when no input byte is left.
  bool IsEnd() const { return GetBufferByteLeft() == 0; }

 private:
  nskyz::av::CBIBuffer m_in;  // the copied input the pack reads in place
};
