// full_path.h: the engine's well-known folders and the developer dump switch.
// Kind 0 is the resource folder (a setting; the executable's folder until set), kind 1 the debug
// dump folder "PYXO_DBG_DUMP" in the user's documents folder (created owner-only when missing),
// kind 2 the documents folder itself.
// The dump switch is off unless the host turns it on by a call: engine code that would record audio
// or packets because a switch file exists checks it first, so no file alone turns a recording on.
// Threads: every function may be called from any thread.
#pragma once

namespace PX {

constexpr int kPathResource = 0;
constexpr int kPathDebugDump = 1;
constexpr int kPathDocuments = 2;
constexpr const char* kDebugDumpFolder = "PYXO_DBG_DUMP";

// dst receives "<base>/<name>" and is returned when it fits in size - 1 characters; otherwise null.
// Null name, null dst, size 0 or an unknown kind give null; dst is emptied first.
char* GetFullPath(int kind, const char* name, char* dst, int size);
char* GetResourcePath(const char* name, char* dst, int size);
char* GetDebugDumpPath(const char* name, char* dst, int size);
char* GetConfigPath(const char* name, char* dst, int size);
char* GetDebugDumpPathCheck(const char* name, char* dst, int size);

// The resource folder; null or empty restores the executable's folder.
void SetResourceFolder(const char* path);

// The developer dump setting: off by default, changed only by this call.
void SetDeveloperDumpEnabled(bool on);
bool IsDeveloperDumpEnabled();

}  // namespace PX
