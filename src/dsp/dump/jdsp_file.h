// jdsp_file.h: developers' audio dumps and WAV files over a process-wide table of 50 named files:
// raw writers and readers, time-stamped dump writers, a WAV writer that fixes its header on close, a
// WAV header reader and 24-to-16-bit conversions.
// A dump (KYZ_fwrite_t_JDSP, KYZ_fwritewavpcm_t and the prefixed routines) is written only while the
// engine's developer dump setting is on (off by default, PX::SetDeveloperDumpEnabled) and, for the
// trigger-tested ones, a file of the dump's name exists in the dump folder. Every file this module
// creates is readable by its owner only (0600).
// Threads: every routine may be called from any thread; one mutex guards the tables, the trigger
// caches and the folder prefix. With the dump setting off the dump routines return before taking it.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kJdspFileSlots = 50;
constexpr int kJdspNameChars = 200;    // names and full paths: at most 199 characters
constexpr int kJdspPrefixChars = 120;  // the folder prefix: at most 119 characters
constexpr int kJdspWavHeaderBytes = 44;
constexpr int kJdspFillRunSamples = 2112;
constexpr int kJdspDumpOff = -54321;

// The folder prefix of the prefixed routines, as the engine sets it at every start: the folder,
// followed by "/" unless it is empty or already ends in "/"; empty when it does not fit in 119
// characters. Null clears it.
void KYZ_setappfilepath_JDSP(const char* folder);

// Items written to the file of exactly that name, opened "wb" on the name's first use in a free slot;
// 0 when every slot is taken or the file cannot be created (the slot stays free).
int KYZ_fwrite_JDSP(const void* buf, int size, int count, const char* name);
// Items read, the file opened "rb" on first use; 0 as above.
int KYZ_fread_JDSP(void* buf, int size, int count, const char* name);
// Samples read: per sample one byte dropped, then the two upper bytes of a little-endian 24-bit
// sample; stops at the first byte that cannot be read.
int KYZ_fread_24bitto16(int16_t* out, int count, const char* name);
// Closes the slot's file and frees the slot; the close result, 0 for a slot without a file, non-zero
// when no slot has the name.
int KYZ_fclose_JDSP(const char* name);
// Dump write: count items to the named dump, created on first use as name + "HH-MM-SS.pcm" (local
// time of the call). Without a buffer only size 2 is accepted: a run of min(count, 2112) samples of
// the fill value. 0 while dumps are off.
int KYZ_fwrite_t_JDSP(const void* buf, int size, int count, const char* name, int fill);
// Closes every file and empties every slot and both trigger caches (the engine's stop).
void KYZ_fcloseall_JDSP(void);
// 1 when a file of that path exists, 0 otherwise; the answer is cached until KYZ_fcloseall_JDSP.
int KYZ_findfile_JDSP(const char* path);
// KYZ_fwrite_t_JDSP of prefix + name when its trigger file exists or force is non-zero; -54321
// (nothing written) otherwise, and always while dumps are off.
int KYZ_fwrite_findordef(const void* buf, int size, int count, const char* name, int fill, int force);
// KYZ_findfile_JDSP(prefix + name); 0 while dumps are off.
int KYZ_findfile(const char* name);
// KYZ_fwrite_t_JDSP of prefix + name without the trigger test.
int KYZ_fwritefile(const void* buf, int size, int count, const char* name, int fill);
int KYZ_freadfile(void* buf, int size, int count, const char* name);
// Opens a WAV file and reads its header: 0 with the file positioned at the first sample; 1 no free
// slot; 2 not a PCM WAV file of the accepted form (at most one chunk between format and data); 5 the
// file cannot be opened or its 44-byte header read; 6 the format extension runs past the end; 7 the
// chunk before the data runs past the end. The out arguments are set once the header is read; after
// a failure with the file open the slot stays taken until closed by path.
int KYZ_freadwavhead(int* channels, int* sampleRate, int* bits, const char* path);
// Samples written to the WAV file of that path (created with a placeholder header on first use);
// 0 when every slot is taken or the file cannot be created.
int KYZ_fwritewavpcm(const int16_t* samples, int count, const char* path);
// The same under the time-stamped file name "HH-MM-SS-" + name (the slot keeps the name); 0 while
// dumps are off.
int KYZ_fwritewavpcm_t(const int16_t* samples, int count, const char* name);
// Writes the final 16-bit PCM header, closes and frees the slot; the close result, 0 for a slot
// without a file, non-zero when no slot has the path.
int KYZ_fclosewav(int channels, int sampleRate, const char* path);
// count = bytes / 3; sample i = the little-endian 16-bit value at bytes 3i+1, 3i+2.
void KYZ_bit24to16(int16_t* out, int32_t* count, const uint8_t* in, int bytes);

}  // extern "C"
