// generator_type10_tables.h: the all-pole shaping filters of the generator's type-10 noise. Internal to
// the library; the table file is written by src/dsp/design/generator_type10_design.py.
#pragma once

#include <cstdint>

namespace kyz_dsp {

constexpr int kType10RowCount = 6;
constexpr int kType10Coefficients = 21;

struct Type10Row {
  int32_t sampleRate;
  float gain;
  float denominator[kType10Coefficients];
};

extern const Type10Row kType10Rows[kType10RowCount];

}  // namespace kyz_dsp
