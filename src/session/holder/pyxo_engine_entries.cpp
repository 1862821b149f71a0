/*
 * Fills the entry table with addresses of the linked engine's functions; no engine function is
 * called here.
 */
#include "session/holder/pyxo_engine_entries.h"

namespace nskyz {
namespace av {

PyxoEngineEntries RealPyxoEngineEntries() {
  PyxoEngineEntries e;
  e.CreateInstanceConfigStr = &PYXO_WinDLL_CreateInstanceConfigStr;
  e.DestroyInstance = &PYXO_WinDLL_DestroyInstance;
  e.SetLogFuncEx = &PYXO_WinDLL_SetLogFuncEx;
  return e;
}

}  // namespace av
}  // namespace nskyz
