/*
 * Recovers the lost data blocks of a packet group by solving a small linear system over GF(2^8).
 * Each accepted entry gives one row of the decode matrix and one received block; Invert leaves the
 * inverse in rows 0 to n - 1 of the engine matrix, and the rows of the missing blocks are then
 * multiplied out. The inversion overwrites the identity part, so RSDecode rebuilds the generator
 * matrix on each call before it reads the list.
 */
#include "packet/fec/rs_decoder.h"

#include <cstring>

#include "engineos/pyxo_log.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;

int Min10(int v) { return v > kRSMaxN ? kRSMaxN : v; }

}  // namespace

CRSDecoder::CRSDecoder() { vReset(); }

void CRSDecoder::vReset() {
  ResetEngine();
  memset(m_aDecMatrix, 0, sizeof m_aDecMatrix);
  memset(m_aReceived, 0, sizeof m_aReceived);
  memset(m_aUsed, 0, sizeof m_aUsed);
  memset(m_aRebuilt, 0, sizeof m_aRebuilt);
  m_bMatrixPrepared = false;
  m_nRebuiltHigh = 0;
}

int CRSDecoder::CheckRSParameters(FECHeader* header) {
  return CheckFECHeader(header, kLogInfo, __FILE__, __LINE__);
}

int CRSDecoder::enRSDecodeProcess(FECHeader* group, FECHeader* list, uint8_t (*blocks)[kRSBlockBytes]) {
  if (!group || !list || !blocks) {
    PYXO_LOG(kLogInfo, "[ERROR][FECCDec]: The input parameters error.\n");
    return RS_ERR_BAD_HEADER;
  }
  if (CheckRSParameters(group) != RS_OK) {
    PYXO_LOG(kLogInfo, "[ERROR][FECCDec]: Check the Rs header info error.\n");
    return RS_ERR_BAD_HEADER;
  }
  vInitialCauchyMatrix(Min10(group->ucN), Min10(group->ucM));
  return RSDecode(group, list, blocks);
}

void CRSDecoder::vSwap(int k, signed char n) {
  int best = -1;
  uint8_t bestValue = m_aDecMatrix[k][k];
  for (int r = k + 1; r < n; ++r) {
    if (m_aDecMatrix[r][k] > bestValue) {
      bestValue = m_aDecMatrix[r][k];
      best = r;
    }
  }
  if (best < 0) return;
  uint8_t t[kRSMaxN];
  memcpy(t, m_aDecMatrix[k], static_cast<size_t>(n));
  memcpy(m_aDecMatrix[k], m_aDecMatrix[best], static_cast<size_t>(n));
  memcpy(m_aDecMatrix[best], t, static_cast<size_t>(n));
  // The inverse must see the same exchange, or its rows would no longer belong to those of the
  // decode matrix.
  memcpy(t, m_aMatrix[k], static_cast<size_t>(n));
  memcpy(m_aMatrix[k], m_aMatrix[best], static_cast<size_t>(n));
  memcpy(m_aMatrix[best], t, static_cast<size_t>(n));
}

// Applies the same row operations to both matrices. Example with N = 2, M = 1, data 0 lost and
// indexes 1 and 2 listed: the rows are [0 1] and [1 142], as 1 / 2 is 142. Column 0 swaps them;
// column 1 divides the first by 142 and adds the second, leaving diagonal 2 and inverse row [1 2].
// The last loop divides by 2, giving [142 1]: data 0 is 142 times data 1 plus the parity.
void CRSDecoder::Invert(int n) {
  uint8_t(*d)[kRSMaxN] = m_aDecMatrix;
  uint8_t(*inv)[kRSMaxN] = m_aMatrix;  // the identity part becomes the inverse
  for (int k = 0; k < n; ++k) {
    vSwap(k, static_cast<signed char>(n));
    const int pivot = d[k][k];
    if (pivot >= 2) {
      for (int c = 0; c < n; ++c) {
        d[k][c] = static_cast<uint8_t>(lDiv(d[k][c], pivot));
        inv[k][c] = static_cast<uint8_t>(lDiv(inv[k][c], pivot));
      }
    }
    for (int r = 0; r < n; ++r) {
      const int f = d[r][k];
      if (r == k || f == 0) continue;
      for (int c = 0; c < n; ++c) {
        // Dividing by f turns the column-k byte into 1, which the pivot's 1 cancels. It also
        // scales the diagonal of columns already done, hence the normalising loop at the end.
        d[r][c] = static_cast<uint8_t>(lDiv(d[r][c], f) ^ d[k][c]);
        inv[r][c] = static_cast<uint8_t>(lDiv(inv[r][c], f) ^ inv[k][c]);
      }
    }
  }
  for (int r = 0; r < n; ++r) {
    const int diagonal = d[r][r];
    if (diagonal == 1) continue;
    for (int c = 0; c < n; ++c) inv[r][c] = static_cast<uint8_t>(lDiv(inv[r][c], diagonal));
  }
}

int CRSDecoder::RSDecode(FECHeader* group, FECHeader* list, uint8_t (*blocks)[kRSBlockBytes]) {
  if (!group || !list || !blocks || CheckRSParameters(group) != RS_OK) return RS_ERR_BAD_HEADER;
  const int n = Min10(group->ucN);
  const int len = group->usLen > kRSBlockBytes ? kRSBlockBytes : group->usLen;
  const int clear = len > m_nRebuiltHigh ? len : m_nRebuiltHigh;
  for (int r = 0; r < n; ++r) memset(m_aRebuilt[r], 0, static_cast<size_t>(clear));
  m_nRebuiltHigh = len;
  bool received[kRSMaxN] = {};
  memset(m_aUsed, 0, sizeof m_aUsed);
  vInitialCauchyMatrix(n, Min10(group->ucM));
  if (n == 0) {
    PYXO_LOG(kLogInfo, "[ERROR] RSCDec: The RS decode failed 1.\n");
    return RS_ERR_NO_DATA;
  }

  int taken = 0;
  // The list carries no length: the loop stops once N entries are taken, or returns at the first
  // entry that fails a check, so the caller must supply that many headers and blocks.
  for (int i = 0;; ++i) {
    FECHeader* e = &list[i];
    if (CheckRSParameters(e) != RS_OK) {
      PYXO_LOG(kLogInfo, "[ERROR][FECCDec]: Check the Rs header info error.\n");
      return RS_ERR_BAD_HEADER;
    }
    const int id = e->ucId > kRSMaxIndex - 1 ? kRSMaxIndex - 1 : e->ucId;
    const int en = Min10(e->ucN);
    if (!m_bMatrixPrepared) {
      vInitialCauchyMatrix(en, Min10(e->ucM));
      m_bMatrixPrepared = true;
    }
    if (m_aUsed[id]) {
      PYXO_LOG(kLogInfo, "[ERROR] RSCDec: The RS packet is conflicted.\n");
      return RS_ERR_CONFLICT;
    }
    m_aUsed[id] = 1;
    if (id < en) {
      memcpy(m_aRebuilt[id], blocks[i], static_cast<size_t>(len));
      received[id] = true;
      memset(m_aDecMatrix[i], 0, kRSMaxN);
      m_aDecMatrix[i][id] = 1;
    } else {
      // Indexes from N upwards are parity: with N = 4, index 5 takes matrix row 10 + 1 = 11.
      memcpy(m_aDecMatrix[i], m_aMatrix[kParityRow0 + (id - en) % kRSMaxN], kRSMaxN);
    }
    memcpy(m_aReceived[i], blocks[i], static_cast<size_t>(len));
    taken = i + 1;
    if (taken == en || taken == n) break;
  }
  if (taken < n) {
    PYXO_LOG(kLogInfo, "[ERROR] RSCDec: The RS decode failed 2.\n");
    return RS_ERR_TOO_FEW;
  }

  Invert(n);

  const uint8_t* src[kRSMaxN];
  uint8_t* dst[kRSMaxN];
  int missing = 0;
  for (int c = 0; c < n; ++c) src[c] = m_aReceived[c];
  for (int r = 0; r < n; ++r) {
    if (received[r]) continue;
    // Tables are packed by output, not by block index: with N = 4 and only block 2 lost, its four
    // coefficients fill tables 0 to 3 and dst[0] is block 2. With nothing lost, the product below
    // has no outputs and returns at once.
    for (int c = 0; c < n; ++c) RSGfMakeTable(m_aMatrix[r][c], &m_aTables[missing * n + c]);
    dst[missing++] = m_aRebuilt[r];
  }
  RSGfDotProd(len, n, missing, m_aTables, src, dst);
  return RS_OK;
}

}  // namespace PX
