/*
 * Loads the inference library at run time and binds its functions by name into one process-wide
 * table. InitHJTKYZDynamicFunctions looks up every listed name, then stores the nine functions the
 * age detector calls; callers read them through HJTCore and take a null entry as not bound. The
 * table has no lock, so binding has to be finished before another thread uses it.
 */
#include "age/hjt_core.h"

#include <cstring>

#include "engineos/load_lib.h"
#include "foundation/result/av_result_codes.h"

// A name is required even if its function is not stored below. The list must hold
// kHJTEntryPointCount names: a shorter one would still compile and leave null pointers at its end.
const char* const kHJTEntryPointNames[kHJTEntryPointCount] = {
    "HJTGetVersion",
    "HJTSetLogFunc",
    "HJTSetLogFuncSimple",
    "HJTSetLogFuncV2",
    "HJTIsSupportModelRunningMode",
    "HJTIsSupportModelRunningModeDetails",
    "HJTSetCoreConfigFile",
    "HJTSetKVConfig",
    "HJTSetUserIndentifier",
    "HJTInitialize",
    "HJTUninitialize",
    "HJTSetCustomReport",
    "HJTSetKeyValueReport",
    "HJTSetParallelTaskCount",
    "HJTGetParallelTaskCount",
    "HJTSetReportSvr",
    "HJTGetGPUCount",
    "HJTGetCudaGPUInfo",
    "HJTGetCudaRuntimeVersion",
    "HJTGetTickCount",
    "HJTGetTickCountUS",
    "HJTGetCPUCount",
    "HJTPrintTimeInRecord",
    "HJTGetPhysicalCPUCount",
    "HJTGetRunningPlatform",
    "HJTSetDumpPath",
    "HJTGetGpuInfoString",
    "HJTGetCpuInfoString",
    "SetCpuPowersave",
    "HJTIsSupportDecoderHwaccels",
    "HJTDoKeyValueReport",
    "HJTGetInitParam4CPU",
    "HJTGetInitParam4OpenCL",
    "HJTGetInitParam4Cuda",
    "HJTGetInitParam4Metal",
    "HJTGetInitParam4D3D",
    "HJTGetInitParam4OpenGL",
    "HJTModelEngineCreate",
    "HJTModelEngineDestroy",
    "HJTModelEngineDoProcess",
    "HJTModelEngineGetBlobDimension",
    "HJTModelEngineSetDynamicBlobDimension",
    "HJTModelEngineConfig",
    "HJTModelEngineClearCalcCache",
    "HJTModelEngineIsModelAvailable",
    "HJTGetModelDesc",
    "HJTAddModelFileDesc",
    "HJTModelDescAddLayer",
    "HJTModelDescAddLayerWithBin",
};

namespace {

HJTCoreFunctions g_functions;

int IndexOf(const char* name) {
  for (int i = 0; i < kHJTEntryPointCount; ++i) {
    if (strcmp(kHJTEntryPointNames[i], name) == 0) return i;
  }
  return -1;
}

template <class F>
F As(void* const* bound, const char* name) {
  // The name must be in the list, because IndexOf gives -1 for any other and that is no valid
  // index. The cast checks nothing, so F has to match the library's real signature.
  return reinterpret_cast<F>(bound[IndexOf(name)]);
}

}  // namespace

const HJTCoreFunctions& HJTCore() { return g_functions; }

int InitHJTKYZDynamicFunctions() {
  void* library = PX::LoadCodecLibrary(kHJTLibraryName);
  if (library == nullptr) return nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE;
  // Gathered in a local array first, so a failed lookup returns with g_functions unchanged, never
  // half filled.
  void* bound[kHJTEntryPointCount] = {};
  for (int i = 0; i < kHJTEntryPointCount; ++i) {
    bound[i] = PX::GetFuncPtr(library, kHJTEntryPointNames[i]);
    if (bound[i] == nullptr) return nskyz::av::AV_ERR_PLUGIN_NOT_AVAILABLE;
  }
  g_functions.GetInitParam4CPU = As<HJTGetInitParam4CPU_t>(bound, "HJTGetInitParam4CPU");
  g_functions.Initialize = As<HJTInitialize_t>(bound, "HJTInitialize");
  g_functions.Uninitialize = As<HJTUninitialize_t>(bound, "HJTUninitialize");
  g_functions.IsSupportModelRunningMode =
      As<HJTIsSupportModelRunningMode_t>(bound, "HJTIsSupportModelRunningMode");
  g_functions.ModelEngineCreate = As<HJTModelEngineCreate_t>(bound, "HJTModelEngineCreate");
  g_functions.ModelEngineDestroy = As<HJTModelEngineDestroy_t>(bound, "HJTModelEngineDestroy");
  g_functions.ModelEngineDoProcess = As<HJTModelEngineDoProcess_t>(bound, "HJTModelEngineDoProcess");
  g_functions.ModelEngineGetBlobDimension =
      As<HJTModelEngineGetBlobDimension_t>(bound, "HJTModelEngineGetBlobDimension");
  g_functions.ModelEngineClearCalcCache =
      As<HJTModelEngineClearCalcCache_t>(bound, "HJTModelEngineClearCalcCache");
  return 0;
}

// Null entries make the context, engine and run functions fail early, as before the first binding.
// The library itself is not unloaded here.
void ResetHJTKYZDynamicFunctionsForTest() { memset(&g_functions, 0, sizeof(g_functions)); }
