// rs_encoder.h: the parity computation of the Reed-Solomon code (rs_engine.h). The parity rows of
// the last (n, m) and their product tables are kept, so a stream of groups of one shape builds
// them once.
// Threads: belongs to its FEC encoder (one thread at a time).
#pragma once

#include <cstdint>

#include "packet/fec/rs_engine.h"
#include "packet/fec/rs_gf_kernel.h"

namespace PX {

class CRSEncoder : public CRSEngine {
 public:
  CRSEncoder() = default;

  // data: n blocks of 1024 bytes; parity receives m blocks of 1024 bytes. Only the first len bytes
  // of each block are coded; parity bytes beyond len are left as they were. 0, or 0x800F (nothing
  // written) for a missing pointer, n or m outside 0 to 10, or len outside 0 to 1024.
  int enRSEncodeProcess(uint8_t* data, uint8_t* parity, int n, int m, int len);
  // Clears N and M.
  void vReset();

 private:
  void PrepareTables(int n, int m);

  RSGfTable m_aTables[kRSMaxM * kRSMaxN];
  int32_t m_nTablesN = -1;  // the shape the tables hold, -1 for none
  int32_t m_nTablesM = -1;
};

}  // namespace PX
