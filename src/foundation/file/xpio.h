// xpio.h: process directories, file-system figures and whole-file helpers.
// Threads: any thread; the cached directories are computed once, on first use.
#pragma once

#include <cstdint>
#include <string>

// The directory of the running executable, with a trailing "/"; null when it cannot be read or
// needs 1,024 bytes or more.
const char* xpio_getinstalldir();
const char* xpio_getappdir();
// "Documents/" beside the installation directory: its parent followed by "Documents/" (cached); null
// when the installation directory cannot be determined. Not the user's documents directory, which
// the log writer uses (GetUserDocumentsDir).
const char* xpio_getdocdir();
// Free bytes of the file system holding `path`, its total bytes in *total; 0 on failure.
uint64_t xpio_fsinfo(const char* path, uint64_t* total);
// The file's size in bytes, 0 when it cannot be opened.
uint64_t xpio_fsize(const char* path);
// Copies src to dst (created or truncated); false when a file cannot be opened, or a chunk cannot be
// read or written.
bool xpio_copyfile(const char* src, const char* dst);

namespace nskyz {
namespace av {
namespace util {

// The user's documents directory without a trailing "/": XDG_DOCUMENTS_DIR when set (a leading "~"
// expanded), otherwise $HOME/Documents (the account's home when HOME is unset). Empty when unknown.
std::string GetUserDocumentsDir();
// The library's folders under the XDG base directories, without a trailing "/": its log folder
// "$XDG_STATE_HOME/kyz" and its settings folder "$XDG_CONFIG_HOME/kyz" (a variable that is unset,
// empty or not an absolute path counts as unset: $HOME/.local/state and $HOME/.config). Empty when
// no home is known. Neither is made here.
std::string GetLibraryStateDir();
std::string GetLibraryConfigDir();

}  // namespace util
}  // namespace av
}  // namespace nskyz
