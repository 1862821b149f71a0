// oracle.h: the numpy/scipy reference of the pose-angle tests; jobs are collected, then run together in
// one python process (tests/pose/oracle/pose_oracle.py names the operations).
#pragma once

#include "support/batch_oracle.h"

namespace pose_test {

class Oracle : public kyz_test::BatchOracle {
 public:
  Oracle() : BatchOracle(KYZ_SOURCE_DIR "/tests/pose/oracle/pose_oracle.py") {}
};

using kyz_test::RelativeError;

}  // namespace pose_test
