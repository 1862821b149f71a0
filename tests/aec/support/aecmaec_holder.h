// aecmaec_holder.h: an echo-canceller instance freed at scope end, and a driver that feeds it
// 20 ms frames the way the engine node does (far end buffered, then the near end processed).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "aec/aecmaec/aecmaec.h"
#include "aec/spl/spl_init.h"

namespace aec_test {

struct AecmaecHolder {
  AecmaecInst* h = nullptr;
  int status = 1;
  explicit AecmaecHolder(int longHistory = 0) {
    PyxoWebRtcSpl_Init();
    h = Aecmaec_Creat(&status, longHistory);
  }
  ~AecmaecHolder() { Aecmaec_Free(h); }
  AecmaecHolder(const AecmaecHolder&) = delete;
  AecmaecHolder& operator=(const AecmaecHolder&) = delete;
  AecmaecInst* operator->() const { return h; }

  // Frames [first, first + count) of 20 ms at the near-end rate; far may be empty (nothing buffered).
  // The output goes to out (sized by the caller) at the same positions scaled to the output rate.
  void Drive(const std::vector<int16_t>& far, const std::vector<int16_t>& near, size_t first, size_t count,
             std::vector<int16_t>* out, int aecOn = 1, int nsOn = 1) {
    const size_t nf = static_cast<size_t>(h->farRate / 50), nn = static_cast<size_t>(h->nearRate / 50);
    const size_t no = static_cast<size_t>(h->outRate / 50);
    std::vector<int16_t> frame(no);
    for (size_t f = first; f < first + count; ++f) {
      if (!far.empty()) Aecmaec_BufferFarend(h, far.data() + f * nf, static_cast<int>(nf));
      int outLen = 0, echoState = 0;
      ASSERT_EQ(Aecmaec_Process(h, near.data() + f * nn, static_cast<int>(nn), frame.data(), &outLen, 0,
                                &echoState, aecOn, nsOn),
                0);
      ASSERT_EQ(static_cast<size_t>(outLen), no);
      if (out) std::copy(frame.begin(), frame.end(), out->begin() + static_cast<long>(f * no));
    }
  }
};

}  // namespace aec_test
