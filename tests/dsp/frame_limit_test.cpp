// Runs one frame past the working-buffer limits (1056 frames; 1066 and 2142 for the generator) in one
// call, per family, and compares with the same signal in two calls. Under AddressSanitizer a run that
// overflowed a working buffer fails here; a run that processed in parts gives the same samples.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/dynamics/dynamic.h"
#include "dsp/filter/filter.h"
#include "dsp/filter/filter_design.h"
#include "dsp/filter/filterf.h"
#include "dsp/generator/generator.h"
#include "dsp/level/level_meter.h"
#include "dsp/mix/nature_mix.h"
#include "dsp/resample/integer_resample.h"
#include "dsp/split/band_split.h"
#include "dsp/support/signals.h"

using namespace dsp_test;

namespace {

// A family's run over a stream: start() makes a fresh state, run(in, n, out) processes one call.
struct Family {
  // Printed when a sample differs, so each name must tell its case apart by type and channel
  // count.
  std::string name;
  // Samples per frame. The n passed to run counts samples over all channels, so a stereo case
  // passes twice its frame count.
  int channels;
  int frames;  // the limit plus one
  // A shared pointer to void keeps the deleter of the real state type, so the state is destroyed
  // correctly although Family does not know that type. The run function must cast back to the same
  // type.
  std::function<std::shared_ptr<void>()> start;
  std::function<void(void* state, const int16_t* in, int n, int16_t* out)> run;
  // Largest difference allowed per sample between the one-call and the two-call output. Zero
  // demands identical samples.
  int tolerance = 0;
};

// Zeroes the state byte by byte, so each field a case leaves out starts at zero. T must be plain
// data: memset would destroy a member such as a vector.
template <class T>
std::shared_ptr<T> Fresh() {
  auto p = std::make_shared<T>();
  std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
  return p;
}

std::vector<Family> Families() {
  std::vector<Family> f;
  for (int type : {-1, 0, 1, 2}) {
    for (int channels : {1, 2}) {
      // Type 2 runs in mono only, which leaves seven filter cases out of eight combinations.
      if (type == 2 && channels == 2) continue;
      f.push_back({"filter type " + std::to_string(type) + " x" + std::to_string(channels), channels,
                   kFilterMaxBlock + 1,
                   [type, channels] {
                     auto s = Fresh<KYZ_Filter_memory>();
                     s->type = type, s->channels = channels;
                     // With 600 b coefficients the single frame of the second call can still
                     // depend on 599 earlier inputs, so history lost between calls would show.
                     // Only a[1] is set below; a[0] and a[2] stay zero.
                     s->nb = 600, s->na = 3;
                     for (int k = 0; k < 600; ++k) s->b[k] = 0.001f;
                     s->a[1] = -0.3f;
                     // The design writes into the same b and a arrays, so it has to follow the
                     // general coefficients above. Order 8 is laid out as 4 sections of order 2.
                     if (type == 1) {
                       KYZ_ChebyII_Lowpassc(8, s->b, s->a, 0.18f, 0.2f, 60.0f);
                       s->sections = 4, s->sectionOrder = 2;
                     }
                     return std::static_pointer_cast<void>(s);
                   },
                   [](void* s, const int16_t* in, int n, int16_t* out) {
                     KYZ_FilterRun_API(static_cast<KYZ_Filter_memory*>(s), in, n, out);
                   }});
    }
  }
  f.push_back({"float filter", 1, kFilterfMaxBlock + 1,
               [] {
                 auto s = Fresh<KYZ_Filterf_memory>();
                 s->type = 0, s->nb = 201, s->na = 2;
                 for (int k = 0; k < 201; ++k) s->b[k] = 0.002;
                 s->a[1] = -0.5;
                 return std::static_pointer_cast<void>(s);
               },
               [](void* s, const int16_t* in, int n, int16_t* out) {
                 std::vector<float> y(n);
                 KYZ_FilterfRun_API_shortin(static_cast<KYZ_Filterf_memory*>(s), in, n, y.data());
                 // The cast truncates, so only whole steps are compared. It stays in range: the b
                 // values sum to 0.402 and the feedback of 0.5 at most doubles that, so an input
                 // of 20000 gives no more than 16080.
                 for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(y[i]);
               }});
  for (int channels : {1, 2}) {
    f.push_back({"dynamics x" + std::to_string(channels), channels, kFilterMaxBlock + 1,
                 [channels] {
                   auto s = Fresh<KYZ_Dynamic_memory>();
                   // The curve runs from (-30, -30) to (-10, -20), so 20 dB of input becomes 10 dB
                   // of output between the points. The constant level of -5 dB fed by run lies
                   // beyond the last point.
                   s->pointCount = 2, s->curve[0][0] = s->curve[0][1] = -30, s->curve[1][0] = -10;
                   s->curve[1][1] = -20, s->lowSlope = 1, s->topOutput = -20, s->sampleRate = 16000;
                   s->attackMs = 1, s->releaseMs = 100, s->channels = channels, s->bufferMode = 3;
                   KYZ_DynamicCalcu_API(s.get());
                   KYZ_DynamicReset_API(s.get());
                   return std::static_pointer_cast<void>(s);
                 },
                 [channels](void* s, const int16_t* in, int n, int16_t* out) {
                   std::vector<float> levels(n, -5.0f), gains(n);
                   std::vector<int32_t> wide(in, in + n);
                   KYZ_DynamicRun_API_intinsout(static_cast<KYZ_Dynamic_memory*>(s), wide.data(),
                                                levels.data(), n, out, gains.data());
                   (void)channels;
                 }});
    f.push_back({"level meter x" + std::to_string(channels), channels, kFilterMaxBlock + 1,
                 [channels] {
                   auto s = Fresh<KYZ_Level_memory>();
                   s->channels = channels, s->sampleRate = 16000, s->releaseMs = 250;
                   KYZ_LevelCalcu_API(s.get());
                   KYZ_LevelReset_API(s.get());
                   return std::static_pointer_cast<void>(s);
                 },
                 [channels](void* s, const int16_t* in, int n, int16_t* out) {
                   std::vector<float> levels(n / channels);
                   KYZ_LevelRun_API(static_cast<KYZ_Level_memory*>(s), in, n, levels.data());
                   // The comparison reads only int16_t samples, so each frame's level is written
                   // to all its channels in hundredths: -6.25 becomes -625. Levels beyond about
                   // 327 in size would not fit.
                   for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(levels[i / channels] * 100);
                   // Its result is not compared, but the call still matters. In the two-call run
                   // it comes between the two level runs, so it must leave the state they depend
                   // on unchanged, or the last frame differs.
                   KYZ_LevelRun_API_avgxdb(static_cast<KYZ_Level_memory*>(s), in, n);
                 }});
    f.push_back({"natural mixing x" + std::to_string(channels), channels, kNatureMixMaxFrames + 1,
                 [channels] {
                   auto s = Fresh<KYZ_NatureMix_memory>();
                   s->channels = channels, s->sampleRate = 16000, s->inputCount = 3;
                   for (int k = 0; k < 3; ++k) s->weights[k] = 0.9f;
                   s->dynamics.bufferMode = 3;
                   KYZ_NatureMixCalcu_API(s.get());
                   KYZ_NatureMixReset_API(s.get());
                   return std::static_pointer_cast<void>(s);
                 },
                 [channels](void* s, const int16_t* in, int n, int16_t* out) {
                   // All three inputs read the same buffer, and n counts the samples of one input,
                   // not of the three together.
                   const int16_t* inputs[3] = {in, in, in};
                   std::vector<float> gains(n / channels);
                   KYZ_NatureMixRun_API(static_cast<KYZ_NatureMix_memory*>(s), inputs, n, out, gains.data());
                 }});
    f.push_back({"resampler x" + std::to_string(channels), channels, kFilterMaxBlock + 1,
                 [channels] {
                   auto s = Fresh<KYZ_Resample_memory>();
                   // Equal rates keep the output as long as the input. The out buffer holds only n
                   // samples, so a higher outRate here would need a larger buffer.
                   s->inRate = 16000, s->outRate = 16000, s->channels = channels, s->quality = 1,
                   s->filterOrder = 16;
                   KYZ_ResampleInit_API(s.get());
                   return std::static_pointer_cast<void>(s);
                 },
                 [](void* s, const int16_t* in, int n, int16_t* out) {
                   int count = 0;
                   KYZ_ResampleRun_API(static_cast<KYZ_Resample_memory*>(s), in, n, out, &count);
                 }});
  }
  f.push_back({"48 kHz synthesis", 1, 961,
               [] {
                 auto s = Fresh<KYZ_Split_memory>();
                 return std::static_pointer_cast<void>(s);
               },
               [](void* s, const int16_t* in, int n, int16_t* out) {
                 // One low sample serves three output samples, plus one for the remainder: 961
                 // outputs get 321, and the last call with a single output still gets 1 instead of
                 // none.
                 std::vector<int16_t> low(in, in + n / 3 + 1);
                 Synth_Process(static_cast<KYZ_Split_memory*>(s), low.data(), in, 48000, out, n);
               }});
  for (int type : {0, 3, 10}) {
    f.push_back({"noise type " + std::to_string(type), 1, 1067,
                 [type] {
                   auto s = Fresh<KYZ_Generator_memory>();
                   s->type = type, s->levelDb = -20, s->sampleRate = 16000, s->channels = 1;
                   // The two runs use separate states, so their noise can match only if it follows
                   // entirely from the state that the reset and the settings leave behind.
                   KYZ_GeneratorReset_API(s.get());
                   KYZ_GeneratorCalcu_API(s.get());
                   return std::static_pointer_cast<void>(s);
                 },
                 [](void* s, const int16_t* in, int n, int16_t* out) {
                   KYZ_GeneratorRun_API(static_cast<KYZ_Generator_memory*>(s), in, n, out);
                 }});
  }
  Family sine{"sine", 2, 2143,
              [] {
                auto s = Fresh<KYZ_Generator_memory>();
                // At 16000 Hz a 440 Hz period lasts 36.36 samples, so the call boundary after 2142
                // frames does not fall on a whole period and the phase has to be carried over.
                s->type = 8, s->levelDb = -6, s->frequency = 440, s->sampleRate = 16000, s->channels = 2;
                KYZ_GeneratorReset_API(s.get());
                KYZ_GeneratorCalcu_API(s.get());
                return std::static_pointer_cast<void>(s);
              },
              [](void* s, const int16_t* in, int n, int16_t* out) {
                KYZ_GeneratorRun_API(static_cast<KYZ_Generator_memory*>(s), in, n, out);
              }};
  sine.tolerance = 1;  // the phase is reduced after each call, in single precision
  f.push_back(sine);
  return f;
}

}  // namespace

// The one-call run goes past the limit by a frame, while neither call of the reference run does.
// Both outputs start as zeros, so a run that silently dropped its last frame would leave zeros
// there and differ from the reference.
TEST(FrameLimit, OneFramePastTheWorkingBuffersRunsWhole) {
  for (const Family& family : Families()) {
    const int n = family.frames * family.channels;
    const auto x = RandomSamples(n, 17, 20000);
    std::vector<int16_t> one(n, 0), two(n, 0);
    auto a = family.start();
    family.run(a.get(), x.data(), n, one.data());
    auto b = family.start();
    // Exactly the limit goes into the first call and one frame into the second. For the stereo
    // sine that is 4284 samples and then 2.
    const int first = (family.frames - 1) * family.channels;
    family.run(b.get(), x.data(), first, two.data());
    family.run(b.get(), x.data() + first, n - first, two.data() + first);
    for (int i = 0; i < n; ++i) {
      // ASSERT leaves the whole test at the first difference, so the families after a failing one
      // are not run.
      ASSERT_NEAR(one[i], two[i], family.tolerance) << family.name << " sample " << i;
    }
  }
}
