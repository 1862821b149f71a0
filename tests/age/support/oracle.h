// oracle.h: the numpy/scipy reference of the age detector tests; jobs are collected, then run together in
// one python process (tests/age/oracle/age_oracle.py names the operations).
#pragma once

#include "support/batch_oracle.h"

namespace age_test {

class Oracle : public kyz_test::BatchOracle {
 public:
  Oracle() : BatchOracle(KYZ_SOURCE_DIR "/tests/age/oracle/age_oracle.py") {}
};

using kyz_test::RelativeError;

}  // namespace age_test
