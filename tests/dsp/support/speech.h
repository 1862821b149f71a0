// speech.h: the shared speech and noise helpers (support/speech.h) under the names the DSP tests use.
#pragma once

#include "support/speech.h"

namespace dsp_test {

using kyz_test::kSentenceCount;
using kyz_test::MixAtSnr;
using kyz_test::PinkNoise;
using kyz_test::Rms;
using kyz_test::SpokenSentence;
using kyz_test::SpokenText;

}  // namespace dsp_test
