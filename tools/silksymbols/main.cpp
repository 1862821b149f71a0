// kyz_silksymbols: runs the SILK encoder over a 16-bit mono file and prints, per coded frame, every
// index and pulse the decoder reads back from the payload, for the codec tables' design script
// (the histograms of the whole encoder's symbols).
//
//   kyz_silksymbols RATE_HZ FILE.raw KEEP [rates]
//
// The file is cut into 2 s chunks; every KEEP-th chunk is coded by a fresh encoder at the file's
// rate (complexity 2), at one of the SNR steps 1 ... 6 of the SNR table and with packets of 20 or
// 60 ms, both cycling from chunk to chunk, and the channel buffer held empty. The SNR is set as
// the step itself, not through the target-rate tables, so the symbols do not depend on the tables
// designed from them. Output lines:
//   F kHz first sigtype offset gains*4 interp nStages nlsf*n lag contour per ltp*4 scale seed vad
//     rateLevel L q*L
//   P bytes frames
// With "rates", every KEEP-th chunk is instead coded six times, at each SNR step with 20 ms
// packets, and only the bytes are printed, for the target-rate tables:
//   R step bytes frames
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "silk/pyxo_skp_silk_control_codec.h"
#include "silk/pyxo_skp_silk_encode_frame.h"
#include "silk/pyxo_skp_silk_range_coder.h"
#include "silk/pyxo_skp_silk_structs_dec.h"

namespace {

int RateIndex(int kHz) { return kHz == 8 ? 0 : kHz == 12 ? 1 : kHz == 16 ? 2 : 3; }

}  // namespace

int main(int argc, char** argv) {
  const bool rates = argc == 5 && std::strcmp(argv[4], "rates") == 0;
  if (argc != 4 && !rates) {
    std::fprintf(stderr, "usage: kyz_silksymbols RATE_HZ FILE.raw KEEP [rates]\n");
    return 2;
  }
  const int rate = std::atoi(argv[1]);
  const int keep = std::atoi(argv[3]);
  const int kHz = rate / 1000;
  if ((kHz != 8 && kHz != 12 && kHz != 16 && kHz != 24) || rate != 1000 * kHz || keep < 1) {
    std::fprintf(stderr, "kyz_silksymbols: bad rate or KEEP\n");
    return 2;
  }
  FILE* f = std::fopen(argv[2], "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "kyz_silksymbols: cannot open %s\n", argv[2]);
    return 1;
  }
  std::vector<int16_t> pcm;
  int16_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, sizeof buf[0], 4096, f)) > 0) pcm.insert(pcm.end(), buf, buf + n);
  std::fclose(f);

  const int frame = 20 * kHz;
  const int chunk = 100 * frame;
  auto enc = std::make_unique<SKP_Silk_encoder_state_FIX>();
  auto dec = std::make_unique<SKP_Silk_decoder_state>();
  // A fresh encoder for a chunk; false on a failure.
  const auto start = [&](int packet_ms) {
    PYXO_SKP_Silk_init_encoder_FIX(enc.get());
    enc->API_fs_Hz = rate;
    enc->maxInternal_fs_kHz = kHz;
    PYXO_SKP_Silk_init_decoder(dec.get());
    // At the highest target the encoder starts at the file's rate and stays there.
    if (PYXO_SKP_Silk_control_encoder_FIX(enc.get(), packet_ms, 100000, 0, 0, 0, 2) != 0) return false;
    enc->controlled_since_last_payload = 0;
    return true;
  };
  const auto control = [&](int snr_ix, int packet_ms) {
    enc->bitrate_threshold_down = 0;
    if (PYXO_SKP_Silk_control_encoder_FIX(enc.get(), packet_ms, 100000, 0, 0, 0, 2) != 0 ||
        enc->fs_kHz != kHz) {
      std::fprintf(stderr, "kyz_silksymbols: encoder control failed\n");
      return false;
    }
    enc->SNR_dB_Q7 = PYXO_SNR_table_Q1[snr_ix] << 6;
    // The channel buffer model feeds the bits coded so far back into the SNR, and so the tables
    // this tool's counts train into the symbols it counts: held empty, the counts do not depend
    // on the tables (at these targets the buffer is empty on most frames anyway).
    enc->BufferedInChannel_ms = 0;
    return true;
  };
  if (rates) {
    for (size_t c = 0; (c + 1) * chunk <= pcm.size(); c += keep) {
      for (int snr_ix = 1; snr_ix <= 6; snr_ix++) {
        if (!start(20)) return 1;
        long bytes = 0;
        for (int fr = 0; fr < 100; fr++) {
          if (!control(snr_ix, 20)) return 1;
          uint8_t payload[1250];
          SKP_int16 nBytes = sizeof payload;
          if (PYXO_SKP_Silk_encode_frame_FIX(enc.get(), payload, &nBytes, &pcm[c * chunk + fr * frame]) !=
              0) {
            std::fprintf(stderr, "kyz_silksymbols: encoding failed\n");
            return 1;
          }
          bytes += nBytes;
        }
        std::printf("R %d %ld 100\n", snr_ix, bytes);
      }
    }
    return 0;
  }
  for (size_t c = 0; (c + 1) * chunk <= pcm.size(); c++) {
    if (c % keep != 0) continue;
    const size_t run = c / keep;
    const int snr_ix = 1 + static_cast<int>((run + RateIndex(kHz)) % 6);
    const int packet_ms = run % 2 ? 60 : 20;
    if (!start(packet_ms)) return 1;
    std::vector<int> firsts;
    for (int fr = 0; fr < 100; fr++) {
      if (!control(snr_ix, packet_ms)) return 1;
      uint8_t payload[1250];
      SKP_int16 nBytes = sizeof payload;
      if (PYXO_SKP_Silk_encode_frame_FIX(enc.get(), payload, &nBytes, &pcm[c * chunk + fr * frame]) != 0) {
        std::fprintf(stderr, "kyz_silksymbols: encoding failed\n");
        return 1;
      }
      if (nBytes == 0) continue;
      const int frames = packet_ms / 20;
      std::printf("P %d %d\n", nBytes, frames);
      dec->sParams.nFramesDecoded = 0;
      PYXO_SKP_Silk_range_dec_init(&dec->sParams.sRC, payload, nBytes);
      for (int k = 0; k < frames; k++) {
        SKP_Silk_decoder_control ctrl{};
        SKP_int q[MAX_FRAME_LENGTH] = {};
        PYXO_SKP_Silk_decode_parameters(&dec->sParams, &ctrl, q, 1);
        if (dec->sParams.sRC.error != 0) {
          std::fprintf(stderr, "kyz_silksymbols: decoding failed\n");
          return 1;
        }
        dec->sParams.nFramesDecoded++;
        // The signal side keeps the decoder's state in step (first frame after a reset, histories).
        int16_t out[MAX_FRAME_LENGTH];
        SKP_int32 nOut = 0;
        PYXO_SKP_Silk_decode_frame_signal(dec.get(), &ctrl, q, 0, out, MAX_FRAME_LENGTH, &nOut);
        const SKP_Silk_frame_indices& ind = ctrl.ind;
        std::printf("F %d %d %d %d %d %d %d %d %d", kHz, k == 0, ind.sigtype, ind.QuantOffsetType,
                    ind.GainsIndices[0], ind.GainsIndices[1], ind.GainsIndices[2], ind.GainsIndices[3],
                    ind.NLSFInterpCoef_Q2);
        const int stages = dec->sParams.psNLSF_CB[ind.sigtype == SIG_TYPE_VOICED ? 0 : 1]->nStages;
        std::printf(" %d", stages);
        for (int s = 0; s < stages; s++) std::printf(" %d", ind.NLSFIndices[s]);
        std::printf(" %d %d %d %d %d %d %d %d %d %d %d %d", ind.lagIndex, ind.contourIndex, ind.PERIndex,
                    ind.LTPIndex[0], ind.LTPIndex[1], ind.LTPIndex[2], ind.LTPIndex[3], ind.LTP_scaleIndex,
                    ind.Seed, ind.vadFlag, ind.RateLevelIndex, frame);
        for (int i = 0; i < frame; i++) std::printf(" %d", q[i]);
        std::printf("\n");
      }
    }
  }
  return 0;
}
