// Pose angles for render engines: the conversion examples, the engine name rules, and the rotation
// matrices, their read-back and every joint's conversion against scipy's Rotation (within 2e-3
// degrees, single precision).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "pose/pose_tracker_helper.h"
#include "pose/rotation_matrix.h"
#include "pose/support/oracle.h"

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::CPoseTrackerHelper;
using nskyz::av::posetracker::CRotationMatrix;
using nskyz::av::posetracker::CRotator;

namespace {

// Absolute bound in degrees, applied after differences are wrapped to within half a turn. The
// matrix elements and the same-order read-back have their own relative bounds instead.
constexpr double kDegreesTolerance = 2e-3;
const char* const kOrders[] = {"XZY", "YZX", "ZYX", "YXZ"};  // numbered as the oracle numbers them
// Which angle of a rotator the read-back in each order takes from asin or the square-root form.
const int kNarrowAngle[] = {1, 1, 0, 2};
// Indices into kOrders: YZX, ZYX and YXZ. XZY (index 0) is left out because Rotator("XZY") returns
// zeros, although a matrix can be built in that order.
const int kReadBackOrders[] = {1, 2, 3};

// Gives every joint the same triple, stored as x, y, z from index 3 * j, so a difference between
// joints after conversion comes from the conversion and not from the input.
std::vector<float> Pose(float x, float y, float z) {
  std::vector<float> angles(CPoseTrackerHelper::kAngleCount);
  for (int j = 0; j < CPoseTrackerHelper::kJointCount; ++j) {
    angles[3 * j] = x;
    angles[3 * j + 1] = y;
    angles[3 * j + 2] = z;
  }
  return angles;
}

// Rotators in the read-back ranges, away from the poles where the read-back has no unique answer:
// angle `narrowAt` within +-narrow, the others within +-wide.
std::vector<double> RandomRotators(int count, uint32_t seed, double wide, double narrow, int narrowAt) {
  // A fixed seed repeats the same angles on each run, so a failure can be reproduced.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> wideAngle(-wide, wide), narrowAngle(-narrow, narrow);
  std::vector<double> v;
  // i % 3 is the angle's place in its rotator: with narrowAt 1, values 1, 4, 7 and so on stay
  // within +-narrow, which keeps them clear of +-90 when narrow is 80.
  for (int i = 0; i < 3 * count; ++i) v.push_back(i % 3 == narrowAt ? narrowAngle(rng) : wideAngle(rng));
  return v;
}

void ExpectTriple(const float* got, float x, float y, float z, double tolerance) {
  EXPECT_NEAR(got[0], x, tolerance);
  EXPECT_NEAR(got[1], y, tolerance);
  EXPECT_NEAR(got[2], z, tolerance);
}

TEST(PoseAngles, ExamplesOfBothEngines) {
  struct Case {
    const char* engine;
    int joint;
    float x, y, z;
  };
  // All cases start from (10, 20, 30), so the expected values differ by engine and joint alone.
  // Under "unreal", joint 1 just flips the signs of x and z, and joints 22 and 23 come out
  // unchanged for both engines.
  const Case cases[] = {
      {"unity", 0, 1.033f, -22.246f, 28.029f},     {"unreal", 7, 1.170f, 28.024f, 22.796f},
      {"unreal", 16, -28.029f, -1.033f, -22.246f}, {"unreal", 1, -10.0f, 20.0f, -30.0f},
      {"unity", 22, 10.0f, 20.0f, 30.0f},          {"unity", 23, 10.0f, 20.0f, 30.0f},
      {"unreal", 22, 10.0f, 20.0f, 30.0f},         {"unreal", 23, 10.0f, 20.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + " joint " + std::to_string(c.joint));
    // The conversion works in place, so each case needs a fresh pose; reusing the vector would
    // convert angles that were already converted.
    std::vector<float> angles = Pose(10.0f, 20.0f, 30.0f);
    CPoseTrackerHelper::AdapterEulerForEngine(angles.data(), c.engine);
    ExpectTriple(&angles[3 * c.joint], c.x, c.y, c.z, 1e-3);
  }
}

TEST(PoseAngles, ZeroPoseStaysZeroAndOtherNamesChangeNothing) {
  for (const char* engine : {"unity", "unreal"}) {
    std::vector<float> angles = Pose(0.0f, 0.0f, 0.0f);
    CPoseTrackerHelper::AdapterEulerForEngine(angles.data(), engine);
    // Exact comparison still accepts a negated zero, since -0.0f == 0.0f.
    for (float a : angles) EXPECT_EQ(a, 0.0f) << engine;
  }
  // Covers a wrong case, a longer name, a mere prefix, the empty string and null: the name has to
  // match as a whole.
  for (const char* engine : {"native", "Unity", "unityx", "unit", "", static_cast<const char*>(nullptr)}) {
    std::vector<float> angles = Pose(10.0f, 20.0f, 30.0f);
    CPoseTrackerHelper::AdapterEulerForEngine(angles.data(), engine);
    // No tolerance here: even a round trip through a matrix that altered the last bits of an angle
    // would fail.
    EXPECT_EQ(angles, Pose(10.0f, 20.0f, 30.0f)) << (engine ? engine : "null");
  }
}

// The helper is one per process, so this test sets every engine it relies on.
TEST(PoseAngles, RenderEngineNameMustMatchExactly) {
  CPoseTrackerHelper* helper = CPoseTrackerHelper::GetInstance();
  ASSERT_EQ(helper, CPoseTrackerHelper::GetInstance());
  // ConvertFoundPose takes radians, while AdapterEulerForEngine takes degrees, so the usual (10,
  // 20, 30) is scaled first.
  const float radians[3] = {static_cast<float>(10 * M_PI / 180), static_cast<float>(20 * M_PI / 180),
                            static_cast<float>(30 * M_PI / 180)};
  // Converts a whole pose, since the call works on the full angle array, and returns the three
  // angles of joint 0.
  auto convertJointZero = [&] {
    std::vector<float> angles = Pose(radians[0], radians[1], radians[2]);
    helper->ConvertFoundPose(angles.data());
    return std::vector<float>(angles.begin(), angles.begin() + 3);
  };

  // With "native" the angles change unit and nothing else, which isolates the radian-to-degree
  // step from the engine conversions.
  ASSERT_EQ(helper->SetRenderEngine("native"), 0);
  std::vector<float> native = convertJointZero();
  ExpectTriple(native.data(), 10.0f, 20.0f, 30.0f, 1e-5);
  // Degrees as value * 180 in single precision divided by pi in double.
  EXPECT_EQ(native[1], static_cast<float>(static_cast<double>(radians[1] * 180.0f) / M_PI));

  ASSERT_EQ(helper->SetRenderEngine("unity"), 0);
  // A refused name must leave the engine as it was: after these failures the conversion below
  // still gives the "unity" values for joint 0.
  for (const char* bad : {"Unity", "UNITY", "unity ", "", "opengl", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(helper->SetRenderEngine(bad), AV_ERR_INVALID_ARGUMENT) << (bad ? bad : "null");
  }
  ExpectTriple(convertJointZero().data(), 1.033f, -22.246f, 28.029f, 1e-3);

  ASSERT_EQ(helper->SetRenderEngine("unreal"), 0);
  EXPECT_EQ(helper->SetRenderEngine("Unreal"), AV_ERR_INVALID_ARGUMENT);
  // Joint 0 under "unreal" flips x and y and keeps z, unlike joint 1 in the examples above, which
  // flips x and z.
  ExpectTriple(convertJointZero().data(), -10.0f, -20.0f, 30.0f, 1e-4);
  // The engine setting outlives this test, so code that runs later in the process finds "native"
  // in force.
  ASSERT_EQ(helper->SetRenderEngine("native"), 0);
}

TEST(RotationMatrix, UnknownOrdersLeaveTheMatrixAndReadBackZero) {
  CRotationMatrix m(CRotator(10.0f, 20.0f, 30.0f), "ZYX");
  float before[9];
  std::memcpy(before, m.Elements(), sizeof before);
  for (const char* order : {"XYZ", "zyx", "ZYX ", "", static_cast<const char*>(nullptr)}) {
    // A failed Init must not write part of a matrix. The new angles differ from those already
    // held, so a stray write would show in the byte comparison.
    EXPECT_NE(m.Init(CRotator(40.0f, 50.0f, 60.0f), order), 0);
    EXPECT_EQ(std::memcmp(before, m.Elements(), sizeof before), 0);
    // The matrix still holds the (10, 20, 30) rotation here, so the zeros come from the unknown
    // order and not from an identity matrix.
    const CRotator r = m.Rotator(order);
    EXPECT_EQ(r.p0 == 0.0f && r.p1 == 0.0f && r.p2 == 0.0f, true);
  }
  for (const char* order : kOrders) EXPECT_EQ(m.Init(CRotator(40.0f, 50.0f, 60.0f), order), 0);
  // XZY is accepted by Init but not by the read-back. The matrix now holds (40, 50, 60) built in
  // YXZ, the last order of the loop, and the answer is still zero.
  const CRotator xzy = m.Rotator("XZY");
  EXPECT_EQ(xzy.p0 == 0.0f && xzy.p1 == 0.0f && xzy.p2 == 0.0f, true);

  // The angle-list forms read (v[1], v[2], v[0]); too few angles keep the identity.
  const float v[3] = {30.0f, 10.0f, 20.0f};
  // With v = {30, 10, 20} the list form yields the rotator (10, 20, 30), so its matrix must equal
  // the one built from that rotator bit for bit.
  const CRotationMatrix fromList(v, "ZYX"), fromVector(std::vector<float>(v, v + 3), "ZYX");
  EXPECT_EQ(std::memcmp(fromList.Elements(), CRotationMatrix(CRotator(10.0f, 20.0f, 30.0f), "ZYX").Elements(),
                        9 * sizeof(float)),
            0);
  EXPECT_EQ(std::memcmp(fromVector.Elements(), fromList.Elements(), 9 * sizeof(float)), 0);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(CRotationMatrix(std::vector<float>{1.0f, 2.0f}, "ZYX").Elements(), identity,
                        sizeof identity),
            0);
  EXPECT_EQ(std::memcmp(CRotationMatrix(static_cast<const float*>(nullptr), "ZYX").Elements(), identity,
                        sizeof identity),
            0);
}

// At a pole the product of rotations can round an element just past 1, where asin has no value.
TEST(RotationMatrix, ReadBackAtAPoleHasNoNaN) {
  struct Case {
    CRotator rotator;
    const char* order;
    const char* readBack;
  };
  const Case cases[] = {{CRotator(90.0f, -78.0f, 12.0f), "ZYX", "YXZ"},
                        {CRotator(-132.0f, 90.0f, -132.0f), "XZY", "YZX"},
                        {CRotator(-12.0f, -90.0f, -78.0f), "XZY", "YXZ"}};
  for (const Case& c : cases) {
    // Finiteness is the whole check, because at a pole different angle triples describe the same
    // rotation and no single answer can be expected.
    const CRotator r = CRotationMatrix(c.rotator, c.order).Rotator(c.readBack);
    EXPECT_TRUE(std::isfinite(r.p0) && std::isfinite(r.p1) && std::isfinite(r.p2))
        << c.order << " " << c.readBack;
  }
  // The first case is what "unity" makes of joint 0 at (12, 90, -78).
  std::vector<float> angles = Pose(12.0f, 90.0f, -78.0f);
  CPoseTrackerHelper::AdapterEulerForEngine(angles.data(), "unity");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(angles[i]));
}

TEST(RotationMatrix, MatricesAndReadBackAgreeWithScipy) {
  std::vector<std::vector<double>> inputs;
  pose_test::Oracle oracle;
  std::vector<size_t> matrixJobs, readBackJobs;
  for (int a = 0; a < 4; ++a) {
    inputs.push_back(RandomRotators(40, 11 + a, 170.0, 80.0, kNarrowAngle[a]));
    // This reference is good until the next push_back, which may move the vectors inside inputs;
    // the second loop therefore fetches its own.
    const std::vector<double>& rotators = inputs.back();
    // Add returns the job's index into Results(), which is read after Run has succeeded.
    matrixJobs.push_back(oracle.Add("matrix", {double(a)}, rotators));
    for (int b : kReadBackOrders)
      readBackJobs.push_back(oracle.Add("readback", {double(a), double(b)}, rotators));
  }
  ASSERT_TRUE(oracle.Run());
  // Counts through readBackJobs, which was filled with a outside and b inside. The loops below
  // must keep that nesting, or results would be compared with the wrong job.
  size_t readBack = 0;
  for (int a = 0; a < 4; ++a) {
    const std::vector<double>& rotators = inputs[a];
    std::vector<double> elements;
    std::vector<std::vector<double>> back(3);
    for (size_t i = 0; i < rotators.size(); i += 3) {
      const CRotator r(float(rotators[i]), float(rotators[i + 1]), float(rotators[i + 2]));
      const CRotationMatrix m(r, kOrders[a]);
      // Nine elements per rotator are appended in input order, 360 for the 40 rotators, to line up
      // with the oracle's flat result.
      elements.insert(elements.end(), m.Elements(), m.Elements() + 9);
      for (int b = 0; b < 3; ++b) {
        const CRotator out = m.Rotator(kOrders[kReadBackOrders[b]]);
        back[b].insert(back[b].end(), {out.p0, out.p1, out.p2});
      }
    }
    EXPECT_LT(pose_test::RelativeError(elements, oracle.Results()[matrixJobs[a]]), 1e-6) << kOrders[a];
    for (int b = 0; b < 3; ++b, ++readBack) {
      const std::vector<double>& want = oracle.Results()[readBackJobs[readBack]];
      ASSERT_EQ(back[b].size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        // -180 and 180 are the same angle.
        EXPECT_NEAR(std::remainder(back[b][i] - want[i], 360.0), 0.0, kDegreesTolerance)
            << kOrders[a] << " read in " << kOrders[kReadBackOrders[b]] << " at " << i;
      }
      // Reading back in the order it was built in gives the rotator itself.
      if (a == kReadBackOrders[b]) {
        // No wrapping is needed: the inputs stay within +-170 and +-80, where the read-back is
        // unique. Order 0 never gets here, as it is not among the read-back orders.
        EXPECT_LT(pose_test::RelativeError(back[b], rotators), 1e-5) << kOrders[a];
      }
    }
  }
}

TEST(PoseAngles, EveryJointOfBothEnginesAgreesWithScipy) {
  // One rotator per joint, in degrees. Both ranges are 60, so the narrow index has no effect.
  const std::vector<double> input = RandomRotators(CPoseTrackerHelper::kJointCount, 5, 60.0, 60.0, 0);
  pose_test::Oracle oracle;
  const size_t unity = oracle.Add("engine", {1}, input), unreal = oracle.Add("engine", {2}, input);
  ASSERT_TRUE(oracle.Run());
  for (const auto& [engine, job] : {std::pair<const char*, size_t>{"unity", unity}, {"unreal", unreal}}) {
    std::vector<float> angles(input.begin(), input.end());
    CPoseTrackerHelper::AdapterEulerForEngine(angles.data(), engine);
    const std::vector<double>& want = oracle.Results()[job];
    ASSERT_EQ(want.size(), angles.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // The remainder folds whole turns away: 179.9995 against -179.9995 differs by 359.999, which
      // becomes -0.001 and passes.
      EXPECT_NEAR(std::remainder(angles[i] - want[i], 360.0), 0.0, kDegreesTolerance)
          << engine << " joint " << i / 3 << " angle " << i % 3;
    }
  }
}

}  // namespace
