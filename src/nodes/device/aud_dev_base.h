// aud_dev_base.h: the device-facing half of every capture and render node. It maps the volume
// scale callers use onto the device's linear scale (a volume above the scale's maximum becomes a
// digital gain above 1, up to the limit), converts linear volumes to dB for devices that speak dB,
// and keeps a decaying peak meter that reads 0 once it has gone stale. Device enumeration and
// selection belong to the platform nodes.
// Also here: the process-wide device error mask, and the platform's default rate and channels.
// Threads: the meter is updated on the node's capture or render thread and read on any thread;
// volume, gain and meter settings come from the engine's control thread and are read every frame,
// so every field that crosses threads is an atomic word. The volume ranges themselves are set and
// read on the control thread. The error mask may be changed from any device thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace PX {

class CAudDevBase {
 public:
  static constexpr int kNotSupported = -1;
  static constexpr uint32_t kDefaultVolMax = 65535;
  static constexpr float kDefaultMaxAttDb = -100.0f;
  static constexpr float kDefaultMeterDecay = 0.94f;
  static constexpr uint32_t kDefaultMeterFullScale = 32768;
  static constexpr uint32_t kDefaultMeterMax = 65535;
  static constexpr int kStaleReads = 5;
  // Added to every volume ratio below 1 before it goes to the device, so volume 0 keeps the device
  // just above its minimum.
  static constexpr float kDevVolFloor = 0.001511f;

  CAudDevBase() = default;
  virtual ~CAudDevBase() = default;
  CAudDevBase(const CAudDevBase&) = delete;
  CAudDevBase& operator=(const CAudDevBase&) = delete;

  // Device enumeration and selection: the platform node's.
  virtual int GetDevCnt(int* count) = 0;
  virtual int GetDevName(int index, char* name, int nameLen, char* id, int idLen) = 0;
  virtual int SelDev(int index) = 0;
  virtual int GetSelDev(int* index) = 0;
  virtual bool IsDevStarted() = 0;
  virtual int GetDeviceErrorCode() { return 0; }
  virtual int SetMute(bool /*mute*/) { return kNotSupported; }
  // The device's linear volume mapped back onto the caller's scale, times the digital gain, capped
  // at the limit; GetVolLinear's result.
  virtual int GetDevVol(uint32_t* volume);
  // Clamps to the limit and hands the device its linear volume (the part above the maximum goes to
  // the digital gain); the OR of OnDigitalGain's and OnVolLinear's results. An empty volume range
  // gives the device its minimum and gain 1.
  virtual int SetDevVol(uint32_t volume);
  // The meter scaled to the meter maximum; 0 once the meter has had no update for five reads. 0.
  virtual int GetDevLvl(uint32_t* level);
  virtual int EnableMeter(bool on);
  virtual int GetDevMeter();
  virtual int GetRenderSessionVolume(float* /*volume*/) { return 0; }
  virtual int GetRenderSessionMute(bool* /*mute*/) { return 0; }
  virtual int SetRenderSessionVolume(float /*volume*/) { return 0; }
  virtual int SetRenderSessionMute(bool /*mute*/) { return 0; }
  virtual int GetCurrentDeviceInfo(char* name, int nameLen, char* id, int idLen) = 0;
  virtual int SetDeviceList(void* /*list*/, int /*count*/) { return 0; }
  // The device's dB setter and getter; a dB device overrides these two only.
  virtual int OnVolDB(float /*dB*/) { return 0; }
  // The linear volume as dB (the maximum attenuation at or below the device minimum); OnVolDB's
  // result.
  virtual int OnVolLinear(uint32_t linear);
  virtual int GetVolDB(float* /*dB*/) { return 0; }
  // GetVolDB's dB as a linear volume; GetVolDB's result.
  virtual int GetVolLinear(uint32_t* linear);
  virtual int OnDigitalGain(float gain);
  virtual float GetDigitalGain();
  // mute = at most one loud sample (magnitude 100 or more) per hundred quiet ones; true for fewer
  // than 2 bytes. 0 (kFWErrNullPointer for a null mute).
  virtual int FrameIsMute(const uint8_t* data, int length, bool* mute);

  int SetPostGain(float gain);
  int SetDevVolMaxAtt(float dB);
  int SetMeterDecayFactor(float factor);
  int SetMeterMax(uint32_t max);
  int SetAutoAlignMeterGain(bool on);
  // The caller's scale; the device scale follows it until SetDevVolRange has been called. 0.
  int SetVolRange(uint32_t minimum, uint32_t maximum, uint32_t limit);
  int SetDevVolRange(uint32_t minimum, uint32_t maximum);
  // One meter update with the frame's largest absolute sample: the meter decays by its factor
  // and takes the peak when that is higher. 0.
  int UpdateMeter(uint32_t peak);

  float GetPostGain() const { return m_fPostGain.load(std::memory_order_relaxed); }
  float GetMeterValue() const { return m_fMeterValue.load(std::memory_order_relaxed); }
  bool IsMeterEnabled() const { return m_bMeterEnabled.load(std::memory_order_relaxed); }

 private:
  // The ranges below count as empty unless their maximum exceeds their minimum.
  bool DevRangeEmpty() const { return m_nDevVolMax <= m_nDevVolMin; }
  float DevRange() const { return static_cast<float>(m_nDevVolMax - m_nDevVolMin); }

  // Meter: updated on the node's thread, read and reset on the reader's.
  std::atomic<uint32_t> m_nMeterUpdates{0};
  std::atomic<uint32_t> m_nLastSeenUpdates{0};
  std::atomic<int32_t> m_nStaleReads{0};
  std::atomic<bool> m_bMeterEnabled{true};  // stored only: the meter runs whatever its value
  std::atomic<uint32_t> m_nMeterFullScale{kDefaultMeterFullScale};
  std::atomic<float> m_fDigitalGain{1.0f};
  std::atomic<float> m_fPostGain{1.0f};
  std::atomic<float> m_fMeterValue{0.0f};
  // Control thread only.
  uint32_t m_nVolMin = 0;
  uint32_t m_nVolMax = kDefaultVolMax;
  uint32_t m_nVolLimit = kDefaultVolMax;
  uint32_t m_nDevVolMin = 0;
  uint32_t m_nDevVolMax = kDefaultVolMax;
  float m_fMaxAttDb = kDefaultMaxAttDb;
  std::atomic<float> m_fMeterDecay{kDefaultMeterDecay};
  std::atomic<uint32_t> m_nMeterMax{kDefaultMeterMax};
  bool m_bAutoAlignMeterGain = false;
  bool m_bDevVolRangeSet = false;
};

}  // namespace PX

extern "C" {

// Sets bit (type mod 32) of the device error mask and reports the whole mask to the engine status.
void RecordiOSAudioDeviceError(int type);
// A non-empty mask is cleared and 0 reported; an empty one is left alone and nothing reported.
void RecorveriOSAudioDeviceError();
// Copies the mask; 0 (kFWErrNullPointer for null).
int GetiOSAudioDeviceError(uint32_t* mask);

int PyxoGetPreferredHardwareSampleRate();  // 48000
int PyxoGetOutputChannels();               // 1
int PyxoGetInputChannels();                // 1

}  // extern "C"
