// Touches guarded state only under the guard: compiles cleanly with -Wthread-safety.
#include "foundation/sys/xp_lock.h"

class Counter {
 public:
  void Add() {
    nskyz::av::CXPLockGuard guard(m_lock);
    ++m_count;
  }

 private:
  nskyz::av::CXPLock m_lock;
  int m_count KYZ_GUARDED_BY(m_lock) = 0;
};

int main() {
  Counter c;
  c.Add();
  return 0;
}
