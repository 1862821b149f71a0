// pyxo_engine_entries.h: the engine's exported entry points as one table, so that the engine holder
// can be built over the real engine or over a test engine.
// Threads: a plain value.
#pragma once

#include "enginegraph/pyxo_instance.h"

namespace nskyz {
namespace av {

struct PyxoEngineEntries {
  PX::CPYXOInstance* (*CreateInstanceConfigStr)(const char* config, int mode) = nullptr;
  int (*DestroyInstance)(PX::CPYXOInstance* instance) = nullptr;
  int (*SetLogFuncEx)(void (*fn)(int level, const char* tag, const char* text)) = nullptr;
};

// The PYXO_WinDLL_* entry points of the engine linked into the library.
PyxoEngineEntries RealPyxoEngineEntries();

}  // namespace av
}  // namespace nskyz
