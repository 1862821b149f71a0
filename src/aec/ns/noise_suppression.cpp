/*
 * Creates and configures noise-suppressor instances, keeps their settings, and prepares each frame
 * before handing it to the processing functions. The setters write plain fields of the instance,
 * which later frames read; Init puts them back to defaults, so settings belong after it. For each
 * frame the entry points first choose the gain floor, from the policy or from the network level,
 * and then run the frame with or without an echo signal. A heap record goes through Create, Init
 * and Free; a record owned by the caller uses the local_ counterparts.
 */
#include "aec/ns/noise_suppression.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "aec/ns/ns_band_tables.h"
#include "aec/ns/ns_frame.h"
#include "aec/ns/ns_gain_rule.h"
#include "aec/rnn/rnn_ns.h"
#include "engineos/pyxo_log.h"

namespace {

constexpr char kVersion[] = "Ns V2.";
constexpr float kEchoFloorDb = -70.0f;
constexpr float kEchoFloorLin = 0.000316228f;
constexpr float kAbsFloor = 10737.418f;
constexpr float kStartNoiseLevel = 100.0f;
constexpr float kStartNoiseMin = 1e10f;
constexpr float kSubWindowMinStart = 1e32f;
constexpr int kSpeakerSwitchFrames = 40;
constexpr int kDelayDriftFrames = 50;
constexpr int kHighQualityWindow20 = 30;
constexpr int kHighQualityWindow10 = 55;

struct Configuration {
  int rate;
  int fft10, ramp10;
  int fft20, ramp20;
};

// The ramp equals the frame overlap (transform size minus frame length), so that the squared windows
// of successive frames add to 1. At 24 kHz the overlap is more than half the transform: there the
// window is two one-frame ramps after leading zeros (ramp given here as the frame length).
// clang-format off
constexpr Configuration kConfigurations[] = {
    {8000, 128, 48, 256, 96},     {16000, 256, 96, 512, 192},   {24000, 512, 240, 1024, 480},
    {32000, 512, 192, 1024, 384}, {44100, 512, 71, 1024, 142}, {48000, 512, 32, 1024, 64},
};
// clang-format on

struct PolicyRow {
  float maxSuppressDb;
  int window20, window10;
  float outMul, speechThr;
};

// The row index is policy - kPolicyMin: policy -2 takes the first row and 3 the last. The two
// limits below must follow any change in the number of rows.
constexpr PolicyRow kPolicyRows[] = {
    {-12.0f, 50, 70, 0.8f, 1.6f}, {-12.0f, 30, 55, 0.8f, 1.6f}, {-12.0f, 15, 25, 0.8f, 1.6f},
    {-17.0f, 15, 25, 1.0f, 2.0f}, {-18.0f, 12, 22, 1.2f, 2.2f}, {-20.0f, 10, 20, 1.4f, 2.4f},
};
constexpr int kPolicyMin = -2;
constexpr int kPolicyMax = 3;

// Each transform and ramp pair in kConfigurations needs an entry here; an unlisted pair would
// leave the instance with a null window.
const float* WindowFor(const KYZ_PYXO_NsInst* inst, int N, int L) {
  struct Entry {
    int n, l;
    const float* w;
  };
  const Entry entries[] = {
      {128, 48, inst->win128_48},     {256, 96, inst->win256_96},     {512, 192, inst->win512_192},
      {1024, 384, inst->win1024_384}, {1024, 142, inst->win1024_142}, {1024, 64, inst->win1024_64},
      {512, 71, inst->win512_71},     {512, 32, inst->win512_32},     {512, 240, inst->win512_24k},
      {1024, 480, inst->win1024_24k},
  };
  for (const Entry& e : entries) {
    if (e.n == N && e.l == L) return e.w;
  }
  return nullptr;
}

int Round(float x) { return static_cast<int>(x + 0.5f); }

void SetSubWindow(KYZ_PYXO_NsInst* inst, int frames) {
  // The next frame closes the current sub-window with the new length.
  inst->framesPerSubWindow = frames;
  inst->frameInSubWindow = frames;
}

// The clamped value is what gets stored. Policy 3 means -20 dB, a floor of 10^(-20/20) = 0.1.
// frameMs must be set before, since it picks the sub-window column.
void ApplyPolicy(KYZ_PYXO_NsInst* inst, int value) {
  const int v = std::min(std::max(value, kPolicyMin), kPolicyMax);
  const PolicyRow& row = kPolicyRows[v - kPolicyMin];
  inst->nrPolicy = v;
  inst->maxSuppressDb = row.maxSuppressDb;
  SetSubWindow(inst, inst->frameMs == 20 ? row.window20 : row.window10);
  inst->estOutMul = row.outMul;
  inst->estSpeechThr = row.speechThr;
  inst->policyFloor = inst->effFloor = std::pow(10.0f, row.maxSuppressDb / 20.0f);
}

// These limits count bands. KYZ_PYXO_Ns_Set_UseFFT stores bin numbers in the same fields, so
// numBands and the limits have to change together.
void BandMode(KYZ_PYXO_NsInst* inst) {
  inst->useFFT = 0;
  inst->lowBandsExempt = 5;
  inst->lowBandsExempt2 = 8;
  if (inst->sampleRate <= 16000) {
    inst->highBandLimit = 24;
    inst->highBandStart = 21;
  } else {
    inst->highBandLimit = 20;
    inst->highBandStart = 17;
  }
  inst->minOpenBands = 3;
  inst->numBands = kNsBandCount;
}

// True for modes 1 to 9 and from 11 up; modes 0 and 10 keep the policy's floor and the band
// resolution.
bool NetworkFloorMode(int mode) { return (mode >= 1 && mode <= 9) || mode > 10; }

// Done first for every frame: the network's level replaces the policy's floor in the network modes.
void SelectFloor(KYZ_PYXO_NsInst* inst) {
  inst->effFloor =
      NetworkFloorMode(inst->rnnMode) ? std::pow(10.0f, inst->rnnLevelDb / 20.0f) : inst->policyFloor;
}

}  // namespace

extern "C" {

int KYZ_PYXO_Ns_get_version(char* buf, int capacity) {
  if (!buf || capacity < kNsVersionBytes) return -1;
  std::memcpy(buf, kVersion, kNsVersionBytes);
  return 0;
}

int KYZ_PYXO_Ns_Create(KYZ_PYXO_NsInst** inst) {
  if (!inst) return -1;
  *inst = static_cast<KYZ_PYXO_NsInst*>(std::calloc(1, sizeof(KYZ_PYXO_NsInst)));
  return *inst ? 0 : -1;
}

int KYZ_PYXO_Ns_Init(KYZ_PYXO_NsInst* inst, int rate, int frameMs) {
  return KYZ_PYXO_NS_local_init(inst, rate, frameMs);
}

int KYZ_PYXO_NS_local_init(KYZ_PYXO_NsInst* inst, int rate, int frameMs) {
  if (!inst) return -1;
  // The network pointer outlives the clearing, so a repeated Init does not lose the object. It
  // must therefore be null or valid beforehand: a record that did not come zeroed from
  // KYZ_PYXO_Ns_Create needs KYZ_PYXO_NS_local_create first. rnnMode is not kept and returns to 0.
  RnnNsState* rnn = inst->rnn;
  std::memset(static_cast<void*>(inst), 0, sizeof *inst);
  inst->rnn = rnn;
  KYZ_PYXO_CreatWin(inst);

  const Configuration* cfg = nullptr;
  for (const Configuration& c : kConfigurations) {
    if (c.rate == rate) cfg = &c;
  }
  if (!cfg || (frameMs != 10 && frameMs != 20)) {
    PYXO_LOG(PYXO_LOG_ERROR, "Ns: unsupported configuration %d Hz, %d ms\n", rate, frameMs);
    return -1;
  }

  const bool tenMs = frameMs == 10;
  const int N = tenMs ? cfg->fft10 : cfg->fft20;
  const int L = tenMs ? cfg->ramp10 : cfg->ramp20;
  inst->sampleRate = rate;
  inst->frameMs = static_cast<uint16_t>(frameMs);
  inst->frameLen = static_cast<int16_t>(rate * frameMs / 1000);
  inst->fftLen = N;
  inst->windowLen = static_cast<int16_t>(N);
  inst->window = WindowFor(inst, N, L);
  inst->bin2bark = tenMs ? KYZ_PYXO_Bin2Bark : KYZ_PYXO_Bin2Bark_Update;
  inst->bark2bin = tenMs ? KYZ_PYXO_Bark2Bin : KYZ_PYXO_Bark2Bin_Update;
  inst->alpha0 = tenMs ? 0.1f : 0.3f;

  const float n = static_cast<float>(N);
  inst->bins = static_cast<uint16_t>(N / 2 + 1);
  inst->bin100 = static_cast<int16_t>(Round(100.0f * n / rate));
  inst->bin150 = static_cast<int16_t>(Round(150.0f * n / rate));
  inst->bin500 = static_cast<int16_t>(Round(500.0f * n / rate) + 1);
  inst->bin4000 = static_cast<int16_t>(std::min(Round(4000.0f * n / rate), inst->bins - 1));

  const KYZ_PYXO_BandTable* table = KYZ_PYXO_GetBandTable(rate);
  inst->bandLower = table->lower;
  inst->bandUpper = table->upper;
  inst->bandLowerWeight = table->lowerWeight;
  inst->bandUpperWeight = table->upperWeight;

  inst->echoFloorDb = kEchoFloorDb;
  inst->echoFloorLin = kEchoFloorLin;
  inst->frameThreshold = -10.0f;
  KYZ_PYXO_RealFFT_Init(&inst->fft, N);
  inst->invHalfFft = 1.0f / static_cast<float>(N / 2);

  std::fill(inst->cngLevel, inst->cngLevel + kNsMaxBins, kStartNoiseLevel);
  std::fill(inst->cngMin, inst->cngMin + kNsMaxBins, kStartNoiseMin);
  inst->absFloor = kAbsFloor;

  BandMode(inst);
  inst->echoMode = 0;
  inst->subWindows = kNsSubWindows;
  inst->alphaMax = 0.98f;
  inst->alphaC = 0.98f;
  for (auto& m : inst->Msub) std::fill(m, m + kNsMaxBins, kSubWindowMinStart);
  std::fill(inst->Rm, inst->Rm + kNsMaxBins, 1.0f);
  // The factor (N/2)^2 ties the threshold to the transform size: about 1.76e7 for 512 points and
  // four times that for 1024.
  inst->startThreshold = 268.4355f * (n / 2.0f) * (n / 2.0f);
  inst->startMode = 2;

  // nrPolicy is still 0 from the clearing, so 3 passes the equality test and its row is applied. A
  // default of 0 would return early and leave the floor and sub-window length at zero.
  KYZ_PYXO_Ns_Set_NRpolicy(inst, 3);

  inst->echoDecision = 0;
  inst->echoDecisionCount = 1;
  inst->stationaryNoise = 1;
  inst->lowEnergyMem = inst->highEnergyMem = inst->inEnergyMem = inst->outEnergyMem = kAbsFloor;
  inst->policy = 1;
  inst->nld = 1;
  inst->karaoke = 0;
  inst->savedNRpolicy = 3;
  inst->savedPolicy = 1;
  inst->onlyNs = 1;
  inst->howlingMode = 0;
  Afc_Init(&inst->afc, inst);

  // The 48 kHz reader runs one frame behind the writer.
  inst->ringLen = 2 * inst->frameLen;
  inst->ringWrite = 0;
  inst->ringRead = inst->frameLen;

  inst->rnnLevelDb = -30.0f;
  inst->externalVad = -1;
  return 0;
}

// For a record the caller owns: makes rnn null so that Init does not carry over a stray pointer.
// Calling it on a record that holds a network would lose that object.
int KYZ_PYXO_NS_local_create(KYZ_PYXO_NsInst* inst) {
  if (!inst) return -1;
  inst->rnn = nullptr;
  inst->rnnMode = 0;
  return 0;
}

int KYZ_PYXO_Ns_Free(KYZ_PYXO_NsInst* inst) {
  if (!inst) return 0;
  RnnNsDestroy(inst->rnn);
  std::free(inst);
  return 0;
}

int KYZ_PYXO_NS_local_free(KYZ_PYXO_NsInst* inst) {
  // The record belongs to the caller (the voice changer embeds it); only the network object is ours.
  if (!inst) return 0;
  RnnNsDestroy(inst->rnn);
  // Cleared so that a later Init does not carry over the freed object; with a null pointer and
  // mode 0, KYZ_PYXO_Ns_Set_RnnMode can create a new one.
  inst->rnn = nullptr;
  inst->rnnMode = 0;
  inst->rnnAvgGains = nullptr;
  return 0;
}

// Chooses floor and resolution anew for each frame. Single bins are used only in a network mode
// with the network present and onlyNs at least 1; otherwise the instance goes back to bands, so a
// host's own call of KYZ_PYXO_Ns_Set_UseFFT does not last here.
int KYZ_PYXO_Ns_Process(KYZ_PYXO_NsInst* inst, const int16_t* in, int16_t* out, int n) {
  if (!inst) return -1;
  SelectFloor(inst);
  if (NetworkFloorMode(inst->rnnMode) && inst->rnn && inst->onlyNs >= 1) {
    KYZ_PYXO_Ns_Set_UseFFT(inst, 1);
  } else if (inst->useFFT) {
    BandMode(inst);
  }
  return KYZ_PYXO_NS_Proc(inst, in, nullptr, out, n);
}

// Keeps the resolution it finds, unlike KYZ_PYXO_Ns_Process. The flag is written even when
// processing returned an error, but not when the arguments were refused.
int KYZ_PYXO_Ns_ProcessEcho(KYZ_PYXO_NsInst* inst, const int16_t* near, const int16_t* echo, int16_t* out,
                            int n, int* flag) {
  if (!inst || n < 1) return -1;
  SelectFloor(inst);
  const int r = inst->sampleRate == 48000 ? KYZ_PYXO_NS_Proc48k(inst, near, echo, out, n)
                                          : KYZ_PYXO_NS_Proc(inst, near, echo, out, n);
  if (flag) *flag = inst->echoActivity;
  return r;
}

// This policy is separate from nrPolicy, which selects a row of kPolicyRows. Negative values
// become 0; there is no upper limit.
int KYZ_PYXO_Ns_set_policy(KYZ_PYXO_NsInst* inst, int value) {
  if (!inst) return -1;
  inst->policy = std::max(value, 0);
  return 0;
}

int KYZ_PYXO_Ns_Set_SceneMode(KYZ_PYXO_NsInst* inst, int value) {
  return KYZ_PYXO_Ns_set_policy(inst, value);
}

int KYZ_PYXO_NS_Get_Policy(KYZ_PYXO_NsInst* inst, int* value) {
  if (!inst || !value) return -1;
  *value = inst->policy;
  return 0;
}

// The test comes before the clamping. Asking for the policy in force changes nothing, so a level
// from KYZ_PYXO_Ns_Set_NRlevel stays. A value of 7 differs from a stored 3, so it applies policy 3
// again and restarts the sub-window.
int KYZ_PYXO_Ns_Set_NRpolicy(KYZ_PYXO_NsInst* inst, int value) {
  if (!inst) return -1;
  if (value == inst->nrPolicy) return 0;
  ApplyPolicy(inst, value);
  return 0;
}

int KYZ_PYXO_Ns_set_NRpolicy(KYZ_PYXO_NsInst* inst, int value) {
  return KYZ_PYXO_Ns_Set_NRpolicy(inst, value);
}

int KYZ_PYXO_Ns_Get_NRpolicy(KYZ_PYXO_NsInst* inst, int* value) {
  if (!inst || !value) return -1;
  *value = inst->nrPolicy;
  return 0;
}

// The sign is ignored: 15 and -15 both give -15 dB and a floor of 0.178. Sizes are held to 5 ...
// 70 dB. nrPolicy and the rest of its row stay as they are.
int KYZ_PYXO_Ns_Set_NRlevel(KYZ_PYXO_NsInst* inst, float level) {
  if (!inst) return -1;
  inst->maxSuppressDb = -std::min(std::max(std::fabs(level), 5.0f), 70.0f);
  inst->policyFloor = inst->effFloor = std::pow(10.0f, inst->maxSuppressDb / 20.0f);
  return 0;
}

int KYZ_PYXO_Ns_EnableNLD(KYZ_PYXO_NsInst* inst, int value) {
  if (!inst) return -1;
  inst->nld = value;
  return 0;
}

// The first positive mode saves both policies before overwriting them. Further nonzero modes leave
// the policies alone and change nld, so the saved values remain those from before karaoke until
// mode 0 restores them.
int KYZ_PYXO_Ns_EnableKaraokMode(KYZ_PYXO_NsInst* inst, int mode) {
  if (!inst) return -1;
  if (mode != 0) {
    inst->nld = (mode == 1 || mode == 3) ? 0 : 2;
    if (mode >= 1 && !inst->karaoke) {
      inst->karaoke = 1;
      inst->savedPolicy = inst->policy;
      // Mode 3 keeps the noise-reduction policy; it is still remembered so that leaving karaoke
      // brings back the same value instead of an older one.
      inst->savedNRpolicy = inst->nrPolicy;
      if (mode != 3) KYZ_PYXO_Ns_Set_NRpolicy(inst, -1);
      inst->policy = 3;
    }
  } else {
    inst->nld = 1;
    if (inst->karaoke) {
      inst->karaoke = 0;
      if (inst->highQuality) {
        // The high-quality parameters stay in force, so only the number is put back here. The
        // assignment at the end passes it to hqSavedNRpolicy, and its row is applied when high
        // quality is switched off.
        inst->nrPolicy = inst->savedNRpolicy;
      } else {
        KYZ_PYXO_Ns_Set_NRpolicy(inst, inst->savedNRpolicy);
      }
      inst->policy = std::max(inst->savedPolicy, 0);
    }
  }
  inst->hqSavedNRpolicy = inst->nrPolicy;
  return 0;
}

// The values set here match the row of policy -1, while nrPolicy keeps the caller's choice, which
// is saved for switching off.
void KYZ_PYXO_Ns_Set_HighQualityNS(KYZ_PYXO_NsInst* inst, int on) {
  if (!inst || on == inst->highQuality) return;
  inst->highQuality = on;
  if (on) {
    inst->maxSuppressDb = -12.0f;
    SetSubWindow(inst, inst->frameMs == 20 ? kHighQualityWindow20 : kHighQualityWindow10);
    inst->estOutMul = 0.8f;
    inst->estSpeechThr = 1.6f;
    inst->hqSavedNRpolicy = inst->nrPolicy;
  } else {
    inst->nrPolicy = -100;  // so that the saved policy always applies
    KYZ_PYXO_Ns_Set_NRpolicy(inst, inst->hqSavedNRpolicy);
  }
}

void KYZ_PYXO_Ns_Set_LowNoiseSupressWhenNoEcho(KYZ_PYXO_NsInst* inst, int value) {
  if (inst && inst->lowNoiseNoEcho != value) inst->lowNoiseNoEcho = value;
}

int KYZ_PYXO_Ns_EnableSupressStationaryNoise(KYZ_PYXO_NsInst* inst, int value) {
  if (!inst) return -1;
  inst->stationaryNoise = value;
  return 0;
}

// Slots 2 and 3 belong to KYZ_PYXO_Ns_Set_MoreAggFlag, so the two setters do not overwrite each
// other.
void KYZ_PYXO_Ns_Set_EchoFlag(KYZ_PYXO_NsInst* inst, int a, int b, int c) {
  if (!inst) return;
  inst->echoFlag[0] = a;
  inst->echoFlag[1] = b;
  inst->echoFlag[4] = c;
}

void KYZ_PYXO_Ns_Set_MoreAggFlag(KYZ_PYXO_NsInst* inst, int a, int b) {
  if (!inst) return;
  inst->echoFlag[2] = a;
  inst->echoFlag[3] = b;
}

void KYZ_PYXO_Ns_Set_SpeekerSwitch(KYZ_PYXO_NsInst* inst) {
  if (inst) inst->speakerSwitchCount = kSpeakerSwitchFrames;
}

void KYZ_PYXO_Ns_Set_DelayDrifting(KYZ_PYXO_NsInst* inst) {
  if (inst) inst->driftCount = kDelayDriftFrames;
}

void KYZ_PYXO_Ns_Set_ConvergeMode(KYZ_PYXO_NsInst* inst, int value) {
  if (inst) inst->startMode = std::min(std::max(value, 0), 2);
}

// Replaces the band limits by bin numbers. At 16 kHz and 20 ms these are 17 and 34 for the exempt
// ranges, 145 and 257 for the high range, and 128 of 257 for minOpenBands. It divides by the rate,
// so Init must have succeeded. An unchanged value returns at once, which keeps the per-frame call
// cheap.
void KYZ_PYXO_Ns_Set_UseFFT(KYZ_PYXO_NsInst* inst, int on) {
  if (!inst || on == inst->useFFT) return;
  if (!on) {
    BandMode(inst);
    return;
  }
  const float n = static_cast<float>(inst->fftLen);
  const float rate = static_cast<float>(inst->sampleRate);
  inst->useFFT = static_cast<int16_t>(on);
  inst->lowBandsExempt = inst->bin500;
  inst->lowBandsExempt2 = static_cast<int16_t>(2 * inst->bin500);
  inst->highBandLimit =
      static_cast<int16_t>(inst->sampleRate <= 16000 ? inst->bins : Round(7500.0f * n / rate) + 1);
  inst->highBandStart = static_cast<int16_t>(Round(4500.0f * n / rate) + 1);
  inst->minOpenBands = static_cast<int16_t>(inst->bins / 2);
  inst->numBands = inst->bins;
}

void KYZ_PYXO_Ns_Set_OnlyNs(KYZ_PYXO_NsInst* inst, int value) {
  if (inst) inst->onlyNs = static_cast<int16_t>(value);
}

// Creates the network at the first mode of 1 or more and keeps it when the mode drops to 0, so
// switching back reuses it. Negative modes are stored as 0.
int KYZ_PYXO_Ns_Set_RnnMode(KYZ_PYXO_NsInst* inst, int mode) {
  if (!inst) return -1;
  if (mode == inst->rnnMode) return 0;
  inst->rnnMode = std::max(mode, 0);
  if (inst->rnnMode >= 1 && !inst->rnn) inst->rnn = RnnNsCreate();
  return 0;
}

// The size is held to 20 ... 70 dB, so 10 becomes -20 dB. The floor itself follows at the next
// frame, in SelectFloor.
int KYZ_PYXO_Ns_Set_RnnLevel(KYZ_PYXO_NsInst* inst, float level) {
  if (!inst) return -1;
  inst->rnnLevelDb = -std::min(std::max(std::fabs(level), 20.0f), 70.0f);
  return 0;
}

// The answer is not the number that was set: -1 without a network, 0 when off, otherwise the mode
// plus 10, so mode 2 reads as 12.
int KYZ_PYXO_Ns_Get_RnnMode(KYZ_PYXO_NsInst* inst) {
  if (!inst || !inst->rnn) return -1;
  return inst->rnnMode < 1 ? 0 : inst->rnnMode + 10;
}

void KYZ_PYXO_Ns_Set_Howling(KYZ_PYXO_NsInst* inst, int value) {
  if (inst) inst->howlingMode = value;
}

// Applies the notches that detection has placed so far; howlingMode is not consulted.
int KYZ_PYXO_Ns_AfcProcess(KYZ_PYXO_NsInst* inst, int16_t* samples, int n) {
  if (!inst) return -1;
  return KYZ_PYXO_NS_Afc_FrameProcess2(inst, samples, n);
}

float KYZ_PYXO_Ns_GetSNR(KYZ_PYXO_NsInst* inst) { return inst ? inst->frameSnrDb : 0.0f; }
float KYZ_PYXO_Ns_GetStateNoisedB(KYZ_PYXO_NsInst* inst) { return inst ? inst->noiseLevelDb : 0.0f; }
float KYZ_PYXO_Ns_GetMeanEchoGain(KYZ_PYXO_NsInst* inst) { return inst ? inst->meanEchoGain : 0.0f; }

void KYZ_PYXO_Ns_Set_HeadsetOn(KYZ_PYXO_NsInst* inst, int value) {
  if (inst) inst->headset = value;
}

int KYZ_PYXO_Ns_EnablePimpleSuppression(KYZ_PYXO_NsInst* inst, int value) {
  if (!inst) return -1;
  inst->pimple = value;
  return 0;
}

int KYZ_PYXO_Ns_Set_ExternalVadFlag(KYZ_PYXO_NsInst* inst, int value) {
  if (!inst) return -1;
  inst->externalVad = value;
  return 0;
}

int KYZ_PYXO_Ns_Set_UseMlVadNsMode(KYZ_PYXO_NsInst* inst) { return inst ? 0 : -1; }
// This and the remaining entry points accept their arguments and change nothing.
int KYZ_PYXO_Ns_EnableNrMore(KYZ_PYXO_NsInst*, int) { return 0; }
void NS_EnableTNS(KYZ_PYXO_NsInst*, int) {}
void KYZ_PYXO_Ns_SetTnsWorkMode(KYZ_PYXO_NsInst*, int) {}
void KYZ_PYXO_Ns_set_policy_ForTNS(KYZ_PYXO_NsInst*, int) {}

}  // extern "C"
