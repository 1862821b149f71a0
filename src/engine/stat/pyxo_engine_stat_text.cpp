// The status text of the engine status board.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/stat/engine_stat_names.h"
#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"

namespace PX {

namespace {

const char* ONOFF(bool b) { return b ? "ON" : "OFF"; }

// Appends as much of the formatted text as fits in text[0, capacity - 1); the new length.
__attribute__((format(printf, 4, 5))) int AppendTruncated(char* text, int length, int capacity,
                                                          const char* format, ...) {
  if (length >= capacity - 1) return length;
  va_list args;
  va_start(args, format);
  // vsnprintf writes at most capacity - length bytes including the terminator, yet returns the
  // length the whole text would have needed.
  const int n = vsnprintf(text + length, static_cast<size_t>(capacity - length), format, args);
  va_end(args);
  // A failed format may leave partial output, so the terminator goes back where the text ended
  // before this call.
  if (n < 0) {
    text[length] = '\0';
    return length;
  }
  // With capacity 10 and length 6 there is room for 3 characters: n = 3 gives 9, and n = 5 is cut
  // to 3 characters and also gives 9.
  return n < capacity - length ? length + n : capacity - 1;
}

}  // namespace

// Copies a freshly built report into the caller's buffer and returns its length without the
// terminator. The result is the whole report or nothing: one that does not fit gives 0 and an
// empty string.
int CPYXOEngineStat::getAudioEngineStat(char* buf, int len) {
  if (!buf || len < 1) {
    PYXO_LOG(PYXO_LOG_ERROR, "engineStatStr: %p,maxBufLen: %d", static_cast<void*>(buf), len);
    return 0;
  }
  // Clearing first means each later return of 0 leaves an empty string, and it also supplies the
  // terminator that the memcpy below does not copy.
  memset(buf, 0, static_cast<size_t>(len));
  if (!m_bReportEnabled) return 0;
  collectNodeRunStat();
  // Guards m_szStatText from building until the copy is done, so two callers cannot mix their
  // reports. The builder takes m_oTextLock and m_oChannelLock while this lock is held; taking them
  // in the opposite order elsewhere could deadlock.
  CSysAutoLock hold(&m_oTextBufLock);
  const int n = strcatAudioEngineStat();
  // n equal to len is refused too, as the terminator needs a byte: a report of 100 characters
  // needs len of at least 101.
  if (n <= 0 || n >= len) return 0;
  memcpy(buf, m_szStatText, static_cast<size_t>(n));
  return n;
}

// Formats the fixed top part of the report in one snprintf call. It returns the length written, or
// 0 with an empty text when the part does not fit completely.
int CPYXOEngineStat::AppendHeader(char* text, int capacity) {
  char version[sizeof m_szVersion];
  char manufacturer[kDeviceTextChars];
  char model[kDeviceTextChars];
  {
    // The strings are copied under the lock so that the long format below runs without it and
    // cannot see one of them half changed.
    CSysAutoLock hold(&m_oTextLock);
    memcpy(version, m_szVersion, sizeof version);
    memcpy(manufacturer, m_szManufacturer, sizeof manufacturer);
    memcpy(model, m_szModel, sizeof model);
  }
  const uint32_t now = NowMs();
  const int n = snprintf(
      text, static_cast<size_t>(capacity),
      "V:%s State:%s lowmach:%s  RvMixCnt:%d \n"
      "%s_%s\n"
      "Win10:%s CapMager:%d MCCh:%d RndMager:%d MRCh %d M:%d S:%d P:%s InterruptOwner:%s\n"
      "Adapter: IO:%s CP:%d LR:%d AGC:%s HQ:%s MR:%d MSReset %s\n"
      "outDev:%s InDev:%s exSetoutDev:%s \n"
      "RCRvNS:%s  NdReJt:%s ForceVpioVol:%d bypass:%d\n"
      "T:%ds Mix:%s PLAY:%d CAP:%d E:%d Ref:%d A:%p\n"
      "%-10s:%-6f %-10s:%-6f %-10s:%-6u\n"
      "%-4s:%-3s\n"
      "%-4s:%-3s\n"
      "%-10s:%-6s %-10s:%-6s %-10s:%s \n"
      "%-4s:%-3s \n"
      "%-13s:%-3s\n"
      "%-11s:%-3d\n"
      "%-11s:%-3s %-11s:%-3d\n"
      "%-13s:%-3s I:%d,%d F:%d,%d O:%d,%d\n"
      "%-4s:%-3s G:%.1fdB N:%.1fdB M:%.1fdB E:%.1fdB\n"
      "%-4s:%-3s RNN:%d S:%d\n"
      "%-4s:%-3s\n"
      "%-4s:%-3s\n"
      "%-4s:%-3s %d,%d,Server mixer: %s\n"
      "%-4s:%-3s hw:%d,%d sr:%d,%d, gain:%.2f delay:%d\n"
      "%-4s %-3s %d,%d,%d,%d,%d\n"
      "%-4s:%-3s hw:%d,%d sr:%d,%d gain:%.2f\n"
      "%-4s %-3s %d,%d,%d,%d,%d Jack %s 35mm %s \n"
      "%-4s:%-3s %s %d,%d B:%d\n"
      "%-4s:%-3s HB:%d DevType:%s loop:%s\n"
      "CapVol:Hw:%u Dl:%u VCType:%d KaraType:%d RndVol:Hw:%u Dl:%u\n"
      "WWise:%s PullGameBuf:%s EffectPlay:%s\n"
      "3DSetPath:%s Spatializer:%s\n ",
      version, PyxoRunStateName(m_nRunState), YesNo(m_bLowEndMachine), m_nRecvMixStrmCnt.Get(), manufacturer,
      model, YesNo(m_bWin10), m_nCapManager.Get(), m_bCapMultiCh ? 1 : 0, m_nRndManager.Get(),
      m_bRndMultiCh ? 1 : 0, m_nScene.Get(), m_nAudioDeviceState.Get(), YesNo(m_bPaused),
      PyxoInterruptOwnerName(m_nInterruptOwner), YesNo(m_bAdaptorIO), m_nAdaptorCP.Get(), m_nAdaptorLR.Get(),
      YesNo(m_bAdaptorAGC), YesNo(m_bAdaptorHQ), m_nAdaptorMR.Get(), TrueFalse(m_bMediaServerReset),
      PyxoOutRouteName(m_nOutRoute), PyxoInRouteName(m_nInRoute), PyxoOutRouteName(m_nExternRoute),
      TrueFalse(m_bRouteChangeRecvNetStream), TrueFalse(m_bNeedResetJitter), m_nSpeakerStreamType.Get(),
      m_nBypassMode.Get(), static_cast<int>((now - m_nReportEnabledMs) / 1000), TrueFalse(m_bMixWithOthers),
      m_nPlayDelay.Get(), m_nCapRTS.Get(), m_nDeviceErrorCode.Get(), m_nEngineRef.Get(),
      m_pEngineInstance.Get(), "iobuffer(s)", static_cast<double>(m_fIoBufferSec), "inputgain",
      static_cast<double>(m_fInputGain), "firstplay", m_nFirstRenderMs - m_nCreateMs, "RvNetStream",
      OnOffCapitalized(m_bRecvNetStream), "Mic", OnOffCapitalized(m_bMicOn), "MicOrientation",
      PyxoMicOrientationName(m_nMicOrientation), "MicPolarPattern", PyxoPolarPatternName(m_nMicPolarPattern),
      "RecordPermission", TrueFalse(m_bRecordPermission), "Spk", OnOffCapitalized(m_bSpeakerOn),
      "StreamSwitch", OnOffCapitalized(m_bEnableNetStream), "PLCKind", m_nPLCKind.Get(), "HardwareAEC",
      ONOFF(m_bHardwareAEC), "ExSetAEC", m_nExSoftAECParam.Get(), "SoftwareAEC",
      ONOFF(m_aRunStat[PYXO_RUN_SOFT_AEC]), m_aAecRate[0].Get(), m_aAecChannels[0].Get(), m_aAecRate[2].Get(),
      m_aAecChannels[2].Get(), m_aAecRate[1].Get(), m_aAecChannels[1].Get(), "AGC",
      ONOFF(m_aRunStat[PYXO_RUN_AGC]), static_cast<double>(m_fAgcGain), static_cast<double>(m_fAgcNoise),
      static_cast<double>(m_fAgcMax), static_cast<double>(m_fAgcExtra), "NS", ONOFF(m_aRunStat[PYXO_RUN_NS]),
      m_bRnnEnabled ? 1 : 0, m_nRnnState.Get(), "AiNS", ONOFF(m_aRunStat[PYXO_RUN_AINS]), "VAD",
      ONOFF(m_aRunStat[PYXO_RUN_VAD]), "MIX", ONOFF(m_nMixRate > 0), m_nMixRate.Get(), m_nMixChannels.Get(),
      TrueFalse(m_bServerMix), "CAP", ONOFF(m_bMicOn), m_aCapRate[1].Get(), m_aCapChannels[1].Get(),
      m_aCapRate[0].Get(), m_aCapChannels[0].Get(), static_cast<double>(m_fCapGain), m_nSysBufferMs.Get(),
      "CAP", "mtr", m_aCapMeter[0].Get(), m_aCapMeter[1].Get(), m_aCapMeter[2].Get(), m_aCapMeter[3].Get(),
      m_aCapMeter[4].Get(), "PLAY", ONOFF(m_bSpeakerOn), m_aRndRate[1].Get(), m_aRndChannels[1].Get(),
      m_aRndRate[0].Get(), m_aRndChannels[0].Get(), static_cast<double>(m_fRndGain), "PLAY", "mtr",
      m_aRndMeter[0].Get(), m_aRndMeter[1].Get(), m_aRndMeter[2].Get(), m_aRndMeter[3].Get(),
      m_aRndMeter[4].Get(), TrueFalse(m_bRndHasJack), TrueFalse(m_bRnd35mm), "ENC", ONOFF(m_nEncCodec != -1),
      PyxoCodecName(m_nEncCodec), m_nEncRate.Get(), m_nEncChannels.Get(), m_nEncBitRate.Get(), "Howling",
      ONOFF(m_bHowlingNow), m_nHowlingCount.Get(), PyxoDeviceTypeName(m_nDeviceType), "None",
      m_nHardwareMicVol.Get(), m_nDigitalMicVol.Get(), m_nVoiceType.Get(), m_nKaraType.Get(),
      m_nHardwareSpkVol.Get(), m_nDigitalSpkVol.Get(), TrueFalse(m_bWWise), TrueFalse(m_bPullRenderBuf),
      TrueFalse(m_bEffectPlay), TrueFalse(m_bSpatializerPathSet), TrueFalse(m_bSpatializer));
  // snprintf reports the length it needed, so n equal to capacity already means a lost character.
  // The cut text is discarded, and the 0 makes the caller give up the whole report.
  if (n < 0 || n >= capacity) {
    PYXO_LOG(PYXO_LOG_ERROR, "[%s] ERROR CONST_STR, nWrittenInBytes: %d", "strcatAudioEngineStat", n);
    text[0] = '\0';
    return 0;
  }
  return n;
}

// Builds the report in m_szStatText, section by section, with length always marking the
// terminator. The caller must hold m_oTextBufLock. The header must fit whole, decoder lines are
// added whole or not at all, and the later sections may be cut at the end of the buffer.
int CPYXOEngineStat::strcatAudioEngineStat() {
  char* text = m_szStatText;
  const int capacity = kStatTextBytes;
  memset(text, 0, sizeof m_szStatText);
  int length = AppendHeader(text, capacity);
  if (length == 0) return 0;

  // Decoder channels, whole lines only.
  DecChannel_t channels[kDecChannels];
  JitterInfoFortips jitter;
  {
    // Channels and jitter figures are copied under one lock, so they belong to the same moment and
    // the formatting below does not hold up threads that need the lock.
    CSysAutoLock hold(&m_oChannelLock);
    memcpy(channels, m_aDecChannels, sizeof channels);
    jitter = m_oJitterInfo;
  }
  for (int i = 0; i < kDecChannels; ++i) {
    const DecChannel_t& ch = channels[i];
    if (!ch.bInUse) continue;
    char line[128];
    const int n = snprintf(line, sizeof line, "%-3s%d:%-3s %s %d,%d\n", "DEC", i, "",
                           PyxoCodecName(ch.nCodec), ch.nSampleRate, ch.nChannels);
    // One byte is kept for the terminator: with capacity 1000 and length 990, a line of 9
    // characters fits and one of 10 does not. A line that does not fit ends the report here, and
    // the sections after the decoders are skipped as well.
    if (n < 0 || length + n >= capacity) {
      PYXO_LOG(PYXO_LOG_ERROR, "[%s] ERROR nLen, nLen: %d", "strcatAudioEngineStat", length + n);
      return length;
    }
    // The extra byte copies the terminator, which the next line or section then overwrites.
    memcpy(text + length, line, static_cast<size_t>(n) + 1);
    length += n;
    // Remembers what was printed for this channel; entries of unused channels keep their earlier
    // values.
    m_aLastDec[i][0] = ch.nCodec;
    m_aLastDec[i][1] = ch.nSampleRate;
    m_aLastDec[i][2] = ch.nChannels;
  }

  // Each pointer is loaded once and then tested and used through the local copy, so a change in
  // between cannot turn a tested pointer into null. The sink's text comes before the source's.
  for (IPYXOStatTips* node :
       {m_pNetSink.load(std::memory_order_acquire), m_pNetSrc.load(std::memory_order_acquire)}) {
    if (!node) continue;
    const char* tips = node->GetTips();
    // The tips go through "%s" so that a percent sign in them is printed and not taken as a
    // conversion.
    if (tips) length = AppendTruncated(text, length, capacity, "%s", tips);
  }
  length = AppendTruncated(text, length, capacity, "PrepIn:%u AuxIn:%u ECIn_0:%u ECIn_1:%u ms",
                           m_aNodeTimeMs[0].Get(), m_aNodeTimeMs[1].Get(), m_aNodeTimeMs[2].Get(),
                           m_aNodeTimeMs[3].Get());
  if (IPYXOStatTips* observer = m_pDataObserver.load(std::memory_order_acquire)) {
    const char* tips = observer->GetTips();
    if (tips) length = AppendTruncated(text, length, capacity, "%s", tips);
  }
  length = AppendTruncated(text, length, capacity,
                           "BufStatistic:\nPFnd %-4d Least   %-4d Target %-4d Filter %-4d CurBuf %-4d\n"
                           "Acce  %-4d Preem %-4d Plc      %-4d Loss %-4d(ms)\nFEC:[%-2d]\n",
                           jitter.nPeakFound, jitter.nLeastRequiredMs, jitter.nTargetMs, jitter.nFilteredMs,
                           jitter.nBufferedMs, jitter.nAccelerateMs, jitter.nPreemptiveMs,
                           jitter.nConcealmentMs, jitter.nLossMs, jitter.nFecGroupLength);

  AudioUnitGeneric* unit = AudioUnitGeneric::SharedInstance();
  const char* mode = unit ? unit->GetMode() : nullptr;
  // Without an audio unit the line still appears, with subtype 0 and an empty mode.
  length = AppendTruncated(text, length, capacity, "delay:%dms %u_%s\n", 0, unit ? unit->GetIOsubtype() : 0u,
                           mode ? mode : "");
  if (unit) {
    const char* tips = unit->GetTips();
    if (tips) length = AppendTruncated(text, length, capacity, "%s", tips);
    // The header printed m_nScene earlier in this call, so the value stored here shows up as M: in
    // the next report at the earliest.
    m_nScene = unit->GetScene();
  }
  DevStat_t dev;
  getDevState(&dev);
  length = AppendTruncated(text, length, capacity,
                           "AU:%u,Mode:%u,Category:%u,CategoryOption:%u,iobuf:%u,\n"
                           "AudioSessionErrorCode:%llu,AudioUnitErrorCode:%llu,\n"
                           "            nMediaServerErrorCode %llu,MaxCapMeter %u\n",
                           dev.nAudioUnitId, dev.nMode, dev.nCategory, dev.nCategoryOption, dev.nIoBuffer,
                           static_cast<unsigned long long>(dev.nAudioSessionErrorCode),
                           static_cast<unsigned long long>(dev.nAudioUnitErrorCode),
                           static_cast<unsigned long long>(dev.nMediaServerErrorCode), dev.nMaxCapMeter);
  return length;
}

}  // namespace PX
