/*
 * Resolves the AAC plug-in's creators by symbol name and calls them through the function types of
 * the header. The two creators go through PluginEntry, which offers the engine log before the
 * creator symbol is looked up, and a missing library or symbol becomes a null codec.
 */
#include "codecs/fdk_aac_plugin.h"

#include "engineos/load_lib.h"
#include "engineos/pyxo_log.h"

namespace {

constexpr int kAacOutBufBytes = 1060;

// The plug-in's entry, after handing it the engine log when it takes one; null when missing.
void* PluginEntry(const char* symbol) {
  void* lib = PX::LoadCodecLibrary(PX::kFdkAacLibraryName);
  if (!lib) return nullptr;
  if (auto setLog = reinterpret_cast<KyzAacSetLogFunc>(PX::GetFuncPtr(lib, "KYZ_aac_set_log_func")))
    setLog(&PyxoLogPrintf);
  return PX::GetFuncPtr(lib, symbol);
}

}  // namespace

bool KYZFDKAAC_CanCreate() {
  // The static keeps the first probe's answer, while CreateEnc and CreateDec look the plug-in up
  // again on every call.
  static const bool canCreate = [] {
    void* lib = PX::LoadCodecLibrary(PX::kFdkAacLibraryName);
    return lib && PX::GetFuncPtr(lib, "KYZ_CreateAACStreamEncoder");
  }();
  return canCreate;
}

namespace PX {

int CFDKAACEnc::CanCreateEnc() { return KYZFDKAAC_CanCreate() ? 1 : 0; }

CEncBase* CFDKAACEnc::CreateEnc(int rate, int channels, int duration, int codec) {
  auto create = reinterpret_cast<KyzCreateAACStreamEncoder>(PluginEntry("KYZ_CreateAACStreamEncoder"));
  return create ? create(rate, channels, duration, codec) : nullptr;
}

int CFDKAACEnc::CalcOutBufSize(int, int, int, int) { return kAacOutBufBytes; }

CDecBase* CFDKAACDec::CreateDec(int rate, int channels, int duration, int codec) {
  auto create = reinterpret_cast<KyzCreateAACStreamDecoder>(PluginEntry("KYZ_CreateAACStreamDecoder"));
  return create ? create(rate, channels, duration, codec) : nullptr;
}

// The channel count plays no part: 48000 gives 3840 bytes for mono too.
int CFDKAACDec::CalcInBufSize(int rate, int, int, int) { return rate * 4 / 50; }

}  // namespace PX
