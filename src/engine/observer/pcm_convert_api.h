// pcm_convert_api.h: the PCM converter as plain C functions over an opaque handle, for the library's
// users outside the engine (the speech-recognition channel, the accompaniment's preview delay test).
// Threads: no locks; one handle must not be used by two threads at once.
#pragma once

extern "C" {

// A new converter (copying until a format is set), or null when memory is short.
void* CreatePCMFormatConvert();
// Destroys it; null is ignored.
void DestroyCPCMFormatConvert(void* conv);
// -1 for a null handle or a conversion the converter cannot make; otherwise 0.
int SetConvertFormat(void* conv, int inRate, int inChannels, int outRate, int outChannels);
// Reports the conversion set last (0 for each value while none is); -1 for a null handle or
// pointer.
int GetConvertFormat(void* conv, int* inRate, int* inChannels, int* outRate, int* outChannels);
// Converts inBytes into at most outBytes; the bytes written, or -1 for a null handle or buffer or a
// zero byte count.
int ConvertProcess(void* conv, const unsigned char* in, int inBytes, unsigned char* out, int outBytes);
// Clears the resampler's history; -1 for a null handle.
int ResetConvert(void* conv);

}  // extern "C"
