// noise_suppression.h: the spectral noise suppressor's interface: one instance record per signal
// channel at 8, 16, 24, 32, 44.1 or 48 kHz with 10 or 20 ms frames; noise suppression of 16-bit
// frames, and with the echo canceller's echo estimate also residual-echo suppression, comfort noise
// and an echo-activity flag; an optional recurrent-network stage (16 kHz only) and a howling mode
// that drives the notch filters.
// Results: 0 success, -1 failure. Lengths are in samples.
// Threads: an instance is used by one thread at a time (the thread of its owner); calls on one
// instance are not re-entrant; different instances run in parallel. Setters take effect with the
// next frame.
#pragma once

#include <cstdint>

#include "aec/ns/ns_inst.h"

extern "C" {

constexpr int kNsVersionBytes = 7;  // "Ns V2." and its terminator

// Copies "Ns V2."; -1 (nothing written) when buf is null or capacity is below 7.
int KYZ_PYXO_Ns_get_version(char* buf, int capacity);
// Allocates a zeroed record into *inst; -1 (and *inst null) when memory is exhausted.
int KYZ_PYXO_Ns_Create(KYZ_PYXO_NsInst** inst);
int KYZ_PYXO_Ns_Init(KYZ_PYXO_NsInst* inst, int rate, int frameMs);
// Initialises a record the caller owns (a re-initialised record keeps its network object); -1 for
// an unsupported rate or duration (the record then holds zeros and windows only).
int KYZ_PYXO_NS_local_init(KYZ_PYXO_NsInst* inst, int rate, int frameMs);
// Clears the network object pointer and the network mode of a fresh record; 0.
int KYZ_PYXO_NS_local_create(KYZ_PYXO_NsInst* inst);
// Releases the network object, then the record made by KYZ_PYXO_Ns_Create; 0.
int KYZ_PYXO_Ns_Free(KYZ_PYXO_NsInst* inst);
// Releases only the network object of a record the caller owns (the record stays the caller's); 0.
int KYZ_PYXO_NS_local_free(KYZ_PYXO_NsInst* inst);

// One frame of exactly the frame length, without echo reference; out may be in. -1 for an absent
// instance, another length or a failed transform.
int KYZ_PYXO_Ns_Process(KYZ_PYXO_NsInst* inst, const int16_t* in, int16_t* out, int n);
// One frame with the echo estimate (may be null); at 48 kHz any count, re-blocked. Stores the
// echo-activity flag through flag (may be null). -1 for n below 1, another length (below 48 kHz)
// or a failed transform.
int KYZ_PYXO_Ns_ProcessEcho(KYZ_PYXO_NsInst* inst, const int16_t* near, const int16_t* echo, int16_t* out,
                            int n, int* flag);

int KYZ_PYXO_Ns_set_policy(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_Ns_Set_SceneMode(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_NS_Get_Policy(KYZ_PYXO_NsInst* inst, int* value);
// Nothing when value equals the stored policy; else clamps it to -2 ... 3 and applies its row.
int KYZ_PYXO_Ns_Set_NRpolicy(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_Ns_set_NRpolicy(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_Ns_Get_NRpolicy(KYZ_PYXO_NsInst* inst, int* value);
// Maximum suppression -clamp(|level|, 5, 70) dB; -1 for an absent instance.
int KYZ_PYXO_Ns_Set_NRlevel(KYZ_PYXO_NsInst* inst, float level);
int KYZ_PYXO_Ns_EnableNLD(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_Ns_EnableKaraokMode(KYZ_PYXO_NsInst* inst, int mode);
void KYZ_PYXO_Ns_Set_HighQualityNS(KYZ_PYXO_NsInst* inst, int on);
void KYZ_PYXO_Ns_Set_LowNoiseSupressWhenNoEcho(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_Ns_EnableSupressStationaryNoise(KYZ_PYXO_NsInst* inst, int value);
// Echo flags 1, 2 and 5.
void KYZ_PYXO_Ns_Set_EchoFlag(KYZ_PYXO_NsInst* inst, int a, int b, int c);
// Echo flags 3 (more aggressive) and 4.
void KYZ_PYXO_Ns_Set_MoreAggFlag(KYZ_PYXO_NsInst* inst, int a, int b);
void KYZ_PYXO_Ns_Set_SpeekerSwitch(KYZ_PYXO_NsInst* inst);
void KYZ_PYXO_Ns_Set_DelayDrifting(KYZ_PYXO_NsInst* inst);
void KYZ_PYXO_Ns_Set_ConvergeMode(KYZ_PYXO_NsInst* inst, int value);
void KYZ_PYXO_Ns_Set_UseFFT(KYZ_PYXO_NsInst* inst, int on);
void KYZ_PYXO_Ns_Set_OnlyNs(KYZ_PYXO_NsInst* inst, int value);
// Network mode max(mode, 0); a mode of 1 or more creates the network object when there is none
// (without a usable weight file none is made and the frames reset the mode to 0). -1 for an absent
// instance.
int KYZ_PYXO_Ns_Set_RnnMode(KYZ_PYXO_NsInst* inst, int mode);
// Network level -clamp(|level|, 20, 70) dB; -1 for an absent instance.
int KYZ_PYXO_Ns_Set_RnnLevel(KYZ_PYXO_NsInst* inst, float level);
// -1 for an absent instance or no network object; 0 for mode 0; mode + 10 otherwise.
int KYZ_PYXO_Ns_Get_RnnMode(KYZ_PYXO_NsInst* inst);
void KYZ_PYXO_Ns_Set_Howling(KYZ_PYXO_NsInst* inst, int value);
// Runs the active notches over the samples in place; 0, or -1 for a length outside 0 ... 978.
int KYZ_PYXO_Ns_AfcProcess(KYZ_PYXO_NsInst* inst, int16_t* samples, int n);
float KYZ_PYXO_Ns_GetSNR(KYZ_PYXO_NsInst* inst);
float KYZ_PYXO_Ns_GetStateNoisedB(KYZ_PYXO_NsInst* inst);
float KYZ_PYXO_Ns_GetMeanEchoGain(KYZ_PYXO_NsInst* inst);
// Stored only.
void KYZ_PYXO_Ns_Set_HeadsetOn(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_Ns_EnablePimpleSuppression(KYZ_PYXO_NsInst* inst, int value);
int KYZ_PYXO_Ns_Set_ExternalVadFlag(KYZ_PYXO_NsInst* inst, int value);
// No effect.
int KYZ_PYXO_Ns_Set_UseMlVadNsMode(KYZ_PYXO_NsInst* inst);
int KYZ_PYXO_Ns_EnableNrMore(KYZ_PYXO_NsInst* inst, int value);
void NS_EnableTNS(KYZ_PYXO_NsInst* inst, int value);
void KYZ_PYXO_Ns_SetTnsWorkMode(KYZ_PYXO_NsInst* inst, int value);
void KYZ_PYXO_Ns_set_policy_ForTNS(KYZ_PYXO_NsInst* inst, int value);

}  // extern "C"
