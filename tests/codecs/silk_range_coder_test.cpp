// The SILK range coder: bit-exact against a Python model written from the coder's description
// (tests/codecs/data/silk_range_coder_model.py) on synthetic tables, random symbol streams that
// round-trip with the length rule equal to the wrapped length, carries through runs of 0xFF bytes,
// and every error code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "silk/pyxo_skp_silk_range_coder.h"
#include "support/command_output.h"

namespace {

using Cdf = std::vector<SKP_uint16>;

// A table of n symbols, every one at least 1 wide; skew piles the mass on few symbols.
Cdf RandomCdf(std::mt19937& rng, int n, bool skew) {
  std::vector<double> w(n);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double& x : w) x = skew ? std::pow(u(rng), 6.0) : u(rng) + 0.01;
  double sum = 0;
  for (double x : w) sum += x;
  Cdf c(n + 1);
  c[0] = 0;
  double acc = 0;
  for (int s = 0; s < n; ++s) {
    acc += w[s];
    int v = static_cast<int>(acc / sum * (65535 - n)) + s + 1;
    c[s + 1] = static_cast<SKP_uint16>(std::min(v, 65535 - (n - 1 - s)));
    if (c[s + 1] <= c[s]) c[s + 1] = static_cast<SKP_uint16>(c[s] + 1);
  }
  c[n] = 65535;
  return c;
}

std::string CdfLine(const Cdf& c) {
  std::string s = "cdf";
  for (SKP_uint16 v : c) s += " " + std::to_string(v);
  return s;
}

struct Stream {
  std::vector<int> table, symbol;
};

std::string Encode(const std::vector<Cdf>& cdfs, const Stream& st, SKP_Silk_range_coder_state* rc) {
  PYXO_SKP_Silk_range_enc_init(rc);
  for (size_t k = 0; k < st.symbol.size(); ++k)
    PYXO_SKP_Silk_range_encoder(rc, st.symbol[k], cdfs[st.table[k]].data());
  // The length rule before the wrap-up gives the payload's length.
  SKP_int nBytes;
  PYXO_SKP_Silk_range_coder_get_length(rc, &nBytes);
  PYXO_SKP_Silk_range_enc_wrap_up(rc);
  return std::string(reinterpret_cast<const char*>(rc->buffer), std::min(nBytes, MAX_ARITHM_BYTES));
}

// What both coders report for one decode: symbols, error after the check, bits read.
std::string DecodeLine(const std::vector<Cdf>& cdfs, const std::string& payload,
                       const std::vector<int>& table, const std::vector<int>& start) {
  static SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_dec_init(&rc, reinterpret_cast<const SKP_uint8*>(payload.data()),
                               static_cast<SKP_int32>(payload.size()));
  std::string line;
  for (size_t k = 0; k < table.size(); ++k) {
    SKP_int s;
    PYXO_SKP_Silk_range_decoder(&s, &rc, cdfs[table[k]].data(), start[k]);
    line += std::to_string(s) + " ";
  }
  PYXO_SKP_Silk_range_coder_check_after_decoding(&rc);
  SKP_int nBytes;
  const SKP_int bits = PYXO_SKP_Silk_range_coder_get_length(&rc, &nBytes);
  return line + std::to_string(rc.error) + " " + std::to_string(bits);
}

std::string Hex(const std::string& b) {
  return b.empty() ? "-" : kyz_test::HexOf(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

TEST(SilkRangeCoder, MatchesTheModelBitForBitAndRoundTrips) {
  std::mt19937 rng(20261228);
  std::vector<Cdf> cdfs;
  for (int t = 0; t < 24; ++t) cdfs.push_back(RandomCdf(rng, 2 + static_cast<int>(rng() % 60), t % 3 == 0));
  cdfs.push_back({0, 1, 65535});      // a symbol of one 65535th: small ranges, two-byte steps
  cdfs.push_back({0, 65534, 65535});  // a nearly certain symbol: carries through 0xFF runs
  std::vector<std::string> lines;
  for (const Cdf& c : cdfs) lines.push_back(CdfLine(c));

  std::vector<Stream> streams;
  std::vector<std::string> payloads, decodes;
  std::vector<SKP_int32> errors, bits;
  static SKP_Silk_range_coder_state rc;
  for (int i = 0; i < 400; ++i) {
    Stream st;
    const int n = i < 380 ? 1 + static_cast<int>(rng() % 400) : 3000;  // the last ones overflow 1024 bytes
    for (int k = 0; k < n; ++k) {
      int t = static_cast<int>(rng() % cdfs.size());
      if (i % 7 == 0) t = static_cast<int>(cdfs.size()) - 1 - static_cast<int>(rng() % 2);
      const int nsym = static_cast<int>(cdfs[t].size()) - 1;
      st.table.push_back(t);
      st.symbol.push_back(static_cast<int>(rng() % nsym));
    }
    std::string enc = "enc " + std::to_string(n);
    for (int k = 0; k < n; ++k) enc += " " + std::to_string(st.table[k]) + " " + std::to_string(st.symbol[k]);
    lines.push_back(enc);
    payloads.push_back(Encode(cdfs, st, &rc));
    errors.push_back(rc.error);
    bits.push_back(rc.bufferIx);
    if (rc.error == 0) {
      // The wrapped payload is as long as the length rule says.
      EXPECT_EQ(static_cast<int>(payloads.back().size()), rc.bufferIx) << "stream " << i;
      std::vector<int> start;
      for (int t : st.table) start.push_back(static_cast<int>(rng() % (cdfs[t].size() - 1)));
      const std::string got = DecodeLine(cdfs, payloads.back(), st.table, start);
      std::string want;
      for (int s : st.symbol) want += std::to_string(s) + " ";
      EXPECT_EQ(got.substr(0, want.size()), want) << "stream " << i;
      EXPECT_EQ(got.substr(want.size(), 2), "0 ") << "stream " << i;
      std::string dec = "dec " + Hex(payloads.back()) + " " + std::to_string(n);
      for (int k = 0; k < n; ++k) dec += " " + std::to_string(st.table[k]) + " " + std::to_string(start[k]);
      lines.push_back(dec);
      decodes.push_back(got);
    } else {
      EXPECT_EQ(rc.error, RANGE_CODER_WRITE_BEYOND_BUFFER) << "stream " << i;
    }
    streams.push_back(st);
  }
  // Arbitrary bytes: the decoder must agree with the model symbol by symbol, errors included.
  std::vector<std::string> garbage;
  for (int i = 0; i < 300; ++i) {
    std::string p(1 + rng() % 24, '\0');
    for (char& c : p) c = static_cast<char>(i % 5 == 0 ? 0xFF - rng() % 3 : rng() & 0xFF);
    const int n = 1 + static_cast<int>(rng() % 80);
    std::vector<int> table, start;
    std::string dec = "dec " + Hex(p) + " " + std::to_string(n);
    for (int k = 0; k < n; ++k) {
      table.push_back(static_cast<int>(rng() % cdfs.size()));
      start.push_back(static_cast<int>(rng() % (cdfs[table.back()].size() - 1)));
      dec += " " + std::to_string(table.back()) + " " + std::to_string(start.back());
    }
    lines.push_back(dec);
    garbage.push_back(DecodeLine(cdfs, p, table, start));
  }

  const auto r = kyz_test::RunCommandOnInput(
      "/usr/bin/python3 " KYZ_TEST_DATA_DIR "/silk_range_coder_model.py", kyz_test::JoinLines(lines));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const auto out = kyz_test::OutputLines(r.out);
  ASSERT_EQ(out.size(), streams.size() + decodes.size() + garbage.size());
  size_t at = 0, d = 0;
  int errorsSeen[9] = {};
  for (size_t i = 0; i < streams.size(); ++i) {
    std::istringstream w(out[at++]);
    std::string hex;
    int err, nbits;
    w >> hex >> err >> nbits;
    EXPECT_EQ(err, errors[i]) << "stream " << i;
    EXPECT_EQ(nbits, bits[i]) << "stream " << i;
    EXPECT_EQ(hex, Hex(payloads[i])) << "stream " << i;
    if (errors[i] == 0) {
      EXPECT_EQ(out[at++], decodes[d++]) << "stream " << i;
    }
  }
  for (size_t i = 0; i < garbage.size(); ++i) {
    EXPECT_EQ(out[at], garbage[i]) << "garbage " << i;
    std::istringstream w(garbage[i]);
    std::vector<int> v;
    for (int x; w >> x;) v.push_back(x);
    errorsSeen[-v[v.size() - 2]]++;
    EXPECT_NE(v[v.size() - 2], RANGE_CODER_NORMALIZATION_FAILED);
    ++at;
  }
  // Arbitrary bytes run into the table's end and fail the end check, or both.
  EXPECT_GT(errorsSeen[2], 0);
  EXPECT_GT(errorsSeen[5], 0);
}

// Counts bytes that a carry changed from 0xFF to 0x00: encodes once stopping before each symbol.
TEST(SilkRangeCoder, CarriesRunBackThroughBytesOf0xFF) {
  const Cdf sure = {0, 65534, 65535};
  const Cdf half = {0, 32768, 65535};
  std::mt19937 rng(7);
  int longest = 0;
  static SKP_Silk_range_coder_state rc, before;
  for (int trial = 0; trial < 200 && longest < 3; ++trial) {
    PYXO_SKP_Silk_range_enc_init(&rc);
    std::vector<std::pair<const Cdf*, int>> coded;
    for (int k = 0; k < 300; ++k) {
      // A nearly certain symbol coded half the time the wrong way builds long runs of 0xFF.
      const Cdf* c = rng() % 16 ? &sure : &half;
      const int s = static_cast<int>(rng() % 2);
      std::memcpy(&before, &rc, sizeof rc);
      PYXO_SKP_Silk_range_encoder(&rc, s, c->data());
      coded.push_back({c, s});
      int run = 0;
      for (int i = before.bufferIx - 1; i >= 0 && before.buffer[i] == 0xFF && rc.buffer[i] == 0x00; --i)
        ++run;
      longest = std::max(longest, run);
    }
    PYXO_SKP_Silk_range_enc_wrap_up(&rc);
    ASSERT_EQ(rc.error, 0);
    SKP_Silk_range_coder_state dec;
    PYXO_SKP_Silk_range_dec_init(&dec, rc.buffer, rc.bufferIx);
    for (const auto& [c, s] : coded) {
      SKP_int got;
      PYXO_SKP_Silk_range_decoder(&got, &dec, c->data(), 0);
      ASSERT_EQ(got, s);
    }
    PYXO_SKP_Silk_range_coder_check_after_decoding(&dec);
    EXPECT_EQ(dec.error, 0);
  }
  EXPECT_GE(longest, 3) << "no carry ran through three bytes of 0xFF";
}

// Codes n symbols of cdf; bits gets the length rule's count before the wrap-up.
SKP_Silk_range_coder_state CodedPayload(std::vector<int>* symbols, const Cdf& cdf, int n, SKP_int* bits) {
  SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_enc_init(&rc);
  for (int k = 0; k < n; ++k) {
    symbols->push_back((k * 7) % static_cast<int>(cdf.size() - 1));
    PYXO_SKP_Silk_range_encoder(&rc, symbols->back(), cdf.data());
  }
  SKP_int nBytes;
  *bits = PYXO_SKP_Silk_range_coder_get_length(&rc, &nBytes);
  PYXO_SKP_Silk_range_enc_wrap_up(&rc);
  return rc;
}

TEST(SilkRangeCoder, EveryErrorCodeIsReached) {
  const Cdf cdf = {0, 9000, 20000, 41000, 60000, 65535};
  SKP_Silk_range_coder_state rc;
  SKP_int s;

  // -1: more than 1024 bytes of symbols.
  PYXO_SKP_Silk_range_enc_init(&rc);
  for (int k = 0; k < 5000; ++k) PYXO_SKP_Silk_range_encoder(&rc, k % 5, cdf.data());
  EXPECT_EQ(rc.error, RANGE_CODER_WRITE_BEYOND_BUFFER);
  EXPECT_EQ(rc.bufferIx, MAX_ARITHM_BYTES);

  // -2: a base above every symbol of the table.
  const SKP_uint8 ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  PYXO_SKP_Silk_range_dec_init(&rc, ff, 8);
  PYXO_SKP_Silk_range_decoder(&s, &rc, cdf.data(), 2);
  EXPECT_EQ(rc.error, RANGE_CODER_CDF_OUT_OF_RANGE);
  EXPECT_EQ(s, 0);
  PYXO_SKP_Silk_range_decoder(&s, &rc, cdf.data(), 2);  // every later symbol is 0
  EXPECT_EQ(s, 0);

  // -3 cannot be reached: after every search the base lies below the width of the interval found,
  // so a renormalisation always has room. Arbitrary bytes never raise it (the model test above).
  // -4: a symbol of zero width (the decoder never finds one).
  const Cdf empty = {0, 30000, 30000, 65535};
  PYXO_SKP_Silk_range_enc_init(&rc);
  PYXO_SKP_Silk_range_encoder(&rc, 1, empty.data());
  EXPECT_EQ(rc.error, RANGE_CODER_ZERO_INTERVAL_WIDTH);

  // -5: the padding ones of the last byte, and a payload cut short.
  std::vector<int> symbols;
  SKP_int bits;
  SKP_Silk_range_coder_state enc = CodedPayload(&symbols, cdf, 40, &bits);
  ASSERT_EQ(enc.error, 0);
  const SKP_int nBytes = enc.bufferIx;
  ASSERT_EQ(nBytes, (bits + 7) >> 3);
  ASSERT_NE(bits & 7, 0) << "pick a count whose last byte has padding";
  auto decodeAll = [&](const SKP_uint8* p, SKP_int32 n) {
    PYXO_SKP_Silk_range_dec_init(&rc, p, n);
    for (size_t k = 0; k < symbols.size(); ++k) PYXO_SKP_Silk_range_decoder(&s, &rc, cdf.data(), 2);
    PYXO_SKP_Silk_range_coder_check_after_decoding(&rc);
    return rc.error;
  };
  EXPECT_EQ(decodeAll(enc.buffer, nBytes), 0);
  SKP_uint8 flipped[MAX_ARITHM_BYTES];
  std::memcpy(flipped, enc.buffer, nBytes);
  flipped[nBytes - 1] ^= 1;  // the lowest padding bit
  EXPECT_EQ(decodeAll(flipped, nBytes), RANGE_CODER_DECODER_CHECK_FAILED);
  EXPECT_EQ(decodeAll(enc.buffer, nBytes - 1), RANGE_CODER_DECODER_CHECK_FAILED);

  // -6 (here: an empty payload; the frame decoder also sets it when the frame reads past the end)
  // and -8: refused before any byte is read.
  PYXO_SKP_Silk_range_dec_init(&rc, enc.buffer, 0);
  EXPECT_EQ(rc.error, RANGE_CODER_READ_BEYOND_BUFFER);
  PYXO_SKP_Silk_range_dec_init(&rc, enc.buffer, -3);
  EXPECT_EQ(rc.error, RANGE_CODER_READ_BEYOND_BUFFER);
  static SKP_uint8 big[MAX_ARITHM_BYTES + 1];
  PYXO_SKP_Silk_range_dec_init(&rc, big, MAX_ARITHM_BYTES + 1);
  EXPECT_EQ(rc.error, RANGE_CODER_DEC_PAYLOAD_TOO_LONG);
  EXPECT_EQ(rc.bufferLength, 0);
  PYXO_SKP_Silk_range_coder_check_after_decoding(&rc);  // keeps the first error
  EXPECT_EQ(rc.error, RANGE_CODER_DEC_PAYLOAD_TOO_LONG);
  PYXO_SKP_Silk_range_dec_init(&rc, big, MAX_ARITHM_BYTES);
  EXPECT_EQ(rc.error, 0);
  EXPECT_EQ(rc.bufferLength, MAX_ARITHM_BYTES);
  // Read to the end of a full payload and past it: two bytes a symbol, then zeros.
  const Cdf narrow = {0, 1, 65535};
  for (int k = 0; k < 600; ++k) PYXO_SKP_Silk_range_decoder(&s, &rc, narrow.data(), 1);
  EXPECT_EQ(rc.error, 0);
  EXPECT_EQ(rc.bufferIx, MAX_ARITHM_BYTES);
  PYXO_SKP_Silk_range_coder_check_after_decoding(&rc);
  EXPECT_EQ(rc.error, RANGE_CODER_DECODER_CHECK_FAILED);
}

TEST(SilkRangeCoder, AFullBufferLeavesNoRoomForTheWrapUp) {
  // A symbol one 65535th wide writes two bytes and keeps the range: 512 of them fill the buffer.
  const Cdf cdf = {0, 1, 65535};
  SKP_Silk_range_coder_state rc;
  PYXO_SKP_Silk_range_enc_init(&rc);
  for (int k = 0; k < MAX_ARITHM_BYTES / 2; ++k) PYXO_SKP_Silk_range_encoder(&rc, 0, cdf.data());
  ASSERT_EQ(rc.error, 0);
  ASSERT_EQ(rc.bufferIx, MAX_ARITHM_BYTES);
  PYXO_SKP_Silk_range_enc_wrap_up(&rc);
  EXPECT_EQ(rc.error, RANGE_CODER_WRITE_BEYOND_BUFFER);
}

}  // namespace
