// rs_decoder.h: the recovery side of the Reed-Solomon code (rs_engine.h). Given the header of a
// group and a list of at least N of its packets (headers and 1024-byte payload blocks in the same
// order), it inverts the rows of those packets by Gauss-Jordan elimination and rebuilds every data
// block of the group: afterwards rebuilt blocks 0 to N - 1 hold all N data blocks (the received
// ones copied), each zero beyond the group length L.
// The group receiver (rs_data_group_receive.h) orders the list with the received data packets first,
// so received data is preferred over parity.
// Threads: belongs to its FEC decoder (one thread at a time).
#pragma once

#include <cstdint>

#include "packet/fec/rs_engine.h"
#include "packet/fec/rs_gf_kernel.h"

namespace PX {

class CRSDecoder : public CRSEngine {
 public:
  CRSDecoder();

  // Checks the group header (0x8008), then RSDecode. The codes are those of RSDecode.
  int enRSDecodeProcess(FECHeader* group, FECHeader* list, uint8_t (*blocks)[kRSBlockBytes]);
  // 0; 0x8008 for a missing argument or an invalid header (group or entry); 0x8002 for a group
  // without data packets; 0x8006 for a repeated index; 0x8003 when fewer than N entries could be
  // taken. Refusals leave the rebuilt blocks partly cleared.
  int RSDecode(FECHeader* group, FECHeader* list, uint8_t (*blocks)[kRSBlockBytes]);
  // The pivot of column k among rows k + 1 to n - 1: the row whose column-k byte is the largest one
  // above D[k][k] (the first on ties) changes places with row k, in the decode matrix and in the
  // inverse.
  void vSwap(int k, signed char n);
  // The rebuilt blocks: block i at i * 1024, 21 blocks.
  uint8_t* GetRecoverBuff() { return &m_aRebuilt[0][0]; }
  int CheckRSParameters(FECHeader* header);
  // Clears N, M, the matrices, the tables, every block, the flags and the matrix prepared flag.
  void vReset();
  void vRSSetParameters(FECHeader* /*header*/) {}

 private:
  // The elimination and the normalisation of the n x n decode matrix into the inverse.
  void Invert(int n);

  uint8_t m_aDecMatrix[kRSMaxN][kRSMaxN];
  uint8_t m_aReceived[kRSListSlots][kRSBlockBytes];
  int32_t m_aUsed[kRSMaxIndex];
  uint8_t m_aRebuilt[kRSListSlots][kRSBlockBytes];
  bool m_bMatrixPrepared = false;
  int32_t m_nRebuiltHigh = 0;  // bytes of rebuilt blocks 0 to 9 that may be non-zero
  RSGfTable m_aTables[kRSMaxN * kRSMaxN];
};

}  // namespace PX
