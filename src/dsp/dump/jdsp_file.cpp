#include "dsp/dump/jdsp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engineos/full_path.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_lock.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_every.h"
#include "foundation/wave/wav_header.h"

namespace {

constexpr int kPrefixMax = kJdspPrefixChars - 1;
constexpr int kFailureLogEvery = 1000;  // a dump that cannot be created is retried every frame
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Guards every table below. File I/O runs under it: dumps are a developer's tool, and with the dump
// setting off no audio thread reaches it.
PX::CSysLock g_jdspLock;
// An empty name marks a free slot.
char KYZ_gJDSPfname[kJdspFileSlots][kJdspNameChars] KYZ_GUARDED_BY(g_jdspLock);
FILE* KYZ_gJDSPfile[kJdspFileSlots] KYZ_GUARDED_BY(g_jdspLock);
uint8_t gJDSPwavhead[kJdspFileSlots][kJdspWavHeaderBytes] KYZ_GUARDED_BY(g_jdspLock);
// Trigger files found present, and found absent.
char KYZ_gJDSPfname_have[kJdspFileSlots][kJdspNameChars] KYZ_GUARDED_BY(g_jdspLock);
char KYZ_gJDSPfname_haveno[kJdspFileSlots][kJdspNameChars] KYZ_GUARDED_BY(g_jdspLock);
char KYZ_gappfilepath_JDSP[kJdspPrefixChars] KYZ_GUARDED_BY(g_jdspLock);
nskyz::av::LogEvery g_createFailureLog(kFailureLogEvery);

bool DumpsOn() { return PX::IsDeveloperDumpEnabled(); }

// snprintf that cuts to the buffer: names and paths are limited to 199 characters by design.
__attribute__((format(printf, 3, 4))) void Compose(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, size, format, args);
  va_end(args);
}

// A caller's name as the tables hold it (at most 199 characters); false for a missing or empty one.
bool Normalise(const char* name, char out[kJdspNameChars]) {
  if (name == nullptr || name[0] == '\0') return false;
  Compose(out, kJdspNameChars, "%s", name);
  return true;
}

// Prefix and name in one 200-character path, the name cut where the whole would pass 199.
void FullPath(const char* name, char out[kJdspNameChars]) KYZ_REQUIRES(g_jdspLock) {
  Compose(out, kJdspNameChars, "%s%s", KYZ_gappfilepath_JDSP, name);
}

int FindSlot(const char* name) KYZ_REQUIRES(g_jdspLock) {
  for (int i = 0; i < kJdspFileSlots; ++i) {
    if (KYZ_gJDSPfname[i][0] != '\0' && std::strcmp(KYZ_gJDSPfname[i], name) == 0) return i;
  }
  return -1;
}

int FreeSlot() KYZ_REQUIRES(g_jdspLock) {
  for (int i = 0; i < kJdspFileSlots; ++i) {
    if (KYZ_gJDSPfname[i][0] == '\0') return i;
  }
  return -1;
}

void Release(int slot) KYZ_REQUIRES(g_jdspLock) {
  KYZ_gJDSPfile[slot] = nullptr;
  KYZ_gJDSPfname[slot][0] = '\0';
}

// Created or truncated, owner-only.
FILE* CreateFile(const char* path) {
  const int fd = nskyz::av::util::OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FILE* f = nullptr;
  if (fd >= 0) {
    fchmod(fd, 0600);
    f = fdopen(fd, "wb");
    if (f == nullptr) close(fd);
  }
  if (f == nullptr && g_createFailureLog.Due()) {
    PYXO_LOG(PYXO_LOG_WARNING, "[WARNING][JDSP] cannot create %s\n", path);
  }
  return f;
}

FILE* OpenFor(const char* path, bool write) {
  return write ? CreateFile(path) : nskyz::av::util::kyz_fopen(path, "rb");
}

// The slot carrying name, or a free one now holding name and the opened file; -1 when there is no
// free slot or the file cannot be opened (the slot stays free).
int SlotFor(const char* name, const char* path, bool write) KYZ_REQUIRES(g_jdspLock) {
  int slot = FindSlot(name);
  if (slot >= 0) return slot;
  slot = FreeSlot();
  if (slot < 0) return -1;
  FILE* f = OpenFor(path, write);
  if (f == nullptr) return -1;
  Compose(KYZ_gJDSPfname[slot], kJdspNameChars, "%s", name);
  KYZ_gJDSPfile[slot] = f;
  return slot;
}

int Write(int slot, const void* buf, int size, int count) KYZ_REQUIRES(g_jdspLock) {
  FILE* f = KYZ_gJDSPfile[slot];
  if (f == nullptr) return 0;
  return static_cast<int>(std::fwrite(buf, static_cast<size_t>(size), static_cast<size_t>(count), f));
}

int Read(int slot, void* buf, int size, int count) KYZ_REQUIRES(g_jdspLock) {
  FILE* f = KYZ_gJDSPfile[slot];
  if (f == nullptr) return 0;
  return static_cast<int>(std::fread(buf, static_cast<size_t>(size), static_cast<size_t>(count), f));
}

bool ItemsValid(const void* buf, int size, int count) { return buf != nullptr && size > 0 && count > 0; }

struct Stamp {
  int hour, minute, second;
};

Stamp Now() {
  const time_t t = std::time(nullptr);
  struct tm local {};
  localtime_r(&t, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

int RawWrite(const void* buf, int size, int count, const char* name) KYZ_REQUIRES(g_jdspLock) {
  char key[kJdspNameChars];
  if (!ItemsValid(buf, size, count) || !Normalise(name, key)) return 0;
  const int slot = SlotFor(key, key, true);
  return slot < 0 ? 0 : Write(slot, buf, size, count);
}

int RawRead(void* buf, int size, int count, const char* name) KYZ_REQUIRES(g_jdspLock) {
  char key[kJdspNameChars];
  if (!ItemsValid(buf, size, count) || !Normalise(name, key)) return 0;
  const int slot = SlotFor(key, key, false);
  return slot < 0 ? 0 : Read(slot, buf, size, count);
}

int DumpWrite(const void* buf, int size, int count, const char* name, int fill) KYZ_REQUIRES(g_jdspLock) {
  const Stamp now = Now();
  char key[kJdspNameChars];
  if (!Normalise(name, key) || size <= 0 || count <= 0) return 0;
  int16_t run[kJdspFillRunSamples];
  if (buf == nullptr) {
    if (size != 2) return 0;
    count = std::min(count, kJdspFillRunSamples);
    std::fill(run, run + count, static_cast<int16_t>(fill));
    buf = run;
  }
  char file[kJdspNameChars];
  Compose(file, sizeof file, "%s%02d-%02d-%02d.pcm", key, now.hour, now.minute, now.second);
  const int slot = SlotFor(key, file, true);
  return slot < 0 ? 0 : Write(slot, buf, size, count);
}

bool Cached(const char (&table)[kJdspFileSlots][kJdspNameChars], int i, const char* path) {
  return table[i][0] != '\0' && std::strcmp(table[i], path) == 0;
}

bool Remember(char (&table)[kJdspFileSlots][kJdspNameChars], const char* path) {
  for (auto& entry : table) {
    if (entry[0] == '\0') {
      Compose(entry, kJdspNameChars, "%s", path);
      return true;
    }
  }
  return false;
}

int Probe(const char* path) KYZ_REQUIRES(g_jdspLock) {
  char key[kJdspNameChars];
  if (!Normalise(path, key)) return 0;
  for (int i = 0; i < kJdspFileSlots; ++i) {
    if (Cached(KYZ_gJDSPfname_haveno, i, key)) return 0;
    if (Cached(KYZ_gJDSPfname_have, i, key)) return 1;
  }
  FILE* f = nskyz::av::util::kyz_fopen(key, "rb");
  if (f == nullptr) {
    Remember(KYZ_gJDSPfname_haveno, key);
    return 0;
  }
  std::fclose(f);
  // A present file that cannot be cached reads as absent.
  return Remember(KYZ_gJDSPfname_have, key) ? 1 : 0;
}

int CloseSlot(const char* name, void (*finish)(int slot, FILE* f, int channels, int rate), int channels,
              int rate) KYZ_REQUIRES(g_jdspLock) {
  char key[kJdspNameChars];
  if (!Normalise(name, key)) return -1;
  const int slot = FindSlot(key);
  if (slot < 0) return -1;
  FILE* f = KYZ_gJDSPfile[slot];
  if (f == nullptr) return 0;
  if (finish != nullptr) finish(slot, f, channels, rate);
  const int r = std::fclose(f);
  Release(slot);
  return r;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

void WriteWavHeader(int slot, FILE* f, int channels, int rate) KYZ_REQUIRES(g_jdspLock) {
  uint8_t* h = gJDSPwavhead[slot];
  FillWavHeader(gJDSPwavhead[slot], kFormatPcm, static_cast<uint32_t>(channels), static_cast<uint32_t>(rate),
                16, Get32(h + 40));
  std::rewind(f);
  std::fwrite(h, 1, kJdspWavHeaderBytes, f);
}

int WavWrite(const int16_t* samples, int count, const char* name, const char* file) KYZ_REQUIRES(g_jdspLock) {
  char key[kJdspNameChars];
  if (!ItemsValid(samples, 2, count) || !Normalise(name, key)) return 0;
  int slot = FindSlot(key);
  if (slot < 0) {
    slot = SlotFor(key, file, true);
    if (slot < 0) return 0;
    // The header as the slot holds it stands in until the close writes the real one.
    std::fwrite(gJDSPwavhead[slot], 1, kJdspWavHeaderBytes, KYZ_gJDSPfile[slot]);
    Put32(gJDSPwavhead[slot] + 40, 0);
  }
  const int written = Write(slot, samples, 2, count);
  uint8_t* size = gJDSPwavhead[slot] + 40;
  Put32(size, Get32(size) + 2 * static_cast<uint32_t>(written));
  return written;
}

bool Id(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Reads `bytes` at `offset`; false when the file ends first.
bool ReadAt(FILE* f, int64_t offset, uint8_t* out, size_t bytes) {
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, bytes, f) == bytes;
}

int ReadWavHead(int* channels, int* rate, int* bits, const char* path) KYZ_REQUIRES(g_jdspLock) {
  char key[kJdspNameChars];
  if (!Normalise(path, key)) return 5;
  const int slot = FreeSlot();
  if (slot < 0) return 1;
  FILE* f = nskyz::av::util::kyz_fopen(key, "rb");
  if (f == nullptr) return 5;
  Compose(KYZ_gJDSPfname[slot], kJdspNameChars, "%s", key);
  KYZ_gJDSPfile[slot] = f;
  uint8_t* h = gJDSPwavhead[slot];
  if (std::fread(h, 1, kJdspWavHeaderBytes, f) != kJdspWavHeaderBytes) return 5;
  const uint32_t ch = Get16(h + 22), bitsPerSample = Get16(h + 34), tag = Get16(h + 20);
  if (channels != nullptr) *channels = static_cast<int>(ch);
  if (rate != nullptr) *rate = static_cast<int>(Get32(h + 24));
  if (bits != nullptr) *bits = static_cast<int>(bitsPerSample);
  if (Get16(h + 32) != ch * bitsPerSample / 8 || (tag != kFormatPcm && tag != kFormatExtensible) ||
      !Id(h, "RIFF") || !Id(h + 8, "WAVE") || !Id(h + 12, "fmt ")) {
    return 2;
  }
  // Chunks are skipped by seeking, so any size the file really holds can be passed over.
  const int64_t surplus = static_cast<int64_t>(Get32(h + 16)) - 16;
  uint8_t chunk[8];
  std::memcpy(chunk, h + 36, sizeof chunk);
  int64_t next = kJdspWavHeaderBytes;  // just after the chunk header in `chunk`
  if (surplus > 0) {
    next += surplus;
    if (!ReadAt(f, next - 8, chunk, sizeof chunk)) return 6;
  }
  if (Id(chunk, "data")) return fseeko(f, static_cast<off_t>(next), SEEK_SET) == 0 ? 0 : 5;
  next += static_cast<int64_t>(Get32(chunk + 4)) + 8;
  if (!ReadAt(f, next - 8, chunk, sizeof chunk)) return 7;
  return Id(chunk, "data") ? 0 : 2;
}

}  // namespace

extern "C" {

void KYZ_setappfilepath_JDSP(const char* folder) {
  PX::CSysAutoLock hold(&g_jdspLock);
  KYZ_gappfilepath_JDSP[0] = '\0';
  if (folder == nullptr) return;
  const size_t len = std::strlen(folder);
  if (len == 0 || len > static_cast<size_t>(kPrefixMax)) return;
  std::memcpy(KYZ_gappfilepath_JDSP, folder, len + 1);
  if (folder[len - 1] != '/') {
    // Appended only while it fits, so that prefix + name stays a file in that folder.
    if (len + 1 > static_cast<size_t>(kPrefixMax)) {
      KYZ_gappfilepath_JDSP[0] = '\0';
      return;
    }
    KYZ_gappfilepath_JDSP[len] = '/';
    KYZ_gappfilepath_JDSP[len + 1] = '\0';
  }
}

int KYZ_fwrite_JDSP(const void* buf, int size, int count, const char* name) {
  PX::CSysAutoLock hold(&g_jdspLock);
  return RawWrite(buf, size, count, name);
}

int KYZ_fread_JDSP(void* buf, int size, int count, const char* name) {
  PX::CSysAutoLock hold(&g_jdspLock);
  return RawRead(buf, size, count, name);
}

int KYZ_fread_24bitto16(int16_t* out, int count, const char* name) {
  PX::CSysAutoLock hold(&g_jdspLock);
  char key[kJdspNameChars];
  if (out == nullptr || count <= 0 || !Normalise(name, key)) return 0;
  const int slot = SlotFor(key, key, false);
  if (slot < 0 || KYZ_gJDSPfile[slot] == nullptr) return 0;
  FILE* f = KYZ_gJDSPfile[slot];
  int done = 0;
  for (; done < count; ++done) {
    uint8_t b[3];
    if (std::fread(b, 1, 3, f) != 3) break;
    out[done] = static_cast<int16_t>(b[1] | b[2] << 8);
  }
  return done;
}

int KYZ_fclose_JDSP(const char* name) {
  PX::CSysAutoLock hold(&g_jdspLock);
  return CloseSlot(name, nullptr, 0, 0);
}

int KYZ_fwrite_t_JDSP(const void* buf, int size, int count, const char* name, int fill) {
  if (!DumpsOn()) return 0;
  PX::CSysAutoLock hold(&g_jdspLock);
  return DumpWrite(buf, size, count, name, fill);
}

void KYZ_fcloseall_JDSP(void) {
  PX::CSysAutoLock hold(&g_jdspLock);
  for (int i = 0; i < kJdspFileSlots; ++i) {
    if (KYZ_gJDSPfile[i] != nullptr) std::fclose(KYZ_gJDSPfile[i]);
    Release(i);
    KYZ_gJDSPfname_have[i][0] = '\0';
    KYZ_gJDSPfname_haveno[i][0] = '\0';
  }
}

int KYZ_findfile_JDSP(const char* path) {
  PX::CSysAutoLock hold(&g_jdspLock);
  return Probe(path);
}

int KYZ_fwrite_findordef(const void* buf, int size, int count, const char* name, int fill, int force) {
  if (!DumpsOn() || name == nullptr) return kJdspDumpOff;
  PX::CSysAutoLock hold(&g_jdspLock);
  char path[kJdspNameChars];
  FullPath(name, path);
  if (Probe(path) != 1 && force == 0) return kJdspDumpOff;
  return DumpWrite(buf, size, count, path, fill);
}

int KYZ_findfile(const char* name) {
  if (!DumpsOn() || name == nullptr) return 0;
  PX::CSysAutoLock hold(&g_jdspLock);
  char path[kJdspNameChars];
  FullPath(name, path);
  return Probe(path);
}

int KYZ_fwritefile(const void* buf, int size, int count, const char* name, int fill) {
  if (!DumpsOn() || name == nullptr) return 0;
  PX::CSysAutoLock hold(&g_jdspLock);
  char path[kJdspNameChars];
  FullPath(name, path);
  return DumpWrite(buf, size, count, path, fill);
}

int KYZ_freadfile(void* buf, int size, int count, const char* name) {
  if (name == nullptr) return 0;
  PX::CSysAutoLock hold(&g_jdspLock);
  char path[kJdspNameChars];
  FullPath(name, path);
  return RawRead(buf, size, count, path);
}

int KYZ_freadwavhead(int* channels, int* sampleRate, int* bits, const char* path) {
  PX::CSysAutoLock hold(&g_jdspLock);
  return ReadWavHead(channels, sampleRate, bits, path);
}

int KYZ_fwritewavpcm(const int16_t* samples, int count, const char* path) {
  PX::CSysAutoLock hold(&g_jdspLock);
  char key[kJdspNameChars];
  if (!Normalise(path, key)) return 0;
  return WavWrite(samples, count, key, key);
}

int KYZ_fwritewavpcm_t(const int16_t* samples, int count, const char* name) {
  if (!DumpsOn()) return 0;
  const Stamp now = Now();
  PX::CSysAutoLock hold(&g_jdspLock);
  char key[kJdspNameChars];
  if (!Normalise(name, key)) return 0;
  char file[kJdspNameChars];
  Compose(file, sizeof file, "%02d-%02d-%02d-%s", now.hour, now.minute, now.second, key);
  return WavWrite(samples, count, key, file);
}

int KYZ_fclosewav(int channels, int sampleRate, const char* path) {
  PX::CSysAutoLock hold(&g_jdspLock);
  return CloseSlot(path, WriteWavHeader, channels, sampleRate);
}

void KYZ_bit24to16(int16_t* out, int32_t* count, const uint8_t* in, int bytes) {
  const int n = bytes > 0 ? bytes / 3 : 0;
  if (count != nullptr) *count = n;
  if (out == nullptr || in == nullptr) return;
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(in[3 * i + 1] | in[3 * i + 2] << 8);
}

}  // extern "C"
