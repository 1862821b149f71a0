/*
 * Decides whether a network node may dump its packets, opens the dump file and appends packets to
 * it. A node asks NetDumpSwitchOn first, then OpenNetDump, and afterwards passes each buffer to
 * WriteNetDump, which leaves the check for a closed file to CFWFile::Write.
 */
#include "packet/net/net_dump.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engineos/full_path.h"
#include "foundation/file/file_util.h"
#include "packet/format/pyxo_fmt_dec.h"
#include "packet/net/net_clock.h"

namespace PX {

namespace {

constexpr int kPathBytes = 1024;

}  // namespace

bool NetDumpSwitchOn(const char* switchFile) {
  if (!IsDeveloperDumpEnabled() || !switchFile) return false;
  char path[kPathBytes];
  if (!GetFullPath(kPathDocuments, switchFile, path, sizeof path)) return false;
  FILE* f = nskyz::av::util::kyz_fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

int OpenNetDump(CFWFile* file, const char* prefix) {
  if (!file || !prefix) return -1;
  const time_t now = static_cast<time_t>(NetWallMs() / 1000);
  struct tm local;
  localtime_r(&now, &local);
  char name[128];
  snprintf(name, sizeof name, "%s--%02d-%02d-%02d.csv", prefix, local.tm_hour, local.tm_min, local.tm_sec);
  char path[kPathBytes];
  if (!GetFullPath(kPathDebugDump, name, path, sizeof path)) return -1;
  // The folder lookup falls back to the documents folder when it cannot make the dump folder; packets
  // go only into a folder no one else may enter.
  char folder[kPathBytes];
  // The folder is cut out of a copy, because the whole path is still needed to open the file.
  snprintf(folder, sizeof folder, "%s", path);
  char* slash = strrchr(folder, '/');
  if (!slash) return -1;
  *slash = '\0';
  struct stat st;
  const size_t tail = strlen(kDebugDumpFolder);
  const size_t len = strlen(folder);
  // The permission bits must be exactly 0700: a folder with 0755 or 0750 is refused.
  if (len < tail || strcmp(folder + len - tail, kDebugDumpFolder) != 0 || stat(folder, &st) != 0 ||
      (st.st_mode & 0777) != 0700)
    return -1;
  return file->OpenWrite(path, CFWFile::kSplitMode, kNetDumpLimitBytes);
}

void WriteNetDump(CFWFile* file, CDatBuf* buf) {
  uint8_t* data = nullptr;
  int len = 0;
  if (!file || !buf || buf->GetBuf(&data, &len) != 0 || !data) return;
  pyxo_fmt_info_t info;
  // The parse is only a filter; its result is not used.
  if (pyxo_fmt_decode(data, len, &info) != 0) return;
  uint32_t high = 0;
  uint32_t low = 0;
  buf->GetUID(&high, &low);
  // The low word goes first here, although GetUID gives the high word first.
  file->Write(data, len, NetWall100N(), &low, &high);
}

}  // namespace PX
