// prep.h: the engine graph's view of the capture pre-processing node "prep" until its library
// lands: the operations the graph calls. The graph gets the node from CFWNodeMakers.
// Threads: the setters run on the engine's control thread; the node runs on the capture thread.
#pragma once

#include "dsp/agc/agc.h"
#include "engine/parser/xform_parser_base.h"

namespace PX {
namespace contract {

class CPrep : public CXFormParserBase {
 public:
  static constexpr const char* kName = "prep";
  CPrep() : CXFormParserBase(kName) {}

  virtual int EnableVAD(bool on) = 0;
  virtual bool IsVADEnabled() = 0;
  virtual int EnableAGC(bool on) = 0;
  virtual bool IsAGCEnabled() = 0;
  // Whether processed frames leave the node.
  virtual int EnableOutput(bool on) = 0;
  // 1 when the node knows the parameter.
  virtual int SetDSPParameter(const char* version, const char* name, float value, int flag) = 0;
  virtual int GetDSPParameter(const char* name, void* out, int len) = 0;
  virtual int GetPESVinfo(char* a, char* b, int len, float* value) = 0;
  // The gain control's state, which the graph resets.
  virtual KYZ_AGC_memory* GetAGCState() = 0;
  // The current digital gain (0 or positive).
  virtual float GetGain() = 0;
  virtual int SetFB(int value) = 0;
  virtual int SetDY(int value) = 0;
  // Forgets the frames it holds back (the network sink went away).
  virtual int ResetQueuedState() = 0;
};

}  // namespace contract
}  // namespace PX
