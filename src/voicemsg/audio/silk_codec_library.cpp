#include "voicemsg/audio/silk_codec_library.h"

#include <atomic>

namespace {

std::atomic<SilkCodecLibrary*> g_library{nullptr};

}  // namespace

void SetSilkCodecLibrary(SilkCodecLibrary* library) { g_library.store(library); }

SilkCodecLibrary* GetSilkCodecLibrary() { return g_library.load(); }
