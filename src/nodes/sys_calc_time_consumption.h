// sys_calc_time_consumption.h: a scoped call timer. It logs, at level 2 under the file and line it
// was made at, how long its scope took: "[Method - %s] [Target - %s] -- %u (MS).\n". The method is
// the signature it is given without its parameter list and return type; the target is the given one,
// or else the method's last name part.
// Threads: lives on one thread's stack.
#pragma once

#include <cstdint>

namespace PX {

class CSysCalcTimeConsumption {
 public:
  static constexpr int kNameChars = 256;

  // signature as __PRETTY_FUNCTION__ gives it; target may be null or empty.
  CSysCalcTimeConsumption(const char* file, int line, const char* signature, const char* target);
  ~CSysCalcTimeConsumption();
  CSysCalcTimeConsumption(const CSysCalcTimeConsumption&) = delete;
  CSysCalcTimeConsumption& operator=(const CSysCalcTimeConsumption&) = delete;

  const char* GetMethod() const { return m_szMethod; }
  const char* GetTarget() const { return m_szTarget; }

 private:
  const char* m_pFile;
  int m_nLine;
  char m_szMethod[kNameChars];
  char m_szTarget[kNameChars];
  uint32_t m_nStartMs;
};

}  // namespace PX
