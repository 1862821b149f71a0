// audio_advance_param.h: AudioAdvanceParam, a collector of raw advance-information bytes for an
// audio packet: each call appends its bytes as they are (no type or length prefix) and
// GetBufferOut moves the collected bytes out.
// Threads: a local object on the caller's thread.
#pragma once

#include <cstdint>

#include "transport/binary/bi_buffer.h"
#include "transport/binary/bi_pack.h"

class IAudioAdvanceParam {
 public:
  virtual ~IAudioAdvanceParam() = default;
  virtual bool AddAdvanceInfo(uint16_t length, uint8_t* data) = 0;
  virtual bool GetBufferOut(nskyz::av::CBIBuffer& out) = 0;
};

class AudioAdvanceParam : public IAudioAdvanceParam {
 public:
  // False for null data with a non-zero length.
  bool AddAdvanceInfo(uint16_t length, uint8_t* data) override;
  // False when nothing was collected.
  bool GetBufferOut(nskyz::av::CBIBuffer& out) override;

 private:
  nskyz::av::CBIPack m_pack;
};
