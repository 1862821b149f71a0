// agc_apply.h: the gain control's second half of a frame: the step becomes the new gain (boost and
// clipping votes, analog rate limits, holds, first-frame gain, analog floor), the report is filled and
// the ES gain adapts. Called by KYZ_AGCRun_API after the decision.
// Threads: stateless over a caller-owned AGC record; one caller at a time per record.
#pragma once

#include <cstdint>

#include "dsp/agc/agc_decision.h"

namespace kyz_dsp {

// Turns step->stepDb into the new gain and fills the report; x is the frame the clipping detector sees
// (n samples, all channels).
void AgcApplyStep(KYZ_AGC_memory* agc, const int16_t* x, int n, const KYZ_AGCStep* step,
                  KYZ_AGCReport* report, const AgcDecision& d);

}  // namespace kyz_dsp
