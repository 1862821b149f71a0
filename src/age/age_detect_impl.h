// age_detect_impl.h: the age model's plain functions: the inference library's context and engine,
// one model run, the vote over windows, the voice-activity selection and the log-mel features.
// All return 0 on success unless said otherwise; a failure writes one line to standard error.
// Threads: one detection at a time, on the worker task. The feature extraction works in
// process-wide buffers under a lock of its own, so a second caller waits.
#pragma once

#include <cstdint>

#include "age/hjt_core.h"

namespace nskyz {
namespace av {
class CRingBuffer;
}  // namespace av
}  // namespace nskyz
class WavReader;

constexpr int kAgeSampleRate = 16000;
constexpr int kAgeWindowSamples = 48000;  // three seconds
constexpr int kAgeMaxWindowSamples = 48128;
constexpr int kAgeFrames = 188;
constexpr int kAgeMelBands = 128;
constexpr int kAgeFeatureValues = kAgeFrames * kAgeMelBands;  // 24064
constexpr int kAgeFftSize = 512;
constexpr int kAgeHop = 256;
constexpr int kAgeScoreCount = 3;
constexpr int kAgeVadFrameSamples = 320;
constexpr int kAgeVadFrameBytes = 2 * kAgeVadFrameSamples;
constexpr const char* kAgeInputBlob = "Input_0_0";
constexpr const char* kAgeOutputBlob = "Softmax_0_0";

// Model classes, and the two results beside them.
enum AgeDetectClass : int {
  kAgeAdult = 0,
  kAgeChild = 1,
  kAgeUncertain = 2,
  kAgeLibraryError = 3,
  kAgeNoVoice = 4,
};

int AgeDetectContextInit(HJTContext_* context);
// The description gets secondModelFile in its first model-file field and firstModelFile in its
// second. An unsupported mode falls back to the library's default after a warning.
int AgeDetectEngineInit(HJTContext_ context, const char* firstModelFile, const char* secondModelFile,
                        HJTRunningMode_ mode, HJTEngine_* engine);
// One window of up to kAgeMaxWindowSamples samples (the frames cover kAgeWindowSamples; the rest is
// zero) into kAgeFeatureValues features in 0..1, frame-major. 1, or -1 for a missing buffer or a
// count outside 0..kAgeMaxWindowSamples. A block without range gives zeros.
int AgeDetectPreprocess(const float* samples, int count, float* out);
// 5 without an engine.
int AgeDetectRunHJTModel(HJTEngine_ engine, float* features, float* scores);
// The class of one window's scores: child over adult when strictly larger, uncertain when at least
// the larger of those.
int AgeDetectClassOfScores(const float* scores);
// The final class of the window counts; windowCount is not used.
int AgeDetectPredict(const int* counts, int windowCount);
int AgeDetectEngineUninit(HJTEngine_ engine);
int AgeDetectContextUninit(HJTContext_ context);
// Pops the ring, keeps the 20 ms frames whose RMS is at least 0.005 and the short tail, and tiles a
// short result to kAgeWindowSamples. out holds at least max(ring bytes / 2, kAgeWindowSamples).
// Returns the number of samples written.
int AgeDetectVadProcess(nskyz::av::CRingBuffer* ring, float* out);
// The same over a WAVE file's samples; out holds at least max(sample count, kAgeWindowSamples).
int AgeDetectVadProcess(WavReader* reader, float* out);
