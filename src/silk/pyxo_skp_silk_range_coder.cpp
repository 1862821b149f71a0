// pyxo_skp_silk_range_coder.cpp: range encoder and decoder with carry propagation, the length rule,
// wrap-up and the end check.
#include "silk/pyxo_skp_silk_range_coder.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"

namespace {

// Later coding calls test error before anything else, so the first failure freezes base, range and
// position where they were, and a follow-on failure cannot hide its cause.
void SetError(SKP_Silk_range_coder_state* psRC, SKP_int code) {
  if (psRC->error == 0) psRC->error = code;
}

// Adds one to the bytes written before position ix, from the last one backwards.
void PropagateCarry(SKP_Silk_range_coder_state* psRC, SKP_int32 ix) {
  // A byte of 0xFF wraps to 0 and hands the carry on; the first byte that does not wrap absorbs
  // it. For example, 12 FF FF becomes 13 00 00.
  while (--ix >= 0) {
    if (++psRC->buffer[ix] != 0) break;
  }
}

// Writes the top byte of base_Q32 and shifts it out; false (error set) when the buffer is full.
bool WriteByte(SKP_Silk_range_coder_state* psRC) {
  if (psRC->bufferIx >= psRC->bufferLength) {
    SetError(psRC, RANGE_CODER_WRITE_BEYOND_BUFFER);
    return false;
  }
  // The byte is not final yet: a later symbol can still raise it through PropagateCarry.
  psRC->buffer[psRC->bufferIx++] = static_cast<SKP_uint8>(psRC->base_Q32 >> 24);
  psRC->base_Q32 <<= 8;
  return true;
}

// The next payload byte after the four held in base_Q32; 0 past the payload's end.
SKP_uint32 ReadByte(SKP_Silk_range_coder_state* psRC) {
  // bufferIx keeps counting while zeros are supplied, so it tracks the encoder's count of
  // shifted-out bytes, which the length rule depends on. It stops at bufferLength, and the end
  // check then fails because the length rule adds at least one more byte.
  if (psRC->bufferIx >= psRC->bufferLength) return 0;
  const SKP_int32 pos = 4 + psRC->bufferIx++;
  return pos < psRC->bufferLength ? psRC->buffer[pos] : 0;
}

}  // namespace

void PYXO_SKP_Silk_range_enc_init(SKP_Silk_range_coder_state* psRC) {
  psRC->bufferLength = MAX_ARITHM_BYTES;
  psRC->bufferIx = 0;
  psRC->base_Q32 = 0;
  // While no error is set, range_Q16 stays within 0x100 ... 0xFFFF: the two shifted cases of
  // normalisation leave at least 0x100, and the unshifted one never shrinks it. Its product with a
  // 16-bit table value therefore fits 32 bits.
  psRC->range_Q16 = 0x0000FFFF;
  psRC->error = 0;
}

void PYXO_SKP_Silk_range_dec_init(SKP_Silk_range_coder_state* psRC, const SKP_uint8 buffer[],
                                  SKP_int32 bufferLength) {
  // A refused payload leaves an empty, consistent state so the length rule stays defined.
  psRC->bufferLength = 0;
  psRC->bufferIx = 0;
  psRC->base_Q32 = 0;
  psRC->range_Q16 = 0x0000FFFF;
  psRC->error = 0;
  if (bufferLength > MAX_ARITHM_BYTES) {
    psRC->error = RANGE_CODER_DEC_PAYLOAD_TOO_LONG;
    return;
  }
  if (bufferLength < 1 || buffer == nullptr) {
    psRC->error = RANGE_CODER_READ_BEYOND_BUFFER;
    return;
  }
  // The copy lets the caller release or reuse its buffer after this call.
  std::memcpy(psRC->buffer, buffer, static_cast<size_t>(bufferLength));
  psRC->bufferLength = bufferLength;
  SKP_uint32 base = 0;
  // Big-endian, with zeros for missing bytes: the payload AB CD gives 0xABCD0000. bufferIx stays 0
  // because ReadByte adds these four itself.
  for (int k = 0; k < 4; ++k) base = (base << 8) | (k < bufferLength ? buffer[k] : 0u);
  psRC->base_Q32 = base;
}

void PYXO_SKP_Silk_range_encoder(SKP_Silk_range_coder_state* psRC, SKP_int data, const SKP_uint16 prob[]) {
  if (psRC->error) return;
  const SKP_uint32 low_Q16 = prob[data];
  const SKP_uint32 high_Q16 = prob[data + 1];
  const SKP_uint32 base_Q32 = psRC->base_Q32;
  const SKP_uint32 range_Q16 = psRC->range_Q16;
  // The interval narrows to the symbol's share: its start moves up by range x low and its width
  // becomes range x (high - low).
  psRC->base_Q32 = base_Q32 + range_Q16 * low_Q16;
  const SKP_uint32 range_Q32 = range_Q16 * (high_Q16 - low_Q16);
  // A sum smaller than the old base means the 32-bit addition wrapped. The carry belongs to bytes
  // already written, so it must be passed on before WriteByte appends new ones.
  if (psRC->base_Q32 < base_Q32) PropagateCarry(psRC, psRC->bufferIx);
  // Normalisation brings the width back to 16 bits, writing a byte for each 8 bits of precision
  // used up. From range 0xFFFF, a symbol of width 0x8000 gives 0x7FFF8000 and writes nothing,
  // width 0x10 gives 0xFFFF0 and writes one byte, width 1 gives 0xFFFF and writes two.
  if (range_Q32 & 0xFF000000) {
    psRC->range_Q16 = range_Q32 >> 16;
  } else if (range_Q32 & 0xFFFF0000) {
    psRC->range_Q16 = range_Q32 >> 8;
    if (!WriteByte(psRC)) return;
  } else {
    psRC->range_Q16 = range_Q32;
    if (!WriteByte(psRC) || !WriteByte(psRC)) return;
  }
  if (psRC->range_Q16 == 0) SetError(psRC, RANGE_CODER_ZERO_INTERVAL_WIDTH);
}

void PYXO_SKP_Silk_range_encoder_multi(SKP_Silk_range_coder_state* psRC, const SKP_int data[],
                                       const SKP_uint16* const prob[], SKP_int nSymbols) {
  for (SKP_int k = 0; k < nSymbols; ++k) PYXO_SKP_Silk_range_encoder(psRC, data[k], prob[k]);
}

void PYXO_SKP_Silk_range_decoder(SKP_int data[], SKP_Silk_range_coder_state* psRC, const SKP_uint16 prob[],
                                 SKP_int probIx) {
  // Set first, so that a failed search or an earlier error still leaves a defined symbol.
  data[0] = 0;
  if (psRC->error) return;
  const SKP_uint32 base_Q32 = psRC->base_Q32;
  const SKP_uint32 range_Q16 = psRC->range_Q16;
  SKP_uint32 low_Q16;
  SKP_uint32 high_Q16 = prob[probIx];
  // base_Q32 is the code value's offset from the interval's start. The wanted symbol s satisfies
  // range x cdf[s] <= base < range x cdf[s + 1], so a start index near the likely symbol shortens
  // the walk.
  if (range_Q16 * high_Q16 > base_Q32) {
    // Downwards: the symbol lies below the start.
    while (true) {
      if (probIx == 0 || high_Q16 == 0) {
        SetError(psRC, RANGE_CODER_CDF_OUT_OF_RANGE);
        return;
      }
      low_Q16 = prob[--probIx];
      if (range_Q16 * low_Q16 <= base_Q32) break;
      high_Q16 = low_Q16;
    }
  } else {
    // Upwards; the table's last value 65535 ends the walk.
    low_Q16 = high_Q16;
    while (true) {
      if (low_Q16 > 0xFFFE) {
        SetError(psRC, RANGE_CODER_CDF_OUT_OF_RANGE);
        return;
      }
      high_Q16 = prob[probIx + 1];
      if (range_Q16 * high_Q16 > base_Q32) break;
      low_Q16 = high_Q16;
      ++probIx;
    }
  }
  data[0] = probIx;

  // Subtracting the symbol's start keeps base relative, so the decoder needs no carry. The search
  // bounds leave base below range_Q32, and the shifts below mirror the encoder's.
  SKP_uint32 base = base_Q32 - range_Q16 * low_Q16;
  const SKP_uint32 range_Q32 = range_Q16 * (high_Q16 - low_Q16);
  if (range_Q32 & 0xFF000000) {
    psRC->range_Q16 = range_Q32 >> 16;
  } else if (range_Q32 & 0xFFFF0000) {
    if (base >> 24) {
      SetError(psRC, RANGE_CODER_NORMALIZATION_FAILED);
      return;
    }
    psRC->range_Q16 = range_Q32 >> 8;
    base = (base << 8) | ReadByte(psRC);
  } else {
    if (base >> 16) {
      SetError(psRC, RANGE_CODER_NORMALIZATION_FAILED);
      return;
    }
    psRC->range_Q16 = range_Q32;
    base = (base << 8) | ReadByte(psRC);
    base = (base << 8) | ReadByte(psRC);
  }
  psRC->base_Q32 = base;
  if (psRC->range_Q16 == 0) SetError(psRC, RANGE_CODER_ZERO_INTERVAL_WIDTH);
}

void PYXO_SKP_Silk_range_decoder_multi(SKP_int data[], SKP_Silk_range_coder_state* psRC,
                                       const SKP_uint16* const prob[], const SKP_int startIx[],
                                       SKP_int nSymbols) {
  for (SKP_int k = 0; k < nSymbols; ++k) PYXO_SKP_Silk_range_decoder(&data[k], psRC, prob[k], startIx[k]);
}

// The final interval needs CLZ32(range - 1) - 14 bits beyond the shifted-out bytes, which is 2 to
// 10 bits for ranges 0xFFFF down to 0x100. A fresh coder gives 16 - 14 = 2 bits, held in one byte.
SKP_int PYXO_SKP_Silk_range_coder_get_length(const SKP_Silk_range_coder_state* psRC, SKP_int* nBytes) {
  const SKP_int nBits =
      SKP_LSHIFT(psRC->bufferIx, 3) + SKP_Silk_CLZ32(static_cast<SKP_int32>(psRC->range_Q16 - 1)) - 14;
  *nBytes = SKP_RSHIFT(nBits + 7, 3);
  return nBits;
}

// Call once, after the last symbol: bufferIx is then the payload size, while range_Q16 is
// unchanged, so asking for the length again would count too much.
void PYXO_SKP_Silk_range_enc_wrap_up(SKP_Silk_range_coder_state* psRC) {
  if (psRC->error) return;
  SKP_int nBytes;
  const SKP_int bits_in_stream = PYXO_SKP_Silk_range_coder_get_length(psRC, &nBytes);
  const SKP_int bits_to_store = bits_in_stream - SKP_LSHIFT(psRC->bufferIx, 3);
  // The value with the fewest bits inside [base, base + range): round base up at that precision.
  SKP_uint32 base_Q24 = (psRC->base_Q32 >> 8) + (0x00800000u >> (bits_to_store - 1));
  // The addition above is one whole unit at this precision, so masking lands on the next multiple
  // above base. The range exceeds two units, so the value stays inside the interval even with ones
  // after it. A fresh encoder yields 0x400000, stored as 0x40 and padded to 0x7F.
  base_Q24 &= 0xFFFFFFFFu << (24 - bits_to_store);
  // Bit 24 is the carry out of the three-byte value and must reach the earlier bytes before the
  // last ones are appended.
  if (base_Q24 & 0x01000000) PropagateCarry(psRC, psRC->bufferIx);
  if (psRC->bufferIx + (bits_to_store > 8 ? 2 : 1) > psRC->bufferLength) {
    SetError(psRC, RANGE_CODER_WRITE_BEYOND_BUFFER);
    return;
  }
  psRC->buffer[psRC->bufferIx++] = static_cast<SKP_uint8>(base_Q24 >> 16);
  if (bits_to_store > 8) psRC->buffer[psRC->bufferIx++] = static_cast<SKP_uint8>(base_Q24 >> 8);
  if (bits_in_stream & 7) {
    psRC->buffer[nBytes - 1] |= static_cast<SKP_uint8>(0xFF >> (bits_in_stream & 7));
  }
}

void PYXO_SKP_Silk_range_coder_check_after_decoding(SKP_Silk_range_coder_state* psRC) {
  if (psRC->error) return;
  SKP_int nBytes;
  const SKP_int bits_in_stream = PYXO_SKP_Silk_range_coder_get_length(psRC, &nBytes);
  if (nBytes > psRC->bufferLength) {
    SetError(psRC, RANGE_CODER_DECODER_CHECK_FAILED);
    return;
  }
  // With 2 bits used in the last byte the mask is 0x3F, the same padding the encoder's wrap-up
  // sets.
  if (bits_in_stream & 7) {
    const SKP_int mask = SKP_RSHIFT(0xFF, bits_in_stream & 7);
    if ((psRC->buffer[nBytes - 1] & mask) != mask) SetError(psRC, RANGE_CODER_DECODER_CHECK_FAILED);
  }
}
