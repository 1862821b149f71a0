#include "signalling/framing/audio_advance_param.h"

bool AudioAdvanceParam::AddAdvanceInfo(uint16_t length, uint8_t* data) {
  if (length == 0) return true;
  return data != nullptr && m_pack.AddBuf(data, length) != 0;
}

bool AudioAdvanceParam::GetBufferOut(nskyz::av::CBIBuffer& out) { return m_pack.GetBufferOut(out) != 0; }
