// xform_parser_base.h: the base of a transform node (one input, one output). It keeps the current
// type and stream id of each side and the stream mode each side was linked with; once one side has
// a mode, the other side offers only that mode. A node implements the four operations that offer
// and check types. The base also carries the fixed-point basic operators of the classic speech
// codec sets (16/32-bit saturating arithmetic with a process-wide overflow flag and a saved copy).
// Threads: as parser.h. The overflow flag is shared by every thread that uses the operators; each
// access is atomic, so a reading mixes the clips of all of them.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parser/parser_base.h"
#include "engine/stream/pcm_strm_type.h"

namespace PX {

class CXFormParserBase : public CParserBase {
 public:
  static constexpr int32_t kDefaultBufSize = 1024;  // bytes per buffer of a side that is not PCM

  explicit CXFormParserBase(const char* name);
  ~CXFormParserBase() override;

  int GetInputCount(int* count) override;   // 1
  int GetOutputCount(int* count) override;  // 1
  // Pin 0 only (kFWErrInvalidArgument otherwise, also for a null out); forwards to the two-argument forms.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  int GetOutputType(int pin, int index, CParStrmType** out) override;
  // CheckInputType's answer when it refuses; otherwise the current input type becomes a copy of
  // type and 0. Null (a link going away) clears it without asking the check.
  int SetInputType(int pin, CParStrmType* type) override;
  int SetOutputType(int pin, CParStrmType* type) override;
  // Index 0 is push and 1 pull until the other side has a mode; then only that mode.
  int GetInputStreamMode(int pin, int index, int* mode) override;
  int GetOutputStreamMode(int pin, int index, int* mode) override;
  int SetInputStreamMode(int pin, int mode) override;
  // -1 when the input side has another mode (0 always clears).
  int SetOutputStreamMode(int pin, int mode) override;
  int GetInputStrmId(int pin, CParStrmId* id) override;
  int SetInputStrmId(int pin, CParStrmId* id) override;
  int GetOutputStrmId(int pin, CParStrmId* id) override;
  int SetOutputStrmId(int pin, CParStrmId* id) override;
  // One buffer of the side's PCM frame size, or 1024 bytes.
  int GetInputBufReq(int pin, ParBufReq_t* req) override;
  int GetOutputBufReq(int pin, ParBufReq_t* req) override;

  // What the node offers and accepts.
  virtual int GetInputType(int index, CParStrmType** out) = 0;
  virtual int CheckInputType(CParStrmType* type) = 0;
  virtual int GetOutputType(int index, CParStrmType** out) = 0;
  virtual int CheckOutputType(CParStrmType* type) = 0;

  // The current types, with the PCM arithmetic (all derived values 0 when the side is not PCM).
  CPCMStrmType* CurrentInType() const { return m_pInType.get(); }
  CPCMStrmType* CurrentOutType() const { return m_pOutType.get(); }

  // Fixed-point basic operators. Every saturating one sets the overflow flag when it clips.
  static int16_t saturate(int32_t v);
  static int32_t L_saturate(double v);
  static int16_t add(int16_t a, int16_t b);
  static int16_t sub(int16_t a, int16_t b);
  static int16_t abs_s(int16_t a);
  static int16_t negate(int16_t a);
  static int16_t mult(int16_t a, int16_t b);
  static int16_t mult_r(int16_t a, int16_t b);
  static int32_t L_mult(int16_t a, int16_t b);
  static int32_t L_mac(int32_t acc, int16_t a, int16_t b);
  static int16_t mac_r(int32_t acc, int16_t a, int16_t b);
  static int32_t L_add(int32_t a, int32_t b);
  static int32_t L_sub(int32_t a, int32_t b);
  static int32_t L_abs(int32_t a);
  static int32_t L_negate(int32_t a);
  static int16_t round32(int32_t a);
  static int16_t shl(int16_t a, int16_t n);
  static int16_t shr(int16_t a, int16_t n);
  static int16_t shift_r(int16_t a, int16_t n);
  static int32_t L_shl(int32_t a, int16_t n);
  static int32_t L_shr(int32_t a, int16_t n);
  static int32_t L_shift_r(int32_t a, int16_t n);
  static int16_t norm_s(int16_t a);
  static int16_t norm_l(int32_t a);
  static int16_t extract_h(int32_t a) { return static_cast<int16_t>(a >> 16); }
  static int16_t extract_l(int32_t a) { return static_cast<int16_t>(a); }
  static int32_t L_deposit_h(int16_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 16); }
  static int32_t L_deposit_l(int16_t a) { return a; }
  // 0 unless 0 <= num <= den; 32767 (flag set) when num equals den.
  static int16_t divide_s(int16_t num, int16_t den);
  // num / den as a Q31 fraction; 0 with a log line for a negative operand or num above den.
  static int32_t L_divide(int32_t num, int32_t den);
  static int32_t L_mpy_ll(int32_t a, int32_t b);
  static int32_t L_mpy_ls(int32_t a, int16_t b);

  static int isOverflow();
  // Each saves the current flag, changes it and returns the old value.
  static int clearOverflow();
  static int setOverflow();
  // Returns the current flag and restores the saved one.
  static int popOverflow();

 private:
  static void Overflowed() { s_nOverflow.store(1, std::memory_order_relaxed); }

  CRefPtr<CPCMStrmType> m_pInType;
  CRefPtr<CPCMStrmType> m_pOutType;
  CParStrmId m_oInStrmId;
  CParStrmId m_oOutStrmId;
  int32_t m_nInMode = 0;   // 0 = not set
  int32_t m_nOutMode = 0;  // 0 = not set

  static std::atomic<int> s_nOverflow;
  static std::atomic<int> s_nOldOverflow;
};

}  // namespace PX
