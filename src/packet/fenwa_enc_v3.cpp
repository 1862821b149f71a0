/*
 * Builds version-2 and version-3 packets from a header record that lives as long as the
 * packetiser. SetParam must run first, since it fills the header and the end-of-stream template
 * from the codec settings. StartPacket then adds the per-packet fields and opens m_oWriter,
 * EncodeFrame appends frames to it, and FinishPacket closes it and yields the length.
 */
#include "packet/fenwa_enc_v3.h"

#include <cstring>

#include "packet/format/pyxo_fmt_enc.h"

namespace PX {

namespace {

constexpr uint8_t kModeWide = 7;   // 48000 Hz
constexpr uint8_t kModeSuper = 2;  // 16000 Hz
constexpr int kRateWide = 48000;
constexpr int kRateSuper = 16000;
constexpr uint8_t kParamBytes = 80;

struct HeaderRow {
  int codecId;
  uint8_t codec;  // codec number
  uint8_t v3Flags;
  uint8_t v2Flags;
};

// Codecs whose frames can pass 255 bytes take 2-byte prefixes; the duration byte goes with every
// codec that has one.
constexpr HeaderRow kHeaderRows[] = {
    {4097, 4, 0x1F, 0xFC}, {4099, 1, 0x57, 0xDC},  {4102, 5, 0x3F, 0x3F},  {4103, 6, 0x3F, 0xDC},
    {4106, 9, 0x3F, 0x3F}, {4107, 10, 0x3F, 0x3F}, {4108, 11, 0x3F, 0x3F}, {4129, 14, 0x3F, 0x3F},
};
// Used for a codec id missing from the table: 0x57 asks for 1-byte prefixes, format, sequence
// number, time stamp and source id.
constexpr uint8_t kOtherV3Flags = 0x57;
constexpr uint8_t kOtherV2Flags = 0xDC;

uint8_t ModeOf(int rate) {
  if (rate == kRateWide) return kModeWide;
  return rate == kRateSuper ? kModeSuper : FMT_MOD_NB;
}

// Takes every frame at the full frameBytes. It reads param unchecked, so both callers test for
// null first.
int SizeBound(uint8_t flags, bool energy, const FenwaEncParam_t* param, int frameBytes, bool v2) {
  pyxo_fmt_param_t p;
  memset(&p, 0, sizeof p);
  p.size = kParamBytes;
  p.flags = flags;
  p.energy_present = energy ? 1 : 0;
  const int frames = param->nFramePerPacket;
  return v2 ? pyxo_fmt_enc_size_v2(&p, frames, frames * frameBytes)
            : pyxo_fmt_enc_size_v3(&p, frames, frames * frameBytes);
}

}  // namespace

CFenwaEncV3::CFenwaEncV3() {
  memset(&m_oHeader, 0, sizeof m_oHeader);
  m_oHeader.size = kParamBytes;
  m_oEosTemplate = m_oHeader;
  memset(&m_oWriter, 0, sizeof m_oWriter);
}

int CFenwaEncV3::CalcBufferSize(FenwaEncParam_t* param, int frameBytes) {
  return param ? SizeBound(kSizeFlags, true, param, frameBytes, false) : 0;
}

// The end-of-stream flags come in as an argument because CFenwaEncV2 has its own kEosFlags, which
// base class code would not pick up.
void CFenwaEncV3::DeriveHeader(const FenwaEncParam_t& param, int version, uint8_t eosFlags) {
  uint8_t flags = version == 2 ? kOtherV2Flags : kOtherV3Flags;
  for (const HeaderRow& row : kHeaderRows) {
    if (row.codecId != param.nCodecId) continue;
    m_oHeader.codec = row.codec;
    flags = version == 2 ? row.v2Flags : row.v3Flags;
  }
  m_oHeader.size = kParamBytes;
  m_oHeader.type = FMT_TYPE_AUDIO;
  m_oHeader.flags = flags;
  m_oHeader.channels = static_cast<uint8_t>(param.nChannels);
  m_oHeader.mode = ModeOf(param.nSampleRate);
  m_oHeader.duration = static_cast<uint8_t>(version == 2 ? 1 : param.nPacketSizeInband);
  // Copied after the header is complete. StartPacket later switches the TLV bit in m_oHeader
  // alone, so the template keeps its own flags.
  m_oEosTemplate = m_oHeader;
  m_oEosTemplate.flags = eosFlags;
}

int CFenwaEncV3::SetParam(FenwaEncParam_t* param) {
  if (!param) return -1;
  DeriveHeader(*param, 3, kEosFlags);
  return CFenwaEnc::SetParam(param);
}

int CFenwaEncV3::StartPacket(uint8_t* buffer, int capacity, uint32_t sourceId, int64_t ts100n,
                             uint16_t sequence, uint16_t frameEnergy, bool energyFlag) {
  m_oHeader.srcid = sourceId;
  m_oHeader.seq = sequence;
  m_oHeader.user_cnt = 0;
  // The header is reused from packet to packet, so both branches must set the bit and the mark;
  // otherwise one energy packet would leave the TLV switched on for the next.
  if (energyFlag) {
    m_oHeader.flags |= FMT_V3_TLV;
    m_oHeader.energy_present = 1;
    m_oHeader.energy = frameEnergy;
  } else {
    m_oHeader.flags &= static_cast<uint8_t>(~FMT_V3_TLV);
    m_oHeader.energy_present = 0;
  }
  const CDatBuf* packet = CurrentPacket();
  const int64_t encTs = packet ? packet->GetEncTS() : 0;
  // An encoder time stamp of 0 counts as none, and any other is used unconverted. Failing that, a
  // ts100n of 200000 at 48000 Hz becomes 200000 * 3 / 625 = 960 samples. The cast keeps the low 32
  // bits.
  m_oHeader.ts = static_cast<uint32_t>(encTs != 0 ? encTs : pyxo_fmt_ts_from_100n(m_oHeader.mode, ts100n));
  pyxo_fmt_enc_begin_v3(&m_oHeader, buffer, capacity, &m_oWriter);
  return 0;
}

int CFenwaEncV3::EncodeFrame(const uint8_t* data, int length) {
  return pyxo_fmt_enc_payload_v3(&m_oWriter, data, length);
}

int CFenwaEncV3::FinishPacket(int* length) { return pyxo_fmt_enc_end_v3(&m_oWriter, length); }

int CFenwaEncV3::EncodeEOS(uint8_t* buffer, int capacity, uint32_t sourceId, uint16_t sequence, int* length) {
  m_oEosTemplate.srcid = sourceId;
  m_oEosTemplate.seq = sequence;
  // Repeats the time stamp of the last packet started, or 0 if none was.
  m_oEosTemplate.ts = m_oHeader.ts;
  return pyxo_fmt_enc_eos_v3(&m_oEosTemplate, buffer, capacity, length);
}

int CFenwaEncV2::CalcBufferSize(FenwaEncParam_t* param, int frameBytes) {
  return param ? SizeBound(kSizeFlags, false, param, frameBytes, true) : 0;
}

int CFenwaEncV2::SetParam(FenwaEncParam_t* param) {
  if (!param) return -1;
  DeriveHeader(*param, 2, kEosFlags);
  return CFenwaEnc::SetParam(param);
}

// In version 2 the flag bit 0x80 announces the source id, so the flags stay as DeriveHeader set
// them and are not switched per packet as in version 3.
int CFenwaEncV2::StartPacket(uint8_t* buffer, int capacity, uint32_t sourceId, int64_t ts100n,
                             uint16_t /*sequence*/, uint16_t /*frameEnergy*/, bool /*energyFlag*/) {
  m_oHeader.srcid = sourceId;
  m_oHeader.ts = static_cast<uint32_t>(pyxo_fmt_ts_from_100n(m_oHeader.mode, ts100n));
  pyxo_fmt_enc_begin_v2(&m_oHeader, buffer, capacity, &m_oWriter);
  return 0;
}

int CFenwaEncV2::EncodeFrame(const uint8_t* data, int length) {
  return pyxo_fmt_enc_payload_v2(&m_oWriter, data, length);
}

int CFenwaEncV2::FinishPacket(int* length) { return pyxo_fmt_enc_end_v2(&m_oWriter, length); }

int CFenwaEncV2::EncodeEOS(uint8_t* buffer, int capacity, uint32_t sourceId, uint16_t /*sequence*/,
                           int* length) {
  m_oEosTemplate.srcid = sourceId;
  return pyxo_fmt_enc_eos_v2(&m_oEosTemplate, buffer, capacity, length);
}

}  // namespace PX
