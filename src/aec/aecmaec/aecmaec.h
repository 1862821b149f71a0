// aecmaec.h: the echo-canceller library. One instance takes the far-end (render) and near-end
// (capture) signals at any supported rate, aligns the far end to the echo in the near end, removes
// the echo with the high-quality adaptive filter, suppresses residual echo and noise with the noise
// suppressor, optionally notches howling, and returns the result at the output rate.
// Supported rates: 8000, 16000, 24000, 32000, 44100, 48000, 96000 and 192000 Hz. Signals are mono
// 16-bit. Results: 0 success; -1 failure of a part; -2 unsupported rate; -3 null handle, null
// argument or missing part; -5 bad length; -6 unsupported core rate; -9 unsupported status kind.
// Threads: an instance is not locked; far-end buffering, processing and settings come from one
// thread at a time (the engine node calls them all from its capture thread). Creation, freeing and
// initialisation allocate; processing does not, except once when the full-band mode is first used.
#pragma once

#include <cstdint>

#include "aec/aecmaec/aecmaec_inst.h"

extern "C" {

constexpr int AECMAEC_OK = 0;
constexpr int AECMAEC_ERR_PART = -1;
constexpr int AECMAEC_ERR_RATE = -2;
constexpr int AECMAEC_ERR_NULL = -3;
constexpr int AECMAEC_ERR_LENGTH = -5;
constexpr int AECMAEC_ERR_CORE_RATE = -6;
constexpr int AECMAEC_ERR_CREATE_NS = -8;
constexpr int AECMAEC_ERR_STATUS_KIND = -9;
constexpr int kAecmaecMaxFarIn = 3840;  // far-end samples of one call (20 ms at 192 kHz)

// A new instance, or null with *status -1 (record, filter or framework) or -8 (noise suppressor).
// longHistory != 0 gives the framework a 500-block far-end history (else 300). Null status: null.
AecmaecInst* Aecmaec_Creat(int* status, int longHistory);
// Frees everything; -3 for null, -1 when the filter or the framework reports a failure, else 0.
int Aecmaec_Free(AecmaecInst* h);
// Sets the rates (re-initialising only when one of them changed). hqRequest >= 1 raises the wide rate
// to 32 kHz where the near-end and output rates allow (band-split mode); 2 asks for the full-band
// mode. fingerprintDelay adds the fingerprint delay estimator. 0, -2 or -3.
int Aecmaec_Init(AecmaecInst* h, int farRate, int nearRate, int outRate, int hqRequest, int fingerprintDelay);
// Queues n far-end samples (a whole number of 10 ms blocks once converted to the core rate, n at
// most kAecmaecMaxFarIn). The framework's result for the last block (-1 when no whole block results).
int Aecmaec_BufferFarend(AecmaecInst* h, const int16_t* samples, int n);
// n near-end samples (whole 10 ms blocks at the near-end rate; at most 960 at the wide rate; exactly
// 20 ms whenever the suppressor runs) into *outLen samples of out at the output rate. aecOn >= 1
// cancels echo, nsOn 1 suppresses stationary noise; the suppressor's echo-activity flag goes to
// *echoState (may be null; left unchanged when the suppressor does not run).
int Aecmaec_Process(AecmaecInst* h, const int16_t* near, int n, int16_t* out, int* outLen, int delayMs,
                    int* echoState, int aecOn, int nsOn);
// Drops two 10 ms blocks of the far-end buffer; -6 unless the core rate is 8 or 16 kHz.
int Aecmaec_SpeedFarend(AecmaecInst* h);
// Re-initialises the framework at the core rate: far-end buffer and delay state emptied.
int Aecmaec_ClearBuf(AecmaecInst* h);
// An audio route changed: the delay search and the filter's convergence period restart.
int Aecmaec_SetSpeekerSwitch(AecmaecInst* h);

// Settings: -3 for a null handle unless a comment says otherwise, 0 otherwise.
int Aecmaec_set_HighQualityEC(AecmaecInst* h, int mode);
int Aecmaec_DisableRealHqEC(AecmaecInst* h, int v);
int Aecmaec_EnableHighQualityNS(AecmaecInst* h, int on);
int Aecmaec_EnableLowNoiseSupressWhenNoEcho(AecmaecInst* h, int on);
int Aecmaec_OutsideSetEcMode(AecmaecInst* h, int mode);
int Aecmaec_EnableNLD(AecmaecInst* h, int on);
// -3 also without a noise suppressor.
int Aecmaec_set_HeadsetOn(AecmaecInst* h, int on);
int Aecmaec_EnableKaraokMode(AecmaecInst* h, int on);
// Acts only when either value changed.
int Aecmaec_set_HeadsetOn_Karaok(AecmaecInst* h, int headset, int karaoke);
// Sets debug slot index (0 ... 15) to 1000; -3 also for an index outside the slots.
int Aecmaec_set_DebugCoef(AecmaecInst* h, int index);
// 0 ... 4 become the suppressor's policy; other values are ignored.
int Aecmaec_set_config(AecmaecInst* h, int value);
// -3 also for a null pointer or no suppressor.
int Aecmaec_get_config(AecmaecInst* h, int* value);
int Aecmaec_set_NS_SceneMode(AecmaecInst* h, int mode);
int Aecmaec_set_NS_NRpolicy(AecmaecInst* h, int policy);
int Aecmaec_get_NS_NRpolicy(AecmaecInst* h, int* policy);
int Aecmaec_set_NS_TnsWorkMode(AecmaecInst* h, int mode);
// No effect; 0 even for a null handle.
int Aecmaec_set_EnablePimpleSuppression(AecmaecInst* h, int on);
// -3 also without a suppressor; the mode is clamped to 0 ... 2.
int Aecmaec_set_NS_ConvergeMode(AecmaecInst* h, int mode);
int Aecmaec_set_NS_Howling(AecmaecInst* h, int on);
// On a change of the stored mode only, so that the network object is made once, from this call.
int Aecmaec_Set_RnnMode(AecmaecInst* h, int mode);
// Network level -70 dB above |level| 70, -20 dB up to |level| 20, else -|level| dB.
int Aecmaec_Set_RnnLevel(AecmaecInst* h, int level);
// -1 without a suppressor or network object; else its mode, plus 10 when the mode is 1 or more.
int Aecmaec_Get_RnnMode(AecmaecInst* h);
// -1 when switching on without a suppressor.
int Aecmaec_EnableWWiseMode(AecmaecInst* h, int on);
int Aecmaec_Set_ExternalVadFlag(AecmaecInst* h, int flag);
int Aecmaec_SetDevice(AecmaecInst* h, int device);
int Aecmaec_SetMachineType(AecmaecInst* h, int type);
// value := -1, then kind 0: the current delay in blocks, kind 1: the status word; -9 for other
// kinds; -3 without handle, framework or pointer.
int Aecmaec_GetStatus(AecmaecInst* h, int kind, int* value);
// The framework's current delay in 64-sample blocks; -3 for null arguments.
int Aecmaec_Get_Delay(AecmaecInst* h, int* delay);
int Aecmaec_EnableDetectHW3A(AecmaecInst* h, int on);
// len zero bytes into buf (nothing for a null handle or buffer or len < 1).
int Aecmaec_GetUpreportBuf(AecmaecInst* h, char* buf, int len);
int Aecmaec_iAecm_SetFarendIOBuf(AecmaecInst* h, const int16_t* buf);
// No effect.
int KYZ_EC_Set_CheckState_PC(AecmaecInst* h, int state);
int KYZ_EC_Set_CheckState_Android(AecmaecInst* h, int state);
// The hardware echo-cancellation detector of one call (acts while its switch is on and no decision
// has been made).
void KYZ_EC_FarNearCorr_Process(AecmaecInst* h, int farActive, float similarity);

}  // extern "C"
