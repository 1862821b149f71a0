// net_protocol.h: the legacy packets of versions 0 and 1: single-frame audio packets, packs that
// carry several frames in one command packet, command packets and the end of stream. Only the
// version-1 packetiser writes them (8000 Hz mono); the readers of the current format accept them
// too. Callers keep time stamps in 100-ns units; the wire carries 8 kHz samples (ts / 1250).
// Every length read from a packet is checked against the bytes given before it is used.
// Threads: stateless statics over caller-owned records; any thread.
#pragma once

#include <cstdint>

namespace PX {

// A parsed legacy packet.
struct NetPacket_t {
  uint32_t type;
  uint32_t version;  // byte 1, with the low nibble of byte 0 as bits 8-11
  uint32_t sourceId;
  int64_t ts;  // 100-ns units
  uint32_t cmdCode;
  uint32_t cmdLength;     // L: the 4-byte code and the command data
  uint32_t headerLength;  // 8 or 10
};

// A reader over the frames of a pack.
struct NetPackDec_t {
  uint32_t sourceId;
  int64_t ts;     // 100-ns units
  uint32_t left;  // command data bytes not yet handed out
  uint32_t frameLength;
  const uint8_t* frame;  // the current frame, null at the end
};

// A pack being written.
struct NetPackEnc_t {
  uint32_t left;  // bytes left in the buffer
  uint32_t frames;
  uint8_t* start;
  uint8_t* cursor;
  uint8_t* command;     // the command header, whose length field the end rewrites
  uint32_t frameBytes;  // frames with their length fields
  uint32_t total;       // bytes written
};

class CNetProtocol {
 public:
  static constexpr int PacketHdrLen = 10;
  static constexpr int EOSPayloadLen = 8;

  // Results are 0 for success and negative for failure. "length" arguments hold the capacity on
  // entry and the bytes written on success.
  static int EncodePacketHdr(int type, uint32_t sourceId, int64_t ts100n, uint8_t* buffer, int capacity,
                             int* written);
  static int EncodePacket(uint32_t sourceId, int64_t ts100n, const uint8_t* frame, int frameLength,
                          uint8_t* buffer, int* length);
  // Writes a command (L = dataLength + 4, the code, the data) at buffer, which follows a header.
  static int EncodeCommand(uint32_t code, const uint8_t* data, int dataLength, uint8_t* buffer, int capacity,
                           int* written);
  static int AlterCommandLen(int dataLength, uint8_t* field);
  static int EncodeEOS(uint32_t sourceId, int64_t ts100n, uint8_t* buffer, int* length);

  static int PackCalcLen(int frames, int frameBytes);
  static int PackEncodeBegin(NetPackEnc_t* enc, uint32_t sourceId, int64_t ts100n, int ignored, int capacity,
                             uint8_t* buffer);
  // 1 (nothing written) when the frame and its length field do not fit; else 0.
  static int PackEncodeFrame(NetPackEnc_t* enc, int frameLength, const uint8_t* frame);
  static int PackEncodeEnd(NetPackEnc_t* enc, int* length);

  // -1 for a null argument or fewer than 9 bytes, -3 for a version other than 0 and 1, -2 for a
  // version-0 packet that is not audio or a command that is neither an end of stream nor a pack,
  // -1 for a command whose length runs past the packet.
  static int DecodePacket(const uint8_t* packet, int length, NetPacket_t* out);
  static int DecodePacketV0(const uint8_t* packet, int length, NetPacket_t* out);
  static int DecodePacketVx(const uint8_t* packet, int length, NetPacket_t* out);
  static int DecocdeCmdVx(const uint8_t* command, int length, NetPacket_t* out);
  static int IsPack(const uint8_t* packet, int length);
  // The decode answer, -1 for a packet that is not a pack, -1 when the first frame does not fit;
  // 0 otherwise (also for an empty pack).
  static int PackDecodeInit(const uint8_t* packet, int length, NetPackDec_t* dec);
  // Hands out the current frame (null and 0 at the end) and moves to the next; 1 when the frame
  // handed out has length 0, else 0.
  static int PackNextFrame(NetPackDec_t* dec, const uint8_t** frame, int* frameLength);

  static uint64_t TS8kTo100n(uint32_t ts);
  static uint32_t TS100nTo8k(int64_t ts);
};

}  // namespace PX
