#include "packet/format/pyxo_fmt_enc.h"

#include <cstring>

#include "packet/format/byte_order.h"
#include "packet/format/pyxo_fmt_internal.h"

namespace {

using namespace pyxo_fmt_detail;  // NOLINT: the format's own helpers

constexpr int kErrFit = -1;
constexpr int kErrHeaderTlv = -5;
constexpr int kLengthCodeUnit = 15;  // the most one length-code byte carries
constexpr uint8_t kLengthCodeMore = 0xFF;
constexpr int kEnergyTlvBytes = 4;
constexpr int kUsersTlvHeader = 3;
constexpr uint8_t kEosFrame[4] = {0, 0, 0, 1};
constexpr uint8_t kV2EosCleared = FMT_V2_FORMAT | FMT_V2_DURATION | 0x01;

int UserCount(const pyxo_fmt_param_t* param) {
  return param->user_cnt > PYXO_FMT_MAX_USERS ? PYXO_FMT_MAX_USERS : param->user_cnt;
}

// Bytes of the version-3 header TLV block.
int HeaderTlvBytes(const pyxo_fmt_param_t* param) {
  const int users = UserCount(param);
  return (param->energy_present ? kEnergyTlvBytes : 0) + (users >= 1 ? kUsersTlvHeader + 8 * users : 0);
}

int LengthCodeBytes(int tlvBytes) { return (tlvBytes + kLengthCodeUnit - 1) / kLengthCodeUnit; }

uint8_t FormatByte(const pyxo_fmt_param_t* param) {
  return static_cast<uint8_t>((param->channels >= 2 ? 0x80 : 0) | ((param->mode & 0x07) << 4) |
                              (param->codec & 0x0F));
}

int Fail(pyxo_fmt_enc_t* state, int code) {
  if (state->error == 0) state->error = code;
  return kErrFit;
}

bool Usable(const pyxo_fmt_enc_t* state) { return state && state->valid == PYXO_FMT_VALID; }

// Sets the state up over buffer; false for null arguments.
bool Open(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity, pyxo_fmt_enc_t* state, int version) {
  if (!state) return false;
  memset(state, 0, sizeof *state);
  if (!param || !buffer || capacity < 0) return false;
  state->valid = PYXO_FMT_VALID;
  state->version = static_cast<uint8_t>(version);
  state->start = buffer;
  state->capacity = capacity;
  state->cursor = buffer;
  state->left = capacity;
  return true;
}

void Put(pyxo_fmt_enc_t* state, const void* bytes, int n) {
  if (n > 0) memcpy(state->cursor, bytes, static_cast<size_t>(n));
  state->cursor += n;
  state->left -= n;
}

void PutByte(pyxo_fmt_enc_t* state, uint8_t b) { Put(state, &b, 1); }

void PutBe16(pyxo_fmt_enc_t* state, uint16_t v) {
  PX::StoreBe16(state->cursor, v);
  state->cursor += 2;
  state->left -= 2;
}

void PutBe32(pyxo_fmt_enc_t* state, uint32_t v) {
  PX::StoreBe32(state->cursor, v);
  state->cursor += 4;
  state->left -= 4;
}

void PutCommon(pyxo_fmt_enc_t* state, const pyxo_fmt_param_t* param, int version, uint8_t flags) {
  PutByte(state, static_cast<uint8_t>((param->type & 0x0F) << 4));
  PutByte(state, static_cast<uint8_t>(version));
  PutByte(state, flags);
  state->flags = flags;
}

int MaxFrame(int prefix) { return prefix == 1 ? 0xFF : prefix == 2 ? 0xFFFF : 0x7FFFFFFF; }

int Append(pyxo_fmt_enc_t* state, const uint8_t* frame, int length) {
  if (!Usable(state)) return kErrFit;
  const int prefix = state->prefix;
  if (length < 0 || (length > 0 && !frame) || length > MaxFrame(prefix) || length > state->left - prefix)
    return Fail(state, kErrFit);
  if (prefix == 2) PutBe16(state, static_cast<uint16_t>(length));
  if (prefix == 1) PutByte(state, static_cast<uint8_t>(length));
  Put(state, frame, length);
  return 0;
}

int Close(pyxo_fmt_enc_t* state, int* packet_length) {
  if (packet_length) *packet_length = 0;
  if (!Usable(state)) return kErrFit;
  if (state->prefix > 0) {
    if (state->left < state->prefix) {
      Fail(state, kErrFit);
    } else {
      static const uint8_t kZero[2] = {0, 0};
      Put(state, kZero, state->prefix);
    }
  }
  if (packet_length) *packet_length = state->capacity - state->left;
  return state->error;
}

// Prefix bytes that the size functions count per frame and for the terminator.
int SizePrefixes(int prefix, int frames) { return prefix * (frames < 2 ? 2 : frames + 1); }

int Tlv(pyxo_fmt_enc_t* state, uint16_t type, const uint8_t* value, int valueBytes, int lengthBytes) {
  if (!Usable(state)) return kErrFit;
  if (valueBytes < 0 || (valueBytes > 0 && !value) || 2 + lengthBytes + valueBytes > state->left)
    return Fail(state, kErrFit);
  PutBe16(state, type);
  if (lengthBytes == 1) PutByte(state, static_cast<uint8_t>(valueBytes));
  if (lengthBytes == 2) PutBe16(state, static_cast<uint16_t>(valueBytes));
  Put(state, value, valueBytes);
  return 0;
}

pyxo_fmt_param_t EosParam(const pyxo_fmt_param_t* param, bool v2) {
  pyxo_fmt_param_t eos = *param;
  eos.type = FMT_TYPE_CMD;
  if (v2) eos.flags &= static_cast<uint8_t>(~kV2EosCleared);
  return eos;
}

}  // namespace

extern "C" {

int pyxo_fmt_enc_size_v2(const pyxo_fmt_param_t* param, int frames, int payload_bytes) {
  if (!param) return kErrFit;
  const uint8_t f = param->flags;
  const int prefix = (f & FMT_V2_PREFIX) || frames >= 2 ? ((f & FMT_V2_PREFIX16) ? 2 : 1) : 0;
  return payload_bytes + V2HeaderBytes(f) + SizePrefixes(prefix, frames);
}

int pyxo_fmt_enc_size_v3(const pyxo_fmt_param_t* param, int frames, int payload_bytes) {
  if (!param) return kErrFit;
  const uint8_t f = param->flags;
  int tlv = 0;
  if (f & FMT_V3_TLV) {
    const int t = HeaderTlvBytes(param);
    tlv = t + LengthCodeBytes(t);
  }
  int prefix = 0;
  if (f & FMT_V3_PREFIX16) {
    prefix = 2;
  } else if (f & FMT_V3_PREFIX8) {
    prefix = 1;
  } else if (frames >= 2) {
    prefix = 2;
  }
  return payload_bytes + V3FixedHeaderBytes(f) + tlv + SizePrefixes(prefix, frames);
}

int pyxo_fmt_enc_eos_size_v2(const pyxo_fmt_param_t* param) {
  if (!param) return kErrFit;
  const pyxo_fmt_param_t eos = EosParam(param, true);
  return pyxo_fmt_enc_size_v2(&eos, 1, sizeof kEosFrame);
}

int pyxo_fmt_enc_eos_size_v3(const pyxo_fmt_param_t* param) {
  if (!param) return kErrFit;
  const pyxo_fmt_param_t eos = EosParam(param, false);
  return pyxo_fmt_enc_size_v3(&eos, 1, sizeof kEosFrame);
}

int pyxo_fmt_enc_begin_v2(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity,
                          pyxo_fmt_enc_t* state) {
  if (!Open(param, buffer, capacity, state, 2)) return kErrFit;
  const uint8_t f = param->flags;
  if (V2HeaderBytes(f) > capacity) return Fail(state, kErrFit);
  PutCommon(state, param, 2, f);
  if (f & FMT_V2_SRCID) PutBe32(state, param->srcid);
  if (f & FMT_V2_TS) {
    if (f & FMT_V2_TS32) {
      PutBe32(state, param->ts);
    } else {
      PutBe16(state, static_cast<uint16_t>(param->ts));
    }
  }
  if (f & FMT_V2_FORMAT) PutByte(state, FormatByte(param));
  if (f & FMT_V2_DURATION) PutByte(state, param->duration);
  state->prefix = static_cast<uint8_t>(V2PrefixBytes(f));
  return 0;
}

int pyxo_fmt_enc_begin_v3(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity,
                          pyxo_fmt_enc_t* state) {
  if (!Open(param, buffer, capacity, state, 3)) return kErrFit;
  uint8_t f = param->flags;
  const int tlv = (f & FMT_V3_TLV) ? HeaderTlvBytes(param) : 0;
  if (tlv == 0) f &= static_cast<uint8_t>(~FMT_V3_TLV);
  if (V3FixedHeaderBytes(f) + LengthCodeBytes(tlv) > capacity) return Fail(state, kErrFit);
  PutCommon(state, param, 3, f);
  if (tlv > 0) {
    const int bytes = LengthCodeBytes(tlv);
    for (int i = 0; i < bytes - 1; ++i) PutByte(state, kLengthCodeMore);
    PutByte(state, padding_option[tlv - kLengthCodeUnit * (bytes - 1) - 1]);
  }
  if (f & FMT_V3_DURATION) PutByte(state, param->duration);
  if (f & FMT_V3_FORMAT) PutByte(state, FormatByte(param));
  if (f & FMT_V3_SEQ) PutBe16(state, param->seq);
  if (f & FMT_V3_TS) PutBe32(state, param->ts);
  if (f & FMT_V3_SRCID) PutBe32(state, param->srcid);
  state->prefix = static_cast<uint8_t>(V3PrefixBytes(f));
  if (tlv > 0) {
    bool fitted = true;
    if (param->energy_present) fitted = pyxo_fmt_enc_tlv16(state, FMT_TLV_ENERGY, param->energy) == 0;
    const int users = UserCount(param);
    if (fitted && users >= 1) {
      uint8_t ids[8 * PYXO_FMT_MAX_USERS];
      for (int i = 0; i < users; ++i) PX::StoreLe64(ids + 8 * i, param->users[i]);
      fitted = pyxo_fmt_enc_tlv_len8(state, FMT_TLV_USERS, 8 * users, ids) == 0;
    }
    if (!fitted) state->error = kErrHeaderTlv;
  }
  return 0;
}

int pyxo_fmt_enc_payload_v2(pyxo_fmt_enc_t* state, const uint8_t* frame, int length) {
  return Append(state, frame, length);
}

int pyxo_fmt_enc_payload_v3(pyxo_fmt_enc_t* state, const uint8_t* frame, int length) {
  return Append(state, frame, length);
}

int pyxo_fmt_enc_end_v2(pyxo_fmt_enc_t* state, int* packet_length) { return Close(state, packet_length); }

int pyxo_fmt_enc_end_v3(pyxo_fmt_enc_t* state, int* packet_length) { return Close(state, packet_length); }

int pyxo_fmt_enc_eos_v2(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity, int* packet_length) {
  if (packet_length) *packet_length = 0;
  if (!param) return kErrFit;
  const pyxo_fmt_param_t eos = EosParam(param, true);
  pyxo_fmt_enc_t state;
  if (pyxo_fmt_enc_begin_v2(&eos, buffer, capacity, &state) != 0) return kErrFit;
  pyxo_fmt_enc_payload_v2(&state, kEosFrame, sizeof kEosFrame);
  return pyxo_fmt_enc_end_v2(&state, packet_length);
}

int pyxo_fmt_enc_eos_v3(const pyxo_fmt_param_t* param, uint8_t* buffer, int capacity, int* packet_length) {
  if (packet_length) *packet_length = 0;
  if (!param) return kErrFit;
  const pyxo_fmt_param_t eos = EosParam(param, false);
  pyxo_fmt_enc_t state;
  if (pyxo_fmt_enc_begin_v3(&eos, buffer, capacity, &state) != 0) return kErrFit;
  pyxo_fmt_enc_payload_v3(&state, kEosFrame, sizeof kEosFrame);
  return pyxo_fmt_enc_end_v3(&state, packet_length);
}

int pyxo_fmt_enc_tlv8(pyxo_fmt_enc_t* state, uint16_t type, uint8_t value) {
  return Tlv(state, type, &value, 1, 0);
}

int pyxo_fmt_enc_tlv16(pyxo_fmt_enc_t* state, uint16_t type, uint16_t value) {
  uint8_t b[2];
  PX::StoreBe16(b, value);
  return Tlv(state, type, b, sizeof b, 0);
}

int pyxo_fmt_enc_tlv32(pyxo_fmt_enc_t* state, uint16_t type, uint32_t value) {
  uint8_t b[4];
  PX::StoreBe32(b, value);
  return Tlv(state, type, b, sizeof b, 0);
}

int pyxo_fmt_enc_tlv64(pyxo_fmt_enc_t* state, uint16_t type, uint64_t value) {
  uint8_t b[8];
  PX::StoreBe64(b, value);
  return Tlv(state, type, b, sizeof b, 0);
}

int pyxo_fmt_enc_tlv_len8(pyxo_fmt_enc_t* state, uint16_t type, int length, const uint8_t* data) {
  if (length > 0xFF) return state ? Fail(state, kErrFit) : kErrFit;
  return Tlv(state, type, data, length, 1);
}

int pyxo_fmt_enc_tlv_len16(pyxo_fmt_enc_t* state, uint16_t type, int length, const uint8_t* data) {
  if (length > 0xFFFF) return state ? Fail(state, kErrFit) : kErrFit;
  return Tlv(state, type, data, length, 2);
}

int pyxo_fmt_enc_tlv_required_size(uint16_t type, int length) {
  if (type & FMT_TLV_HAS_LENGTH) return 2 + LengthFieldBytes(type) + length;
  return 2 + ClassValueBytes(type);
}

int pyxo_fmt_encodereport_payload(pyxo_fmt_enc_t* state, const RReport_t* report) {
  if (!Usable(state) || !report) return kErrFit;
  const uint64_t source = (uint64_t{report->dwSourceFirst} << 32) | report->dwSourceSecond;
  int r = pyxo_fmt_enc_tlv16(state, FMT_TLV_RR_VERSION, 1);
  r |= pyxo_fmt_enc_tlv64(state, FMT_TLV_RR_SOURCE, source);
  r |= pyxo_fmt_enc_tlv8(state, FMT_TLV_RR_LOSS_RATE, static_cast<uint8_t>(report->dwLossRate));
  r |= pyxo_fmt_enc_tlv8(state, FMT_TLV_RR_CUM_LOSS, static_cast<uint8_t>(report->dwCumLoss));
  r |= pyxo_fmt_enc_tlv32(state, FMT_TLV_RR_JITTER, report->dwJitterMs);
  r |= pyxo_fmt_enc_tlv32(state, FMT_TLV_RR_2006, report->dwWord4);
  r |= pyxo_fmt_enc_tlv8(state, FMT_TLV_RR_LOSS_BURST, static_cast<uint8_t>(report->dwLossBurst));
  return r != 0 ? kErrFit : 0;
}

}  // extern "C"
