#include "nodes/device/aud_dev_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/parser/parser.h"
#include "engine/stat/pyxo_engine_stat.h"

namespace {

constexpr uint32_t kErrorBits = 32;
constexpr int kPreferredRate = 48000;
constexpr int kDefaultChannels = 1;
constexpr int kLoudSample = 100;    // FrameIsMute: magnitudes from here on are loud
constexpr int kQuietPerLoud = 100;  // quiet samples one loud sample may stand among

std::atomic<uint32_t> g_deviceErrorMask{0};

// A non-negative value truncated into 32 bits; NaN and negatives give 0, too large the maximum.
uint32_t ToU32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

}  // namespace

namespace PX {

int CAudDevBase::SetDevVol(uint32_t volume) {
  const uint32_t v = std::min(volume, m_nVolLimit);
  float r = 0.0f;
  if (m_nVolMax > m_nVolMin)
    r = (static_cast<float>(v) - static_cast<float>(m_nVolMin)) / static_cast<float>(m_nVolMax - m_nVolMin);
  int result = OnDigitalGain(std::max(r, 1.0f));
  const float d = r > 1.0f ? 1.0f : std::max(std::min(r + kDevVolFloor, 1.0f), 0.0f);
  const uint32_t linear = DevRangeEmpty() ? 0 : ToU32(d * DevRange() + static_cast<float>(m_nDevVolMin));
  result |= OnVolLinear(linear);
  if (m_bAutoAlignMeterGain) m_fPostGain.store(d, std::memory_order_relaxed);
  return result;
}

int CAudDevBase::GetDevVol(uint32_t* volume) {
  if (!volume) return PX::kFWErrNullPointer;
  uint32_t linear = 0;
  const int result = GetVolLinear(&linear);
  const float ratio =
      DevRangeEmpty() ? 0.0f : (static_cast<float>(linear) - static_cast<float>(m_nDevVolMin)) / DevRange();
  const float gain = std::max(GetDigitalGain(), 1.0f);
  const float span = static_cast<float>(m_nVolMax) - static_cast<float>(m_nVolMin);
  const uint32_t v = ToU32(gain * ratio * span + static_cast<float>(m_nVolMin) + 0.5f);
  *volume = std::min(v, m_nVolLimit);
  return result;
}

int CAudDevBase::OnVolLinear(uint32_t linear) {
  float dB = m_fMaxAttDb;
  if (linear > m_nDevVolMin && !DevRangeEmpty()) {
    dB = 20.0f * std::log10(static_cast<float>(linear - m_nDevVolMin) / DevRange());
    dB = std::max(dB, m_fMaxAttDb);
  }
  return OnVolDB(dB);
}

int CAudDevBase::GetVolLinear(uint32_t* linear) {
  if (!linear) return PX::kFWErrNullPointer;
  float dB = 0.0f;
  const int result = GetVolDB(&dB);
  *linear = m_nDevVolMin;
  if (dB > m_fMaxAttDb)
    *linear = ToU32(std::pow(10.0f, dB / 20.0f) * DevRange() + static_cast<float>(m_nDevVolMin) + 0.5f);
  return result;
}

int CAudDevBase::OnDigitalGain(float gain) {
  m_fDigitalGain.store(gain, std::memory_order_relaxed);
  return 0;
}

float CAudDevBase::GetDigitalGain() { return m_fDigitalGain.load(std::memory_order_relaxed); }

int CAudDevBase::EnableMeter(bool on) {
  m_bMeterEnabled.store(on, std::memory_order_relaxed);
  return 0;
}

int CAudDevBase::GetDevMeter() { return static_cast<int>(m_fMeterValue.load(std::memory_order_relaxed)); }

int CAudDevBase::UpdateMeter(uint32_t peak) {
  m_nMeterUpdates.fetch_add(1, std::memory_order_relaxed);
  const float decayed =
      m_fMeterValue.load(std::memory_order_relaxed) * m_fMeterDecay.load(std::memory_order_relaxed);
  m_fMeterValue.store(std::max(decayed, static_cast<float>(peak)), std::memory_order_relaxed);
  return 0;
}

int CAudDevBase::GetDevLvl(uint32_t* level) {
  if (!level) return PX::kFWErrNullPointer;
  const uint32_t updates = m_nMeterUpdates.load(std::memory_order_relaxed);
  if (updates == m_nLastSeenUpdates.load(std::memory_order_relaxed)) {
    const int32_t stale = std::min(m_nStaleReads.load(std::memory_order_relaxed) + 1, kStaleReads);
    m_nStaleReads.store(stale, std::memory_order_relaxed);
    if (stale >= kStaleReads) m_fMeterValue.store(0.0f, std::memory_order_relaxed);
  } else {
    m_nStaleReads.store(0, std::memory_order_relaxed);
  }
  m_nLastSeenUpdates.store(updates, std::memory_order_relaxed);
  const uint32_t fullScale = m_nMeterFullScale.load(std::memory_order_relaxed);
  const float value = m_fMeterValue.load(std::memory_order_relaxed) * GetPostGain() *
                      static_cast<float>(m_nMeterMax.load(std::memory_order_relaxed));
  *level = fullScale == 0 ? 0 : ToU32(value / static_cast<float>(fullScale));
  return 0;
}

int CAudDevBase::FrameIsMute(const uint8_t* data, int length, bool* mute) {
  if (!mute) return PX::kFWErrNullPointer;
  if (!data || length < 2) {
    *mute = true;
    return 0;
  }
  int64_t quiet = 0;
  int64_t loud = 0;
  for (int i = 0; i + 1 < length; i += 2) {
    int16_t s;
    memcpy(&s, data + i, sizeof s);
    if (std::abs(static_cast<int>(s)) < kLoudSample) {
      ++quiet;
    } else {
      ++loud;
    }
  }
  *mute = loud * kQuietPerLoud <= quiet;
  return 0;
}

int CAudDevBase::SetPostGain(float gain) {
  m_fPostGain.store(gain, std::memory_order_relaxed);
  return 0;
}

int CAudDevBase::SetDevVolMaxAtt(float dB) {
  m_fMaxAttDb = dB;
  return 0;
}

int CAudDevBase::SetMeterDecayFactor(float factor) {
  m_fMeterDecay.store(factor, std::memory_order_relaxed);
  return 0;
}

int CAudDevBase::SetMeterMax(uint32_t max) {
  m_nMeterMax.store(max, std::memory_order_relaxed);
  return 0;
}

int CAudDevBase::SetAutoAlignMeterGain(bool on) {
  m_bAutoAlignMeterGain = on;
  return 0;
}

int CAudDevBase::SetVolRange(uint32_t minimum, uint32_t maximum, uint32_t limit) {
  m_nVolMin = minimum;
  m_nVolMax = maximum;
  m_nVolLimit = limit;
  if (!m_bDevVolRangeSet) {
    m_nDevVolMin = minimum;
    m_nDevVolMax = maximum;
  }
  return 0;
}

int CAudDevBase::SetDevVolRange(uint32_t minimum, uint32_t maximum) {
  m_nDevVolMin = minimum;
  m_nDevVolMax = maximum;
  m_bDevVolRangeSet = true;
  return 0;
}

}  // namespace PX

extern "C" {

void RecordiOSAudioDeviceError(int type) {
  const uint32_t bit = 1u << (static_cast<uint32_t>(type) % kErrorBits);
  const uint32_t mask = g_deviceErrorMask.fetch_or(bit, std::memory_order_relaxed) | bit;
  PX::CPYXOEngineStat::GetInstance()->onReportDeviceErrorCode(static_cast<int>(mask));
}

void RecorveriOSAudioDeviceError() {
  if (g_deviceErrorMask.exchange(0, std::memory_order_relaxed) != 0)
    PX::CPYXOEngineStat::GetInstance()->onReportDeviceErrorCode(0);
}

int GetiOSAudioDeviceError(uint32_t* mask) {
  if (!mask) return PX::kFWErrNullPointer;
  *mask = g_deviceErrorMask.load(std::memory_order_relaxed);
  return 0;
}

int PyxoGetPreferredHardwareSampleRate() { return kPreferredRate; }
int PyxoGetOutputChannels() { return kDefaultChannels; }
int PyxoGetInputChannels() { return kDefaultChannels; }

}  // extern "C"
