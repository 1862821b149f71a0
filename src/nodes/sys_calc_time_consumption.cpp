/*
 * Measures a scope by object lifetime: the constructor takes the start time and stores the names,
 * and the destructor logs the difference. The names are copied, but the file pointer is kept as
 * given and must outlive the object.
 */
#include "nodes/sys_calc_time_consumption.h"

#include <cstring>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"

namespace PX {

namespace {

void CopyName(char* dst, const char* src, size_t n) {
  // Longer names are cut to 255 characters, leaving room for the terminator.
  if (n >= CSysCalcTimeConsumption::kNameChars) n = CSysCalcTimeConsumption::kNameChars - 1;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

CSysCalcTimeConsumption::CSysCalcTimeConsumption(const char* file, int line, const char* signature,
                                                 const char* target)
    : m_pFile(file ? file : ""), m_nLine(line), m_nStartMs(SysGetTimeMS()) {
  const char* sig = signature ? signature : "";
  // For "int PX::CTee::StopParser()" the cut at the parenthesis and then after the last space
  // leaves "PX::CTee::StopParser"; without a given target, the part after the last colon,
  // "StopParser", becomes the target.
  const char* paren = strrchr(sig, '(');
  size_t len = paren ? static_cast<size_t>(paren - sig) : strlen(sig);
  const char* start = sig;
  for (size_t i = 0; i < len; ++i) {
    if (sig[i] == ' ') start = sig + i + 1;
  }
  len -= static_cast<size_t>(start - sig);
  CopyName(m_szMethod, start, len);
  if (target && target[0]) {
    CopyName(m_szTarget, target, strlen(target));
  } else {
    const char* colon = strrchr(m_szMethod, ':');
    const char* part = colon ? colon + 1 : m_szMethod;
    CopyName(m_szTarget, part, strlen(part));
  }
}

CSysCalcTimeConsumption::~CSysCalcTimeConsumption() {
  PyxoLogPrintf(PYXO_LOG_INFO, m_pFile, m_nLine, "[Method - %s] [Target - %s] -- %u (MS).\n", m_szMethod,
                m_szTarget, SysGetTimeMS() - m_nStartMs);
}

}  // namespace PX
