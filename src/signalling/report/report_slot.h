// report_slot.h: the lookup the reporting stand-ins share: the resident of a singleton-registry
// slot, made by the factory the reporting subsystem (or a test) registered for it.
// Threads: any thread.
#pragma once

#include <cstdint>

#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

// The resident of `index` as a T with one reference for the caller; false (out untouched) when no
// factory is registered, creation fails or the registry is gone.
template <class T>
bool GetReportResident(int32_t index, T** out) {
  if (out == nullptr || !SingletonObjectManager::IsValid()) return false;
  AVObject* obj = nullptr;
  if (!SingletonObjectManager::instance()->GetObject(index, &obj)) return false;
  *out = static_cast<T*>(obj);
  return true;
}

}  // namespace av
}  // namespace nskyz
