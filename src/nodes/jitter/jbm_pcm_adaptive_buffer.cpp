#include "nodes/jitter/jbm_pcm_adaptive_buffer.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"

namespace PX {

namespace {

constexpr int kLogInfo = 2;
constexpr int kSlotMs = 20;
constexpr int kMaxArqHoldMs = 2000;
constexpr int kFecShortPercent = 60;
constexpr int kFecEstimateMinPacketMs = 51;
constexpr float kAccelerateStep = 1.33f;
constexpr float kStretchStep = 1.0f / 0.66f;
constexpr int kConcealedRunBlocks = 5;

uint32_t TickMs() { return static_cast<uint32_t>(xc_tick_count()); }

// A rate scaled by 2^14 in 1/10000.
uint32_t Per10000(uint32_t q14) { return static_cast<uint32_t>((static_cast<uint64_t>(q14) * 10000) >> 14); }

int SamplesToMs(int64_t samples, int rate) { return rate > 0 ? static_cast<int>(samples * 1000 / rate) : 0; }

}  // namespace

CJbmPcmAdaptiveBuffer::CJbmPcmAdaptiveBuffer() {
  m_oDelayManager.emplace(kMaxPacketsInBuffer, &m_oPeakDetector);
  for (auto& pair : m_aFecHistory) pair[0] = pair[1] = -1;
}

CJbmPcmAdaptiveBuffer::~CJbmPcmAdaptiveBuffer() { pyxo_apa_exit(&m_pApa); }

bool CJbmPcmAdaptiveBuffer::Reserve(int frameBytes) {
  if (frameBytes <= m_nCapacityBytes && m_pSlotMemory) return true;
  const size_t total = static_cast<size_t>(frameBytes) * kSlotCount;
  std::unique_ptr<uint8_t[]> slots(new (std::nothrow) uint8_t[total]);
  std::unique_ptr<uint8_t[]> staging(new (std::nothrow) uint8_t[total]);
  std::unique_ptr<int16_t[]> work(new (std::nothrow) int16_t[static_cast<size_t>(frameBytes) / 2 + 1]);
  if (!m_pPlc) m_pPlc.reset(new (std::nothrow) PyxoLowcFE());
  if (!slots || !staging || !work || !m_pPlc) return false;
  m_pSlotMemory = std::move(slots);
  m_pStaging = std::move(staging);
  m_pWorkFrame = std::move(work);
  m_nCapacityBytes = frameBytes;
  return true;
}

int CJbmPcmAdaptiveBuffer::Init(int frameBytes, IJbmPcmBufferOwner* owner, int initMs) {
  if (frameBytes < 1 || kSlotCount != 16 || !Reserve(frameBytes)) return -1;
  m_pOwner = owner;
  m_nFrameBytes = frameBytes;
  m_nTotalBytes = frameBytes * kSlotCount;
  memset(m_pSlotMemory.get(), 0, static_cast<size_t>(m_nTotalBytes));
  const int initial = std::max(0, std::min((initMs + 10) / kSlotMs, kMaxInitSlots));
  const uint32_t now = TickMs();
  for (int i = 0; i < kSlotCount; ++i) {
    Slot& s = m_aSlots[i];
    s.data = m_pSlotMemory.get() + static_cast<size_t>(i) * static_cast<size_t>(frameBytes);
    s.filled = i < initial ? static_cast<uint16_t>(frameBytes) : 0;
    s.full = i < initial ? 1 : 0;
    s.plc = 0;
    s.timeStamp = i < initial ? now : 0;
  }
  m_nReadIndex = 0;
  m_nWriteIndex = initial % kSlotCount;
  m_nFullCount = initial;
  m_nPending = m_nReadOffset = m_nWriteOffset = 0;
  *m_pPlc = PyxoLowcFE();
  m_oStats = PyxoJBM::StatisticsCalculator();
  m_oPeakDetector = PyxoJBM::DelayPeakDetector();
  m_oDelayManager.emplace(kMaxPacketsInBuffer, &m_oPeakDetector);
  m_oLevelFilter = PyxoJBM::BufferLevelFilter();
  m_nConcealedPulls = 0;
  m_nPullDelta = 0;
  m_nLastPlayedPlc = 0;
  m_nWarmUp = kWarmUpPulls;
  m_nLastReportMs = 0;
  m_nPacketsSinceReport = 0;
  for (auto& pair : m_aFecHistory) pair[0] = pair[1] = -1;
  m_nLastLeastMs = m_nLastTargetMs = 0;
  m_nInitMs = initMs;
  m_nArqHoldMs = 0;
  SB_APB_ResetStat();
  return 0;
}

void CJbmPcmAdaptiveBuffer::Uninit() {
  m_bInitialised = false;
  m_nFrameBytes = 0;
  m_nTotalBytes = 0;
  m_nFullCount = 0;
  m_nReadIndex = m_nWriteIndex = 0;
  m_nPending = m_nReadOffset = m_nWriteOffset = 0;
  for (Slot& s : m_aSlots) s = {};
}

int CJbmPcmAdaptiveBuffer::SetDataFormat(int channels, int rate, int frameMs) {
  m_nChannels = std::max(1, channels);
  m_nSampleRate = rate > 0 ? rate : 8000;
  m_nFrameMs = frameMs > 0 ? frameMs : kSlotMs;
  if (!m_pApa && pyxo_apa_init(&m_pApa) != 0) return -1;
  pyxo_apa_set_rate(m_pApa, m_nSampleRate, m_nChannels);
  int windowStep = 1;
  int correlationStep = 1;
  if (m_nSampleRate == 48000) {
    windowStep = 6;
    correlationStep = 3;
  } else if (m_nSampleRate == 32000) {
    windowStep = 4;
    correlationStep = 2;
  } else if (m_nSampleRate == 16000) {
    windowStep = 2;
    correlationStep = 1;
  }
  pyxo_apa_set_complexity_options(m_pApa, windowStep, correlationStep);
  if (m_nSampleRate != 48000) pyxo_apa_set_quality(m_pApa, 0.0f, 4, 4);
  m_nScale = 100;
  m_bInitialised = true;
  return 0;
}

void CJbmPcmAdaptiveBuffer::InitBufferLevelFilter(int ms) {
  const int frameLen = m_oDelayManager->GetAudioFrameLength();
  if (frameLen <= 0) return;
  m_oLevelFilter.Init(static_cast<int>(static_cast<int64_t>(m_nSampleRate) *
                                       (static_cast<int64_t>(ms) * 256) / (frameLen * 1000LL)));
}

void CJbmPcmAdaptiveBuffer::PutFrame(const uint8_t* data, int bytes, int flag, uint32_t timeStamp) {
  Slot& s = m_aSlots[m_nWriteIndex];
  const int n = std::min(bytes, m_nFrameBytes - static_cast<int>(s.filled));
  memcpy(s.data + s.filled, data, static_cast<size_t>(n));
  s.filled = static_cast<uint16_t>(s.filled + n);
  if (s.filled < m_nFrameBytes) return;
  ++m_nFullCount;
  s.full = 1;
  s.plc = static_cast<uint8_t>(flag == 1 ? 1 : 0);
  s.timeStamp = timeStamp;
  m_nWriteIndex = (m_nWriteIndex + 1) % kSlotCount;
}

int CJbmPcmAdaptiveBuffer::PutDataToBufferFix(const uint8_t* data, int bytes, int flag, int /*ignored*/,
                                              uint32_t timeStamp) {
  if (!data || bytes < 1 || !m_bInitialised || !m_pSlotMemory || m_nFrameBytes < 1) return -1;
  while (bytes > 0) {
    if (m_aSlots[m_nWriteIndex].full) {
      const int k = std::max(1, m_nFullCount / 4);
      m_nReadIndex = (m_nReadIndex + k) % kSlotCount;
      if (m_nFullCount > 3) {
        for (int i = 0; i < k; ++i) {
          Slot& s = m_aSlots[(m_nWriteIndex + i) % kSlotCount];
          s.filled = 0;
          s.full = 0;
          s.plc = 0;
        }
      }
      m_nFullCount = std::max(0, m_nFullCount - k);
      PYXO_LOG(kLogInfo, " Buf is Full,Skip %d Frames\n", k);
      if (m_aSlots[m_nWriteIndex].full) return -1;
    }
    const int before = m_aSlots[m_nWriteIndex].filled;
    const int wrote = std::min(bytes, m_nFrameBytes - before);
    PutFrame(data, bytes, flag, timeStamp);
    data += wrote;
    bytes -= wrote;
  }
  return m_nFullCount;
}

int CJbmPcmAdaptiveBuffer::ExpectedPacketAvailable(const Slot& slot) const {
  if (m_nLastPlayedPlc != 0 || slot.plc != 0) return 0;
  const int level = m_oLevelFilter.filtered_current_level();
  int lower = 0;
  int higher = 0;
  m_oDelayManager->BufferLimits(&lower, &higher);
  if (m_pOwner && m_pOwner->IsJbmArqEnabled()) lower = lower * 2 / 3;
  if ((higher <= level && m_nWarmUp == 0) || 4 * higher <= level) return 1;
  if (level < lower) return 2;
  return 0;
}

void CJbmPcmAdaptiveBuffer::SetScale(int scale) {
  if (scale == m_nScale) return;
  m_nScale = scale;
  pyxo_apa_set_scale(m_pApa, scale);
}

void CJbmPcmAdaptiveBuffer::PlaySlot(uint32_t* timeStamp) {
  Slot& slot = m_aSlots[m_nReadIndex];
  const int expected = ExpectedPacketAvailable(slot);
  int scale = 100;
  if (m_nFullCount >= 2 && expected == 1) scale = kScaleAccelerate;
  if (expected == 2) scale = kScaleStretch;
  SetScale(scale);
  if (scale == kScaleAccelerate) {
    m_fAccelerateTotal += kAccelerateStep;
    m_fContiAccelerate += kAccelerateStep;
    m_fContiPreemptive = 0.0f;
  } else if (scale == kScaleStretch) {
    m_fPreemptiveTotal += kStretchStep;
    m_fContiPreemptive += kStretchStep;
    m_fContiAccelerate = 0.0f;
  } else {
    m_fContiAccelerate = 0.0f;
    m_fContiPreemptive = 0.0f;
  }

  const int inSamples = m_nFrameBytes / 2;
  int16_t* dst = reinterpret_cast<int16_t*>(m_pStaging.get() + m_nWriteOffset);
  int outSamples = 0;
  const int maxChange = m_nChannels * m_nSampleRate / 50;
  if (pyxo_apa_exec(m_pApa, reinterpret_cast<const int16_t*>(slot.data), inSamples, maxChange, dst,
                    &outSamples) != PYXO_APA_OK ||
      outSamples <= 0) {
    memcpy(dst, slot.data, static_cast<size_t>(m_nFrameBytes));
    outSamples = inSamples;
  }
  m_nPending += outSamples * 2;
  m_nWriteOffset += outSamples * 2;

  const int delta = (inSamples - outSamples) / m_nChannels;
  m_nPullDelta += delta;
  if (slot.plc) {
    m_oStats.ExpandedVoiceSamples(static_cast<uint32_t>(m_nSampleRate * m_nFrameMs / 1000));
  } else {
    *timeStamp = slot.timeStamp;
  }
  if (delta > 0) {
    m_oStats.AcceleratedSamples(static_cast<uint32_t>(delta));
    if (*timeStamp != 0) *timeStamp += static_cast<uint32_t>(SamplesToMs(delta, m_nSampleRate));
  } else if (delta < 0) {
    m_oStats.PreemptiveExpandedSamples(static_cast<uint32_t>(-delta));
    const uint32_t back = static_cast<uint32_t>(SamplesToMs(-delta, m_nSampleRate));
    if (*timeStamp != 0 && *timeStamp > back) *timeStamp -= back;
  }

  m_nLastPlayedPlc = slot.plc;
  slot.filled = 0;
  slot.full = 0;
  slot.plc = 0;
  m_nReadIndex = (m_nReadIndex + 1) % kSlotCount;
  --m_nFullCount;
}

int CJbmPcmAdaptiveBuffer::GetDataToPlayFix(uint8_t* out, int bytes, uint32_t* timeStamp) {
  if (!out || bytes == 0 || bytes != m_nFrameBytes || !m_bInitialised || !m_pStaging) return -1;
  uint32_t ts = timeStamp ? *timeStamp : 0;
  m_nPullDelta = 0;
  if (m_nWarmUp > 0) --m_nWarmUp;
  if (m_nPending < bytes) {
    memmove(m_pStaging.get(), m_pStaging.get() + m_nReadOffset, static_cast<size_t>(m_nPending));
    m_nReadOffset = 0;
    m_nWriteOffset = m_nPending;
    // Each slot grows by at most one frame, so three frames of room always suffice.
    while (m_nPending < bytes && m_nFullCount > 0 && m_nWriteOffset + 2 * m_nFrameBytes <= m_nTotalBytes) {
      PlaySlot(&ts);
    }
  }
  if (timeStamp) *timeStamp = ts;
  if (m_nPending < bytes) return Conceal(out, bytes);
  memcpy(out, m_pStaging.get() + m_nReadOffset, static_cast<size_t>(bytes));
  m_nReadOffset += bytes;
  m_nPending -= bytes;
  m_nConcealedPulls = 0;
  SavePLCHistoryData(reinterpret_cast<int16_t*>(out), bytes / (2 * m_nChannels));
  m_nConsecutiveBlocks = 0;
  return 0;
}

void CJbmPcmAdaptiveBuffer::ConcealBlocks(int16_t* out, int blocks) {
  const int blockSamples = m_nChannels * (m_nSampleRate / 100);
  for (int i = 0; i < blocks; ++i) {
    Do10msPcmPlc(out + i * blockSamples);
    ++m_nConsecutiveBlocks;
    if (m_nConsecutiveBlocks == kConcealedRunBlocks) ++m_nPlcRunCount;
  }
}

int CJbmPcmAdaptiveBuffer::Conceal(uint8_t* out, int bytes) {
  memset(out, 0, static_cast<size_t>(bytes));
  const int b10 = m_nChannels * (m_nSampleRate / 100) * 2;
  const int blocks = b10 > 0 ? bytes / b10 : 0;
  int16_t* out16 = reinterpret_cast<int16_t*>(out);
  const bool conceal = m_pPlc && m_nConcealedPulls < kMaxConcealedPulls;
  if (m_nPending < b10) {
    if (conceal) {
      ConcealBlocks(out16, blocks);
      m_nConcealedBlocks += 2 * static_cast<uint32_t>(blocks);
    }
    m_oStats.ExpandPcmSamples(static_cast<uint32_t>(blocks * (m_nSampleRate / 100)));
  } else {
    memcpy(out, m_pStaging.get() + m_nReadOffset, static_cast<size_t>(b10));
    SavePLCHistoryData(out16, m_nSampleRate / 100);
    if (conceal && blocks > 1) {
      ConcealBlocks(out16 + b10 / 2, blocks - 1);
      m_nConcealedBlocks += static_cast<uint32_t>(blocks - 1);
    }
    m_oStats.ExpandPcmSamples(static_cast<uint32_t>(m_nSampleRate / 100));
  }
  m_nPending = m_nReadOffset = m_nWriteOffset = 0;
  ++m_nConcealedPulls;
  return 1;
}

void CJbmPcmAdaptiveBuffer::Do10msPcmPlc(int16_t* out) {
  const int n = m_nSampleRate / 100;
  if (m_nChannels == 1) return m_pPlc->dofe(out, m_nSampleRate);
  int16_t* mono = m_pWorkFrame.get();
  memset(mono, 0, sizeof(int16_t) * static_cast<size_t>(n));
  m_pPlc->dofe(mono, m_nSampleRate);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < m_nChannels; ++c) out[i * m_nChannels + c] = mono[i];
  }
}

void CJbmPcmAdaptiveBuffer::SavePLCHistoryData(int16_t* samples, int samplesPerChannel) {
  if (!m_pPlc) return;
  int16_t* mono = samples;
  if (m_nChannels > 1) {
    mono = m_pWorkFrame.get();
    for (int i = 0; i < samplesPerChannel; ++i) {
      int sum = 0;
      for (int c = 0; c < m_nChannels; ++c) sum += samples[i * m_nChannels + c];
      mono[i] = static_cast<int16_t>(sum / m_nChannels);
    }
  }
  const int block = m_nSampleRate / 100;
  if (block < 1) return;
  for (int i = 0; i + block <= samplesPerChannel; i += block) m_pPlc->addtohistory(mono + i, m_nSampleRate);
}

int CJbmPcmAdaptiveBuffer::GetPendingSamples() const { return m_nPending / (2 * m_nChannels); }

int CJbmPcmAdaptiveBuffer::LevelToMs(int level) const {
  const int frameLen = m_oDelayManager->GetAudioFrameLength();
  if (m_nSampleRate <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(level) * frameLen * 1000 / m_nSampleRate) >> 8);
}

int CJbmPcmAdaptiveBuffer::UpdateBufferFilter(int listSamples) {
  if (!m_bInitialised) return -1;
  const int rate = m_nSampleRate;
  const int frameSamples = m_nFrameMs * rate / 1000;
  const int total = listSamples + (rate / 1000) * m_nFullCount * m_nFrameMs + GetPendingSamples();
  const int frameLen = m_oDelayManager->GetAudioFrameLength();

  m_oStats.IncreaseCounter(static_cast<uint32_t>(frameSamples), rate);
  m_oDelayManager->UpdateCounters(frameSamples);

  m_oLevelFilter.SetTargetBufferLevel(m_oDelayManager->base_target_level());
  if (frameLen > 0) m_oLevelFilter.Update(total / frameLen, m_nPullDelta, frameLen);

  const int nodeMin = m_pOwner ? m_pOwner->GetJbmMinDelayMs() : 0;
  const int nodeMax = m_pOwner ? m_pOwner->GetJbmMaxDelayMs() : 0;
  const int maxArq = m_pOwner ? m_pOwner->GetJbmMaxArqDelayMs() : 0;
  const int fecGroup = m_pOwner ? m_pOwner->GetJbmFecGroupLength() : 1;

  // Enough delay for a FEC group to arrive whole, or for a retransmission to come back.
  const int packetLen = m_oDelayManager->GetPacketAudioLength();
  const int fecMs = SamplesToMs(static_cast<int64_t>(fecGroup) * packetLen, rate);
  const int packetMs = SamplesToMs(packetLen, rate);
  const int estimate = packetMs >= kFecEstimateMinPacketMs ? CalMinimumEstimateDelayWithFECParam() : 0;
  const int shortMs =
      packetMs > 0 ? ((fecMs * kFecShortPercent / 100 + packetMs / 2) / packetMs) * packetMs : fecMs;
  int fecDelay = estimate > 0 && shortMs > estimate ? shortMs : fecMs;
  fecDelay = std::max(fecDelay, maxArq);
  const int64_t minimum =
      std::max(static_cast<int64_t>(fecDelay) * rate / 1000, static_cast<int64_t>(nodeMin) * rate / 1000);
  m_oDelayManager->SetMinimumDelay(static_cast<int>(minimum));

  if (maxArq != 0) m_nArqHoldMs = std::max(m_nArqHoldMs, maxArq);
  if (maxArq != 0 && maxArq > nodeMin) {
    m_oPeakDetector.SetArqScenePeak(true);
    m_oPeakDetector.SetArqDelayMs(std::min(std::min(m_nArqHoldMs, kMaxArqHoldMs), nodeMax));
  } else {
    m_oPeakDetector.SetArqScenePeak(false);
    m_nArqHoldMs = nodeMin;
  }

  const int filteredMs = LevelToMs(m_oLevelFilter.filtered_current_level());
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  stat->onReportPlayDelayRTS(filteredMs);
  stat->onReportJitterJBBufferMs(m_pOwner ? m_pOwner->GetJbmUid() : 0, filteredMs);

  const uint32_t now = TickMs();
  const bool due = m_nLastReportMs == 0 ? now > static_cast<uint32_t>(kReportIntervalMs)
                                        : static_cast<int32_t>(now - m_nLastReportMs) > kReportIntervalMs;
  if (due) Report(total, now);
  return 0;
}

void CJbmPcmAdaptiveBuffer::Report(int totalSamples, uint32_t now) {
  const int rate = m_nSampleRate;
  const uint64_t uid = m_pOwner ? m_pOwner->GetJbmUid() : 0;
  const int nodeMax = m_pOwner ? m_pOwner->GetJbmMaxDelayMs() : 0;
  const int maxArq = m_pOwner ? m_pOwner->GetJbmMaxArqDelayMs() : 0;
  const int parserId = m_pOwner ? m_pOwner->GetJbmParserId() : 0;
  const int fecGroup = m_pOwner ? m_pOwner->GetJbmFecGroupLength() : 1;
  const int fecParity = m_pOwner ? m_pOwner->GetJbmFecParityCount() : 0;
  const bool first = m_nLastReportMs == 0;

  m_oDelayManager->SetMaximumDelay(static_cast<int>(static_cast<int64_t>(nodeMax) * rate / 1000));
  m_nLastLeastMs = SamplesToMs(m_oDelayManager->least_required_delay_samp(), rate);
  m_nLastTargetMs = LevelToMs(m_oDelayManager->TargetLevel());
  const int accelerateMs = SamplesToMs(m_oStats.accelerate_samples(), rate);
  const int preemptiveMs = SamplesToMs(m_oStats.preemptive_samples(), rate);
  const int concealMs = SamplesToMs(
      static_cast<int64_t>(m_oStats.expanded_voice_samples()) + m_oStats.expanded_pcm_samples(), rate);
  const int lossMs = SamplesToMs(m_oStats.lost_samples(), rate);
  PyxoJBM::NetEqNetworkStatistics ns = {};
  m_oStats.GetNetworkStatistics(&ns);
  const int bufferedMs = SamplesToMs(totalSamples, rate);
  const int filteredMs = LevelToMs(m_oLevelFilter.filtered_current_level());

  tagJitterInfo rec = {};
  rec.uid = uid;
  rec.nLeastRequiredMs = m_nLastLeastMs;
  rec.nTargetMs = m_nLastTargetMs;
  rec.nBufferedMs = bufferedMs;
  rec.nAccelerateRate = Per10000(ns.current_accelerate_rate);
  rec.nPreemptiveRate = Per10000(ns.current_preemptive_rate);
  rec.nExpandRate = Per10000(ns.current_expand_rate + ns.current_pcm_expand_rate);
  rec.nLossRate = Per10000(ns.current_packet_loss_rate);
  CParserEventNotify* notify = m_pOwner ? m_pOwner->GetJbmRRStatNotify() : nullptr;
  CPYXOEngineStat* stat = CPYXOEngineStat::GetInstance();
  if (!first && notify && uid != 0) {
    notify->NotifyParserEvent(kEventJitterInfo, reinterpret_cast<SysGenericType_t>(&rec), 0);
    stat->onReportTargetJitterMs(uid, std::max(m_nLastTargetMs, maxArq));
  }
  for (int i = kFecHistory - 1; i > 0; --i) {
    m_aFecHistory[i][0] = m_aFecHistory[i - 1][0];
    m_aFecHistory[i][1] = m_aFecHistory[i - 1][1];
  }
  m_aFecHistory[0][0] = fecParity;
  m_aFecHistory[0][1] = m_nLastLeastMs;

  const int peakFound = m_oDelayManager->PeakFound() ? 1 : 0;
  if (first) {
    PYXO_LOG(kLogInfo,
             "JBM[K] BufferStatistic: PeekFoud Least, Target, Filter, Buffer, Acce, Preem, PLC, Loss, Rate, "
             "FEC, nLastCountPktNum\n");
  }
  PYXO_LOG(kLogInfo,
           "[0x%p]JBM[%d]UID[%" PRIu64
           "] BufferStatistic: %d, %d, %d, %d, %d, %d, %d, %d, %d, [%d|%d|%d|%d], [%d|%d]\n",
           static_cast<void*>(this), parserId, uid, peakFound, m_nLastLeastMs, m_nLastTargetMs, filteredMs,
           bufferedMs, accelerateMs, preemptiveMs, concealMs, lossMs, static_cast<int>(rec.nAccelerateRate),
           static_cast<int>(rec.nPreemptiveRate), static_cast<int>(rec.nExpandRate),
           static_cast<int>(rec.nLossRate), fecGroup, static_cast<int>(m_nPacketsSinceReport));
  JitterInfoFortips info = {};
  info.uid = uid;
  info.nLeastRequiredMs = m_nLastLeastMs;
  info.nTargetMs = m_nLastTargetMs;
  info.nBufferedMs = bufferedMs;
  info.nAccelerateRate = static_cast<int32_t>(rec.nAccelerateRate);
  info.nPreemptiveRate = static_cast<int32_t>(rec.nPreemptiveRate);
  info.nExpandRate = static_cast<int32_t>(rec.nExpandRate);
  info.nLossRate = static_cast<int32_t>(rec.nLossRate);
  info.nPeakFound = peakFound;
  info.nFilteredMs = filteredMs;
  info.nAccelerateMs = accelerateMs;
  info.nPreemptiveMs = preemptiveMs;
  info.nConcealmentMs = concealMs;
  info.nLossMs = lossMs;
  info.nFecGroupLength = fecGroup;
  info.nParserId = parserId;
  stat->onReportJitterInfo(info);
  m_nLastReportMs = now != 0 ? now : 1;
  m_nPacketsSinceReport = 0;
}

void CJbmPcmAdaptiveBuffer::ClearAll() {
  for (Slot& s : m_aSlots) {
    if (s.data && m_nFrameBytes > 0) memset(s.data, 0, static_cast<size_t>(m_nFrameBytes));
    s.filled = 0;
    s.full = 0;
    s.plc = 0;
  }
  m_nPending = m_nReadOffset = m_nWriteOffset = 0;
  m_nReadIndex = m_nWriteIndex = 0;
  m_nFullCount = 0;
  m_nFrameBytes = 0;
}

void CJbmPcmAdaptiveBuffer::ResetAdaptivePlayBuff() {
  m_oStats.Reset();
  m_oDelayManager->Reset();
  m_oLevelFilter.Reset();
  const JitterInfoFortips zero = {};
  CPYXOEngineStat::GetInstance()->onReportJitterInfo(zero);
  m_nLastReportMs = 0;
  m_nPacketsSinceReport = 0;
}

void CJbmPcmAdaptiveBuffer::FillAllFrameSilent() {
  for (Slot& s : m_aSlots) {
    if (s.data && m_nFrameBytes > 0) memset(s.data, 0, static_cast<size_t>(m_nFrameBytes));
  }
  if (m_pStaging && m_nTotalBytes > 0) memset(m_pStaging.get(), 0, static_cast<size_t>(m_nTotalBytes));
}

void CJbmPcmAdaptiveBuffer::SB_APB_ResetStat() {
  m_fAccelerateTotal = m_fPreemptiveTotal = 0.0f;
  m_fContiAccelerate = m_fContiPreemptive = 0.0f;
  m_nConsecutiveBlocks = 0;
  m_nConcealedBlocks = 0;
  m_nPlcRunCount = 0;
}

int CJbmPcmAdaptiveBuffer::CalMinimumEstimateDelayWithFECParam() const {
  int best = 0;
  for (const auto& pair : m_aFecHistory) {
    if (pair[0] == -1 || pair[0] > 1) return 0;
    best = std::max(best, pair[1]);
  }
  return best;
}

}  // namespace PX
