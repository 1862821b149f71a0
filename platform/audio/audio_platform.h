// audio_platform.h: the platform audio services the engine's device layer calls: output units
// (a voice-processing unit with both buses, HAL units with one direction each), sample converters,
// audio objects with properties and listeners, and the hardware service for a device's mute.
// Everything is served by one of two back ends, chosen at the first call (audio_backend.h): the
// virtual audio device (virtual_audio_device.h) or the system's sound server.
//
// Threads: every function may be called from any thread. Unit callbacks run on the back end's clock
// thread (or the thread stepping the virtual clock in manual mode); property listeners run one at a
// time on one notification thread. AudioOutputUnitStop, AudioUnitUninitialize and
// AudioComponentInstanceDispose return only once no callback of that unit runs (unless called from
// inside one); AudioObjectRemovePropertyListener likewise waits for a running call of that listener.
#pragma once

#include <cstdint>

typedef int32_t OSStatus;
typedef uint32_t AudioObjectID;

// A four-character code as the platform reads it ('dev#' = 0x64657623).
constexpr uint32_t AudioFourCC(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8 | static_cast<unsigned char>(c[3]);
}

// Statuses. Only '!dev' is the platform's own; the others are this stand-in's refusals.
constexpr OSStatus kAudioStatusOk = 0;
constexpr OSStatus kAudioStatusBadDevice = static_cast<OSStatus>(AudioFourCC("!dev"));  // object gone
constexpr OSStatus kAudioStatusUnknownProperty = static_cast<OSStatus>(AudioFourCC("who?"));
constexpr OSStatus kAudioStatusBadPropertySize = static_cast<OSStatus>(AudioFourCC("!siz"));
constexpr OSStatus kAudioStatusIllegalOperation = static_cast<OSStatus>(AudioFourCC("nope"));
constexpr OSStatus kAudioStatusUnsupportedFormat = static_cast<OSStatus>(AudioFourCC("fmt?"));
constexpr OSStatus kAudioStatusBadHandle = static_cast<OSStatus>(AudioFourCC("!hnd"));
constexpr OSStatus kAudioStatusTooManyUnits = static_cast<OSStatus>(AudioFourCC("unt#"));
constexpr OSStatus kAudioStatusInitialized = static_cast<OSStatus>(AudioFourCC("init"));
constexpr OSStatus kAudioStatusUninitialized = static_cast<OSStatus>(AudioFourCC("uini"));
constexpr OSStatus kAudioStatusBadParameter = -50;

// ---- Audio objects ----

constexpr AudioObjectID kAudioObjectUnknown = 0;
constexpr AudioObjectID kAudioObjectSystem = 1;  // holds the device list and the defaults

// Scopes and element.
constexpr uint32_t kAudioScopeGlobal = AudioFourCC("glob");
constexpr uint32_t kAudioScopeInput = AudioFourCC("inpt");
constexpr uint32_t kAudioScopeOutput = AudioFourCC("outp");
constexpr uint32_t kAudioElementMain = 0;

// System object, scope 'glob'.
constexpr uint32_t kAudioSelectorDevices = AudioFourCC("dev#");        // AudioObjectID[], platform order
constexpr uint32_t kAudioSelectorDefaultOutput = AudioFourCC("dOut");  // AudioObjectID, read and write
constexpr uint32_t kAudioSelectorDefaultInput = AudioFourCC("dIn ");   // AudioObjectID, read
constexpr uint32_t kAudioSelectorRunLoop = AudioFourCC("rnlp");        // written as null, ignored
// Devices.
constexpr uint32_t kAudioSelectorName = AudioFourCC("name");          // C string ('inpt'/'outp'/'glob')
constexpr uint32_t kAudioSelectorStreamConfig = AudioFourCC("slay");  // AudioBufferList ('inpt'/'outp')
constexpr uint32_t kAudioSelectorNominalRate = AudioFourCC("nsrt");   // double; 8 or 16 bytes written
constexpr uint32_t kAudioSelectorDataSource = AudioFourCC("ssrc");    // uint32 ('outp')
constexpr uint32_t kAudioSelectorIsAlive = AudioFourCC("livn");       // uint32 (any scope)
constexpr uint32_t kAudioSelectorMute = AudioFourCC("mute");          // uint32 ('outp', settable)
constexpr uint32_t kAudioDataSourceInternalSpeaker = AudioFourCC("ispk");
constexpr uint32_t kAudioDataSourceHeadphones = AudioFourCC("hdpn");

struct AudioObjectPropertyAddress {
  uint32_t selector;
  uint32_t scope;
  uint32_t element;
};

// Called with count 1 and the changed address.
typedef OSStatus (*AudioObjectPropertyListenerProc)(AudioObjectID object, uint32_t count,
                                                    const AudioObjectPropertyAddress* addresses,
                                                    void* context);

// ---- Sample buffers and formats ----

struct AudioBuffer {
  uint32_t channelCount;
  uint32_t byteSize;
  void* data;
};

struct AudioBufferList {
  uint32_t bufferCount;
  AudioBuffer buffers[1];
};

constexpr uint32_t kAudioFormatLinearPCM = AudioFourCC("lpcm");
constexpr uint32_t kAudioFormatFlagIsFloat = 0x1;
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 0x4;
constexpr uint32_t kAudioFormatFlagIsPacked = 0x8;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 0x20;
constexpr uint32_t kAudioFormatFlagsFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;  // 9
constexpr uint32_t kAudioFormatFlagsInt16Packed =
    kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;  // 0x0C

// Interleaved linear PCM: packed 16-bit signed integers or packed 32-bit floats are served.
struct AudioStreamBasicDescription {
  double sampleRate;
  uint32_t formatId;
  uint32_t formatFlags;
  uint32_t bytesPerPacket;
  uint32_t framesPerPacket;
  uint32_t bytesPerFrame;
  uint32_t channelsPerFrame;
  uint32_t bitsPerChannel;
  uint32_t reserved;
};

// Passed through to the callbacks; the clock fills the time stamp.
typedef uint32_t AudioUnitRenderActionFlags;
struct AudioTimeStamp {
  double sampleTime;  // frames since the clock started
  uint64_t hostTime;  // monotonic nanoseconds when the period began
  uint32_t flags;
};

// ---- Output units ----

constexpr uint32_t kAudioUnitTypeOutput = AudioFourCC("auou");
constexpr uint32_t kAudioUnitSubTypeVoiceProcessingIO = AudioFourCC("vpio");
constexpr uint32_t kAudioUnitSubTypeHALOutput = AudioFourCC("ahal");
constexpr uint32_t kAudioUnitManufacturerApple = AudioFourCC("appl");

struct AudioComponentDescription {
  uint32_t type;
  uint32_t subtype;
  uint32_t manufacturer;  // a zero field matches any
  uint32_t flags;
  uint32_t flagsMask;
};

typedef struct OpaqueAudioComponent* AudioComponent;
typedef struct OpaqueAudioUnit* AudioComponentInstance;
typedef AudioComponentInstance AudioUnit;
typedef struct OpaqueAudioConverter* AudioConverterRef;

// Unit scopes and buses.
constexpr uint32_t kAudioUnitScopeGlobal = 0;
constexpr uint32_t kAudioUnitScopeInput = 1;
constexpr uint32_t kAudioUnitScopeOutput = 2;
constexpr uint32_t kAudioUnitBusOutput = 0;  // element 0: the speaker side
constexpr uint32_t kAudioUnitBusInput = 1;   // element 1: the microphone side

// Unit properties.
constexpr uint32_t kAudioUnitPropertyStreamFormat =
    8;  // capture side: scope 2 element 1; play side: scope 1 element 0
constexpr uint32_t kAudioUnitPropertySetRenderCallback = 23;  // scope 1 element 0
constexpr uint32_t kAudioUnitPropertyCurrentDevice = 2000;    // scope 0; element 0 output, 1 input
constexpr uint32_t kAudioUnitPropertyEnableIO =
    2003;  // uint32; input: scope 1 element 1, output: scope 2 element 0
constexpr uint32_t kAudioUnitPropertySetInputCallback = 2005;       // scope 0 element 1
constexpr uint32_t kAudioUnitPropertyBypassVoiceProcessing = 2100;  // uint32, scope 0 element 0, 'vpio' only

// Input callbacks get bus 1 and no buffer list (they pull with AudioUnitRender); render callbacks get
// bus 0 and a one-buffer list in the play-side format to fill. Both answer 0.
typedef OSStatus (*AURenderCallback)(void* context, AudioUnitRenderActionFlags* flags,
                                     const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                     AudioBufferList* data);

struct AURenderCallbackStruct {
  AURenderCallback proc;
  void* context;
};

extern "C" {

// The next component after `component` (null: the first) matching desc; null when none.
AudioComponent AudioComponentFindNext(AudioComponent component, const AudioComponentDescription* desc);
// A new unit: at most one 'vpio' and three 'ahal' units live at a time.
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
// Checks the enabled directions (one per 'ahal' unit), their devices and formats.
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
// A started unit is called every clock period.
OSStatus AudioOutputUnitStart(AudioUnit unit);
OSStatus AudioOutputUnitStop(AudioUnit unit);
OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                              const void* data, uint32_t size);
// *size is the room at data on entry, the bytes written on return.
OSStatus AudioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, void* data,
                              uint32_t* size);
// Only inside the unit's input callback, for bus 1: fills the list's first buffer (byte size at
// least frames x bytes per frame) with the period's input in the capture-side format.
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         uint32_t bus, uint32_t frames, AudioBufferList* data);

// Packed float32 <-> packed int16 at the same rate and channel count (float x 32768 rounded and
// clamped; int16 / 32768).
OSStatus AudioConverterNew(const AudioStreamBasicDescription* source,
                           const AudioStreamBasicDescription* destination, AudioConverterRef* converter);
// *outputSize is the room at output on entry, the bytes written on return.
OSStatus AudioConverterConvertBuffer(AudioConverterRef converter, uint32_t inputSize, const void* input,
                                     uint32_t* outputSize, void* output);
OSStatus AudioConverterDispose(AudioConverterRef converter);

// The qualifier is not used. A removed device answers '!dev' for every property.
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        uint32_t qualifierSize, const void* qualifier, uint32_t* size);
// *size is the room at data on entry, the bytes written on return ('dev#' writes the ids that fit,
// 'name' a cut, terminated string).
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    uint32_t qualifierSize, const void* qualifier, uint32_t* size,
                                    void* data);
OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                    uint32_t qualifierSize, const void* qualifier, uint32_t size,
                                    const void* data);
OSStatus AudioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                        AudioObjectPropertyListenerProc listener, void* context);
OSStatus AudioObjectRemovePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                           AudioObjectPropertyListenerProc listener, void* context);

bool AudioHardwareServiceHasProperty(AudioObjectID object, const AudioObjectPropertyAddress* address);
OSStatus AudioHardwareServiceIsPropertySettable(AudioObjectID object,
                                                const AudioObjectPropertyAddress* address, bool* settable);
OSStatus AudioHardwareServiceSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             uint32_t qualifierSize, const void* qualifier, uint32_t size,
                                             const void* data);

}  // extern "C"
