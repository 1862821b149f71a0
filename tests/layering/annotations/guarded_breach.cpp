// Touches guarded state without its lock: clang's -Wthread-safety must refuse it.
#include "foundation/sys/xp_lock.h"

class Counter {
 public:
  void Add() { ++m_count; }

 private:
  nskyz::av::CXPLock m_lock;
  int m_count KYZ_GUARDED_BY(m_lock) = 0;
};

int main() {
  Counter c;
  c.Add();
  return 0;
}
