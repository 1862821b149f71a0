#include "packet/net_protocol.h"

#include <cstring>

#include "packet/format/byte_order.h"

namespace PX {

namespace {

constexpr int kV0HeaderLen = 8;
constexpr int kMinPacketLen = 9;
constexpr int kCommandHeaderLen = 8;
constexpr int kFrameLengthBytes = 4;
constexpr int kPackHeaderLen = CNetProtocol::PacketHdrLen + kCommandHeaderLen;
constexpr int kTsUnit100n = 1250;  // one 8 kHz sample in 100-ns units
constexpr uint32_t kCmdEos = 1;
constexpr uint32_t kCmdPack = 2;
constexpr int kTypeAudio = 0;
constexpr int kTypeCommand = 1;

void PutHeader(uint8_t* p, int type, uint32_t sourceId, int64_t ts100n) {
  p[0] = static_cast<uint8_t>(type << 4);
  p[1] = 1;
  StoreBe32(p + 2, sourceId);
  StoreBe32(p + 6, CNetProtocol::TS100nTo8k(ts100n));
}

void PutCommandHeader(uint8_t* p, uint32_t length, uint32_t code) {
  StoreBe32(p, length);
  StoreBe32(p + 4, code);
}

}  // namespace

int CNetProtocol::EncodePacketHdr(int type, uint32_t sourceId, int64_t ts100n, uint8_t* buffer, int capacity,
                                  int* written) {
  if (!buffer || capacity < PacketHdrLen) return -1;
  PutHeader(buffer, type, sourceId, ts100n);
  if (written) *written = PacketHdrLen;
  return 0;
}

int CNetProtocol::EncodePacket(uint32_t sourceId, int64_t ts100n, const uint8_t* frame, int frameLength,
                               uint8_t* buffer, int* length) {
  if (!buffer || !length || frameLength < 0 || (frameLength > 0 && !frame)) return -1;
  if (*length < frameLength + PacketHdrLen) return -1;
  PutHeader(buffer, kTypeAudio, sourceId, ts100n);
  if (frameLength > 0) memcpy(buffer + PacketHdrLen, frame, static_cast<size_t>(frameLength));
  *length = frameLength + PacketHdrLen;
  return 0;
}

int CNetProtocol::EncodeCommand(uint32_t code, const uint8_t* data, int dataLength, uint8_t* buffer,
                                int capacity, int* written) {
  if (!buffer || dataLength < 0 || (dataLength > 0 && !data)) return -1;
  if (dataLength + kCommandHeaderLen > capacity) return -1;
  PutCommandHeader(buffer, static_cast<uint32_t>(dataLength + 4), code);
  if (dataLength > 0) memcpy(buffer + kCommandHeaderLen, data, static_cast<size_t>(dataLength));
  if (written) *written = dataLength + kCommandHeaderLen;
  return 0;
}

int CNetProtocol::AlterCommandLen(int dataLength, uint8_t* field) {
  if (!field) return -1;
  StoreBe32(field, static_cast<uint32_t>(dataLength + 4));
  return 0;
}

int CNetProtocol::EncodeEOS(uint32_t sourceId, int64_t ts100n, uint8_t* buffer, int* length) {
  if (!buffer || !length) return -1;
  const int capacity = *length;
  int header = 0;
  if (EncodePacketHdr(kTypeCommand, sourceId, ts100n, buffer, capacity, &header) != 0) return -1;
  if (capacity - header < EOSPayloadLen) return -1;
  PutCommandHeader(buffer + header, 4, kCmdEos);
  *length = header + EOSPayloadLen;
  return 0;
}

int CNetProtocol::PackCalcLen(int frames, int frameBytes) {
  return frameBytes + kFrameLengthBytes * frames + kPackHeaderLen;
}

int CNetProtocol::PackEncodeBegin(NetPackEnc_t* enc, uint32_t sourceId, int64_t ts100n, int /*ignored*/,
                                  int capacity, uint8_t* buffer) {
  if (!enc || !buffer) return -1;
  memset(enc, 0, sizeof *enc);
  int header = 0;
  if (EncodePacketHdr(kTypeCommand, sourceId, ts100n, buffer, capacity, &header) != 0) return -1;
  if (capacity - header < kCommandHeaderLen) return -1;
  PutCommandHeader(buffer + header, 4, kCmdPack);
  enc->start = buffer;
  enc->command = buffer + header;
  enc->cursor = buffer + kPackHeaderLen;
  enc->left = static_cast<uint32_t>(capacity - kPackHeaderLen);
  enc->total = kPackHeaderLen;
  return 0;
}

int CNetProtocol::PackEncodeFrame(NetPackEnc_t* enc, int frameLength, const uint8_t* frame) {
  if (!enc || !enc->cursor || frameLength < 0 || (frameLength > 0 && !frame)) return -1;
  const uint32_t need = static_cast<uint32_t>(frameLength) + kFrameLengthBytes;
  if (need > enc->left) return 1;
  StoreBe32(enc->cursor, static_cast<uint32_t>(frameLength));
  if (frameLength > 0) memcpy(enc->cursor + kFrameLengthBytes, frame, static_cast<size_t>(frameLength));
  enc->cursor += need;
  enc->left -= need;
  enc->frames++;
  enc->frameBytes += need;
  enc->total += need;
  return 0;
}

int CNetProtocol::PackEncodeEnd(NetPackEnc_t* enc, int* length) {
  if (!enc || !enc->command) return -1;
  if (length) *length = static_cast<int>(enc->total);
  AlterCommandLen(static_cast<int>(enc->frameBytes), enc->command);
  return 0;
}

int CNetProtocol::DecodePacket(const uint8_t* packet, int length, NetPacket_t* out) {
  if (!out) return -1;
  out->type = 0;
  out->cmdCode = 0;
  out->headerLength = 0;
  if (!packet || length < kMinPacketLen) return -1;
  out->type = packet[0] >> 4;
  out->version = packet[1] | (static_cast<uint32_t>(packet[0] & 0x0F) << 8);
  if (out->version == 1) return DecodePacketVx(packet, length, out);
  if (out->version == 0) return DecodePacketV0(packet, length, out);
  return -3;
}

int CNetProtocol::DecodePacketV0(const uint8_t* packet, int length, NetPacket_t* out) {
  if (!packet || !out || length < kV0HeaderLen) return -1;
  out->sourceId = LoadBe16(packet + 2);
  out->ts = static_cast<int64_t>(TS8kTo100n(LoadBe32(packet + 4)));
  if (out->type != kTypeAudio) return -2;
  out->headerLength = kV0HeaderLen;
  return 0;
}

int CNetProtocol::DecodePacketVx(const uint8_t* packet, int length, NetPacket_t* out) {
  if (!packet || !out || length < PacketHdrLen) return -1;
  out->sourceId = LoadBe32(packet + 2);
  out->ts = static_cast<int64_t>(TS8kTo100n(LoadBe32(packet + 6)));
  out->headerLength = PacketHdrLen;
  if (out->type == kTypeAudio) return 0;
  if (out->type == kTypeCommand) return DecocdeCmdVx(packet + PacketHdrLen, length - PacketHdrLen, out);
  return -1;
}

int CNetProtocol::DecocdeCmdVx(const uint8_t* command, int length, NetPacket_t* out) {
  if (!command || !out || length < kCommandHeaderLen) return -1;
  out->cmdLength = LoadBe32(command);
  out->cmdCode = LoadBe32(command + 4);
  if (out->cmdLength > static_cast<uint32_t>(length - 4)) return -1;
  return out->cmdCode == kCmdEos || out->cmdCode == kCmdPack ? 0 : -2;
}

int CNetProtocol::IsPack(const uint8_t* packet, int length) {
  NetPacket_t p;
  return DecodePacket(packet, length, &p) == 0 && p.type == kTypeCommand && p.cmdCode == kCmdPack ? 1 : 0;
}

int CNetProtocol::PackDecodeInit(const uint8_t* packet, int length, NetPackDec_t* dec) {
  if (!dec) return -1;
  memset(dec, 0, sizeof *dec);
  NetPacket_t p;
  const int r = DecodePacket(packet, length, &p);
  if (r != 0) return r;
  if (p.type != kTypeCommand || p.cmdCode != kCmdPack) return -1;
  dec->sourceId = p.sourceId;
  dec->ts = p.ts;
  // The command length was checked against the packet; the data follows its 8-byte header.
  dec->left = p.cmdLength >= 4 ? p.cmdLength - 4 : 0;
  if (dec->left < kFrameLengthBytes + 1) {
    dec->left = 0;
    return 0;
  }
  const uint8_t* data = packet + p.headerLength + kCommandHeaderLen;
  dec->frameLength = LoadBe32(data);
  dec->left -= kFrameLengthBytes;
  dec->frame = data + kFrameLengthBytes;
  if (dec->frameLength > dec->left) {
    dec->frame = nullptr;
    dec->frameLength = 0;
    dec->left = 0;
    return -1;
  }
  return 0;
}

int CNetProtocol::PackNextFrame(NetPackDec_t* dec, const uint8_t** frame, int* frameLength) {
  if (!dec || !frame || !frameLength) return -1;
  *frame = dec->frame;
  *frameLength = dec->frame ? static_cast<int>(dec->frameLength) : 0;
  const bool end = *frameLength == 0;
  if (dec->frame) {
    const uint8_t* next = dec->frame + dec->frameLength;
    dec->left -= dec->frameLength;
    dec->frame = nullptr;
    dec->frameLength = 0;
    if (dec->left >= kFrameLengthBytes + 1) {
      const uint32_t n = LoadBe32(next);
      dec->left -= kFrameLengthBytes;
      if (n <= dec->left) {
        dec->frame = next + kFrameLengthBytes;
        dec->frameLength = n;
      } else {
        dec->left = 0;
      }
    }
  }
  return end ? 1 : 0;
}

uint64_t CNetProtocol::TS8kTo100n(uint32_t ts) { return uint64_t{ts} * kTsUnit100n; }

uint32_t CNetProtocol::TS100nTo8k(int64_t ts) { return static_cast<uint32_t>(ts / kTsUnit100n); }

}  // namespace PX
