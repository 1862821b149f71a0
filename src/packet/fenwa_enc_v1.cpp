/*
 * Writes version-1 packets through CNetProtocol. StartPacket picks the path for the packet: a pack
 * is opened at once and filled frame by frame through m_oPack, while for a single frame it just
 * stores its arguments and EncodeFrame writes the whole packet. FinishPacket comes last, closing
 * the pack or handing out the stored length.
 */
#include "packet/fenwa_enc_v1.h"

#include <cstring>

namespace PX {

CFenwaEncV1::CFenwaEncV1() { memset(&m_oPack, 0, sizeof m_oPack); }

int CFenwaEncV1::CalcBufferSize(FenwaEncParam_t* param, int frameBytes) {
  if (!param) return 0;
  const int frames = param->nFramePerPacket;
  // The 18 bytes are the 10-byte header plus command length and code; three 20-byte frames need 3
  // * 24 + 18 = 90.
  return frames > 1 ? frames * (frameBytes + 4) + 18 : frameBytes + CNetProtocol::PacketHdrLen;
}

int CFenwaEncV1::StartPacket(uint8_t* buffer, int capacity, uint32_t sourceId, int64_t ts100n,
                             uint16_t /*sequence*/, uint16_t /*frameEnergy*/, bool /*energyFlag*/) {
  m_bPack = m_nFramePerPacket > 1;
  m_nLength = 0;
  if (m_bPack) return CNetProtocol::PackEncodeBegin(&m_oPack, sourceId, ts100n, 0, capacity, buffer);
  m_pBuffer = buffer;
  m_nCapacity = capacity;
  m_nSourceId = sourceId;
  m_nTs100n = ts100n;
  return 0;
}

int CFenwaEncV1::EncodeFrame(const uint8_t* data, int length) {
  if (m_bPack) return CNetProtocol::PackEncodeFrame(&m_oPack, length, data);
  int n = m_nCapacity;
  const int r = CNetProtocol::EncodePacket(m_nSourceId, m_nTs100n, data, length, m_pBuffer, &n);
  // After a failed encode FinishPacket reports length 0.
  m_nLength = r == 0 ? n : 0;
  return r;
}

int CFenwaEncV1::FinishPacket(int* length) {
  if (m_bPack) return CNetProtocol::PackEncodeEnd(&m_oPack, length);
  if (length) *length = m_nLength;
  return 0;
}

int CFenwaEncV1::EncodeEOS(uint8_t* buffer, int capacity, uint32_t sourceId, uint16_t /*sequence*/,
                           int* length) {
  int n = capacity;
  const int r = CNetProtocol::EncodeEOS(sourceId, 0, buffer, &n);
  if (length) *length = r == 0 ? n : 0;
  return r;
}

}  // namespace PX
