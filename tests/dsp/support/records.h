// records.h: caller-owned DSP records for tests, zeroed as a host's calloc would leave them.
#pragma once

#include <cstring>
#include <memory>

namespace dsp_test {

template <class T>
std::unique_ptr<T> Zeroed() {
  auto p = std::make_unique<T>();
  std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
  return p;
}

}  // namespace dsp_test
