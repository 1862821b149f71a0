/*
 * Forwards voice-changer calls to a plug-in that is looked up afresh on each call; nothing is
 * cached here. The lookup yields all four entry points or none, so a wrapper tests only the
 * pointer it is about to call. Where the call goes through, the plug-in's own result is returned
 * unchanged.
 */
#include "voicemsgaudio/voice_changer_plugin.h"

#include "engineos/load_lib.h"
#include "foundation/log/log_writer.h"

VoiceChangerEntries KYZ_libVoiceChangerFind() {
  VoiceChangerEntries e;
  void* handle = PX::LoadLib(kVoiceChangerLibraryName);
  if (handle == nullptr) return e;
  e.create = reinterpret_cast<PfnVoiceChangerCreate>(PX::GetFuncPtr(handle, kVoiceChangerCreateSymbol));
  e.reset = reinterpret_cast<PfnVoiceChangerReset>(PX::GetFuncPtr(handle, kVoiceChangerResetSymbol));
  e.calcu = reinterpret_cast<PfnVoiceChangerCalcu>(PX::GetFuncPtr(handle, kVoiceChangerCalcuSymbol));
  e.run = reinterpret_cast<PfnVoiceChangerRun>(PX::GetFuncPtr(handle, kVoiceChangerRunSymbol));
  if (!e.create || !e.reset || !e.calcu || !e.run) {
    KYZ_LOGE("voice changer plug-in %s lacks an entry point", kVoiceChangerLibraryName);
    // A fresh struct drops the pointers already found, so a plug-in with three of the four symbols
    // looks the same as an absent one.
    return VoiceChangerEntries();
  }
  // Set only once the table is complete, which is why KYZ_libVoiceChanger_CanCreate can test owner
  // alone.
  e.owner = handle;
  return e;
}

bool KYZ_libVoiceChanger_CanCreate() { return KYZ_libVoiceChangerFind().owner != nullptr; }

int KYZ_libVoiceChangerCreate_API(void** handle) {
  if (handle == nullptr) return -1;
  *handle = nullptr;
  const VoiceChangerEntries e = KYZ_libVoiceChangerFind();
  return e.create ? e.create(handle) : -1;
}

int KYZ_libVoiceChangerReset_API(void* instance) {
  const VoiceChangerEntries e = KYZ_libVoiceChangerFind();
  // A null instance is answered with -1 here and never reaches the plug-in.
  return e.reset && instance ? e.reset(instance) : -1;
}

int KYZ_libVoiceChangerCalcu_API(void* instance, int32_t sampleRate, int32_t channels, int32_t voiceKind,
                                 int32_t environment) {
  const VoiceChangerEntries e = KYZ_libVoiceChangerFind();
  return e.calcu && instance ? e.calcu(instance, sampleRate, channels, voiceKind, environment) : -1;
}

int KYZ_libVoiceChangerRun_API(void* instance, const int16_t* input, int32_t sampleCount, int16_t* output,
                               int32_t* outCount) {
  const VoiceChangerEntries e = KYZ_libVoiceChangerFind();
  return e.run && instance ? e.run(instance, input, sampleCount, output, outCount) : -1;
}
