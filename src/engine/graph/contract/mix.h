// mix.h: the engine graph's view of the mixer node "mix" until its library lands: the operations
// the graph calls. The graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread; OnRndFmtChange on the render node's
// thread; the node itself runs on the thread that pulls the render node.
#pragma once

#include <cstdint>

#include "engine/parser/parser_base.h"

namespace PX {
namespace contract {

class CMix : public CParserBase {
 public:
  static constexpr const char* kName = "mix";
  CMix() : CParserBase(kName) {}

  // One input pin per receive stream.
  virtual int SetStrmCnt(int count) = 0;
  virtual int GetStrmCnt() = 0;
  virtual int EnableMixMute(bool on) = 0;
  // Below 1: the option was refused.
  virtual int SetDSPOption(const char* name, void* value, int len) = 0;
  // 1 when the mixer knows the parameter.
  virtual int SetDSPParameter(const char* version, const char* name, float value, int flag) = 0;
  virtual int GetDSPParameter(const char* name, void* out, int len) = 0;
  virtual int EnableSpatializer(bool on) = 0;
  virtual bool IsEnableSpatializer() = 0;
  virtual int UpdateSpatializer(unsigned uidLow, unsigned uidHigh, float azimuth, float elevation,
                                float distance) = 0;
  virtual int UpdateSpatializer_xyz(unsigned uidLow, unsigned uidHigh, float x, float y, float z) = 0;
  // The overall playback volume (percent), the one kept for user id 0.
  virtual int SetVolume(int volume) = 0;
  virtual int GetVolume() = 0;
  // Streams mixed at most.
  virtual int SetMixLimit(int count) = 0;
  virtual uint32_t GetError() = 0;
  // Slot for the render node's format-change signal.
  virtual void OnRndFmtChange() = 0;
};

}  // namespace contract
}  // namespace PX
