// pyxo_instance.h: the engine instance of the process and its plain entry points. The first create
// builds the engine (the facade CEngine, engine.h), later creates only count; the release that
// brings the count to 0 deletes it and restores the shared unit's saved audio settings. What the
// create functions hand out is the engine's CPYXOInstance face, through which the client asks for
// every other interface by name (GetInterface).
// Threads: create and release may come from any thread; the instance lock makes each atomic with
// respect to the others, the engine's construction and destruction included. The log-callback
// setters take the log's own lock.
#pragma once

#include <cstdint>

#include "codecs/pyxo_codec_translate_interface.h"
// The exported low-delay loopback switch (pyxo_SetLowDelayLoopflag, pyxo_GetLowDelayLoopflag) belongs
// to the device states that read it.
#include "nodes/device/dev_state_config.h"

namespace PX {

class CPYXOInstance {
 public:
  // 0 with the face in *out; kFWErrNullPointer for a null name or out (out cleared first), kFWErrItemNotFound
  // for a name no face has.
  virtual int GetInterface(const char* name, void** out) = 0;

  // mode: the audio scene 0 to 8 (null for any other); config: "NotMixWithOthers" switches mixing
  // with other applications off (also on a later create), "WWise" or "wwise" the outside game-audio
  // mode (first create only); other texts are ignored.
  static CPYXOInstance* CreateInstance(const char* config, int mode);
  static CPYXOInstance* CreateInstance() { return CreateInstance(nullptr, 0); }
  // Drops one reference; at 0 deletes the engine inst belongs to. A release without a matching
  // create is logged and leaves the count at 0. 0.
  static int DestroyInstance(CPYXOInstance* inst);
  // The count and the instance last handed out (null while none exists).
  static int GetInstanceRef();
  static CPYXOInstance* GetCurrentInstance();

 protected:
  virtual ~CPYXOInstance() = default;
};

}  // namespace PX

extern "C" {

PX::CPYXOInstance* PYXO_WinDLL_CreateInstance();
PX::CPYXOInstance* PYXO_WinDLL_CreateInstanceConfigStr(const char* config, int mode);
int PYXO_WinDLL_DestroyInstance(PX::CPYXOInstance* inst);
int PYXO_WinDLL_SetLogFunc(void (*fn)(const char* line));
int PYXO_WinDLL_SetLogFuncEx(void (*fn)(int level, const char* tag, const char* text));
// "2.9.13.\"673d444d\"".
const char* PYXO_WinDLL_GetVersion();
PX::CPYXOCodecTransLateInterface* PYXO_CreateCodecTransLateInstance();
// Deletes the object (null: nothing); 0.
int PYXO_DestroyCodecTransLateInstance(PX::CPYXOCodecTransLateInterface* object);
}  // extern "C"
