// hd_logic_report8.h: the four eight-bucket histograms of the room logic's quality report, each a
// CVjvDetailStat with its fixed inclusive upper bounds: bit rates in kbit/s (audio alone, and audio
// with video) and loss rates (audio in percent, audio with video in 1/10000). A sample above the
// last bound is not counted; 0xFFFFFFFF, the mark of a stream that was off, lands in the eighth
// bit-rate bucket without entering the sample average.
// Threads: as CVjvDetailStat, no lock; the room logic serialises the calls.
#pragma once

#include <cstdint>

#include "foundation/stat/vjv_detail_stat.h"

class CHDLogicReport8 : public CVjvDetailStat {
 public:
  static constexpr uint32_t kBuckets = 8;
  static constexpr uint32_t kShareScale = 255;

  // Each bucket's share of the samples (count x 255 / total) and their sum; false, with the
  // outputs untouched, when the histogram has no sample.
  bool Shares(uint32_t (&shares)[kBuckets], uint32_t& sum) const {
    uint32_t words[2] = {};
    CopyResult(words, 2, kShareScale, 0);
    uint32_t s = 0;
    uint32_t out[kBuckets];
    for (uint32_t i = 0; i < kBuckets; ++i) {
      out[i] = (words[i / 4] >> (24 - 8 * (i % 4))) & 0xFFu;
      s += out[i];
    }
    if (s == 0) return false;
    for (uint32_t i = 0; i < kBuckets; ++i) shares[i] = out[i];
    sum = s;
    return true;
  }
};

class CHDLogicAudioBitRateReport8 : public CHDLogicReport8 {
 public:
  CHDLogicAudioBitRateReport8() { SetInterval(kBuckets, 0u, 10u, 30u, 50u, 100u, 150u, 32767u, 0xFFFFFFFFu); }
};

class CHDLogicAudioLossPktRateReport8 : public CHDLogicReport8 {
 public:
  CHDLogicAudioLossPktRateReport8() { SetInterval(kBuckets, 0u, 2u, 4u, 7u, 10u, 15u, 20u, 32767u); }
};

class CHDLogicAVBitRateReport8 : public CHDLogicReport8 {
 public:
  CHDLogicAVBitRateReport8() {
    SetInterval(kBuckets, 0u, 100u, 150u, 250u, 500u, 1000u, 32767u, 0xFFFFFFFFu);
  }
};

class CHDLogicAVLossPktRateReport8 : public CHDLogicReport8 {
 public:
  CHDLogicAVLossPktRateReport8() {
    SetInterval(kBuckets, 0u, 200u, 500u, 1000u, 1500u, 2000u, 3000u, 32767u);
  }
};
