/*
 * Wraps the compressor record in a class and exposes that through C functions taking an opaque
 * handle. Creation fills in defaults and derives the working values; a setter checks its argument,
 * stores it and normally derives them again, and the proc calls hand whole blocks to DrcBlock. The
 * C layer replaces the class's plain -1 with a code that tells which call failed. A handle comes
 * from lib_drc_init and ends with lib_drc_free, after which it must not be used.
 */
#include "dsp/drc/drc.h"

#include <cstring>
#include <new>

namespace {

constexpr int kInitFail = -1001;
constexpr int kResetFail = -1002;
constexpr int kProcFail = -1003;
constexpr int kFreeFail = -1004;
constexpr int kSetLTFail = -1005;
constexpr int kSetCTFail = -1006;
constexpr int kSetETFail = -1007;
constexpr int kSetNTFail = -1008;
constexpr int kSetCRFail = -1009;
constexpr int kSetERFail = -1010;
constexpr int kSetAttackFail = -1011;
constexpr int kSetReleaseFail = -1012;
constexpr int kSetDelayFail = -1013;
constexpr int kSetMakeupFail = -1014;
constexpr int kSetRateFail = -1015;
constexpr int kSetFlagFail = -1016;
constexpr int kGetFlagFail = -1017;

CDrc* Instance(void* handle) { return static_cast<CDrc*>(handle); }

// A setter's result: 0, or its code for a null handle or a refused value.
int Result(int set, int code) { return set == 0 ? 0 : code; }

template <class F>
int WithInstance(void* handle, int code, F f) {
  // The null test precedes the cast and the call, so f can take a reference. A null handle and a
  // refused value give the same code: a refused CT turns -1 into -1006.
  if (handle == nullptr) return code;
  return Result(f(*Instance(handle)), code);
}

}  // namespace

// Init leaves drcFlag alone, so a directly constructed object starts with 0, while the C functions
// set it to 1 afterwards.
CDrc::CDrc() : drcFlag(0) { Init(); }

void CDrc::Init() {
  attackTime = 0.5f;
  releaseTime = 200.0f;
  LT = -0.5f;
  CT = -20.0f;
  ET = -90.0f;
  NT = -120.0f;
  CR = 1.0f;
  ER = 1.0f;
  NR = 0.0001f;
  makeupMode = 1;
  delaySize = 20;
  gain = 1.0f;
  envelope = 0.0f;
  makeupGain = 0.0f;
  level = 0.0f;
  delayPos[0] = delayPos[1] = 0;
  std::memset(delayLine, 0, sizeof delayLine);
  sampleRate = 48000;
  // Comes last because the derivation works on the whole record and needs the defaults, including
  // the sample rate, in place.
  Reset();
}

void CDrc::Reset() { kyz_dsp::DrcDerive(*this); }

namespace {

template <class T, class Valid>
int SetAndDerive(CDrc& d, T& field, T value, Valid valid) {
  // Checking before storing means a refused value leaves both the setting and the derived values
  // as they were.
  if (!valid(value)) return -1;
  field = value;
  d.Reset();
  return 0;
}

}  // namespace

int CDrc::Set_DRC_CT(float dB) { return SetAndDerive(*this, CT, dB, kyz_dsp::DrcLevelValid); }
int CDrc::Set_DRC_LT(float dB) { return SetAndDerive(*this, LT, dB, kyz_dsp::DrcLevelValid); }
int CDrc::Set_DRC_ET(float dB) { return SetAndDerive(*this, ET, dB, kyz_dsp::DrcLevelValid); }
int CDrc::Set_DRC_NT(float dB) { return SetAndDerive(*this, NT, dB, kyz_dsp::DrcLevelValid); }
int CDrc::Set_DRC_CR(float ratio) { return SetAndDerive(*this, CR, ratio, kyz_dsp::DrcRatioValid); }
int CDrc::Set_DRC_ER(float ratio) { return SetAndDerive(*this, ER, ratio, kyz_dsp::DrcRatioValid); }
int CDrc::Set_DRC_Attack_time(float ms) { return SetAndDerive(*this, attackTime, ms, kyz_dsp::DrcTimeValid); }
int CDrc::Set_DRC_Release_time(float ms) {
  return SetAndDerive(*this, releaseTime, ms, kyz_dsp::DrcTimeValid);
}
int CDrc::Set_DRC_sample_rate(int hz) {
  // The cast gives the value the same type as the field, since the template deduces one type from
  // both.
  return SetAndDerive(*this, sampleRate, static_cast<int32_t>(hz), [](int32_t v) { return v > 0; });
}

int CDrc::Set_DRC_Delay_size(int size) {
  // A size outside the range is ignored but still reports 0, so the C wrapper returns its error
  // code for a null handle only.
  if (size < 1 || size > kyz_dsp::kDrcMaxDelay) return 0;
  delaySize = size;
  // An old position may lie beyond a shorter line, for example 12 after a change from 20 to 5, so
  // both channels restart at 0. The samples in the line are not cleared.
  delayPos[0] = delayPos[1] = 0;
  Reset();
  return 0;
}

int CDrc::Set_DRC_M_gain(int mode, float dB) {
  // In mode 1 the dB argument is not used, so it is not checked either.
  if (mode != 1 && !kyz_dsp::DrcLevelValid(dB)) return -1;
  makeupMode = mode;
  if (mode == 1) {
    // The mode is stored before this call so that the derivation sees the new one. In other modes
    // the given dB value is written directly and nothing is derived.
    Reset();
  } else {
    makeupGain = dB;
  }
  return 0;
}

void CDrc::DRC_Processor(const float in[2], float out[2]) { kyz_dsp::DrcFrame(*this, in, out); }

float CDrc::delay_samples(float value, uint16_t* position, int size, float* line) {
  return kyz_dsp::DrcDelay(value, position, size, line);
}

float CDrc::hard_limiter(float x) { return kyz_dsp::DrcHardLimit(x); }

extern "C" {

int lib_drc_init(void** handle) {
  if (handle == nullptr) return kInitFail;
  // A failed allocation gives null instead of an exception, which must not cross the C interface;
  // the caller's handle is then null as well.
  CDrc* d = new (std::nothrow) CDrc();
  *handle = d;
  if (d == nullptr) return kInitFail;
  d->drcFlag = 1;
  return 0;
}

int lib_drc_reset(void* handle) {
  if (handle == nullptr) return kResetFail;
  // Restores the defaults, so thresholds, ratios, times and sample rate set earlier are lost and
  // must be set again. The delay line is cleared and the flag returns to 1 even if the caller had
  // set it to 0.
  Instance(handle)->Init();
  Instance(handle)->drcFlag = 1;
  return 0;
}

int lib_drc_proc(void* handle, const int16_t* in, int16_t* out, int frames, int channels) {
  if (handle == nullptr) return kProcFail;
  CDrc& d = *Instance(handle);
  // The flag is passed as a boolean, so any nonzero value has the same effect. The last argument
  // gives DrcBlock this interface's error code.
  return kyz_dsp::DrcBlock(d, in, out, frames, channels, d.drcFlag != 0, kProcFail);
}

int lib_drc_proc_floatIO(void* handle, const float* in, float* out, int frames, int channels) {
  if (handle == nullptr) return kProcFail;
  CDrc& d = *Instance(handle);
  return kyz_dsp::DrcBlock(d, in, out, frames, channels, d.drcFlag != 0, kProcFail);
}

int lib_drc_free(void* handle) {
  if (handle == nullptr) return kFreeFail;
  // The caller's own copy of the handle is not cleared, so it must be dropped after this call.
  delete Instance(handle);
  return 0;
}

int lib_drc_set_drc_LT(void* h, float v) {
  return WithInstance(h, kSetLTFail, [v](CDrc& d) { return d.Set_DRC_LT(v); });
}
int lib_drc_set_drc_CT(void* h, float v) {
  return WithInstance(h, kSetCTFail, [v](CDrc& d) { return d.Set_DRC_CT(v); });
}
int lib_drc_set_drc_ET(void* h, float v) {
  return WithInstance(h, kSetETFail, [v](CDrc& d) { return d.Set_DRC_ET(v); });
}
int lib_drc_set_drc_NT(void* h, float v) {
  return WithInstance(h, kSetNTFail, [v](CDrc& d) { return d.Set_DRC_NT(v); });
}
int lib_drc_set_drc_CR(void* h, float v) {
  return WithInstance(h, kSetCRFail, [v](CDrc& d) { return d.Set_DRC_CR(v); });
}
int lib_drc_set_drc_ER(void* h, float v) {
  return WithInstance(h, kSetERFail, [v](CDrc& d) { return d.Set_DRC_ER(v); });
}
int lib_Set_DRC_Attack_time(void* h, float v) {
  return WithInstance(h, kSetAttackFail, [v](CDrc& d) { return d.Set_DRC_Attack_time(v); });
}
int lib_Set_DRC_Release_time(void* h, float v) {
  return WithInstance(h, kSetReleaseFail, [v](CDrc& d) { return d.Set_DRC_Release_time(v); });
}
int lib_Set_DRC_Delay_size(void* h, int size) {
  return WithInstance(h, kSetDelayFail, [size](CDrc& d) { return d.Set_DRC_Delay_size(size); });
}
int lib_Set_DRC_M_gain(void* h, int mode, float dB) {
  return WithInstance(h, kSetMakeupFail, [mode, dB](CDrc& d) { return d.Set_DRC_M_gain(mode, dB); });
}
int lib_drc_set_sample_rate(void* h, int hz) {
  return WithInstance(h, kSetRateFail, [hz](CDrc& d) { return d.Set_DRC_sample_rate(hz); });
}
int lib_drc_set_drc_flag(void* h, int flag) {
  return WithInstance(h, kSetFlagFail, [flag](CDrc& d) {
    // Stored as given, without a check or a new derivation, and lib_drc_get_drc_flag returns that
    // same number; a flag of 5 reads back as 5.
    d.drcFlag = flag;
    return 0;
  });
}
int lib_drc_get_drc_flag(void* h) { return h == nullptr ? kGetFlagFail : Instance(h)->drcFlag; }

}  // extern "C"
