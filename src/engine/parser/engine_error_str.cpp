#include "engine/parser/engine_error_str.h"

namespace PX {

const char* EngineErrorString(int32_t code, const EngineErrorStr_t* table, int count) {
  if (!table) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (table[i].code == code) return table[i].text;
  }
  return nullptr;
}

}  // namespace PX
