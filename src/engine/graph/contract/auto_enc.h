// auto_enc.h: the engine graph's view of the encoder node "AutoEnc" until its library is linked:
// the operations the graph calls, as the node declares them. The graph gets the node from
// CFWNodeMakers.
// Threads: the setters run on the engine's control thread; the node runs on the capture thread.
#pragma once

#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CAutoEnc : public CXFormParserBase {
 public:
  static constexpr const char* kName = "AutoEnc";
  CAutoEnc() : CXFormParserBase(kName) {}

  virtual int SetCodec(int codecId, bool flag) = 0;
  virtual int SetBitRate(int bitRate, bool isDefault) = 0;
  virtual int SetInternalSampleRate(int rate, bool isDefault) = 0;
  virtual int SetComplexity(int complexity, bool isDefault) = 0;
  virtual int SetPacketSizeInband(int frames, bool isDefault) = 0;
  virtual int SetPacketRedundance(int percent, bool isDefault) = 0;
  virtual int SetRSPacketRedundance(int n, int m, bool flag) = 0;
  // The codec is made anew at the next reconfiguration (the network sink went away).
  virtual int ResetEnc() = 0;
  virtual int EnableEnergyReport(bool on) = 0;
  virtual int GetCodec() = 0;
  virtual int GetFrameEnergy() const = 0;
  virtual int GetError() const = 0;
  virtual int GetEncodeError() const = 0;
};

}  // namespace contract
}  // namespace PX
