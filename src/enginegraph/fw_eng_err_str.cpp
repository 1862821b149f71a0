/*
 * Turns an engine result code into fixed text by searching three constant tables in turn. The
 * first table holding the code decides, and a code in none of them gives "Unknown Error", so the
 * result can go straight into a log format.
 */
#include "enginegraph/fw_eng_err_str.h"

#include "engine/parser/engine_error_str.h"

namespace PX {

namespace {

const EngineErrorStr_t kEngineLevel[] = {
    {static_cast<int32_t>(0x80020000u), "Error FW xxx"},
    {0x20000, "Warning FW ooo"},
};

const EngineErrorStr_t kComponents[] = {
    {static_cast<int32_t>(0x80010000u), "Error Creating Audio Capture"},
    {static_cast<int32_t>(0x80010001u), "Error Initializing Audio Capture"},
    {static_cast<int32_t>(0x80010002u), "Error Starting Audio Capture"},
    {static_cast<int32_t>(0x80010003u), "Error Creating Audio Renderer"},
    {static_cast<int32_t>(0x80010004u), "Error Initializing Audio Renderer"},
    {static_cast<int32_t>(0x80010005u), "Error Starting Audio Renderer"},
};

// Holds successes as well as failures: 0 to 4 are plain answers, while the small negative numbers
// are generic errors.
const EngineErrorStr_t kEngine[] = {
    {kFWErrOutOfMemory, "Out of Memory"},
    {kFWErrNullPointer, "Null Pointer"},
    {kFWErrInvalidArgument, "Invalid Argument"},
    {kFWErrBuildTopo, "Error Building Topo"},
    {kFWErrStartEngine, "Error Starting Engine"},
    {kFWErrStopEngine, "Error Stopping Engine"},
    {kFWErrItemNotFound, "Item Not Found"},
    {0, "OK"},
    {1, "False"},
    {2, "More Item(s)"},
    {3, "No More Item"},
    {4, "Need Input Data"},
    {-1, "Generic Error"},
    {-2, "Generic Error -2"},
    {-3, "Generic Error -3"},
    {-4, "Generic Error -4"},
    {-5, "Generic Error -5"},
    {-6, "Generic Error -6"},
    {-7, "Generic Error -7"},
    {-8, "Generic Error -8"},
    {-9, "Generic Error -9"},
};

// N is deduced from the array, so a row added to a table is searched without a count to update.
template <int N>
const char* Lookup(int code, const EngineErrorStr_t (&table)[N]) {
  return EngineErrorString(code, table, N);
}

}  // namespace

const char* FWEngErrStr(int code) {
  // A miss must come back as null for the search to reach the next table; 4, for example, misses
  // the first two and gives "Need Input Data" from the third.
  if (const char* text = Lookup(code, kEngineLevel)) return text;
  if (const char* text = Lookup(code, kComponents)) return text;
  if (const char* text = Lookup(code, kEngine)) return text;
  return "Unknown Error";
}

}  // namespace PX
