// rotator.h: three Euler angles in degrees, kept in the order they were given; which axis each one
// turns about is fixed by the axis order a rotation matrix reads them in.
// Threads: a plain value.
#pragma once

namespace nskyz {
namespace av {
namespace posetracker {

class CRotator {
 public:
  CRotator(float a0, float a1, float a2) : p0(a0), p1(a1), p2(a2) {}

  float p0;
  float p1;
  float p2;
};

}  // namespace posetracker
}  // namespace av
}  // namespace nskyz
