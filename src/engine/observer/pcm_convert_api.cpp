/*
 * Wraps the C++ PCM converter in C functions, so a caller holds only an untyped pointer. Creating
 * allocates a handle, a format call sets the conversion, process calls run audio through it, and
 * destroying frees it. The handle keeps a copy of the last accepted conversion for reporting.
 */
#include "engine/observer/pcm_convert_api.h"

#include <new>

#include "pcm/pcm_format_convert.h"

namespace {

// The handle: the converter and the conversion it was last set to, which the converter itself does
// not report.
struct PcmConvertHandle {
  CPCMFormatConvert convert;
  int inRate = 0;
  int inChannels = 0;
  int outRate = 0;
  int outChannels = 0;
};

PcmConvertHandle* Handle(void* conv) { return static_cast<PcmConvertHandle*>(conv); }

}  // namespace

extern "C" {

void* CreatePCMFormatConvert() { return new (std::nothrow) PcmConvertHandle(); }

void DestroyCPCMFormatConvert(void* conv) { delete Handle(conv); }

int SetConvertFormat(void* conv, int inRate, int inChannels, int outRate, int outChannels) {
  PcmConvertHandle* h = Handle(conv);
  if (!h) return -1;
  // The converter decides first: after a refusal the four recorded values stay as they were, so
  // GetConvertFormat still reports the last accepted conversion.
  if (h->convert.SetFormat(inRate, inChannels, outRate, outChannels) != 0) return -1;
  h->inRate = inRate;
  h->inChannels = inChannels;
  h->outRate = outRate;
  h->outChannels = outChannels;
  return 0;
}

int GetConvertFormat(void* conv, int* inRate, int* inChannels, int* outRate, int* outChannels) {
  const PcmConvertHandle* h = Handle(conv);
  // Every pointer is checked before the first write, so a failed call changes no output.
  if (!h || !inRate || !inChannels || !outRate || !outChannels) return -1;
  *inRate = h->inRate;
  *inChannels = h->inChannels;
  *outRate = h->outRate;
  *outChannels = h->outChannels;
  return 0;
}

int ConvertProcess(void* conv, const unsigned char* in, int inBytes, unsigned char* out, int outBytes) {
  PcmConvertHandle* h = Handle(conv);
  if (!h || !in || !out || inBytes == 0 || outBytes == 0) return -1;
  return h->convert.Process(in, inBytes, out, outBytes);
}

int ResetConvert(void* conv) {
  PcmConvertHandle* h = Handle(conv);
  if (!h) return -1;
  h->convert.ResetResample();
  return 0;
}

}  // extern "C"
