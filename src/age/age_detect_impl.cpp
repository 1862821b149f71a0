/*
 * Turns 16-bit microphone or WAVE samples into log-mel features, runs them through the inference
 * library's engine and votes on the classes. The caller makes a context, then an engine on it,
 * selects voiced samples with AgeDetectVadProcess, passes each 48000-sample window through
 * AgeDetectPreprocess, AgeDetectRunHJTModel and AgeDetectClassOfScores, and gives the class counts
 * to AgeDetectPredict; the engine is released before the context. The filter table, the Hann
 * window and the work buffers are made once per process, and the buffers are used under one lock.
 * Library calls go through the table of HJTCore, whose entries are null until the library is
 * bound.
 */
#include "age/age_detect_impl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "agefft/hjt_pyxo_real_fft.h"
#include "foundation/ring/ring_buffer.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/wave/wav_reader.h"

// A macro, so that __func__ and __LINE__ name the failing place; do/while makes it one statement,
// which the unbraced if in AgeDetectEngineUninit needs.
#define AGE_ERROR(...)                                                       \
  do {                                                                       \
    fprintf(stderr, "%s [%s : %d] ", "age_detect_impl", __func__, __LINE__); \
    fprintf(stderr, __VA_ARGS__);                                            \
    fprintf(stderr, "\n\n");                                                 \
  } while (0)

namespace {

constexpr int kPowerBins = kAgeFftSize / 2 + 1;  // 257
constexpr int kMelPoints = kAgeMelBands + 2;     // 130

// Triangular filters on the mel scale, stored by the bins where each is non-zero.
struct MelFilterBank {
  int first[kAgeMelBands];
  int last[kAgeMelBands];  // exclusive
  // Row is the bin, column the band. The table is dense; first and last only spare the loop in
  // AgeDetectPreprocess the zero weights.
  float weight[kPowerBins][kAgeMelBands];
};

double HzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double MelToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

const MelFilterBank& FilterBank() {
  static const MelFilterBank* bank = [] {
    auto* b = new MelFilterBank();
    double hz[kMelPoints];
    const double top = HzToMel(kAgeSampleRate / 2.0);
    // 130 points equally spaced in mel bound 128 overlapping triangles: filter m rises from hz[m]
    // to its peak at hz[m + 1] and falls to zero at hz[m + 2]. Bins lie 31.25 Hz apart (16000 /
    // 512), so bin 256 sits at 8000 Hz, the last point.
    for (int i = 0; i < kMelPoints; ++i) hz[i] = MelToHz(top * i / (kMelPoints - 1));
    for (int m = 0; m < kAgeMelBands; ++m) {
      b->first[m] = kPowerBins;
      b->last[m] = 0;
      for (int k = 0; k < kPowerBins; ++k) {
        const double f = static_cast<double>(k) * kAgeSampleRate / kAgeFftSize;
        double w = 0.0;
        if (f >= hz[m] && f <= hz[m + 1]) {
          w = (f - hz[m]) / (hz[m + 1] - hz[m]);
        } else if (f > hz[m + 1] && f <= hz[m + 2]) {
          w = (hz[m + 2] - f) / (hz[m + 2] - hz[m + 1]);
        }
        b->weight[k][m] = static_cast<float>(w);
        if (w > 0.0) {
          if (k < b->first[m]) b->first[m] = k;
          b->last[m] = k + 1;
        }
      }
      // The lowest triangles are narrower than a bin: filter 0 spans about 0 to 28 Hz, where bin 0
      // has weight 0 and bin 1 is already at 31.25 Hz. Such a band gets the empty range 0..0 and
      // comes out as log(1e-8), about -18.4, before scaling.
      if (b->last[m] == 0) b->first[m] = 0;
    }
    return b;
  }();
  return *bank;
}

const float* HannWindow() {
  static const float* window = [] {
    auto* w = new float[kAgeFftSize];
    for (int i = 0; i < kAgeFftSize; ++i) {
      // Divided by N, not N - 1: the value is 0 at i = 0 and 1 at i = 256, with no second zero at
      // i = 511.
      w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kAgeFftSize));
    }
    return w;
  }();
  return window;
}

// The process-wide work buffers of the feature extraction, one extraction at a time.
struct FeatureWork {
  // Held by AgeDetectPreprocess for a whole extraction, because frame, spectrum and power are
  // overwritten for each of the 188 frames.
  nskyz::av::CXPLock lock;
  float signal[kAgeMaxWindowSamples] KYZ_GUARDED_BY(lock);
  float frame[kAgeFftSize] KYZ_GUARDED_BY(lock);
  float spectrum[kAgeFftSize] KYZ_GUARDED_BY(lock);
  float power[kPowerBins] KYZ_GUARDED_BY(lock);
  HJT_KYZ_PYXO_RealFFT_State fft KYZ_GUARDED_BY(lock);
};

FeatureWork& Work() {
  static FeatureWork* work = new FeatureWork();
  return *work;
}

// The sample at padded position p of a window padded by reflection at both ends.
inline float Reflected(const float* x, int p) {
  // Frame t is centred on sample 256 * t, so frame 0 reaches 256 samples before the start.
  // Position 0 gives -256, mirrored to sample 256; the last position, 48383, gives 48127, mirrored
  // to 47871. The edge sample is not doubled: 48000 maps to 47998. Samples from 48000 on are
  // therefore never read.
  int i = p - kAgeHop;
  if (i < 0) i = -i;
  if (i > kAgeWindowSamples - 1) i = 2 * (kAgeWindowSamples - 1) - i;
  return x[i];
}

// 32767 becomes 1.0, and -32768 lands slightly below -1.
inline float ToUnit(int16_t s) { return static_cast<float>(s / 32767.0); }

// Appends the frame when its RMS reaches 0.005; returns the samples appended.
int KeepVoiced(const int16_t* pcm, float* out) {
  float x[kAgeVadFrameSamples];
  float sum = 0.0f;
  for (int i = 0; i < kAgeVadFrameSamples; ++i) {
    x[i] = ToUnit(pcm[i]);
    sum += x[i] * x[i];
  }
  const float meanSquare = sum / kAgeVadFrameSamples;
  // The 1e-10 hardly shifts the limit: a frame of constant amplitude 164 has an RMS of 0.005005
  // and stays, one of 163 has 0.004975 and goes.
  const float root = static_cast<float>(std::sqrt(static_cast<double>(meanSquare) + 1e-10));
  if (root < 0.005f) return 0;
  memcpy(out, x, sizeof(x));
  return kAgeVadFrameSamples;
}

// Repeats the first n samples until kAgeWindowSamples are written; returns the count to report.
int TileShort(float* out, int n) {
  // n == 0 must leave here: the loop would copy each value onto itself and report silence as a
  // full window.
  if (n == 0 || n >= kAgeWindowSamples) return n;
  // Reading n places back also picks up samples this loop wrote, so the pattern goes on past 2n:
  // with n = 20000, places 20000 to 39999 repeat samples 0 to 19999, and 40000 to 47999 repeat 0
  // to 7999.
  for (int i = n; i < kAgeWindowSamples; ++i) out[i] = out[i - n];
  return kAgeWindowSamples;
}

}  // namespace

int AgeDetectContextInit(HJTContext_* context) {
  const HJTCoreFunctions& hjt = HJTCore();
  // InitHJTKYZDynamicFunctions fills the table only after every entry point was found, so a null
  // entry means the library is not bound.
  if (context == nullptr || hjt.GetInitParam4CPU == nullptr || hjt.Initialize == nullptr) {
    AGE_ERROR("AgeDetectContextInit Error: HJTInitialize failed, hjt_ret:%d", -1);
    return -1;
  }
  HJTInitParam_ param;
  memset(&param, 0, sizeof(param));
  hjt.GetInitParam4CPU(0, &param);
  // Replaces whatever GetInitParam4CPU left in this field, so it must come after that call.
  param.fields[1] = 0;
  *context = nullptr;
  const int ret = hjt.Initialize(&param, context);
  if (ret != 0 || *context == nullptr) {
    AGE_ERROR("AgeDetectContextInit Error: HJTInitialize failed, hjt_ret:%d", ret);
    // A zero return without a context is a failure too; -1 makes it visible to callers that test
    // for 0.
    return ret != 0 ? ret : -1;
  }
  return 0;
}

int AgeDetectEngineInit(HJTContext_ context, const char* firstModelFile, const char* secondModelFile,
                        HJTRunningMode_ mode, HJTEngine_* engine) {
  const HJTCoreFunctions& hjt = HJTCore();
  if (engine == nullptr || hjt.ModelEngineCreate == nullptr) {
    AGE_ERROR("AgeDetectEngineInit Error: HJTModelEngineCreate failed, hjt_ret:%d", -1);
    return -1;
  }
  int32_t supported = 0;
  // A failed query ends the call, while a successful one that answers 0 only changes the mode.
  const int supportRet = hjt.IsSupportModelRunningMode(mode, &supported);
  if (supportRet != 0) {
    AGE_ERROR("AgeDetectEngineInit Error: HJTIsSupportModelRunningMode failed, err:%d, mode[%d, %d]",
              supportRet, static_cast<int>(mode), supported);
    return supportRet;
  }
  if (supported == 0) {
    AGE_ERROR("AgeDetectEngineInit Warning: Not support running_mode[%d], will switch to default mode",
              static_cast<int>(mode));
    mode = HJT_RUNNING_MODE_DEFAULT;
  }
  // Static, so the pointers stored in desc stay valid after this call. The dimensions match the
  // layout AgeDetectPreprocess writes, 188 frames of 128 bands.
  static const char* const kInputs[] = {kAgeInputBlob};
  static const char* const kOutputs[] = {kAgeOutputBlob};
  static const HJTBlobDimension_ kInputDims[] = {{1, kAgeFrames, kAgeMelBands, 1}};
  HJTModelEngineDesc_ desc;
  memset(&desc, 0, sizeof(desc));
  // Detect passes its paths in reverse as well, so the path given first to SetModelPath ends up in
  // modelFile0.
  desc.modelFile0 = secondModelFile;
  desc.modelFile1 = firstModelFile;
  desc.inputNames = kInputs;
  desc.inputCount = 1;
  desc.outputNames = kOutputs;
  desc.outputCount = 1;
  desc.inputDims = kInputDims;
  desc.runningMode = mode;
  desc.option0 = 1;
  desc.option1 = 1;
  desc.option2 = 1;
  *engine = nullptr;
  int ret = hjt.ModelEngineCreate(context, &desc, engine);
  if (ret != 0 || *engine == nullptr) {
    AGE_ERROR("AgeDetectEngineInit Error: HJTModelEngineCreate failed, hjt_ret:%d", ret);
    return ret != 0 ? ret : -1;
  }
  HJTBlobDimension_ dim{};
  // An error for the output blob's name rejects the engine here, before any window is run; the
  // dimension itself is not read.
  ret = hjt.ModelEngineGetBlobDimension(*engine, kAgeOutputBlob, &dim);
  if (ret != 0) {
    AGE_ERROR("AgeDetectEngineInit Error: HJTModelEngineGetBlobDimension failed, hjt_ret:%d", ret);
    // The caller only releases the context: the engine made here goes with this failure.
    hjt.ModelEngineDestroy(*engine);
    *engine = nullptr;
    return ret;
  }
  return 0;
}

int AgeDetectPreprocess(const float* samples, int count, float* out) {
  if (samples == nullptr || out == nullptr || count < 0 || count > kAgeMaxWindowSamples) return -1;
  FeatureWork& w = Work();
  nskyz::av::CXPLockGuard hold(w.lock);
  const MelFilterBank& bank = FilterBank();
  const float* hann = HannWindow();
  // Cleared first because the buffer is shared: a shorter count would otherwise leave samples of
  // an earlier window behind.
  memset(w.signal, 0, sizeof(w.signal));
  memcpy(w.signal, samples, sizeof(float) * static_cast<size_t>(count));
  if (HJT_KYZ_PYXO_RealFFT_Init(&w.fft, kAgeFftSize) != 0) return -1;
  for (int t = 0; t < kAgeFrames; ++t) {
    const int start = kAgeHop * t;
    for (int i = 0; i < kAgeFftSize; ++i) w.frame[i] = Reflected(w.signal, start + i) * hann[i];
    HJT_KYZ_PYXO_RealFFT_Run(&w.fft, w.frame, w.spectrum, kAgeFftSize);
    HJT_KYZ_PYXO_FFTPowerSpectrum(w.spectrum, nullptr, w.power, kPowerBins);
    float* bands = out + kAgeMelBands * t;
    for (int m = 0; m < kAgeMelBands; ++m) {
      float sum = 0.0f;
      for (int k = bank.first[m]; k < bank.last[m]; ++k) sum += w.power[k] * bank.weight[k][m];
      // The 1e-8 keeps the logarithm finite for a band without energy.
      bands[m] = static_cast<float>(std::log(static_cast<double>(sum) + 1e-8));
    }
  }
  float lo = out[0];
  float hi = out[0];
  for (int i = 1; i < kAgeFeatureValues; ++i) {
    if (out[i] < lo) lo = out[i];
    if (out[i] > hi) hi = out[i];
  }
  // One minimum and maximum serve the whole window, not each band, so level differences between
  // bands and frames survive. With lo = -18 and hi = 2, a value of -8 becomes 0.5; a flat block
  // would divide by zero.
  const float range = hi - lo;
  for (int i = 0; i < kAgeFeatureValues; ++i) out[i] = range > 0.0f ? (out[i] - lo) / range : 0.0f;
  return 1;
}

int AgeDetectRunHJTModel(HJTEngine_ engine, float* features, float* scores) {
  const HJTCoreFunctions& hjt = HJTCore();
  if (engine == nullptr || hjt.ModelEngineDoProcess == nullptr) {
    AGE_ERROR("AgeDetectRunHJTModel Error: hjt_engine is not init.");
    return 5;
  }
  float* const inputs[] = {features};
  float* const outputs[] = {scores};
  const int ret = hjt.ModelEngineDoProcess(engine, inputs, outputs);
  if (ret != 0) {
    AGE_ERROR("AgeDetectRunHJTModel Error: HJTModelEngineDoProcess failed, hjt_ret=%d", ret);
    return ret;
  }
  hjt.ModelEngineClearCalcCache(engine);
  return 0;
}

int AgeDetectClassOfScores(const float* scores) {
  int cls = kAgeAdult;
  // An exact tie of adult and child stays adult, while a tie with uncertain goes to uncertain:
  // scores 0.4, 0.2, 0.4 give 2.
  float best = scores[0];
  if (scores[1] > scores[0]) {
    cls = kAgeChild;
    best = scores[1];
  }
  if (scores[2] >= best) cls = kAgeUncertain;
  return cls;
}

int AgeDetectPredict(const int* counts, int /*windowCount*/) {
  // Ties fall as they do for one window: counts {1, 1, 0} give adult, {1, 0, 1} give uncertain.
  const int larger = counts[0] > counts[1] ? counts[0] : counts[1];
  if (counts[2] >= larger) return kAgeUncertain;
  return counts[1] > counts[0] ? kAgeChild : kAgeAdult;
}

int AgeDetectEngineUninit(HJTEngine_ engine) {
  // Null counts as released, so a caller whose engine was never made can use the same release
  // path.
  if (engine == nullptr) return 0;
  const int ret = HJTCore().ModelEngineDestroy(engine);
  if (ret != 0) AGE_ERROR("Error: HJTModelEngineDestroy failed, ret=%d", ret);
  return ret;
}

int AgeDetectContextUninit(HJTContext_ context) {
  if (context == nullptr) return 0;
  const int ret = HJTCore().Uninitialize(context);
  if (ret != 0) AGE_ERROR("Error: HJTUninitialize failed, ret=%d", ret);
  return ret;
}

int AgeDetectVadProcess(nskyz::av::CRingBuffer* ring, float* out) {
  if (ring == nullptr || out == nullptr) return 0;
  // The length is read once, so frames pushed during the loop stay in the ring, and out cannot
  // grow past length / 2 samples before tiling.
  const int length = static_cast<int>(ring->GetLenght());
  const int frames = length / kAgeVadFrameBytes;
  int n = 0;
  int16_t pcm[kAgeVadFrameSamples];
  for (int f = 0; f < frames; ++f) {
    if (ring->Pop(pcm, kAgeVadFrameBytes) != kAgeVadFrameBytes) break;
    n += KeepVoiced(pcm, out + n);
  }
  // The tail is shorter than a frame and skips the RMS test, so even a silent one makes the result
  // non-empty. 1000 bytes give one frame and 500 - 320 = 180 tail samples; 192000 bytes give 300
  // frames and no tail.
  const int rest = length / 2 - kAgeVadFrameSamples * frames;
  if (rest > 0 && ring->Pop(pcm, static_cast<uint32_t>(2 * rest)) == static_cast<uint32_t>(2 * rest)) {
    for (int i = 0; i < rest; ++i) out[n++] = ToUnit(pcm[i]);
  }
  return TileShort(out, n);
}

int AgeDetectVadProcess(WavReader* reader, float* out) {
  if (reader == nullptr || out == nullptr) return 0;
  // Counts samples, where the ring version counts bytes: 1000 samples are three frames and a tail
  // of 40.
  const int total = static_cast<int>(reader->GetSampleCount());
  int n = 0;
  int16_t pcm[kAgeVadFrameSamples];
  int left = total;
  while (left >= kAgeVadFrameSamples) {
    if (reader->Read(pcm, kAgeVadFrameSamples) != kAgeVadFrameSamples) break;
    n += KeepVoiced(pcm, out + n);
    left -= kAgeVadFrameSamples;
  }
  if (left > 0) {
    const int got = reader->Read(pcm, left);
    for (int i = 0; i < got; ++i) out[n++] = ToUnit(pcm[i]);
  }
  return TileShort(out, n);
}
