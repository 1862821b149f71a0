// owas.h: windowed frame analysis (each call takes one hop of new samples and delivers the window
// times the last frameLen samples) and 50 %-overlap-add synthesis.
// Threads: a record belongs to one caller at a time; no locks, no allocation.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kOwasMaxFrame = 7680;
constexpr int kOwasMaxHistory = 7679;

enum KYZ_OWAS_Window { KYZ_OWAS_HANN = 0, KYZ_OWAS_HAMMING = 1, KYZ_OWAS_TRIANGULAR = 2 };

// Callers write frameLen, hop and windowType, then Calcu and Reset.
struct KYZ_OWAS_memory {
  int16_t history[kOwasMaxHistory];  // the last frameLen - hop inputs
  float overlap[kOwasMaxHistory];    // second half of the previous synthesis frame
  float window[kOwasMaxFrame];
  int32_t frameLen;  // at most 7680
  int32_t hop;       // frameLen - hop at most 7679
  int32_t windowType;
};
static_assert(sizeof(KYZ_OWAS_memory) == 76808, "record layout is part of the interface");

void KYZ_OWASReset_API(KYZ_OWAS_memory* w);
// Fills the window for frameLen and windowType; nothing for a length outside 1 .. 7680 or another type.
// A one-sample window is 1.
void KYZ_OWASCalcu_API(KYZ_OWAS_memory* w);
// Takes hop samples from in and writes frameLen windowed values to frame. Nothing happens unless
// 1 <= hop <= frameLen <= 7680.
void KYZ_OWASAnalysisRun_API(KYZ_OWAS_memory* w, const int16_t* in, float* frame);
// Takes 2*hop values and writes hop samples: the sum with the previous frame's second half, limited
// to 16 bits and truncated. Nothing happens unless 1 <= hop <= 7679.
void KYZ_OWASSynthesisRun_API(KYZ_OWAS_memory* w, const float* frame, int16_t* out);

}  // extern "C"
