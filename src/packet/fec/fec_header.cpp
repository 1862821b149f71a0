#include "packet/fec/fec_header.h"

#include "engineos/pyxo_log.h"

namespace PX {

int CheckFECHeader(const FECHeader* h, int level, const char* file, int line) {
  if (!h) {
    PyxoLogPrintf(level, file, line, "[ERROR][FECCDec]: The input header error.\n");
    return RS_ERR_BAD_HEADER;
  }
  if (h->ucType != kRSTypeReedSolomon) {
    PyxoLogPrintf(level, file, line, "[ERROR][FECDec] RS type: %d!\n", h->ucType);
    return RS_ERR_BAD_HEADER;
  }
  if (h->usLen < 1 || h->usLen > kRSMaxGroupLen) {
    PyxoLogPrintf(level, file, line, "[ERROR][FECDec] RS Len: %d!\n", h->usLen);
    return RS_ERR_BAD_HEADER;
  }
  if (h->ucId >= kRSMaxIndex) {
    PyxoLogPrintf(level, file, line, "[ERROR][FECDec] RS Id: %d!\n", h->ucId);
    return RS_ERR_BAD_HEADER;
  }
  if (h->ucN < 1 || h->ucN > kRSMaxN) {
    PyxoLogPrintf(level, file, line, "[ERROR][FECDec] RS N: %d!\n", h->ucN);
    return RS_ERR_BAD_HEADER;
  }
  if (h->ucM > kRSMaxM || h->ucN + h->ucM >= kRSMaxIndex) {
    PyxoLogPrintf(level, file, line, "[ERROR][FECDec] RS M: %d!\n", h->ucM);
    return RS_ERR_BAD_HEADER;
  }
  return RS_OK;
}

}  // namespace PX
