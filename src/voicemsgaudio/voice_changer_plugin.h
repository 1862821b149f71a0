// voice_changer_plugin.h: the voice changer that played voice messages may run through. No voice
// changer is built into the library: a host that has one links it into its process and registers
// it with the engine's plug-in classes (engineos/load_lib.h) under "libkyzvoicechanger", with a
// table answering the four symbol names below. Without it the functions fail and voice types
// other than 0 are refused.
// Threads: any thread; an instance is used by one thread at a time (the voice thread).
#pragma once

#include <cstdint>

constexpr const char* kVoiceChangerLibraryName = "libkyzvoicechanger";
constexpr const char* kVoiceChangerCreateSymbol = "KYZ_libVoiceChangerCreate_API";
constexpr const char* kVoiceChangerResetSymbol = "KYZ_libVoiceChangerReset_API";
constexpr const char* kVoiceChangerCalcuSymbol = "KYZ_libVoiceChangerCalcu_API";
constexpr const char* kVoiceChangerRunSymbol = "KYZ_libVoiceChangerRun_API";

// What the plug-in's table entries point at.
typedef int (*PfnVoiceChangerCreate)(void** handle);
typedef int (*PfnVoiceChangerReset)(void* instance);
typedef int (*PfnVoiceChangerCalcu)(void* instance, int32_t sampleRate, int32_t channels, int32_t voiceKind,
                                    int32_t environment);
typedef int (*PfnVoiceChangerRun)(void* instance, const int16_t* input, int32_t sampleCount, int16_t* output,
                                  int32_t* outCount);

// The registered plug-in's four entry points, or all null (logged) when it or one of them is
// missing. `owner` identifies the registered class, so that an instance is never handed to
// another plug-in than the one that made it.
struct VoiceChangerEntries {
  const void* owner = nullptr;
  PfnVoiceChangerCreate create = nullptr;
  PfnVoiceChangerReset reset = nullptr;
  PfnVoiceChangerCalcu calcu = nullptr;
  PfnVoiceChangerRun run = nullptr;
};
VoiceChangerEntries KYZ_libVoiceChangerFind();

// True when a complete voice-changer plug-in is registered.
bool KYZ_libVoiceChanger_CanCreate();

// The plug-in's operations; -1 without the plug-in (Create then leaves the handle null).
int KYZ_libVoiceChangerCreate_API(void** handle);
int KYZ_libVoiceChangerReset_API(void* instance);
int KYZ_libVoiceChangerCalcu_API(void* instance, int32_t sampleRate, int32_t channels, int32_t voiceKind,
                                 int32_t environment);
int KYZ_libVoiceChangerRun_API(void* instance, const int16_t* input, int32_t sampleCount, int16_t* output,
                               int32_t* outCount);
