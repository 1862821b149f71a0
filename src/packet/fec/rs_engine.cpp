/*
 * Provides the field arithmetic and the generator matrix that encoding and decoding share. Both
 * matrix builders first make sure the log tables exist, because the parity coefficients are
 * quotients taken through them.
 */
#include "packet/fec/rs_engine.h"

#include <cstring>

namespace PX {

namespace {

constexpr uint32_t kPolynomial = 0x11D;

int Clamp10(int v) { return v < 0 ? 0 : (v > kRSMaxN ? kRSMaxN : v); }

}  // namespace

CRSEngine::CRSEngine() { ResetEngine(); }

void CRSEngine::ResetEngine() {
  m_ucN = 0;
  m_ucM = 0;
  memset(m_aDataBlocks, 0, sizeof m_aDataBlocks);
  memset(m_aMatrix, 0, sizeof m_aMatrix);
  memset(m_aLog, 0, sizeof m_aLog);
  memset(m_aAntiLog, 0, sizeof m_aAntiLog);
  m_bTables = false;
}

void CRSEngine::vSetupTables() {
  uint32_t x = 1;
  for (uint32_t k = 0; k < 255; ++k) {
    m_aAntiLog[k] = x;
    m_aLog[x] = k;
    x <<= 1;
    // Reduces back to 8 bits: 128 doubles to 256, which becomes 29. The 255 steps visit each
    // non-zero element once, so each gets a logarithm.
    if (x & 0x100) x ^= kPolynomial;
  }
  m_bTables = true;
}

void CRSEngine::EnsureTables() {
  if (!m_bTables) vSetupTables();
}

int CRSEngine::lMult(int a, int b) const {
  a &= 0xFF;
  b &= 0xFF;
  if (a == 0 || b == 0) return 0;
  uint32_t s = m_aLog[a] + m_aLog[b];
  // Two logarithms add up to at most 508, so one subtraction brings the exponent back into 0 to
  // 254.
  if (s > 254) s -= 255;
  return static_cast<int>(m_aAntiLog[s]);
}

int CRSEngine::lDiv(int a, int b) const {
  a &= 0xFF;
  b &= 0xFF;
  if (a == 0 || b == 0) return 0;
  int d = static_cast<int>(m_aLog[a]) - static_cast<int>(m_aLog[b]);
  if (d < 0) d += 255;
  return static_cast<int>(m_aAntiLog[d]);
}

void CRSEngine::BuildParityRows(int n, int m) {
  for (int i = 0; i < m; ++i) {
    uint8_t* row = m_aMatrix[kParityRow0 + i];
    memset(row, 0, kRSMaxN);
    for (int j = 0; j < n; ++j) {
      // i is below m while m + j is not, so x is non-zero. With m = 2, row 1 starts 1/3, 1/2, 1/5,
      // 1/4.
      const int x = i ^ (m + j);
      row[j] = static_cast<uint8_t>(x ? lDiv(1, x) : 0);
    }
  }
}

void CRSEngine::vInitialCauchyMatrix(int n, int m) {
  n = Clamp10(n);
  m = Clamp10(m);
  EnsureTables();
  for (int r = 0; r < n; ++r) {
    memset(m_aMatrix[r], 0, kRSMaxN);
    m_aMatrix[r][r] = 1;
  }
  BuildParityRows(n, m);
  m_ucN = static_cast<uint8_t>(n);
  m_ucM = static_cast<uint8_t>(m);
}

void CRSEngine::vInitialMatrix(int n, int m) {
  n = Clamp10(n);
  m = Clamp10(m);
  EnsureTables();
  // Rows 0 to 9 are left as they are; encoding reads the parity rows only.
  BuildParityRows(n, m);
  m_ucN = static_cast<uint8_t>(n);
  m_ucM = static_cast<uint8_t>(m);
}

}  // namespace PX
