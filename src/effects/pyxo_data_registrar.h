// pyxo_data_registrar.h: what a player needs of the engine's data observer, kept below both so that
// the players (this library) and the observer (the engine core above it) form no cycle. It holds
// the observer's frame format and user record, its callback form, the source numbers, the rates it
// accepts, and the small interface through which a player registers and removes its callbacks.
// The observer hands that interface to the players it owns; the engine core names these types
// CPYXODataInterface::audio_param and CPYXODataInterface::usr_data.
// Threads: the interface's members may be called from any thread (the observer locks the source).
#pragma once

#include <cstdint>

namespace PX {

// The format of a frame: 16-bit interleaved PCM; the bit count is carried but sizes never use it.
struct SPYXOAudioParam {
  int nSampleRate;
  int nChannels;
  int nBitsPerSample;
};

// Handed to every callback: the pointer given at registration and, on the network stream only,
// the remote user's id words.
struct SPYXOUsrData {
  void* pUserData;
  uint32_t uidHigh;
  uint32_t uidLow;
};

// A registered callback: source, frame buffer, length in bytes, format, user record; 0 on success.
typedef int (*PYXODataCallback)(int src, char* buf, int* len, SPYXOAudioParam* fmt, SPYXOUsrData* user);

// The observer's sources, by the names its log lines print.
enum EPYXODataSrc {
  eMic = 0,
  eMixToSend = 1,
  eSend = 2,
  eMixToPlay = 3,
  ePlay = 4,
  eNetStream = 5,
  eVoiceDispose = 6,
  eSyncMixtosend = 7,
  eSrcAACRawStraem = 8,
  eLoopback = 9,
  sSrcExternalCap = 10,
  sSrcExternalRnd = 11,
  sSrcSpeakerLoopback = 12,
  eSrcSyncMixtoPlay = 13,
  eSrcSyncMic = 14,
  eSrcSyncPlay = 15,
  eSrcSyncSend = 16,
  eSrcSyncSpeaker = 17,
  eSrcOutLoopback = 18,
  eSrcMixNetStream = 19,
  eSrcPostMixToPlay = 20,
  eSrcMixToMic = 21,
};
constexpr int kPYXODataSrcCount = 22;

// The sample rates the observer accepts for a source format; channels are 1 or 2.
constexpr int kPYXOSampleTableSize = 8;
extern const int sampleTable[kPYXOSampleTableSize];
bool IsPYXOSampleRate(int rate);

// 20 ms of a format in bytes (rate x channels / 25), the unit of every queued frame.
inline int PYXOFrameBytes(int rate, int channels) { return rate * channels / 25; }

class IPYXODataRegistrar {
 public:
  // Appends the callback to the source (once; a second registration changes nothing) with its
  // volume and fade-in, switching the source on; 0, or -1 (bad source, null callback, push mode).
  virtual int reg(int src, PYXODataCallback cb, void* userData, float volume, int fadeInMs) = 0;
  // Removes it (after its fade-out on the fading mix sources); -1 when it is not registered.
  virtual int unreg(int src, PYXODataCallback cb, int fadeOutMs) = 0;
  // The callback's volume as a level 0 to 200 (100 is unity gain).
  virtual int SetDB(int src, PYXODataCallback cb, int level) = 0;
  // The format in which the source hands frames to its callbacks.
  virtual int SetOutputFormat(int src, SPYXOAudioParam* fmt) = 0;

 protected:
  virtual ~IPYXODataRegistrar() = default;
};

}  // namespace PX
