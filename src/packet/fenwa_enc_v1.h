// fenwa_enc_v1.h: the packetiser of the legacy version-1 packets, for 8000 Hz mono streams: one
// frame per packet as a plain audio packet, several as a pack (a command packet of code 2 whose
// frames each carry a 4-byte length). Time stamps travel as 8 kHz samples.
// Threads: as CFenwaEnc.
#pragma once

#include "packet/fenwa_enc.h"
#include "packet/net_protocol.h"

namespace PX {

class CFenwaEncV1 : public CFenwaEnc {
 public:
  static int CalcBufferSize(FenwaEncParam_t* param, int frameBytes);

  CFenwaEncV1();
  int StartPacket(uint8_t* buffer, int capacity, uint32_t sourceId, int64_t ts100n, uint16_t sequence,
                  uint16_t frameEnergy, bool energyFlag) override;
  int EncodeFrame(const uint8_t* data, int length) override;
  int FinishPacket(int* length) override;
  int EncodeEOS(uint8_t* buffer, int capacity, uint32_t sourceId, uint16_t sequence, int* length) override;
  int GetFormatVersion() const override { return 1; }

 private:
  NetPackEnc_t m_oPack;
  // The packet under way is a pack (set when it starts, from the frames per packet).
  bool m_bPack = false;
  // A single-frame packet: what StartPacket keeps for EncodeFrame, and the packet's length.
  uint8_t* m_pBuffer = nullptr;
  int m_nCapacity = 0;
  uint32_t m_nSourceId = 0;
  int64_t m_nTs100n = 0;
  int m_nLength = 0;
};

}  // namespace PX
