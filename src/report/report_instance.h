// report_instance.h: the process-wide object of a class that hands it out with a reference through a
// static GetInstance(T**), held for the caller's scope; empty when the class has none.
// Threads: any; the reference is the caller's.
#pragma once

#include "foundation/obj/av_scope_ptr.h"

namespace nskyz {
namespace av {

template <class T>
AVScopePtr<T> InstanceOf() {
  AVScopePtr<T> out;
  T* raw = nullptr;
  if (T::GetInstance(&raw)) out.Attach(raw);
  return out;
}

}  // namespace av
}  // namespace nskyz
