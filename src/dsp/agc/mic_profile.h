// mic_profile.h: what the gain control knows of the microphone it drives: the profile (digital gain,
// analog volume, hardware boost steps or stepped volume), the boost and stepped-volume votes, the
// conversion of the gain into the volumes the caller sets, the modifiers that speed up rises at low
// gain and the retuning of the clipping and step tuning when the boost moves.
// Threads: stateless over a caller-owned AGC record; one caller at a time per record.
#pragma once

#include <cstdint>

#include "dsp/agc/agc_memory.h"

extern "C" {

// Fills the current profile: gain limits, boost range from props[1..3], profile bits by kind (props[0]
// and props[3] pick the row), digital limits from maxGainDb (at most 36) and minGainDb (at least -20,
// lowered to the maximum when above it), stepped volume 0 to 30 dB in 10 dB steps.
void KYZ_SetMicProperty(KYZ_AGC_memory* agc, int32_t kind, const float* props, float maxGainDb,
                        float minGainDb);
// Clamps *gain to the profile's limits and fills the report's volume and analog volume.
void KYZ_MicAdjust(KYZ_AGC_memory* agc, KYZ_AGCReport* report, int boostVote, float* gain);
// Moves the boost or the stepped volume by vote v (+1 rise, -1 fall) where the profile allows it;
// returns the dB change of the boost total. The stepped volume is updated here.
float KYZ_boostdB(KYZ_AGC_memory* agc, int v, float boostTotal, float boostCap, int* boostVote,
                  int* volumeVote);
// Retunes the clipping window and step sizes for the position (0 to 1) of the boost in its range.
void KYZ_BoostChangeFeedbackParameter(KYZ_AGC_memory* agc, float ratio);
// Factor >= 1 enlarging a rise (linear step above 1.001); 1 for other steps.
float KYZ_GainMicMod_fast(KYZ_AGC_memory* agc, float boostTotal, float gain, float linearStep);
float KYZ_GainMicMod_mid(KYZ_AGC_memory* agc, float boostTotal, float gain, float linearStep);
float KYZ_GainMicMod_slow(KYZ_AGC_memory* agc, float boostTotal, float gain, float linearStep);
// The gain compensation of a boost change of x dB.
float KYZ_volSmoothgain(float x);
void KYZ_MicChange(void);

}  // extern "C"
