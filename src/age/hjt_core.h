// hjt_core.h: the outside inference library "libhjt_core" as the age detector sees it: the records
// it is handed, its 49 entry points bound by name through the engine's plug-in lookup, and typed
// access to the few the detector calls.
// Threads: InitHJTKYZDynamicFunctions binds once (from the detector's constructor); the bound
// table is only read afterwards. ResetHJTKYZDynamicFunctionsForTest unbinds, for tests only.
#pragma once

#include <cstdint>

struct HJTBlobDimension_ {
  int32_t n;
  int32_t h;
  int32_t w;
  int32_t c;
};

// The library's CPU initialisation parameters; the detector only clears the second field.
struct HJTInitParam_ {
  int32_t fields[16];
};

enum HJTRunningMode_ : int32_t {
  HJT_RUNNING_MODE_DEFAULT = -1,
  HJT_RUNNING_MODE_CPU = 1,
};

// The engine description the detector fills; everything else stays zero.
struct HJTModelEngineDesc_ {
  const char* modelFile0;
  const char* modelFile1;
  const char* const* inputNames;
  int32_t inputCount;
  const char* const* outputNames;
  int32_t outputCount;
  const HJTBlobDimension_* inputDims;
  int32_t runningMode;
  int32_t option0;  // 1
  int32_t option1;  // 1
  int32_t option2;  // 1
  int32_t reserved[8];
};

typedef void* HJTContext_;
typedef void* HJTEngine_;

typedef int (*HJTGetInitParam4CPU_t)(int device, HJTInitParam_* param);
typedef int (*HJTInitialize_t)(HJTInitParam_* param, HJTContext_* context);
typedef int (*HJTUninitialize_t)(HJTContext_ context);
typedef int (*HJTIsSupportModelRunningMode_t)(int mode, int32_t* supported);
typedef int (*HJTModelEngineCreate_t)(HJTContext_ context, const HJTModelEngineDesc_* desc,
                                      HJTEngine_* engine);
typedef int (*HJTModelEngineDestroy_t)(HJTEngine_ engine);
// inputs and outputs point to arrays of one buffer each: the feature block, the three scores.
typedef int (*HJTModelEngineDoProcess_t)(HJTEngine_ engine, float* const* inputs, float* const* outputs);
typedef int (*HJTModelEngineGetBlobDimension_t)(HJTEngine_ engine, const char* name, HJTBlobDimension_* dim);
typedef int (*HJTModelEngineClearCalcCache_t)(HJTEngine_ engine);

constexpr int kHJTEntryPointCount = 49;
// The entry points in binding order.
extern const char* const kHJTEntryPointNames[kHJTEntryPointCount];
constexpr const char* kHJTLibraryName = "libhjt_core";

// The entry points the detector calls, null until bound.
struct HJTCoreFunctions {
  HJTGetInitParam4CPU_t GetInitParam4CPU;
  HJTInitialize_t Initialize;
  HJTUninitialize_t Uninitialize;
  HJTIsSupportModelRunningMode_t IsSupportModelRunningMode;
  HJTModelEngineCreate_t ModelEngineCreate;
  HJTModelEngineDestroy_t ModelEngineDestroy;
  HJTModelEngineDoProcess_t ModelEngineDoProcess;
  HJTModelEngineGetBlobDimension_t ModelEngineGetBlobDimension;
  HJTModelEngineClearCalcCache_t ModelEngineClearCalcCache;
};

// The process-wide bound functions.
const HJTCoreFunctions& HJTCore();

// Looks the library up, then each entry point in order; AV_ERR_PLUGIN_NOT_AVAILABLE at the first one missing
// (the table is then left unbound), 0 when all 49 are bound.
int InitHJTKYZDynamicFunctions();
void ResetHJTKYZDynamicFunctionsForTest();
