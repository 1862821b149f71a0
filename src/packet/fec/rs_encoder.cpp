/*
 * Produces the parity blocks of a group by turning the parity rows of its shape into product
 * tables and running the shared dot product over the data blocks.
 */
#include "packet/fec/rs_encoder.h"

namespace PX {

void CRSEncoder::vReset() {
  m_ucN = 0;
  m_ucM = 0;
}

void CRSEncoder::PrepareTables(int n, int m) {
  vInitialMatrix(n, m);
  // The parity coefficients depend on n and m alone, so tables of the same shape are still valid,
  // even after vReset.
  if (n == m_nTablesN && m == m_nTablesM) return;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) RSGfMakeTable(m_aMatrix[kParityRow0 + i][j], &m_aTables[i * n + j]);
  }
  m_nTablesN = n;
  m_nTablesM = m;
}

int CRSEncoder::enRSEncodeProcess(uint8_t* data, uint8_t* parity, int n, int m, int len) {
  if (!data || !parity || n < 0 || n > kRSMaxN || m < 0 || m > kRSMaxM || len < 0 || len > kRSBlockBytes)
    return RS_ERR_RANGE;
  PrepareTables(n, m);
  const uint8_t* src[kRSMaxN];
  uint8_t* dst[kRSMaxM];
  for (int j = 0; j < n; ++j) src[j] = data + j * kRSBlockBytes;
  for (int i = 0; i < m; ++i) dst[i] = parity + i * kRSBlockBytes;
  RSGfDotProd(len, n, m, m_aTables, src, dst);
  return RS_OK;
}

}  // namespace PX
