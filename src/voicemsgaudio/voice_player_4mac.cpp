/*
 * Plays PCM pulled from a delegate through an audio output queue. play() creates the queue, fills
 * the first buffers with Fill() and starts it; each played buffer comes back to OnOutput, which
 * fills it again. When the delegate has no more data, stopWithDelay() lets the queue run dry,
 * OnRunning sees it stop and calls stop(), which releases everything and reports the end. m_state
 * decides whether a callback still acts, and after any call that may reach stop() no member may be
 * touched.
 */
#include "voicemsgaudio/voice_player_4mac.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

KYZVoicePlayer4Mac::KYZVoicePlayer4Mac(uint32_t sampleRate, AudioQueueCallbackLoop loop)
    : m_sampleRate(sampleRate), m_loop(std::move(loop)) {}

KYZVoicePlayer4Mac::~KYZVoicePlayer4Mac() {
  m_delegate = nullptr;
  if (m_queue) AudioQueueDispose(m_queue, true);
  m_queue = nullptr;
}

int KYZVoicePlayer4Mac::play() {
  if (m_delegate == nullptr) return 1;
  // Set before the queue exists: if creation fails, stop() would otherwise see a stopped player
  // without a queue and return without calling onPlayEnd.
  m_state = kPlaying;
  if (m_queue == nullptr) {
    // 16-bit mono at 16000 Hz, one 2-byte sample per packet, so the default 3200-byte buffer holds
    // 1600 samples, or 100 ms.
    const AudioStreamBasicDescription format = {
        16000.0, kAudioFormatLinearPCM, kAudioFormatFlagsInt16Packed, 2, 1, 2, 1, 16, 0};
    OSStatus st = AudioQueueNewOutput(&format, &KYZVoicePlayer4Mac::OnOutput, this, m_loop, 0, &m_queue);
    if (!st) st = AudioQueueAddPropertyListener(m_queue, kAudioQueueProperty_IsRunning, &OnRunning, this);
    if (st) {
      LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Create audioqueue failed.With error:%ld\n",
                               static_cast<long>(st));
      stop();
      return 2;
    }
  }
  // Null entries mark buffers not yet allocated; stop() skips them when allocation fails part-way.
  m_buffers.assign(m_cacheCount, nullptr);
  // Records whether at least one buffer was enqueued. With none, no played buffer would come back
  // to OnOutput to end the playback.
  bool queued = false;
  for (uint32_t i = 0; i < m_cacheCount; ++i) {
    if (OSStatus st = AudioQueueAllocateBuffer(m_queue, m_perCacheSize, &m_buffers[i])) {
      LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Allocate audioqueue buffer failed.With error:%ld\n",
                               static_cast<long>(st));
      stop();
      return 2;
    }
    if (!Fill(m_buffers[i])) return 2;
    queued = queued || m_buffers[i]->mAudioDataByteSize > 0;
  }
  if (OSStatus st = AudioQueueStart(m_queue, nullptr)) {
    LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Start audioqueue failed.With error:%ld\n",
                             static_cast<long>(st));
    stop();
    return 3;
  }
  if (m_delegate) m_delegate->onPlayBegin();
  // Nothing to play at all: end as a playback whose data ran out.
  if (!queued) stopWithDelay();
  return 0;
}

// True with a byte size of 0 means the data has ended; such a buffer is not enqueued. With a
// capacity of 3200, 3201 bytes are cut to 3200, and a single byte is cut to 0 and so counts as the
// end.
bool KYZVoicePlayer4Mac::Fill(AudioQueueBufferRef buffer) {
  std::vector<uint8_t> data = m_delegate ? m_delegate->getAudioData(m_perCacheSize) : std::vector<uint8_t>();
  // A delegate that returns more than asked is cut to the buffer, whole samples only.
  const uint32_t length =
      std::min<uint32_t>(static_cast<uint32_t>(data.size()), buffer->mAudioDataBytesCapacity) & ~1u;
  if (length == 0) {
    buffer->mAudioDataByteSize = 0;
    buffer->mPacketDescriptionCount = 0;
    return true;
  }
  std::memcpy(buffer->mAudioData, data.data(), length);
  buffer->mAudioDataByteSize = length;
  buffer->mPacketDescriptionCount = length / 2;
  if (OSStatus st = AudioQueueEnqueueBuffer(m_queue, buffer, 0, nullptr)) {
    LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Enque audioqueue buffer failed.With error:%ld\n",
                             static_cast<long>(st));
    stop();
    return false;
  }
  return true;
}

void KYZVoicePlayer4Mac::OnOutput(void* user, AudioQueueRef, AudioQueueBufferRef buffer) {
  KYZVoicePlayer4Mac* self = static_cast<KYZVoicePlayer4Mac*>(user);
  if (self->m_state == kStopped) {
    buffer->mAudioDataByteSize = 0;
    buffer->mPacketDescriptionCount = 0;
    return;
  }
  if (!self->Fill(buffer)) return;
  if (buffer->mAudioDataByteSize == 0) {
    LogWriter::ConsolePrintf(LOG_LEVEL_INFO, "Get audio data with unnormal length.Stop player.\n");
    // Other buffers may still be waiting to play, hence the delayed stop. Each of them that comes
    // back asks the delegate again and can arrive here again.
    self->stopWithDelay();
  }
}

void KYZVoicePlayer4Mac::OnRunning(void* user, AudioQueueRef queue, uint32_t) {
  KYZVoicePlayer4Mac* self = static_cast<KYZVoicePlayer4Mac*>(user);
  if (self->m_state == kStopped) return;
  // Starts as 1 so that a failed read counts as still running. The listener is told of changes in
  // either direction, and only a value of 0 ends the playback.
  uint32_t running = 1;
  uint32_t size = sizeof running;
  if (AudioQueueGetProperty(queue, kAudioQueueProperty_IsRunning, &running, &size) == 0 && running == 0)
    self->stop();
}

void KYZVoicePlayer4Mac::stop() {
  // Nothing is left to end, so a repeated stop does not report onPlayEnd twice.
  if (m_state == kStopped && m_queue == nullptr) return;
  // Changed before the queue calls, so a callback raised by the immediate stop neither refills its
  // buffer nor enters stop() again.
  m_state = kStopped;
  if (m_queue) {
    if (OSStatus st = AudioQueueStop(m_queue, true)) {
      LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Stop audioqueue failed.With error:%ld\n",
                               static_cast<long>(st));
    }
    for (AudioQueueBufferRef b : m_buffers) {
      if (b) AudioQueueFreeBuffer(m_queue, b);
    }
    m_buffers.clear();
    AudioQueueDispose(m_queue, true);
    m_queue = nullptr;
  }
  // Last: the delegate may delete this object.
  if (IJVVoicePlayerDelegate* d = m_delegate) d->onPlayEnd();
}

void KYZVoicePlayer4Mac::stopWithDelay() {
  if (m_queue == nullptr) return;
  // False lets the queued buffers finish. m_state stays as it is, because OnRunning ignores the
  // queue's end once the state is kStopped.
  if (OSStatus st = AudioQueueStop(m_queue, false)) {
    LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Stop audioqueue failed.With error:%ld\n",
                             static_cast<long>(st));
  }
}

int KYZVoicePlayer4Mac::pause() {
  if (m_state == kStopped) return -1;
  if (m_state == kPaused) {
    LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Pause audioqueue failed.With Pause \n");
    return 0;
  }
  if (OSStatus st = AudioQueuePause(m_queue)) {
    LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Pause audioqueue failed.With error:%ld \n",
                             static_cast<long>(st));
    return -2;
  }
  // Changed only after the queue has accepted the pause; a refusal leaves the player in kPlaying.
  m_state = kPaused;
  return 0;
}

int KYZVoicePlayer4Mac::continuePlay() {
  if (m_state != kPaused) return -1;
  if (OSStatus st = AudioQueueStart(m_queue, nullptr)) {
    LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "Continue play audioqueue failed.With error:%ld \n",
                             static_cast<long>(st));
    return -1;
  }
  m_state = kPlaying;
  return 0;
}

void KYZVoicePlayer4Mac::setVolume(float volume) {
  // Without a queue the volume is dropped, not remembered, so it has to be set after play() has
  // created one.
  if (m_queue == nullptr) return;
  if (OSStatus st = AudioQueueSetParameter(m_queue, kAudioQueueParam_Volume, volume)) {
    LogWriter::ConsolePrintf(LOG_LEVEL_ERROR, "setVolume audioqueue failed.With error:%ld\n",
                             static_cast<long>(st));
  }
}

double KYZVoicePlayer4Mac::getCurrentTime() {
  if (m_queue == nullptr || m_sampleRate == 0) return 0;
  AudioTimeStamp t{};
  if (AudioQueueGetCurrentTime(m_queue, &t) != 0) return 0;
  // At a rate of 16000, a sample time of 24000 gives 1.5 seconds. The zero-rate test above keeps
  // this division valid.
  return t.sampleTime / m_sampleRate;
}

}  // namespace av
}  // namespace nskyz
