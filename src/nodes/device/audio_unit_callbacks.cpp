// The shared unit's platform callbacks. They run on the platform's real-time threads, never wait
// for a lock (a busy unit lock drops the input block or leaves the output silent) and allocate
// nothing: the float staging buffer and the 16-bit blocks belong to the unit.
#include <algorithm>
#include <cstring>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "foundation/log/log_every.h"
#include "nodes/device/aud_dev_base.h"
#include "nodes/device/audio_unit_generic_impl.h"

namespace {

// Failures that would repeat every callback are logged the first time and then every 100th.
constexpr uint32_t kFailureLogEvery = 100;
// One counter serves both capture failures, the render and the conversion, so a mix of them still
// gives one line per hundred. Playout failures and clamped blocks count separately and cannot hide
// behind these.
nskyz::av::LogEvery g_recordFailureLog(kFailureLogEvery);
nskyz::av::LogEvery g_playFailureLog(kFailureLogEvery);
nskyz::av::LogEvery g_clampLog(kFailureLogEvery);

// Works on raw bytes, which suits float samples because 0.0f is four zero bytes. A negative zero
// has its sign bit set and counts as sound. An empty block counts as silent.
bool AllZero(const void* data, uint32_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (uint32_t i = 0; i < bytes; ++i) {
    if (p[i]) return false;
  }
  return true;
}

}  // namespace

// The platform's buffer list goes unused: on the input side the samples are fetched by calling
// AudioUnitRender into the unit's own staging buffer.
OSStatus AudioUnitGenericImpl::RecordingHandler(void* context, AudioUnitRenderActionFlags* flags,
                                                const AudioTimeStamp* timeStamp, uint32_t bus,
                                                uint32_t frames, AudioBufferList* /*data*/) {
  if (!context) return 0;
  return static_cast<AudioUnitGenericImpl*>(context)->RecordingHandlerImpl(flags, timeStamp, bus, frames);
}

// Reports success whatever happens; a failure reaches the platform as silence in the output
// buffer, not as a status.
OSStatus AudioUnitGenericImpl::PlayoutHandler(void* context, AudioUnitRenderActionFlags* flags,
                                              const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                              AudioBufferList* data) {
  if (context)
    static_cast<AudioUnitGenericImpl*>(context)->PlayoutHandlerImpl(flags, timeStamp, bus, frames, data);
  return 0;
}

// Pulls one float block from the recording unit, converts it to 16 bits and hands it to the
// capture delegate while the unit lock is held. Each return after the lock is taken has to release
// it by hand.
OSStatus AudioUnitGenericImpl::RecordingHandlerImpl(AudioUnitRenderActionFlags* flags,
                                                    const AudioTimeStamp* timeStamp, uint32_t bus,
                                                    uint32_t frames) {
  // Tested without the lock so that a stopped unit costs nothing, then again under it, since a
  // stop may have completed between the two.
  if (!m_bRecording) return 0;
  if (m_oLock.TryAcquire() != 0) return 0;
  if (!m_bRecording) {
    m_oLock.Release();
    return 0;
  }
  const uint32_t now = SysGetTimeMS();
  if (m_bFirstCapCallback) {
    PYXO_LOG(PYXO_LOG_INFO, "[AudioUnitGenericImpl]::RecordingHandlerImpl bFirstCapCallback %u\n", now);
    m_bFirstCapCallback = false;
  }
  AudioUnitCallbackDelegate* delegate = m_pCapDelegate;
  if (!delegate) {
    m_oLock.Release();
    return 0;
  }
  // At least one channel, because the count divides the staging size below.
  const uint32_t channels = std::max<uint32_t>(Row().capCh, 1);
  // The staging buffer bounds what one callback can take.
  const uint32_t maxFrames = kStagingBytes / (channels * 4);
  if (frames > maxFrames) {
    if (g_clampLog.Due())
      PYXO_LOG(PYXO_LOG_WARNING, "Recording Callback -- %u frames cut to %u\n", frames, maxFrames);
    // Recorded for each oversized block; only the log line is thinned out.
    RecordiOSAudioDeviceError(kErrRecordingCallback);
    frames = maxFrames;
  }
  // Four bytes per float sample: 480 mono frames make 1920 bytes.
  const uint32_t bytes = channels * frames * 4;
  AudioBufferList list;
  list.bufferCount = 1;
  list.buffers[0] = {1, bytes, m_aCapStage};
  const OSStatus rendered = AudioUnitRender(m_oRecordingAU, flags, timeStamp, bus, frames, &list);

  const uint32_t count = ++m_nRecordingCallbacks;
  // Logs the first five callbacks and then one in kCallbackLogEvery. The low-delay state is left
  // out altogether, and so is its report to the statistics.
  if (GetCurrentDevState() != HighQualityLowDelay &&
      (count <= 5 || (count > 1 && count % kCallbackLogEvery == 1))) {
    PYXO_LOG(PYXO_LOG_INFO,
             "inNumberFrames = %d capsr = %d,capCh = %d dataTmpSize = %d timepass %u ms State %s\n", frames,
             GetCapSr(), GetCapCh(), bytes, now - m_nPrevCallbackMs, GetDevStateDescription());
    PX::CPYXOEngineStat::GetInstance()->OnReportCallbackDataSize(static_cast<int>(bytes));
  }
  m_nPrevCallbackMs = now;
  // Silent callbacks add up even when sound comes between them, since a block with sound leaves
  // both counters alone. After a log line the count restarts at 1, not 0, because the present
  // block is already part of the next round.
  if (AllZero(m_aCapStage, bytes)) {
    m_nSilentCapBytes += bytes;
    if (m_nSilentCallbacks >= kSilentCallbacksPerLog) {
      PYXO_LOG(PYXO_LOG_INFO, "[AudioUnitGenericImpl]::RecordingHandlerImpl Cap Silence = %d totalLen = %d\n",
               bytes, m_nSilentCapBytes.load());
      m_nSilentCallbacks = 1;
    } else {
      ++m_nSilentCallbacks;
    }
  }
  // The lock goes before the logging and the error record, so that neither keeps another thread
  // waiting for the unit.
  if (rendered != 0) {
    m_oLock.Release();
    if (g_recordFailureLog.Due())
      PYXO_LOG(PYXO_LOG_WARNING, "Recording Callback -- AudioUnitRender Failed, %d\n", rendered);
    RecordiOSAudioDeviceError(kErrRecordingCallback);
    return 0;
  }
  // Going from 32-bit float to 16-bit samples halves the size: 1920 bytes in, 960 out. The
  // converter takes the room available through this variable and writes back what it produced.
  uint32_t blockBytes = bytes / 2;
  const OSStatus converted =
      AudioConverterConvertBuffer(m_oRecordConverter, bytes, m_aCapStage, &blockBytes, m_aCapBlock);
  if (converted != 0) {
    m_oLock.Release();
    if (g_recordFailureLog.Due())
      PYXO_LOG(PYXO_LOG_WARNING, "Recording Callback -- AudioConverterConvertBuffer Failed, %d\n", converted);
    RecordiOSAudioDeviceError(kErrRecordingCallback);
    return 0;
  }
  AudioBufferList block;
  block.bufferCount = 1;
  block.buffers[0] = {1, bytes / 2, m_aCapBlock};
  // Called with the unit lock held, so the delegate cannot be exchanged during the call. The
  // delegate may take its own lock here, which fixes the order as unit lock first.
  const OSStatus r = delegate->AUCallbackHandler(flags, timeStamp, bus, frames, &block, false);
  m_oLock.Release();
  return r;
}

// Asks the render delegate for 16-bit audio and converts it into the platform's float buffer.
void AudioUnitGenericImpl::PlayoutHandlerImpl(AudioUnitRenderActionFlags* flags,
                                              const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                                              AudioBufferList* data) {
  if (!data || data->bufferCount < 1 || !data->buffers[0].data) return;
  AudioBuffer& out = data->buffers[0];
  // Cleared before anything can return, so a stopped unit, a busy lock or an absent delegate plays
  // silence and not old memory.
  memset(out.data, 0, out.byteSize);
  if (!m_bPlaying) return;
  if (m_oLock.TryAcquire() != 0) return;
  if (!m_bPlaying) {
    m_oLock.Release();
    return;
  }
  PX::CPYXOEngineStat* stat = PX::CPYXOEngineStat::GetInstance();
  // Runs only until the gate opens: the callbacks are counted up to kFirstPlayoutCallbacks, then
  // the flag falls and the counters return to zero for the next restart.
  if (m_bFirstPlayCallback) {
    ++m_nFirstPlayCallbacks;
    m_nFirstPlayBytes += out.byteSize;
    // Network audio is let in once the new unit really plays: at once with a headset.
    if (m_nFirstPlayCallbacks >= kFirstPlayoutCallbacks || stat->isHeadSetOn()) {
      PYXO_LOG(PYXO_LOG_INFO, "[AudioUnitGenericImpl]::PlayoutHandlerImpl %u\n", SysGetTimeMS());
      PYXO_LOG(PYXO_LOG_INFO, "xxx Recv First %d Playout callback,datatmpSize = %d\n", m_nFirstPlayCallbacks,
               m_nFirstPlayBytes);
      m_bFirstPlayCallback = false;
      stat->SetRouteChangeRecvNetStream(true);
      m_nFirstPlayCallbacks = 0;
      m_nFirstPlayBytes = 0;
    }
  }
  bool filled = false;
  if (m_pRndDelegate) {
    // The 16-bit block is half the float output, 1920 bytes for 3840, and is capped at the size of
    // the unit's own block.
    const uint32_t half = std::min<uint32_t>(out.byteSize / 2, kBlockBytes);
    // The delegate's result is ignored, so a delegate that writes nothing must leave zeros here
    // and not the previous block.
    memset(m_aPlayBlock, 0, half);
    AudioBufferList block;
    block.bufferCount = 1;
    block.buffers[0] = {1, half, m_aPlayBlock};
    m_pRndDelegate->AUCallbackHandler(flags, timeStamp, bus, frames, &block, false);
    uint32_t outBytes = out.byteSize;
    const OSStatus st =
        AudioConverterConvertBuffer(m_oPlayoutConverter, half, m_aPlayBlock, &outBytes, out.data);
    if (st != 0 && g_playFailureLog.Due())
      PYXO_LOG(PYXO_LOG_WARNING, "Playout Callback -- AudioConverterConvertBuffer Failed, %d\n", st);
    // At least one whole sample was requested, so the first sample tested below belongs to this
    // callback.
    filled = half >= 2;
  }
  m_oLock.Release();
  // The first audible block: its first sample is not zero.
  if (!m_bfirstSpeech && filled && m_aPlayBlock[0] != 0) {
    PYXO_LOG(PYXO_LOG_INFO, "render callback m_bfirstSpeech");
    // Latched, so the first render time is reported once; a block that starts on a zero sample
    // leaves the test to a later one.
    m_bfirstSpeech = true;
    stat->OnReportFirstRenerTime(static_cast<uint32_t>(xc_tick_count()));
  }
}
