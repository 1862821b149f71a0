// The echo-canceller library's settings: high-quality modes, headset and karaoke, the noise
// suppressor's switches and policies, the network and WWise modes, and the status queries.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "aec/aecmaec/aecmaec.h"
#include "aec/ns/noise_suppression.h"
#include "engineos/pyxo_log.h"

namespace {

constexpr int kFilterBlock = 64;
constexpr int kFilterBlock32 = 128;
constexpr int kFilterPartitions = 16;
constexpr int kFullBandRate = 32000;
constexpr int16_t kDebugMark = 1000;

// Works on the magnitude, so the caller's sign does not matter, and limits the result to -70 ...
// -20 dB: 35 and -35 both give -35, 10 gives -20 and 90 gives -70.
float NetworkLevelDb(int level) {
  const int a = std::abs(level);
  if (a > 70) return -70.0f;
  if (a <= 20) return -20.0f;
  return -static_cast<float>(a);
}

bool NearAllowsHighQuality(int rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

// The first switch to the full-band mode makes its resources; false when they cannot be made.
bool PrepareFullBand(AecmaecInst* h) {
  // The resampler state is allocated once and kept for later switches; the steps after it run
  // again on every switch to mode 2.
  if (!h->farTo32k) {
    h->farTo32k = static_cast<SKP_Silk_resampler_state_struct*>(
        std::calloc(1, sizeof(SKP_Silk_resampler_state_struct)));
    if (!h->farTo32k) return false;
  }
  // The second call runs only when the first succeeded, and a failure of either makes the caller
  // fall back to mode 1.
  if (KYZ_iAecm_Create_HdEC(h->aecm) != 0 || KYZ_iAecm_Init_HdEC(h->aecm) != 0) return false;
  h->resamplerInit(h->farTo32k, h->farRate, kFullBandRate);
  // The 32 kHz rings start as full as their 16 kHz partners, so that both keep the same blocks.
  KYZ_iAecmCore* core = h->aecm->core;
  // Two 32 kHz samples stand for one 16 kHz sample, so each ring gets twice its partner's fill in
  // zeros: 160 waiting samples become 320.
  const int16_t zeros[2 * kAecmFarRing] = {};
  PyxoWebRtc_WriteBuffer(h->aecm->farRing32, zeros, 2 * PyxoWebRtc_available_read(h->aecm->farRing));
  PyxoWebRtc_WriteBuffer(core->farFrameBuf32, zeros, 2 * PyxoWebRtc_available_read(core->farFrameBuf));
  PyxoWebRtc_WriteBuffer(core->nearFrameBuf32, zeros, 2 * PyxoWebRtc_available_read(core->nearFrameBuf));
  return true;
}

// realHqDisabled holds back only the switches that follow from the headset and karaoke setters; a
// direct call of Aecmaec_set_HighQualityEC does not look at it.
void SetHighQualityUnlessDisabled(AecmaecInst* h, int mode) {
  if (!h->realHqDisabled) Aecmaec_set_HighQualityEC(h, mode);
}

}  // namespace

extern "C" {

// Moves between modes 1 and 2 only. A mode of 0 is left as it is, so this call cannot turn high
// quality on, and other values are ignored with an OK result.
int Aecmaec_set_HighQualityEC(AecmaecInst* h, int mode) {
  if (!h) return AECMAEC_ERR_NULL;
  if (mode != 1 && mode != 2) return AECMAEC_OK;
  if (h->hqMode == mode || h->hqMode == 0) return AECMAEC_OK;
  // One failed preparation is remembered here, so full band is not attempted again and later
  // requests return early.
  if (h->realHqUnavailable) {
    if (h->hqMode == 2) h->hqMode = 1;
    return AECMAEC_OK;
  }
  // An unsuitable near rate sets the mode to 0, and from then on the check above turns further
  // requests into no-ops.
  if (!NearAllowsHighQuality(h->nearRate)) {
    h->hqMode = 0;
    return AECMAEC_OK;
  }
  PYXO_LOG(PYXO_LOG_INFO, "%s: %d \n", "Aecmaec_set_HighQualityEC", mode);
  // Read before the filter is initialised again and written back afterwards, so that the setting
  // carries over the mode change.
  const int mute = h->filter->echo.convergenceMute;
  h->hqMode = mode;
  if (mode == 2 && !PrepareFullBand(h)) {
    h->realHqUnavailable = 1;
    h->hqMode = 1;
  }
  // Tests the stored mode, not the argument: after a failed preparation it is 1 and the filter
  // gets the core-rate set-up. 128 samples at 32000 Hz last 4 ms, as do 64 at 16000 Hz.
  if (h->hqMode == 2) {
    PYXO_Aec_Init(h->filter, kFilterBlock32, kFilterPartitions, kFullBandRate);
  } else {
    PYXO_Aec_Init(h->filter, kFilterBlock, kFilterPartitions, h->coreRate);
  }
  h->filter->echo.convergenceMute = mute;
  return AECMAEC_OK;
}

int Aecmaec_DisableRealHqEC(AecmaecInst* h, int v) {
  if (!h) return AECMAEC_ERR_NULL;
  h->realHqDisabled = v;
  return AECMAEC_OK;
}

int Aecmaec_EnableHighQualityNS(AecmaecInst* h, int on) {
  if (!h) return AECMAEC_ERR_NULL;
  // Only a real change is logged and passed on, so a caller may repeat the same value every frame.
  if (on != h->hqNs) {
    PYXO_LOG(PYXO_LOG_INFO, "%s: %d \n", "Aecmaec_EnableHighQualityNS", on);
    h->hqNs = on;
    KYZ_PYXO_Ns_Set_HighQualityNS(h->ns, on);
  }
  return AECMAEC_OK;
}

int Aecmaec_EnableLowNoiseSupressWhenNoEcho(AecmaecInst* h, int on) {
  if (!h) return AECMAEC_ERR_NULL;
  if (on != h->lowNsNoEcho) {
    PYXO_LOG(PYXO_LOG_INFO, "%s: %d \n", "Aecmaec_EnableLowNoiseSupressWhenNoEcho", on);
    h->lowNsNoEcho = on;
    KYZ_PYXO_Ns_Set_LowNoiseSupressWhenNoEcho(h->ns, on);
  }
  return AECMAEC_OK;
}

// Stores the value without a range check; a later change through the headset and karaoke setters
// can overwrite it.
int Aecmaec_OutsideSetEcMode(AecmaecInst* h, int mode) {
  if (!h) return AECMAEC_ERR_NULL;
  h->outsideMode = mode;
  return AECMAEC_OK;
}

int Aecmaec_EnableNLD(AecmaecInst* h, int on) {
  if (!h) return AECMAEC_ERR_NULL;
  KYZ_PYXO_Ns_EnableNLD(h->ns, on);
  return AECMAEC_OK;
}

int Aecmaec_set_HeadsetOn(AecmaecInst* h, int on) {
  if (!h || !h->ns) return AECMAEC_ERR_NULL;
  if (on != h->headset) {
    PYXO_LOG(PYXO_LOG_INFO, "%s: %d \n", "Aecmaec_set_HeadsetOn", on);
    h->headset = on;
    // The suppressor and the echo-control core both get the value, so that the two work from the
    // same headset state.
    KYZ_PYXO_Ns_Set_HeadsetOn(h->ns, on);
    KYZ_iAecm_SetHeadsetOn(h->aecm->core, on);
  }
  return AECMAEC_OK;
}

int Aecmaec_EnableKaraokMode(AecmaecInst* h, int on) {
  if (!h) return AECMAEC_ERR_NULL;
  if (on == h->karaoke) return AECMAEC_OK;
  PYXO_LOG(PYXO_LOG_INFO, "%s: %d \n", "Aecmaec_EnableKaraokMode", on);
  h->karaoke = on;
  // With a headset the change goes into outsideMode and the band-split mode is requested. Without
  // one the suppressor is told instead, and full band is requested only while karaoke is on.
  if (h->headset) {
    h->outsideMode = on ? 1 : 2;
    SetHighQualityUnlessDisabled(h, 1);
  } else {
    KYZ_PYXO_Ns_EnableKaraokMode(h->ns, on ? 2 : 0);
    SetHighQualityUnlessDisabled(h, on ? 2 : 1);
  }
  return AECMAEC_OK;
}

// Sets both switches in one step. Headset with karaoke gives outsideMode 1, suppressor mode 1 and
// quality mode 1; headset alone gives 2, 3 and 1; karaoke alone gives 0, 2 and 2; neither gives 0,
// 0 and 1.
int Aecmaec_set_HeadsetOn_Karaok(AecmaecInst* h, int headset, int karaoke) {
  if (!h) return AECMAEC_ERR_NULL;
  if (headset == h->headset && karaoke == h->karaoke) return AECMAEC_OK;
  // Does its own change check and passes the headset state on before the karaoke modes that depend
  // on it are chosen.
  Aecmaec_set_HeadsetOn(h, headset);
  if (karaoke != h->karaoke) {
    PYXO_LOG(PYXO_LOG_INFO, "Aecmaec_EnableKaraokMode: %d \n", h->karaoke);
    h->karaoke = karaoke;
  }
  if (headset) {
    h->outsideMode = karaoke ? 1 : 2;
    KYZ_PYXO_Ns_EnableKaraokMode(h->ns, karaoke ? 1 : 3);
    SetHighQualityUnlessDisabled(h, 1);
  } else {
    h->outsideMode = 0;
    KYZ_PYXO_Ns_EnableKaraokMode(h->ns, karaoke ? 2 : 0);
    SetHighQualityUnlessDisabled(h, karaoke ? 2 : 1);
  }
  return AECMAEC_OK;
}

int Aecmaec_set_DebugCoef(AecmaecInst* h, int index) {
  // Slots run from 0 to 15; an index outside them gets the same error code as a null handle.
  if (!h || index < 0 || index >= kAecmaecDebugSlots) return AECMAEC_ERR_NULL;
  // The mark doubles as a memory of what was logged, so each slot writes its line only when it is
  // first marked.
  if (h->debugCoef[index] != kDebugMark) PYXO_LOG(PYXO_LOG_INFO, "debugBufId: %d\n", index);
  h->debugCoef[index] = kDebugMark;
  return AECMAEC_OK;
}

int Aecmaec_set_config(AecmaecInst* h, int value) {
  if (!h) return AECMAEC_ERR_NULL;
  // Values outside 0 ... 4 are dropped, yet the caller still gets OK. Aecmaec_set_NS_SceneMode
  // reaches the same policy setter without this range check.
  if (value >= 0 && value <= 4) KYZ_PYXO_Ns_set_policy(h->ns, value);
  return AECMAEC_OK;
}

int Aecmaec_get_config(AecmaecInst* h, int* value) {
  if (!h || !value || !h->ns) return AECMAEC_ERR_NULL;
  return KYZ_PYXO_NS_Get_Policy(h->ns, value) == 0 ? AECMAEC_OK : AECMAEC_ERR_NULL;
}

int Aecmaec_set_NS_SceneMode(AecmaecInst* h, int mode) {
  if (!h) return AECMAEC_ERR_NULL;
  KYZ_PYXO_Ns_set_policy(h->ns, mode);
  return AECMAEC_OK;
}

int Aecmaec_set_NS_NRpolicy(AecmaecInst* h, int policy) {
  if (!h) return AECMAEC_ERR_NULL;
  KYZ_PYXO_Ns_Set_NRpolicy(h->ns, policy);
  return AECMAEC_OK;
}

int Aecmaec_get_NS_NRpolicy(AecmaecInst* h, int* policy) {
  if (!h || !policy || !h->ns) return AECMAEC_ERR_NULL;
  return KYZ_PYXO_Ns_Get_NRpolicy(h->ns, policy) == 0 ? AECMAEC_OK : AECMAEC_ERR_NULL;
}

// Only the handle is checked; the mode has no effect.
int Aecmaec_set_NS_TnsWorkMode(AecmaecInst* h, int) { return h ? AECMAEC_OK : AECMAEC_ERR_NULL; }

int Aecmaec_set_EnablePimpleSuppression(AecmaecInst*, int) { return AECMAEC_OK; }

int Aecmaec_set_NS_ConvergeMode(AecmaecInst* h, int mode) {
  if (!h || !h->ns) return AECMAEC_ERR_NULL;
  KYZ_PYXO_Ns_Set_ConvergeMode(h->ns, mode);
  return AECMAEC_OK;
}

int Aecmaec_set_NS_Howling(AecmaecInst* h, int on) {
  if (!h) return AECMAEC_ERR_NULL;
  h->howling = on;
  KYZ_PYXO_Ns_Set_Howling(h->ns, on);
  return AECMAEC_OK;
}

int Aecmaec_Set_RnnMode(AecmaecInst* h, int mode) {
  if (!h) return AECMAEC_ERR_NULL;
  if (mode != h->rnnMode) {
    PYXO_LOG(PYXO_LOG_INFO, "%s: RNNMode = %d, mode = %d\n", "Aecmaec_Set_RnnMode", h->rnnMode, mode);
    h->rnnMode = mode;
    KYZ_PYXO_Ns_Set_RnnMode(h->ns, mode);
  }
  return AECMAEC_OK;
}

int Aecmaec_Set_RnnLevel(AecmaecInst* h, int level) {
  if (!h) return AECMAEC_ERR_NULL;
  // The raw level is kept as given, while the suppressor gets the limited dB value: 15 is stored
  // as 15 and becomes -20 dB.
  h->rnnLevel = level;
  if (h->ns) h->ns->rnnLevelDb = NetworkLevelDb(level);
  return AECMAEC_OK;
}

int Aecmaec_Get_RnnMode(AecmaecInst* h) {
  // Here -1 means that there is no instance or suppressor. The mode is asked of the suppressor
  // because the WWise switch changes it there without touching rnnMode.
  if (!h || !h->ns) return -1;
  return KYZ_PYXO_Ns_Get_RnnMode(h->ns);
}

int Aecmaec_EnableWWiseMode(AecmaecInst* h, int on) {
  if (!h) return AECMAEC_ERR_NULL;
  if (on == h->wwise) return AECMAEC_OK;
  PYXO_LOG(PYXO_LOG_INFO, "%s: %d\n", "Aecmaec_EnableWWiseMode", on);
  if (on) {
    // The caller's mode and level are saved first, because the suppressor's own values are about
    // to be replaced by mode 3 and -70 dB.
    h->savedRnnMode = h->rnnMode;
    h->savedRnnLevel = h->rnnLevel;
    if (!h->ns) return AECMAEC_ERR_PART;
    // Set only after the suppressor is known to exist, so a failed switch-on leaves the flag
    // unchanged and a repeated call tries again.
    h->wwise = on;
    h->ns->rnnLevelDb = -70.0f;
    if (h->ns->rnnMode != 3) KYZ_PYXO_Ns_Set_RnnMode(h->ns, 3);
  } else {
    h->wwise = on;
    if (h->ns) {
      // The saved level is the raw one, so it goes through the same mapping again: a saved 50
      // returns as -50 dB.
      h->ns->rnnLevelDb = NetworkLevelDb(h->savedRnnLevel);
      KYZ_PYXO_Ns_Set_RnnMode(h->ns, h->savedRnnMode);
    }
  }
  return AECMAEC_OK;
}

int Aecmaec_Set_ExternalVadFlag(AecmaecInst* h, int flag) {
  if (!h) return AECMAEC_ERR_NULL;
  if (h->ns) KYZ_PYXO_Ns_Set_ExternalVadFlag(h->ns, flag);
  return AECMAEC_OK;
}

int Aecmaec_SetDevice(AecmaecInst* h, int device) {
  if (!h) return AECMAEC_ERR_NULL;
  h->device = device;
  return AECMAEC_OK;
}

int Aecmaec_SetMachineType(AecmaecInst* h, int type) {
  if (!h) return AECMAEC_ERR_NULL;
  h->machineType = type;
  return AECMAEC_OK;
}

// The output becomes -1 before the kind is examined, so an unknown kind leaves -1 there along with
// its error code. Kind 0 reads the current delay, kind 1 the stored status.
int Aecmaec_GetStatus(AecmaecInst* h, int kind, int* value) {
  if (!h || !h->aecm || !value) return AECMAEC_ERR_NULL;
  *value = -1;
  if (kind == 0) {
    *value = h->aecm->core->currentDelay;
  } else if (kind == 1) {
    *value = h->status;
  } else {
    return AECMAEC_ERR_STATUS_KIND;
  }
  return AECMAEC_OK;
}

int Aecmaec_Get_Delay(AecmaecInst* h, int* delay) {
  if (!h || !delay || !h->aecm) return AECMAEC_ERR_NULL;
  *delay = h->aecm->core->currentDelay;
  return AECMAEC_OK;
}

int Aecmaec_EnableDetectHW3A(AecmaecInst* h, int on) {
  if (!h) return AECMAEC_ERR_NULL;
  if (on != h->hwSwitch) {
    // Switching the detector off also puts the suppressor's policy back to 0; switching it on
    // leaves the policy alone.
    if (!on) KYZ_PYXO_Ns_set_policy(h->ns, 0);
    h->hwSwitch = on;
    PYXO_LOG(PYXO_LOG_INFO, "%s: %d\n", "Aecmaec_EnableDetectHW3A", on);
  }
  return AECMAEC_OK;
}

int Aecmaec_GetUpreportBuf(AecmaecInst* h, char* buf, int len) {
  if (!h) return AECMAEC_ERR_NULL;
  // The buffer is only zeroed, which reads as an empty string; a null buffer or a length below 1
  // is accepted and left alone.
  if (buf && len >= 1) std::memset(buf, 0, static_cast<size_t>(len));
  return AECMAEC_OK;
}

int Aecmaec_iAecm_SetFarendIOBuf(AecmaecInst* h, const int16_t* buf) {
  if (!h) return AECMAEC_ERR_NULL;
  // Only the pointer is kept, so the caller's samples must stay valid for as long as the instance
  // may read them.
  h->farIoBuf = buf;
  return AECMAEC_OK;
}

int KYZ_EC_Set_CheckState_PC(AecmaecInst*, int) { return AECMAEC_OK; }
int KYZ_EC_Set_CheckState_Android(AecmaecInst*, int) { return AECMAEC_OK; }

}  // extern "C"
