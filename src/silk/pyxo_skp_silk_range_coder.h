// pyxo_skp_silk_range_coder.h: the range coder of SILK payloads. Symbols are coded with 16-bit
// cumulative tables (0 ... 65535, symbol s owning [cdf[s], cdf[s + 1])); the encoder writes into a
// 1024-byte buffer, the decoder reads a copy of the payload. A coder that meets an error keeps the
// first one: the encoder writes nothing more and the decoder gives symbol 0 from then on.
// Threads: one state per coder, used by one thread; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

constexpr int MAX_ARITHM_BYTES = 1024;

constexpr SKP_int RANGE_CODER_WRITE_BEYOND_BUFFER = -1;
constexpr SKP_int RANGE_CODER_CDF_OUT_OF_RANGE = -2;
constexpr SKP_int RANGE_CODER_NORMALIZATION_FAILED = -3;
constexpr SKP_int RANGE_CODER_ZERO_INTERVAL_WIDTH = -4;
constexpr SKP_int RANGE_CODER_DECODER_CHECK_FAILED = -5;
constexpr SKP_int RANGE_CODER_READ_BEYOND_BUFFER = -6;
constexpr SKP_int RANGE_CODER_ILLEGAL_SAMPLING_RATE = -7;
constexpr SKP_int RANGE_CODER_DEC_PAYLOAD_TOO_LONG = -8;

struct SKP_Silk_range_coder_state {
  SKP_int32 bufferLength;  // 1024 when encoding, the payload length when decoding
  SKP_int32 bufferIx;      // next byte written, or read after the first four
  SKP_uint32 base_Q32;
  SKP_uint32 range_Q16;
  SKP_int32 error;  // 0 or the first RANGE_CODER_ code met
  SKP_uint8 buffer[MAX_ARITHM_BYTES];
};

void PYXO_SKP_Silk_range_enc_init(SKP_Silk_range_coder_state* psRC);

// A payload longer than MAX_ARITHM_BYTES sets RANGE_CODER_DEC_PAYLOAD_TOO_LONG and an empty one (or
// a null buffer) RANGE_CODER_READ_BEYOND_BUFFER; neither is read.
void PYXO_SKP_Silk_range_dec_init(SKP_Silk_range_coder_state* psRC, const SKP_uint8 buffer[],
                                  SKP_int32 bufferLength);

// Codes symbol data with table prob. A symbol of zero width sets RANGE_CODER_ZERO_INTERVAL_WIDTH:
// no decoder could read it back.
void PYXO_SKP_Silk_range_encoder(SKP_Silk_range_coder_state* psRC, SKP_int data, const SKP_uint16 prob[]);
// Codes nSymbols symbols, symbol k with table prob[k].
void PYXO_SKP_Silk_range_encoder_multi(SKP_Silk_range_coder_state* psRC, const SKP_int data[],
                                       const SKP_uint16* const prob[], SKP_int nSymbols);

// Decodes one symbol with table prob, searching from index probIx (a symbol of the table).
void PYXO_SKP_Silk_range_decoder(SKP_int data[], SKP_Silk_range_coder_state* psRC, const SKP_uint16 prob[],
                                 SKP_int probIx);
void PYXO_SKP_Silk_range_decoder_multi(SKP_int data[], SKP_Silk_range_coder_state* psRC,
                                       const SKP_uint16* const prob[], const SKP_int startIx[],
                                       SKP_int nSymbols);

// Bits coded so far (the result) and the bytes that hold them.
SKP_int PYXO_SKP_Silk_range_coder_get_length(const SKP_Silk_range_coder_state* psRC, SKP_int* nBytes);

// Writes the encoder's last bytes: the shortest value inside the final interval, the unused low
// bits of the last byte set. Bytes that do not fit set RANGE_CODER_WRITE_BEYOND_BUFFER.
void PYXO_SKP_Silk_range_enc_wrap_up(SKP_Silk_range_coder_state* psRC);

// After the last symbol of a payload: sets RANGE_CODER_DECODER_CHECK_FAILED when the coded bytes
// exceed the payload or the padding bits of the last byte are not all ones.
void PYXO_SKP_Silk_range_coder_check_after_decoding(SKP_Silk_range_coder_state* psRC);
