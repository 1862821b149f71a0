// pyxo_fmt.h: the engine's audio packet format, shared by every packet the engine sends or receives
// (coded audio, end of stream, FEC, receiver reports, retransmission requests and answers). Four
// header versions: 0 and 1 (legacy, fixed layout, 8 kHz mono SILK implied), 2 and 3 (a flag byte
// selects the optional fields; version 3 adds a block of TLV fields and is what the engine writes).
// This header holds the records and tables shared by the reader (pyxo_fmt_dec.h) and the writers
// (pyxo_fmt_enc.h), and the time and rate helpers.
// Wire numbers are big-endian, except the contributing-user ids of TLV 0x8002 (little-endian).
// Threads: plain functions over caller-owned records; any thread.
#pragma once

#include <cstdint>

#include "packet/format/rreport.h"

// Packet types (byte 0, bits 4-7).
enum pyxo_fmt_type : uint8_t {
  FMT_TYPE_AUDIO = 0,
  FMT_TYPE_CMD = 1,
  FMT_TYPE_FEC = 2,
  FMT_TYPE_RR = 3,
  FMT_TYPE_MERGE = 5,
  FMT_TYPE_ARQ_REQ = 13,
  FMT_TYPE_ARQ_ACK = 14,
};

// Command codes of type-1 packets.
enum pyxo_fmt_cmd : uint32_t {
  FMT_CMD_EOS = 1,
  FMT_CMD_PACK = 2,
};

constexpr uint8_t FMT_MOD_NB = 0;      // 8000 Hz
constexpr uint8_t FMT_CODEC_SILK = 5;  // the codec of versions 0 and 1
constexpr uint8_t FMT_CODEC_INVALID = 15;

// Flag byte of version 3.
enum pyxo_fmt_v3_flag : uint8_t {
  FMT_V3_TLV = 0x80,       // length code and TLV block
  FMT_V3_PREFIX8 = 0x40,   // frames with 1-byte length prefixes
  FMT_V3_DURATION = 0x20,  // duration byte
  FMT_V3_FORMAT = 0x10,    // format byte
  FMT_V3_PREFIX16 = 0x08,  // frames with 2-byte length prefixes (wins over 0x40)
  FMT_V3_SEQ = 0x04,       // 2-byte sequence number
  FMT_V3_TS = 0x02,        // 4-byte time stamp
  FMT_V3_SRCID = 0x01,     // 4-byte source id
};

// Flag byte of version 2.
enum pyxo_fmt_v2_flag : uint8_t {
  FMT_V2_SRCID = 0x80,     // 4-byte source id
  FMT_V2_PREFIX = 0x40,    // frames with length prefixes
  FMT_V2_PREFIX16 = 0x20,  // the prefixes are 2 bytes (else 1)
  FMT_V2_TS = 0x10,        // time stamp
  FMT_V2_TS32 = 0x08,      // the time stamp is 4 bytes (else 2)
  FMT_V2_FORMAT = 0x04,    // format byte
  FMT_V2_DURATION = 0x02,  // duration byte
};

// TLV types.
enum pyxo_fmt_tlv : uint16_t {
  FMT_TLV_HAS_LENGTH = 0x8000,  // a length field precedes the value
  FMT_TLV_CLASS_MASK = 0x3000,  // bits 12-13: fixed value size 1, 2, 4 or 8 bytes
  FMT_TLV_ENERGY = 0x1001,      // header: frame energy, 16-bit
  FMT_TLV_USERS = 0x8002,       // header: contributing user ids, 8 bytes each, little-endian
  FMT_TLV_RR_VERSION = 0x1000,  // receiver report: version 1
  FMT_TLV_RR_SOURCE = 0x3002,   // receiver report: source user id, 64-bit
  FMT_TLV_RR_JITTER = 0x2005,
  FMT_TLV_RR_2006 = 0x2006,
  FMT_TLV_RR_LOSS_RATE = 3,
  FMT_TLV_RR_CUM_LOSS = 4,
  FMT_TLV_RR_LOSS_BURST = 7,
};

constexpr uint32_t PYXO_FMT_VALID = 0x12345678;  // validity word of descriptions and writer states
constexpr int PYXO_FMT_MAX_USERS = 6;
constexpr uint8_t PYXO_FMT_LEGACY_FLAGS = 0x9E;  // the flag byte a version-0/1 description gets

// The packet description the reader fills (pyxo_fmt_decode). A plain record the caller owns; it
// points into the packet, which must outlive it.
struct pyxo_fmt_info_t {
  uint8_t flags;      // byte 2 (versions 2 and 3), 0x9E for versions 0 and 1
  uint8_t type;       // byte 0, bits 4-7
  uint8_t version;    // byte 1, bits 0-3
  uint32_t srcid;     // 0xFFFFFFFF when a version-3 packet has none, 0 when a version-2 one has none
  uint32_t ts;        // samples at the mode's rate; 0 when absent
  uint8_t reserved0;  // byte 0 bits 0-3 (version 2 only)
  uint8_t reserved1;  // byte 1 bits 4-7 (version 2 only)
  uint8_t channels;   // 1 or 2
  uint8_t mode;       // sample-rate code (MOD_TO_SRATE)
  uint8_t codec;      // codec number (PX::PACKET_ENC_IN_TYPES)
  uint8_t duration;   // one coded frame in 20 ms units
  uint32_t cmd;       // command code, type 1 only
  uint16_t seq;       // 0xFFFF when a version-3 packet has none, 0 in other versions
  uint16_t energy;    // TLV 0x1001, 0 when absent
  uint8_t user_cnt;   // TLV 0x8002: 0 to 6
  uint64_t users[PYXO_FMT_MAX_USERS];
  uint32_t valid;  // PYXO_FMT_VALID once the reader has run
  int32_t result;  // the reader's answer
  const uint8_t* packet;
  int32_t length;
  const uint8_t* payload;  // the payload cursor
  int32_t payload_left;    // bytes from the cursor to the end of the payload
  uint32_t cmd_len;        // legacy command length L (versions 0 and 1)
};

// The header a writer puts down (80 bytes, fields in this order).
struct pyxo_fmt_param_t {
  uint32_t size;  // always 80
  uint8_t flags;
  uint8_t type;
  uint32_t srcid;
  uint32_t ts;
  uint8_t channels;  // 2 or more sets the stereo bit
  uint8_t mode;      // low 3 bits used
  uint8_t codec;     // low 4 bits used
  uint8_t duration;
  uint16_t seq;
  uint8_t energy_present;
  uint16_t energy;
  uint8_t user_cnt;  // at most 6 are written
  uint64_t users[PYXO_FMT_MAX_USERS];
};
static_assert(sizeof(pyxo_fmt_param_t) == 80, "the writer parameters are 80 bytes");

// A writer's state: begin, one payload call per frame, end.
struct pyxo_fmt_enc_t {
  uint32_t valid;
  uint8_t version;
  uint8_t flags;   // the flag byte as written
  uint8_t prefix;  // bytes of each frame's length prefix (0, 1 or 2)
  uint8_t* start;
  int32_t capacity;
  uint8_t* cursor;
  int32_t left;
  int32_t error;  // 0; -1 something did not fit; -5 the header TLVs did not fit
};

// A decoded receiver report (pyxo_fmt_dec_tlv); every field 0 when absent.
struct pyxo_fmt_rr_t {
  uint16_t version;
  uint32_t source_second;  // value bytes 4-7 of TLV 0x3002 (report word 1)
  uint32_t source_first;   // value bytes 0-3 of TLV 0x3002 (report word 2)
  uint32_t jitter;         // TLV 0x2005
  uint32_t value_2006;     // TLV 0x2006
  uint32_t cum_loss;       // TLV 4
  uint32_t loss_rate;      // TLV 3
  uint32_t loss_burst;     // TLV 7
};

// Sample rate of each mode; 0 for modes 1, 3 and 5.
extern const int MOD_TO_SRATE[8];
// Duration of one frame (20 ms units) by codec number x 8 + mode, for packets without a duration
// byte; every entry is 1. Codec numbers 10 to 14 have no entry and take 1 as well.
extern const uint8_t fmt_def_dur[10 * 8];
// The last length-code byte for a remainder of 1 to 15 (index remainder - 1).
extern const uint8_t padding_option[15];
extern const int64_t TS_FROM_100N_NUM[8];
extern const int64_t TS_FROM_100N_DEN[8];

namespace PX {
// The engine codec id of each codec number; codec number 15 is invalid.
constexpr int PACKET_ENC_IN_TYPES_CNT = 15;
extern const int PACKET_ENC_IN_TYPES[PACKET_ENC_IN_TYPES_CNT];
}  // namespace PX

extern "C" {

// ts samples at the description's mode in 100-ns units (mode 2: x625, 4: x1250/3, 6: x625/2,
// 7: x625/3, others x1250; integer division). 0 for a null description.
uint64_t pyxo_fmt_ts_100n(const pyxo_fmt_info_t* info, uint64_t ts);
// t (100 ns) in samples of mode (a mode above 7 counts as 0), truncating toward zero.
int64_t pyxo_fmt_ts_from_100n(int mode, int64_t t);
// 400000 for a duration byte of 2, 200000 for any other.
int pyxo_fmt_dur_100n(int duration);
int pyxo_fmt_samplerate(int mode);
// Byte 0 = type x 16; nothing for a null packet.
void pyxo_fmt_set_packettype(int type, uint8_t* packet);
// fmt_def_dur of a codec number and mode (1 outside the table).
uint8_t pyxo_fmt_default_duration(int codec, int mode);

}  // extern "C"
