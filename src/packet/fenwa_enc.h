// fenwa_enc.h: the packetiser of the packet encoder node. It packs one or more coded frames into
// one audio packet in the buffer its sink gives it, numbers the packet, stamps it with the time
// stamp, source id and frame energy of its first frame, and hands it back to the sink; it turns an
// end of stream into an end-of-stream packet. Three versions: CFenwaEncV1 writes the legacy
// version-1 packets (8000 Hz mono only, fenwa_enc_v1.h), CFenwaEncV2 version 2 and CFenwaEncV3
// version 3 (fenwa_enc_v3.h).
// Threads: one packetiser belongs to its node and runs on the thread that pushes the send graph.
#pragma once

#include <cstdint>

#include "engine/stream/dat_buf.h"

namespace PX {

// The packetiser's parameters.
struct FenwaEncParam_t {
  int32_t nFramePerPacket;
  int32_t nSampleRate;
  int32_t nChannels;
  int32_t nFormatVersion;
  int32_t nCodecId;           // engine codec id
  int32_t nPacketSizeInband;  // one coded frame in 20 ms units
};

// Where a packetiser gets its packet buffers and sends its packets.
class CFenwaEncSink {
 public:
  // A buffer with a data block, and 0; anything else when none can be had.
  virtual int GetFenwaPacketBuffer(CDatBuf** out) = 0;
  // Takes its own reference on the packet.
  virtual int SendFenwaPacket(CDatBuf* packet) = 0;
  // The next packet sequence number (16 bits).
  virtual int AllocSN() = 0;

 protected:
  virtual ~CFenwaEncSink() = default;
};

class CFenwaEnc {
 public:
  static constexpr int kMaxFramePerPacket = 10;
  static constexpr int kMaxFrameBytes = 1275;

  // A packetiser for the parameters, SetParam applied: version 1 for 8000 Hz mono (version 1 of
  // any other format becomes version 2, in param too), version 2, or version 3 for any other
  // version. Null when memory is short.
  static CFenwaEnc* CreateEnc(FenwaEncParam_t* param);
  // The largest packet of frames-per-packet frames of frameBytes each, by the same version rule.
  static int CalcBufferSize(FenwaEncParam_t* param, int frameBytes);

  CFenwaEnc() = default;
  virtual ~CFenwaEnc();
  CFenwaEnc(const CFenwaEnc&) = delete;
  CFenwaEnc& operator=(const CFenwaEnc&) = delete;

  void Init(CFenwaEncSink* sink) { m_pSink = sink; }

  // Adds one frame to the packet under way (opening one first); the frame's writer answer, or -1
  // when no packet buffer could be had. A full packet goes to the sink.
  virtual int Encode(const uint8_t* data, int length, uint32_t sourceId, int64_t ts100n, int64_t encTs,
                     uint16_t frameEnergy, bool energyFlag);
  // Sends the packet under way, if any; 0.
  virtual int Flush();
  // Flushes, then sends an end-of-stream packet (buffer flags 0x2); the writer's answer, or -1.
  virtual int EOS(uint32_t sourceId);
  // Flushes, then packs min(n, 10) frames per packet (at least 1).
  virtual int SetFramePerPacket(int n);
  // Flushes, then SetParam.
  virtual int UpdateParam(FenwaEncParam_t* param);

  // The version-specific writer. buffer is the packet buffer's data at its offset, capacity the
  // room behind it.
  virtual int StartPacket(uint8_t* buffer, int capacity, uint32_t sourceId, int64_t ts100n, uint16_t sequence,
                          uint16_t frameEnergy, bool energyFlag) = 0;
  virtual int EncodeFrame(const uint8_t* data, int length) = 0;
  virtual int FinishPacket(int* length) = 0;
  virtual int EncodeEOS(uint8_t* buffer, int capacity, uint32_t sourceId, uint16_t sequence, int* length) = 0;
  // Stores the frames per packet.
  virtual int SetParam(FenwaEncParam_t* param);

  int GetFramePerPacket() const { return m_nFramePerPacket; }
  // The format version the packetiser writes.
  virtual int GetFormatVersion() const = 0;

 protected:
  static int ClampFramePerPacket(int n);
  // The packet buffer under way, or null.
  CDatBuf* CurrentPacket() const { return m_pPacket.get(); }

  int32_t m_nFramePerPacket = 1;

 private:
  // A new packet buffer from the sink, held as the current one; false without one, a block or room.
  bool NewPacketBuffer(uint8_t** data, int* room);
  // Finishes the packet under way and sends it.
  void SendCurrent();

  CFenwaEncSink* m_pSink = nullptr;  // the node; not owned
  int32_t m_nFrames = 0;             // frames in the packet under way
  CRefPtr<CDatBuf> m_pPacket;        // the packet under way
};

}  // namespace PX
