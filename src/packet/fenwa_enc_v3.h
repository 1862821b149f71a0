// fenwa_enc_v3.h: the packetisers of versions 2 and 3 of the packet format. Version 3 (the
// default) carries the sequence number and, with the energy report, the frame energy in a header
// TLV; its time stamp is the packet buffer's encoder time stamp when it has one. Version 2 carries
// neither and always converts the frame's 100-ns time stamp.
// The header follows the engine codec id: its codec number, and flags that ask for a duration
// byte where the codec has one and for 2-byte length prefixes where a frame can pass 255 bytes.
// Threads: as CFenwaEnc.
#pragma once

#include "packet/fenwa_enc.h"
#include "packet/format/pyxo_fmt.h"

namespace PX {

class CFenwaEncV3 : public CFenwaEnc {
 public:
  static constexpr uint8_t kEosFlags = 0x43;
  // The bound of the buffer size: 2-byte prefixes, format, sequence, time stamp, source id and the
  // energy TLV.
  static constexpr uint8_t kSizeFlags = 0x9F;

  static int CalcBufferSize(FenwaEncParam_t* param, int frameBytes);

  CFenwaEncV3();
  int StartPacket(uint8_t* buffer, int capacity, uint32_t sourceId, int64_t ts100n, uint16_t sequence,
                  uint16_t frameEnergy, bool energyFlag) override;
  int EncodeFrame(const uint8_t* data, int length) override;
  int FinishPacket(int* length) override;
  int EncodeEOS(uint8_t* buffer, int capacity, uint32_t sourceId, uint16_t sequence, int* length) override;
  int SetParam(FenwaEncParam_t* param) override;
  int GetFormatVersion() const override { return 3; }

  const pyxo_fmt_param_t& Header() const { return m_oHeader; }

 protected:
  // The header for the parameters: codec number (an id the table does not list keeps the number
  // held before), the version's flags, channels, mode and duration byte; the end-of-stream
  // template is the same with eosFlags.
  void DeriveHeader(const FenwaEncParam_t& param, int version, uint8_t eosFlags);

  pyxo_fmt_param_t m_oHeader;
  pyxo_fmt_param_t m_oEosTemplate;
  pyxo_fmt_enc_t m_oWriter;
};

class CFenwaEncV2 : public CFenwaEncV3 {
 public:
  static constexpr uint8_t kEosFlags = 0xC0;
  static constexpr uint8_t kSizeFlags = 0xFC;

  static int CalcBufferSize(FenwaEncParam_t* param, int frameBytes);

  int StartPacket(uint8_t* buffer, int capacity, uint32_t sourceId, int64_t ts100n, uint16_t sequence,
                  uint16_t frameEnergy, bool energyFlag) override;
  int EncodeFrame(const uint8_t* data, int length) override;
  int FinishPacket(int* length) override;
  int EncodeEOS(uint8_t* buffer, int capacity, uint32_t sourceId, uint16_t sequence, int* length) override;
  int SetParam(FenwaEncParam_t* param) override;
  int GetFormatVersion() const override { return 2; }
};

}  // namespace PX
