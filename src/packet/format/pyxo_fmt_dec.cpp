/*
 * Parses a received packet into a caller-owned description and then hands out its frames as
 * pointers into the packet, without copying. pyxo_fmt_decode must come first: it clears the
 * record, picks the reader for the version and stores the answer in result, which the frame calls
 * check before they touch the payload. pyxo_fmt_payload moves the payload cursor forward by one
 * frame per call, while pyxo_fmt_payload_cnt walks the same bytes and leaves the cursor alone.
 * Receiver reports have a separate reader, pyxo_fmt_dec_tlv, which works on a bare payload. The
 * sole state shared between descriptions is the counter of unknown packets.
 */
#include "packet/format/pyxo_fmt_dec.h"

#include <atomic>
#include <cstring>

#include "engineos/pyxo_log.h"
#include "packet/format/byte_order.h"
#include "packet/format/pyxo_fmt_internal.h"

namespace {

using namespace pyxo_fmt_detail;  // NOLINT: the format's own helpers

// Log levels as the engine numbers them: 1 warnings and errors, 2 information.
constexpr int kLogInfo = 2;

constexpr int kOk = 0;
constexpr int kErrShort = -2;
constexpr int kErrVersion = -3;
constexpr int kErrCommand = -4;
constexpr int kErrTlv = -6;
// Positive, so a loop over the frames can tell their normal end from the negative errors.
constexpr int kNoFrame = 1;

// Bounds the work one packet can cause; a block with more TLVs is still accepted, with the rest
// left unread.
constexpr int kMaxHeaderTlvs = 256;
constexpr int kV0Header = 8;
constexpr int kV1Header = 10;
constexpr int kCommandHeader = 8;  // length L and code
constexpr int kCommandCodeBytes = 4;
constexpr int kLegacyFramePrefix = 4;
constexpr uint8_t kMaxDuration = 5;

// Process-wide and atomic, because packets may be decoded on several threads at once. Relaxed
// order is enough, as no other data depends on the count.
std::atomic<uint32_t> nUnkownFmtPacket{0};

// The answer is stored as well as returned, because the frame calls look at result later.
int Finish(pyxo_fmt_info_t* info, int code) {
  info->result = code;
  return code;
}

// Weighted sum of one length-code byte: bits 6, 5, 4 weigh 1, bits 3, 2 weigh 2, bits 1, 0 weigh 4.
int LengthCodeValue(uint8_t b) {
  // For example 0x17 has bits 4, 2, 1 and 0 set and gives 1 + 2 + 4 + 4 = 11, and 0x7F gives the
  // largest value, 15. Bit 7 has no weight; it tells the caller that another byte follows.
  return Bit(b, 0x40) + Bit(b, 0x20) + Bit(b, 0x10) + 2 * (Bit(b, 0x08) + Bit(b, 0x04)) +
         4 * (Bit(b, 0x02) + Bit(b, 0x01));
}

int PrefixBytes(const pyxo_fmt_info_t* info) {
  return info->version == 2 ? V2PrefixBytes(info->flags) : V3PrefixBytes(info->flags);
}

uint32_t LoadPrefix(const uint8_t* p, int bytes) { return bytes == 2 ? PX::LoadBe16(p) : p[0]; }

void SetFormat(pyxo_fmt_info_t* info, uint8_t format) {
  info->channels = (format & 0x80) ? 2 : 1;
  info->mode = (format >> 4) & 0x07;
  info->codec = format & 0x0F;
}

void SetLegacyFormat(pyxo_fmt_info_t* info) {
  info->channels = 1;
  info->mode = FMT_MOD_NB;
  info->codec = FMT_CODEC_SILK;
}

void SetPayload(pyxo_fmt_info_t* info, int offset, int bytes) {
  info->payload = info->packet + offset;
  info->payload_left = bytes;
}

// The command length and code of a version-2/3 command packet, read without moving the cursor.
int FindCommand(pyxo_fmt_info_t* info, int prefix) {
  const uint8_t* p = info->payload;
  const int n = info->payload_left;
  // Without a prefix the whole payload is taken as the command.
  uint32_t length = static_cast<uint32_t>(n);
  int after = n;
  if (prefix > 0) {
    if (n < prefix) return kErrCommand;
    length = LoadPrefix(p, prefix);
    after = n - prefix;
  }
  // The length counts the code itself, so it must be at least 4. An end of stream behind a 1-byte
  // prefix reads 04 00 00 00 01: length 4, code 1.
  if (length < kCommandCodeBytes || length > static_cast<uint32_t>(after)) {
    info->cmd = 0;
    return kErrCommand;
  }
  info->cmd = PX::LoadBe32(p + prefix);
  return kOk;
}

// Versions 0 and 1: a fixed header, then for a command its length L and code.
int DecodeLegacy(pyxo_fmt_info_t* info) {
  const uint8_t* p = info->packet;
  const int n = info->length;
  const bool v1 = info->version == 1;
  const int header = v1 ? kV1Header : kV0Header;
  // The implied format is filled in before the length check, so even a packet that is too short
  // gets a usable codec and mode.
  info->flags = PYXO_FMT_LEGACY_FLAGS;
  SetLegacyFormat(info);
  info->duration = 1;
  if (n < header) return kErrShort;
  if (v1) {
    info->srcid = PX::LoadBe32(p + 2);
    info->ts = PX::LoadBe32(p + 6);
  } else {
    // Version 0 has a 16-bit source id, which makes its header two bytes shorter than that of
    // version 1.
    info->srcid = PX::LoadBe16(p + 2);
    info->ts = PX::LoadBe32(p + 4);
  }
  SetPayload(info, header, n - header);
  if (info->type == FMT_TYPE_AUDIO) return kOk;
  if (info->type != FMT_TYPE_CMD) return kErrShort;
  if (n < header + kCommandHeader) return kErrCommand;
  const uint32_t length = PX::LoadBe32(p + header);
  // L covers the code and the data but not its own 4 bytes. The check above guarantees that the
  // subtraction cannot go negative.
  if (length < kCommandCodeBytes || length > static_cast<uint32_t>(n - header - 4)) return kErrCommand;
  info->cmd_len = length;
  info->cmd = PX::LoadBe32(p + header + 4);
  // The payload ends where L says, not at the end of the packet. A version-1 pack with one 16-byte
  // frame has L = 4 + 4 + 16 = 24, which leaves 20 bytes of payload from offset 18.
  SetPayload(info, header + kCommandHeader, static_cast<int>(length) - kCommandCodeBytes);
  return kOk;
}

int DecodeV2(pyxo_fmt_info_t* info) {
  const uint8_t* p = info->packet;
  const int n = info->length;
  const uint8_t f = p[2];
  info->flags = f;
  info->reserved0 = p[0] & 0x0F;
  info->reserved1 = p[1] >> 4;
  const int header = V2HeaderBytes(f);
  // The reads below do not check the length again, so V2HeaderBytes must count every optional
  // field taken here. Flags 0xDC, for example, lead to 3 + 4 + 4 + 1 = 12 header bytes.
  if (n < header) return kErrShort;
  int pos = 3;
  if (f & FMT_V2_SRCID) {
    info->srcid = PX::LoadBe32(p + pos);
    pos += 4;
  }
  if (f & FMT_V2_TS) {
    info->ts = (f & FMT_V2_TS32) ? PX::LoadBe32(p + pos) : PX::LoadBe16(p + pos);
    pos += (f & FMT_V2_TS32) ? 4 : 2;
  }
  if (f & FMT_V2_FORMAT) {
    SetFormat(info, p[pos++]);
  } else {
    SetLegacyFormat(info);
  }
  if (f & FMT_V2_DURATION) {
    info->duration = p[pos++];
  } else {
    info->duration =
        pyxo_fmt_default_duration(info->codec == FMT_CODEC_INVALID ? 0 : info->codec, info->mode);
  }
  SetPayload(info, pos, n - pos);
  if (info->type == FMT_TYPE_AUDIO) return kOk;
  if (info->type != FMT_TYPE_CMD) return kErrShort;
  return FindCommand(info, V2PrefixBytes(f));
}

// Bytes of a TLV of a type the reader does not take, stepped over by its length field or class;
// -1 when it overruns the left bytes.
int SkippedTlvBytes(const uint8_t* t, int left, uint16_t type) {
  // A type without the length bit has a value size fixed by its class bits; with the bit set, the
  // length field decides instead. That field must lie inside the block before it is read.
  int used = 2 + ClassValueBytes(type);
  if (type & FMT_TLV_HAS_LENGTH) {
    const int lengthBytes = LengthFieldBytes(type);
    if (2 + lengthBytes > left) return -1;
    used = 2 + lengthBytes + static_cast<int>(LoadPrefix(t + 2, lengthBytes));
  }
  return used > left ? -1 : used;
}

// The header TLV block: frame energy and contributing users; other types are stepped over.
int ReadHeaderTlvs(pyxo_fmt_info_t* info, const uint8_t* t, int left) {
  for (int count = 0; left > 0 && count < kMaxHeaderTlvs; ++count) {
    // The smallest TLV is a 2-byte type and one more byte, so a tail of one or two bytes is an
    // error. Fields read before it stay in the description.
    if (left < 3) return kErrTlv;
    const uint16_t type = PX::LoadBe16(t);
    int used;
    if (type == FMT_TLV_USERS) {
      const int n = t[2];
      used = 3 + n;
      if (used > left) return kErrTlv;
      // A list that is empty, longer than 48 bytes or not a multiple of 8 is stepped over without
      // an error and leaves user_cnt as it was. With n = 16 two ids are read and 19 bytes are
      // used.
      if (n >= 1 && n <= 8 * PYXO_FMT_MAX_USERS && n % 8 == 0) {
        for (int i = 0; i < n / 8; ++i) info->users[i] = PX::LoadLe64(t + 3 + 8 * i);
        info->user_cnt = static_cast<uint8_t>(n / 8);
      }
    } else if (type == FMT_TLV_ENERGY) {
      used = 4;
      if (used > left) return kErrTlv;
      info->energy = PX::LoadBe16(t + 2);
    } else {
      used = SkippedTlvBytes(t, left, type);
      if (used < 0) return kErrTlv;
    }
    t += used;
    left -= used;
  }
  return kOk;
}

// The modes refused here are those whose entry in MOD_TO_SRATE is 0.
bool ValidV3Mode(uint8_t mode) { return mode == 0 || mode == 2 || mode == 4 || mode == 6 || mode == 7; }

int DecodeV3(pyxo_fmt_info_t* info) {
  const uint8_t* p = info->packet;
  const int n = info->length;
  const uint8_t f = p[2];
  info->flags = f;
  info->srcid = 0xFFFFFFFFu;
  info->seq = 0xFFFF;
  const int fixed = V3FixedHeaderBytes(f);
  if (n < fixed) return kErrShort;
  int pos = 3;
  int tlvBytes = 0;
  // The length code follows the flag byte directly, while the TLVs themselves come after the fixed
  // fields. Its bytes are summed as long as bit 7 is set: 0xFF then 0x01 mean 15 + 4 = 19 TLV
  // bytes.
  if (f & FMT_V3_TLV) {
    for (;;) {
      if (pos >= n) return kErrShort;
      const uint8_t b = p[pos++];
      tlvBytes += LengthCodeValue(b);
      if (!(b & 0x80)) break;
    }
    // The cursor is already past the length code and the first three bytes, so what must remain is
    // the optional fields plus the TLV block. This one check covers the reads below.
    if (n - pos < fixed - 3 + tlvBytes) return kErrShort;
  }
  // The order of these blocks is the order on the wire, and it differs from version 2, where
  // source id and time stamp come before format and duration.
  if (f & FMT_V3_DURATION) {
    const uint8_t d = p[pos++];
    if (d == 0 || d > kMaxDuration) return kErrVersion;
    info->duration = d;
  }
  if (f & FMT_V3_FORMAT) {
    SetFormat(info, p[pos++]);
    if (!ValidV3Mode(info->mode) || info->codec == FMT_CODEC_INVALID) return kErrShort;
  } else {
    SetLegacyFormat(info);
    // Command, FEC and merge packets may leave out the format byte without being counted as
    // unknown.
    if (info->type != FMT_TYPE_CMD && info->type != FMT_TYPE_FEC && info->type != FMT_TYPE_MERGE) {
      const uint32_t count = nUnkownFmtPacket.fetch_add(1, std::memory_order_relaxed) + 1;
      PYXO_LOG(kLogInfo, "[Error]Unkown Fmt,we force set it to FMT_CODEC_SILK FMT_MOD_NB(8000,1),%d\n",
               count);
    }
  }
  // Must wait until codec and mode are known, because the default is looked up by both.
  if (!(f & FMT_V3_DURATION)) info->duration = pyxo_fmt_default_duration(info->codec, info->mode);
  if (f & FMT_V3_SEQ) {
    info->seq = PX::LoadBe16(p + pos);
    pos += 2;
  }
  if (f & FMT_V3_TS) {
    info->ts = PX::LoadBe32(p + pos);
    pos += 4;
  }
  if (f & FMT_V3_SRCID) {
    info->srcid = PX::LoadBe32(p + pos);
    pos += 4;
  }
  // A TLV error is held back rather than returned at once, so the payload is still located and a
  // command is still read. For a command packet, a command error takes precedence over it.
  int result = kOk;
  if (tlvBytes >= 1) result = ReadHeaderTlvs(info, p + pos, tlvBytes);
  pos += tlvBytes;
  SetPayload(info, pos, n - pos);
  // Types 6 to 12 and 15 are refused only here, after the header fields have been filled in.
  if (info->type > FMT_TYPE_ARQ_ACK || (info->type >= 6 && info->type <= 12)) return kErrShort;
  if (info->type != FMT_TYPE_CMD) return result;
  const int cmd = FindCommand(info, V3PrefixBytes(f));
  if (cmd == kOk && info->cmd == FMT_CMD_EOS) {
    PYXO_LOG(kLogInfo, "Reveive EOS\n");
  } else {
    const uint32_t count = nUnkownFmtPacket.fetch_add(1, std::memory_order_relaxed) + 1;
    PYXO_LOG(kLogInfo,
             "[Error]Unkown Fmt(CMD but Not Eos),we force set it to FMT_CODEC_SILK FMT_MOD_NB(8000,1),%d\n",
             count);
  }
  return cmd != kOk ? cmd : result;
}

// One frame behind a 1- or 2-byte length prefix (versions 2 and 3), or the whole rest.
int NextFrame(pyxo_fmt_info_t* info, int prefix, const uint8_t** frame, int* length) {
  const int left = info->payload_left;
  // An unprefixed payload is a single frame: the first call takes all of it and the next one ends
  // here.
  if (left < 1) return kNoFrame;
  int n = left;
  if (prefix > 0) {
    if (left < prefix) {
      info->payload_left = 0;
      return kErrShort;
    }
    n = static_cast<int>(LoadPrefix(info->payload, prefix));
    // A zero length marks the end of the frames. Both this and an overlong length drop the
    // remaining bytes, so later calls return kNoFrame instead of reading the same prefix again.
    if (n == 0 || n > left - prefix) {
      info->payload_left = 0;
      return n == 0 ? kNoFrame : kErrShort;
    }
  }
  *frame = info->payload + prefix;
  *length = n;
  // With a 1-byte prefix, 42 bytes left and a 20-byte frame, 21 bytes remain for the next call.
  info->payload += prefix + n;
  info->payload_left -= prefix + n;
  return kOk;
}

// One frame of a legacy pack, behind a 4-byte length. A length past the command data spoils the
// rest of the pack, and the description says so.
int NextPackFrame(pyxo_fmt_info_t* info, const uint8_t** frame, int* length) {
  const int left = info->payload_left;
  if (left < 1) return kNoFrame;
  if (left < kLegacyFramePrefix) return kErrCommand;
  // Read as signed, so a length with the top bit set ends the pack just as zero does.
  const int32_t n = static_cast<int32_t>(PX::LoadBe32(info->payload));
  if (n <= 0) {
    info->payload_left = 0;
    return kNoFrame;
  }
  if (n > left - kLegacyFramePrefix) {
    info->payload_left = 0;
    // Unlike in NextFrame, the error sticks: later calls of pyxo_fmt_payload return it and
    // pyxo_fmt_payload_cnt answers 1.
    info->result = kErrCommand;
    return kErrCommand;
  }
  *frame = info->payload + kLegacyFramePrefix;
  *length = n;
  info->payload += kLegacyFramePrefix + n;
  info->payload_left -= kLegacyFramePrefix + n;
  return kOk;
}

int CountPrefixedFrames(const uint8_t* p, int left, int prefix) {
  if (left < prefix) return 0;
  int count = 0;
  while (left >= prefix) {
    const int64_t n = prefix == kLegacyFramePrefix ? static_cast<int32_t>(PX::LoadBe32(p))
                                                   : static_cast<int64_t>(LoadPrefix(p, prefix));
    // Counting stops at the first zero or overlong length, and the frames before it still count:
    // 1-byte prefixes of 10, 12 and 0 give 2.
    if (n < 1 || n > left - prefix) break;
    ++count;
    p += prefix + n;
    left -= prefix + static_cast<int>(n);
  }
  return count;
}

bool IsLegacyPack(const pyxo_fmt_info_t* info) {
  return info->type == FMT_TYPE_CMD || info->cmd == FMT_CMD_PACK;
}

}  // namespace

extern "C" {

int pyxo_fmt_decode(const uint8_t* packet, int length, pyxo_fmt_info_t* info) {
  if (!info) return kErrShort;
  memset(info, 0, sizeof *info);
  info->valid = PYXO_FMT_VALID;
  // No packet is not an error. The zeroed record looks like an empty version-0 audio packet, so
  // the first pyxo_fmt_payload call answers kNoFrame.
  if (!packet || length == 0) return kOk;
  info->packet = packet;
  info->length = length;
  // Three bytes are the least that holds type, version and the flag byte, which the version-2 and
  // version-3 readers take without a check of their own.
  if (length < 3) return Finish(info, kErrShort);
  info->type = packet[0] >> 4;
  info->version = packet[1] & 0x0F;
  switch (info->version) {
    case 0:
    case 1:
      return Finish(info, DecodeLegacy(info));
    case 2:
      return Finish(info, DecodeV2(info));
    case 3:
      return Finish(info, DecodeV3(info));
    default:
      return Finish(info, kErrVersion);
  }
}

int pyxo_fmt_payload(pyxo_fmt_info_t* info, const uint8_t** frame, int* frame_length) {
  const uint8_t* ignoredFrame = nullptr;
  int ignoredLength = 0;
  // Either output may be null. Both are cleared before the first check, so a failing call never
  // leaves an old frame behind.
  if (!frame) frame = &ignoredFrame;
  if (!frame_length) frame_length = &ignoredLength;
  *frame = nullptr;
  *frame_length = 0;
  // The validity word catches a record that has not been through pyxo_fmt_decode.
  if (!info || info->valid != PYXO_FMT_VALID) return -1;
  if (info->result != kOk) return info->result;
  switch (info->version) {
    case 0:
      if (info->type != FMT_TYPE_AUDIO) return -1;
      return NextFrame(info, 0, frame, frame_length);
    case 1:
      if (info->type == FMT_TYPE_AUDIO) return NextFrame(info, 0, frame, frame_length);
      if (IsLegacyPack(info)) return NextPackFrame(info, frame, frame_length);
      return -1;
    case 2:
    case 3:
      return NextFrame(info, PrefixBytes(info), frame, frame_length);
    default:
      return kErrVersion;
  }
}

int pyxo_fmt_payload_cnt(const pyxo_fmt_info_t* info) {
  if (!info) return -3;
  // A packet that failed to decode counts as one frame, and so does any payload without prefixes,
  // even an empty one.
  if (info->valid != PYXO_FMT_VALID || info->result != kOk) return 1;
  int prefix = 0;
  if (info->version == 2 || info->version == 3) {
    prefix = PrefixBytes(info);
  } else if (info->version == 1 && IsLegacyPack(info)) {
    prefix = kLegacyFramePrefix;
  }
  if (prefix == 0) return 1;
  // Counts from the current cursor, so after some frames have been taken it gives the number still
  // to come.
  return CountPrefixedFrames(info->payload, info->payload_left, prefix);
}

int pyxo_fmt_dec_end(pyxo_fmt_info_t* info) {
  if (!info) return -1;
  const int prefix = V3PrefixBytes(info->flags);
  bool present = prefix > 0 && info->payload && info->payload_left >= prefix;
  // Expects the cursor on an all-zero prefix. It has to be called before pyxo_fmt_payload meets
  // that prefix, because that call sets payload_left to 0.
  for (int i = 0; present && i < prefix; ++i) present = info->payload[i] == 0;
  if (!present) {
    info->payload_left = 0;
    return kErrShort;
  }
  info->payload += prefix;
  info->payload_left -= prefix;
  return kOk;
}

int pyxo_fmt_dec_tlv(const uint8_t* payload, int length, pyxo_fmt_rr_t* rr) {
  if (!payload || !rr || length <= 0) return -1;
  memset(rr, 0, sizeof *rr);
  // The report opens with a 2-byte type, of which just bit 0x10 of the first byte is tested, and a
  // 2-byte version that must be 1.
  if (length < 4 || !(payload[0] & 0x10) || PX::LoadBe16(payload + 2) != 1) return kErrVersion;
  rr->version = 1;
  const uint8_t* t = payload + 4;
  int left = length - 4;
  while (left >= 2) {
    const uint16_t type = PX::LoadBe16(t);
    int used;
    if (type == FMT_TLV_RR_LOSS_RATE || type == FMT_TLV_RR_CUM_LOSS || type == FMT_TLV_RR_LOSS_BURST) {
      used = 3;
      // A TLV that overruns the report ends the loop but not the call: the fields read so far are
      // kept and the answer is kOk, unlike the header TLVs, where an overrun is an error.
      if (used > left) break;
      uint32_t* field = type == FMT_TLV_RR_LOSS_RATE  ? &rr->loss_rate
                        : type == FMT_TLV_RR_CUM_LOSS ? &rr->cum_loss
                                                      : &rr->loss_burst;
      *field = t[2];
    } else if (type == FMT_TLV_RR_JITTER || type == FMT_TLV_RR_2006) {
      used = 6;
      if (used > left) break;
      (type == FMT_TLV_RR_JITTER ? rr->jitter : rr->value_2006) = PX::LoadBe32(t + 2);
    } else if (type == FMT_TLV_RR_SOURCE) {
      used = 10;
      if (used > left) break;
      rr->source_first = PX::LoadBe32(t + 2);
      rr->source_second = PX::LoadBe32(t + 6);
    } else {
      // Unknown types are stepped over by their own size, so fields behind them are still found.
      used = SkippedTlvBytes(t, left, type);
      if (used < 0) break;
    }
    t += used;
    left -= used;
  }
  return kOk;
}

int pyxo_fmt_is_audio(const pyxo_fmt_info_t* info) {
  // A null description answers 6, which is neither 0 nor 1 but tests as true in a plain condition.
  // The other three queries do the same.
  if (!info) return 6;
  return info->type == FMT_TYPE_AUDIO || info->type == FMT_TYPE_MERGE ||
         (info->type == FMT_TYPE_CMD && info->cmd == FMT_CMD_PACK);
}

int pyxo_fmt_is_merge(const pyxo_fmt_info_t* info) { return info ? info->type == FMT_TYPE_MERGE : 6; }

// Looks at type and command code but not at result, so an end of stream is recognised even if its
// header TLVs were malformed.
int pyxo_fmt_is_eos(const pyxo_fmt_info_t* info) {
  return info ? info->type == FMT_TYPE_CMD && info->cmd == FMT_CMD_EOS : 6;
}

int pyxo_fmt_is_arq(const pyxo_fmt_info_t* info) {
  return info ? info->type == FMT_TYPE_ARQ_REQ || info->type == FMT_TYPE_ARQ_ACK : 6;
}

uint32_t pyxo_fmt_unknown_count() { return nUnkownFmtPacket.load(std::memory_order_relaxed); }

}  // extern "C"
