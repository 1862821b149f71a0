// drc.h: stereo-linked feed-forward dynamic range compressor (limiter, compressor, unity, expander
// and noise-gate regions) with a peak envelope, gain smoothing, make-up gain and a short look-ahead
// delay: the class CDrc and its flat interface over an allocated instance (lib_drc_*).
// Threads: an instance belongs to one caller at a time; no locks. Processing allocates nothing.
#pragma once

#include <cstdint>

#include "dsp/drc/drc_core.h"

// The instance behind a lib_drc handle. Field order is the instance layout.
class CDrc {
 public:
  CDrc();
  ~CDrc() = default;

  // Defaults for every field but the drc flag, then Reset.
  void Init();
  // Derives coefficients, slopes and the automatic make-up gain; clears the delay lines.
  void Reset();
  // Setters derive again; each returns 0, or -1 (nothing changed) for a value that would make the
  // coefficients non-finite (non-finite levels, a ratio of 0, a negative time, a rate below 1).
  int Set_DRC_CT(float dB);
  int Set_DRC_LT(float dB);
  int Set_DRC_ET(float dB);
  int Set_DRC_NT(float dB);
  int Set_DRC_CR(float ratio);
  int Set_DRC_ER(float ratio);
  int Set_DRC_Attack_time(float ms);
  int Set_DRC_Release_time(float ms);
  int Set_DRC_sample_rate(int hz);
  // 1 to 100 samples: sets it, zeroes both positions and derives; other sizes are ignored. 0.
  int Set_DRC_Delay_size(int size);
  // Mode 1: automatic make-up gain (derived); other modes: the make-up gain becomes dB. 0.
  int Set_DRC_M_gain(int mode, float dB);
  // One stereo frame, full scale +-1.
  void DRC_Processor(const float in[2], float out[2]);
  // Writes value into a ring of the given size and returns the value it replaces.
  float delay_samples(float value, uint16_t* position, int size, float* line);
  // Clamps to [-1, 0.9999695].
  float hard_limiter(float x);

  float attackTime;      // ms
  float releaseTime;     // ms
  float LT;              // limiter threshold, dB
  float CT;              // compressor threshold, dB
  float ET;              // expander threshold, dB
  float NT;              // noise-gate threshold, dB
  float AT;              // attack coefficient
  float RT;              // release coefficient
  float CR;              // compression ratio
  float ER;              // expansion ratio
  float NR;              // noise-gate ratio
  float LS, CS, ES, NS;  // slopes
  int32_t makeupMode;    // 1 automatic, any other value fixed
  int32_t delaySize;     // samples per channel, 1 to 100
  float gain;            // smoothed linear gain
  float envelope;        // peak envelope, linear
  float makeupGain;      // dB
  float level;           // last envelope level, dB
  uint16_t delayPos[2];
  float delayLine[2][kyz_dsp::kDrcMaxDelay];
  int32_t sampleRate;  // Hz
  int32_t drcFlag;     // processing on when non-zero
};

extern "C" {

// Each returns 0 on success and the listed negative code for a null handle (also for a refused value).
int lib_drc_init(void** handle);  // allocates with defaults and drc flag 1; -1001 when it cannot
int lib_drc_reset(void* handle);  // every default again (positions 0), drc flag 1; -1002
// frames 1 to 48000, channels 1 or 2 (interleaved); in and out may be one buffer; -1003 otherwise.
int lib_drc_proc(void* handle, const int16_t* in, int16_t* out, int frames, int channels);
int lib_drc_proc_floatIO(void* handle, const float* in, float* out, int frames, int channels);
int lib_drc_free(void* handle);                            // -1004
int lib_drc_set_drc_LT(void* handle, float dB);            // -1005
int lib_drc_set_drc_CT(void* handle, float dB);            // -1006
int lib_drc_set_drc_ET(void* handle, float dB);            // -1007
int lib_drc_set_drc_NT(void* handle, float dB);            // -1008
int lib_drc_set_drc_CR(void* handle, float ratio);         // -1009
int lib_drc_set_drc_ER(void* handle, float ratio);         // -1010
int lib_Set_DRC_Attack_time(void* handle, float ms);       // -1011
int lib_Set_DRC_Release_time(void* handle, float ms);      // -1012
int lib_Set_DRC_Delay_size(void* handle, int size);        // -1013; sizes outside 1 to 100 ignored (0)
int lib_Set_DRC_M_gain(void* handle, int mode, float dB);  // -1014
int lib_drc_set_sample_rate(void* handle, int hz);         // -1015
int lib_drc_set_drc_flag(void* handle, int flag);          // -1016
int lib_drc_get_drc_flag(void* handle);                    // the flag, or -1017

}  // extern "C"
