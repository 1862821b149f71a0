// The shared unit's loopback helpers: the observer's "eLoopback" source mixed into a 16-bit block,
// the output meter, and the two-input mix.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/observer/pyxo_data_observer.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "nodes/device/audio_unit_generic_impl.h"

namespace {

// Reads and mixes of the loopback source both name this format. One sample takes two bytes, so a
// 960-byte block is 480 samples, or 10 ms.
constexpr CPYXODataInterface::audio_param kLoopbackFormat = {48000, 1, 16};
constexpr int kMixManagerMaxSamples = 1920;

// Takes an int because the sum of two 16-bit samples overflows int16: 30000 + 10000 = 40000 comes
// back as 32767, and -32768 as -32767.
int16_t Saturate32767(int v) { return static_cast<int16_t>(std::min(32767, std::max(-32767, v))); }

}  // namespace

// An odd last byte is not read. The -1 for a missing observer also ends the drain loop in
// MixWithLoopbackbuf.
int AudioUnitGenericImpl::ReadBufFromLoopbackBuf(unsigned char* buffer, int bytes) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
  if (!observer) return -1;
  return observer->ReadDataBySamplesWithoutresample(PX::eLoopback, buffer, bytes / 2, &kLoopbackFormat);
}

int AudioUnitGenericImpl::MixWithLoopbackbuf(unsigned char* buffer, int bytes) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
  // With the source disabled the block stays as it is and the meter is not fed from here either.
  if (!observer || !observer->isenable(PX::eLoopback)) return 0;
  // The temporary block is the unit's own; a larger block mixes what fits.
  bytes = std::min(bytes, static_cast<int>(sizeof m_aLoopBlock));
  // Blocks below one sample must leave here, since the drain count below divides by this size.
  if (bytes < 2) return 0;
  unsigned char* tmp = reinterpret_cast<unsigned char*>(m_aLoopBlock);
  if (m_bLoopbackFirstRead) {
    PYXO_LOG(PYXO_LOG_INFO, "AudioUnitGenericImpl::PlayoutHandlerImpl Loopback ReadSize = %d\n", bytes);
    // Whatever was buffered before the first read is stale; the ring bounds the drain.
    const int reads = observer->GetRingbufSize() / bytes + 1;
    // Ends at the first non-zero answer or at the count: a reported size of 9600 with 960-byte
    // blocks allows at most 11 reads.
    for (int i = 0; i < reads && ReadBufFromLoopbackBuf(tmp, bytes) == 0; ++i) {
    }
    m_bLoopbackFirstRead = false;
  }
  // A null buffer still consumes one block of the source but mixes nothing. Samples go through
  // memcpy because the byte pointer promises no 16-bit alignment.
  if (ReadBufFromLoopbackBuf(tmp, bytes) == 0 && buffer) {
    for (int i = 0; i + 1 < bytes; i += 2) {
      int16_t a, b;
      memcpy(&a, buffer + i, 2);
      memcpy(&b, tmp + i, 2);
      const int16_t s = Saturate32767(a + b);
      memcpy(buffer + i, &s, 2);
    }
  }
  updataMeter(buffer, bytes);
  return 0;
}

void AudioUnitGenericImpl::ClearOutputMeter() {
  memset(m_aOutMeter, 0, sizeof m_aOutMeter);
  m_nMeterSlot = 0;
  m_nMeterBytes = 0;
}

int AudioUnitGenericImpl::updataMeter(const unsigned char* buffer, int bytes) {
  if (!buffer || bytes < 2) return 0;
  int peak = 0;
  for (int i = 0; i + 1 < bytes; i += 2) {
    int16_t s;
    memcpy(&s, buffer + i, 2);
    // Widened to int before abs, so -32768 counts as 32768, which the 32-bit slots can hold.
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  m_aOutMeter[m_nMeterSlot] = std::max(m_aOutMeter[m_nMeterSlot], peak);
  m_nMeterBytes += static_cast<uint32_t>(bytes);
  // Two seconds of 16-bit output: 48000 Hz mono gives 192000 bytes, which is 200 blocks of 960
  // bytes.
  const uint32_t window = static_cast<uint32_t>(GetRndSr()) * static_cast<uint32_t>(GetRndCh()) * 4;
  if (window == 0 || m_nMeterBytes < window) return 0;
  // The excess carries over to the next window instead of being dropped, so block sizes that do
  // not divide the window cause no drift.
  m_nMeterBytes -= window;
  PX::CPYXOEngineStat::GetInstance()->onReportDevMeter(7, m_aOutMeter[m_nMeterSlot]);
  // The slot index must return to 0 after the fifth window, or the next write would pass the
  // array. The line is thus logged about once per ten seconds of metered output.
  if (++m_nMeterSlot < kMeterSlots) return 0;
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
  PYXO_LOG(PYXO_LOG_INFO, "[Info] HardWare OutDevMeter : %d, %d, %d, %d, %d,loopbackbufsize = %d\n",
           m_aOutMeter[0], m_aOutMeter[1], m_aOutMeter[2], m_aOutMeter[3], m_aOutMeter[4],
           observer ? observer->GetRingbufSize() : 0);
  memset(m_aOutMeter, 0, sizeof m_aOutMeter);
  m_nMeterSlot = 0;
  return 0;
}

int AudioUnitGenericImpl::MixClipping(const short* a, const short* b, short* out, int samples) {
  PX::CPYXODataObserver* observer = PX::CPYXODataObserver::GetDataObServerInstance();
  // Null pointers and empty blocks also take this path, where they are answered with -1.
  if (samples > kMixManagerMaxSamples || !observer || !a || !b || !out || samples < 1)
    return MixClippingoldversion(a, b, out, samples);
  const int r = observer->MixClipping(PX::eLoopback, a, b, out, &kLoopbackFormat, samples * 2);
  // The limiter may reach the most negative sample; the mix keeps to +-32767 either way.
  for (int i = 0; i < samples; ++i) out[i] = std::max<short>(out[i], -32767);
  return r;
}

int AudioUnitGenericImpl::MixClippingoldversion(const short* a, const short* b, short* out, int samples) {
  if (!a || !b || !out || samples <= 0) return -1;
  for (int i = 0; i < samples; ++i) out[i] = Saturate32767(a[i] + b[i]);
  return 0;
}
