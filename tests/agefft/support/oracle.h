// oracle.h: the numpy/scipy reference of the age-model FFT tests; jobs are collected, then run together in
// one python process (tests/agefft/oracle/agefft_oracle.py names the operations).
#pragma once

#include "support/batch_oracle.h"

namespace agefft_test {

class Oracle : public kyz_test::BatchOracle {
 public:
  Oracle() : BatchOracle(KYZ_SOURCE_DIR "/tests/agefft/oracle/agefft_oracle.py") {}
};

using kyz_test::RelativeError;

}  // namespace agefft_test
