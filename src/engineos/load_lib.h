// load_lib.h: optional plug-ins are classes linked into the host process, never files. A plug-in
// registers its class with a table of the functions it offers; the engine looks the class up by a
// name made from the library name and asks it for function addresses by symbol name. No path is
// ever made from a name and nothing is loaded from disk.
// Threads: every function may be called from any thread; a registered class and its table must
// stay alive until it is unregistered.
#pragma once

namespace PX {

constexpr int kPluginClassNameChars = 255;

struct PluginSymbol {
  const char* name;
  void* address;
};

// A plug-in class as the host registers it: its name and the table that answers "GetProcAddress:".
struct PluginClass {
  const char* className;
  const PluginSymbol* symbols;
  int symbolCount;
};

// 0; -1 for a null class or name, or a class name already registered.
int RegisterPluginClass(const PluginClass* pluginClass);
// 0; -1 when the class was not registered.
int UnregisterPluginClass(const PluginClass* pluginClass);

// The class named after `name` (letters and digits kept, every other character '_', at most 255
// characters), or null when none is registered.
void* LoadLib(const char* name);
// LoadLib; a miss is logged with the last library path given.
void* LoadCodecLibrary(const char* name);
// The address the class's table gives for symbol, or null (also for a null or unknown handle).
void* GetFuncPtr(void* handle, const char* symbol);
void FreeCodecLibrary(void* handle);
// Remembered for the failure log only.
void SetCodecLibraryPath(const char* path);

}  // namespace PX
