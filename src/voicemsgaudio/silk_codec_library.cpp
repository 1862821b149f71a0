#include "voicemsgaudio/silk_codec_library.h"

#include <atomic>

#include "voicemsgaudio/silk_sdk_codec_library.h"

namespace {

// Stateless, so it needs no construction order: the installed pointer is set before any code runs.
nskyz::av::SilkSdkCodecLibrary g_sdk;
std::atomic<SilkCodecLibrary*> g_library{&g_sdk};

}  // namespace

void SetSilkCodecLibrary(SilkCodecLibrary* library) { g_library.store(library); }

SilkCodecLibrary* GetSilkCodecLibrary() { return g_library.load(); }

SilkCodecLibrary* DefaultSilkCodecLibrary() { return &g_sdk; }
