// rs_engine.h: the arithmetic core of the packet FEC: a systematic erasure code over GF(2^8)
// (primitive polynomial 0x11D, generator 2). N data packets travel unchanged; each of the M parity
// packets is a linear combination of them, parity row i, column j holding 1 / (i XOR (M + j)) (a
// Cauchy matrix, so any N distinct packets of a group rebuild all N data packets).
// CRSEngine holds the log and antilog tables, the generator matrix (rows 0 to 9 the identity part,
// rows 10 to 19 the parity rows) and the data block slots the FEC encoder fills; CRSEncoder
// (rs_encoder.h) and CRSDecoder (rs_decoder.h) build on it. Everything is a fixed-size member:
// nothing is allocated while coding.
// Threads: an engine object belongs to the node that owns it (one thread at a time).
#pragma once

#include <cstdint>

#include "packet/fec/fec_header.h"

namespace PX {

class CRSEngine {
 public:
  static constexpr int kMatrixRows = 20;
  static constexpr int kParityRow0 = 10;

  CRSEngine();

  // log[x] and antilog[k] for the field; entry log[0] stays 0.
  void vSetupTables();
  // The field product and quotient of two elements (the low 8 bits of each argument); 0 when
  // either is 0, so a quotient by 0 is 0.
  int lMult(int a, int b) const;
  int lDiv(int a, int b) const;
  // The tables, the identity part (n rows) and the m parity rows; n and m are taken up to 10.
  void vInitialCauchyMatrix(int n, int m);
  // The tables and the m parity rows only.
  void vInitialMatrix(int n, int m);

  // Data block slot i (0 to 9), 1024 bytes.
  uint8_t* GetDataBlock(int i) { return m_aDataBlocks[i]; }
  const uint8_t* GetMatrixRow(int row) const { return m_aMatrix[row]; }
  uint32_t GetLog(int x) const { return m_aLog[x & 0xFF]; }
  uint32_t GetAntiLog(int k) const { return m_aAntiLog[k]; }

 protected:
  // Builds the tables unless they are present (the matrix builders start with it).
  void EnsureTables();
  void BuildParityRows(int n, int m);
  // Clears N, M, the tables, the matrix and the data slots.
  void ResetEngine();

  uint8_t m_ucN = 0;
  uint8_t m_ucM = 0;
  uint8_t m_aDataBlocks[kRSMaxN][kRSBlockBytes];
  uint8_t m_aMatrix[kMatrixRows][kRSMaxN];
  uint32_t m_aLog[256];
  uint32_t m_aAntiLog[255];
  bool m_bTables = false;
};

}  // namespace PX
