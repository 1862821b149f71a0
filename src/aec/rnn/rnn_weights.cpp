/*
 * Keeps one process-wide weight file path and loads that file on request. RnnNsReadWeightFile
 * takes its own copy of the path through RnnNsGetWeightFile, so the lock is free again before any
 * file access and a later change of the setting does not affect a load under way.
 */
#include "aec/rnn/rnn_weights.h"

#include <cstdio>
#include <cstring>

#include "engineos/pyxo_log.h"
#include "engineos/sys_lock.h"
#include "foundation/file/file_util.h"

namespace {

PX::CSysLock g_weightLock;  // guards g_weightPath
char g_weightPath[kRnnWeightPathChars] KYZ_GUARDED_BY(g_weightLock) = {};

}  // namespace

extern "C" {

int RnnNsSetWeightFile(const char* path) {
  // Read no further than one byte past the longest path.
  const size_t len = path ? strnlen(path, kRnnWeightPathChars) : 0;
  // A path that is too long leaves the previous setting in place.
  if (len >= static_cast<size_t>(kRnnWeightPathChars)) return -1;
  PX::CSysAutoLock hold(&g_weightLock);
  if (len) std::memcpy(g_weightPath, path, len);
  g_weightPath[len] = '\0';
  return 0;
}

int RnnNsGetWeightFile(char* buf, int capacity) {
  PX::CSysAutoLock hold(&g_weightLock);
  const int len = static_cast<int>(std::strlen(g_weightPath));
  if (!buf || capacity <= len) return -1;
  std::memcpy(buf, g_weightPath, static_cast<size_t>(len) + 1);
  return len;
}

int RnnNsCheckWeights(const void* data, size_t size) {
  return data && size == static_cast<size_t>(kRnnWeightCount) ? 0 : -1;
}

int RnnNsReadWeightFile(int8_t* out) {
  char path[kRnnWeightPathChars];
  // Zero means an empty setting, so both it and a failed copy end here.
  if (RnnNsGetWeightFile(path, sizeof path) <= 0) {
    PYXO_LOG(PYXO_LOG_INFO, "RnnNs: no weight file is set, the network stage stays off\n");
    return -1;
  }
  FILE* f = nskyz::av::util::kyz_fopen(path, "rb");  // a host path: never blocks on a FIFO
  if (!f) {
    PYXO_LOG(PYXO_LOG_ERROR, "RnnNs: cannot open the weight file %s\n", path);
    return -1;
  }
  // One byte more than needed tells a long file from an exact one.
  const size_t got = std::fread(out, 1, kRnnWeightCount, f);
  int8_t extra;
  const size_t more = got == static_cast<size_t>(kRnnWeightCount) ? std::fread(&extra, 1, 1, f) : 0;
  std::fclose(f);
  // A long file counts as 87503 values and a short one as what was read. On failure out may
  // already be partly or wholly overwritten, so its contents must not be used.
  if (RnnNsCheckWeights(out, got + more) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "RnnNs: weight file %s holds %s than %d values\n", path, more ? "more" : "fewer",
             kRnnWeightCount);
    return -1;
  }
  return 0;
}

}  // extern "C"
