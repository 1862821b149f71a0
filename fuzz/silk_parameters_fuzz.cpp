// Feeds arbitrary bytes to the SILK parameter and pulse decoders as one packet, walked frame by
// frame as the decoder and the packet inspection walk it (with and without the coefficients):
// every read must stay inside the tables and the payload, and every decoded value in its range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "silk/pyxo_skp_silk_decode_parameters.h"
#include "silk/pyxo_skp_silk_decode_pulses.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

void Walk(const uint8_t* data, size_t size, SKP_int fullDecoding) {
  static SKP_Silk_decoder_params_state st;
  std::memset(&st, 0, sizeof st);
  PYXO_SKP_Silk_range_dec_init(&st.sRC, data, static_cast<SKP_int32>(size));
  for (int f = 0; f < 5; ++f) {
    SKP_Silk_decoder_control ctrl;
    SKP_int q[MAX_FRAME_LENGTH];
    PYXO_SKP_Silk_decode_parameters(&st, &ctrl, q, fullDecoding);
    if (st.sRC.error) return;
    if (st.fs_kHz != 8 && st.fs_kHz != 12 && st.fs_kHz != 16 && st.fs_kHz != 24) abort();
    if (ctrl.ind.sigtype == SIG_TYPE_VOICED) {
      for (int k = 0; k < NB_SUBFR; ++k) {
        if (ctrl.pitchL[k] < 2 * st.fs_kHz - 9 || ctrl.pitchL[k] > 18 * st.fs_kHz + 9) abort();
      }
    }
    for (int i = 0; i < st.frame_length; ++i) {
      if (std::abs(q[i]) > ((MAX_PULSES + 1) << MAX_PULSE_SHIFTS)) abort();
    }
    if (st.FrameTermination < 0 || st.FrameTermination > 3) abort();
    st.nFramesDecoded++;
    st.first_frame_after_reset = 0;
    st.lossCnt = f & 1;
    if (st.FrameTermination != 1 || st.nBytesLeft <= 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2000) return 0;
  Walk(data, size, 1);
  Walk(data, size, 0);
  return 0;
}
