/*
 * Captures microphone audio through an input queue and passes it on in buffers. startRecord()
 * builds the queue, hands it empty buffers and starts it; OnInput adds up the recorded time, gives
 * the data callback a copy of the bytes and returns the buffer to the queue. stopRecord() flushes,
 * then posts EndStop() to the callback loop behind the buffers already delivered, and EndStop()
 * disposes the queue and reports the stop. m_stopping ends the recycling of buffers, while
 * m_disposed makes later ones be ignored.
 */
#include "voicemsgaudio/voice_recorder_4mac.h"

#include <algorithm>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

CVoiceRecorder4Mac::CVoiceRecorder4Mac(uint16_t sampleRate, int32_t audioFormat, AudioQueueCallbackLoop loop)
    : m_sampleRate(sampleRate), m_audioFormat(audioFormat), m_loop(std::move(loop)) {}

CVoiceRecorder4Mac::~CVoiceRecorder4Mac() {
  m_stopPending.reset();
  m_dataCallback = nullptr;
  m_stopCallback = nullptr;
  m_readyCallback = nullptr;
  DisposeQueue();
}

void CVoiceRecorder4Mac::setRecorderCacheTime(float seconds) {
  if (seconds > 0) m_cacheTime = seconds;  // a cache time of 0 would give no buffer count
}

// The buffers together cover up to 2 seconds: the default 0.5 s gives 4 of them, 0.3 s gives 6
// (6.67 cut down), and anything above 2 s is capped and gives 1.
uint32_t CVoiceRecorder4Mac::bufferCount() const {
  const float cache = std::min(m_cacheTime, kRecorderMaxCacheSeconds);
  return static_cast<uint32_t>(kRecorderMaxCacheSeconds / cache);
}

uint32_t CVoiceRecorder4Mac::bufferBytes() const {
  const float cache = std::min(m_cacheTime, kRecorderMaxCacheSeconds);
  // Two bytes per sample: 0.5 s at 16000 Hz is 16000 bytes, and the 2 s cap makes 64000 the
  // largest buffer.
  return static_cast<uint32_t>(kRecorderCaptureRateHz * cache * 2);
}

void CVoiceRecorder4Mac::DisposeQueue() {
  if (m_queue == nullptr) return;
  AudioQueueDispose(m_queue, true);
  m_queue = nullptr;
}

int CVoiceRecorder4Mac::startRecord() {
  m_recordTime = 0;
  m_stopPending.reset();
  // Comes before the checks, so a start that fails on them also leaves no earlier queue capturing.
  DisposeQueue();
  // The rate given at construction is only tested for zero; the queue captures at
  // kRecorderCaptureRateHz.
  if (m_sampleRate == 0) {
    KYZ_LOGE("Voice record fail. Zero sample rate specified.");
    return 3;
  }
  if (!m_dataCallback) {
    KYZ_LOGE("Voice record start fail. No data callback func provide.");
    return 1;
  }
  m_format = AudioStreamBasicDescription{
      kRecorderCaptureRateHz, kAudioFormatLinearPCM, kAudioFormatFlagsInt16Packed, 2, 1, 2, 1, 16, 0};
  if (OSStatus st = AudioQueueNewInput(&m_format, &CVoiceRecorder4Mac::OnInput, this, m_loop, 0, &m_queue)) {
    KYZ_LOGE("Create audio queue failed.With error code:%d", static_cast<int>(st));
    m_queue = nullptr;
    return 2;
  }
  const uint32_t count = bufferCount();
  const uint32_t bytes = bufferBytes();
  for (uint32_t i = 0; i < count; ++i) {
    // The pointer is not kept, since the queue hands each buffer back through OnInput.
    AudioQueueBufferRef buffer = nullptr;
    if (OSStatus st = AudioQueueAllocateBuffer(m_queue, bytes, &buffer)) {
      KYZ_LOGE("Allocate audioqueue buffer failed.With error code:%d", static_cast<int>(st));
      DisposeQueue();
      return 2;
    }
    if (OSStatus st = AudioQueueEnqueueBuffer(m_queue, buffer, 0, nullptr)) {
      KYZ_LOGE("Add audioqueue buffer failed.With error code:%d", static_cast<int>(st));
      DisposeQueue();
      return 2;
    }
  }
  // Lets OnInput copy a full buffer without allocating.
  m_copy.reserve(bytes);
  if (OSStatus st = AudioQueueStart(m_queue, nullptr)) {
    KYZ_LOGE("Start Audio Queue failed. With error code:%d", static_cast<int>(st));
    DisposeQueue();
    return 2;
  }
  if (m_readyCallback) m_readyCallback();
  // Clears what an earlier stop left behind: m_disposed would make OnInput ignore the captured
  // data, and m_stopping would keep buffers from returning to the queue.
  m_disposed = false;
  m_stopping = false;
  return 0;
}

void CVoiceRecorder4Mac::OnInput(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer,
                                 const AudioTimeStamp*, uint32_t packets, const void* descriptions) {
  CVoiceRecorder4Mac* self = static_cast<CVoiceRecorder4Mac*>(user);
  if (!self->m_disposed) {
    if (self->m_audioFormat == 0) {
      // 16000 bytes are 8000 packets of one frame, which adds 0.5 s. The time is updated before
      // the data callback, so getRecordTime() called there already includes this buffer.
      self->m_recordTime += static_cast<float>(buffer->mAudioDataByteSize / self->m_format.bytesPerPacket) /
                            static_cast<float>(kRecorderCaptureRateHz) * self->m_format.framesPerPacket;
    } else {
      // Here each packet stands for 1024 frames, or 0.064 s.
      self->m_recordTime += static_cast<float>(packets) / static_cast<float>(kRecorderCaptureRateHz) *
                            kRecorderCompressedFramesPerPacket;
    }
    if (self->m_dataCallback) {
      const uint8_t* bytes = static_cast<const uint8_t*>(buffer->mAudioData);
      // The next buffer overwrites this copy, so a data callback that needs the bytes later must
      // keep its own.
      self->m_copy.assign(bytes, bytes + buffer->mAudioDataByteSize);
      self->m_dataCallback(self->m_copy.data(), static_cast<uint32_t>(self->m_copy.size()), packets,
                           descriptions, queue);
    }
  }
  // Tested after the data callback: if that stopped the recording, the queue may already be gone
  // and must not get the buffer back.
  if (!self->m_stopping && self->m_queue != nullptr) {
    if (OSStatus st = AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr)) {
      KYZ_LOGE("AudioQueueEnqueueBuffer error:%zd", static_cast<ssize_t>(st));
    }
  }
}

void CVoiceRecorder4Mac::stopRecord() {
  if (m_stopPending) return;  // its end calls the stop callback
  if (!m_disposed && m_queue != nullptr) {
    // Set before the flush, so the buffers it delivers still reach the data callback but are not
    // enqueued again.
    m_stopping = true;
    if (OSStatus st = AudioQueueFlush(m_queue))
      KYZ_LOGE("AudioQueueFlush error:%zd", static_cast<ssize_t>(st));
    if (m_loop) {
      // The flushed buffer waits on the loop behind the full ones handed over before it: disposing
      // the queue now would drop the last words spoken.
      m_stopPending = std::make_shared<int>(0);
      std::weak_ptr<int> pending = m_stopPending;
      m_loop([this, pending] {
        // The token is tested before this object is touched. The test holds through EndStop()
        // because the loop, the destructor and a new start share the voice thread.
        if (!pending.expired()) EndStop();
      });
      return;
    }
  }
  EndStop();
}

void CVoiceRecorder4Mac::EndStop() {
  // Cleared before the callback, so a stop requested from there is not mistaken for one still
  // waiting.
  m_stopPending.reset();
  // Without a live queue, for example after a failed start, the teardown is skipped but the stop
  // callback still runs.
  if (!m_disposed && m_queue != nullptr) {
    if (OSStatus st = AudioQueueStop(m_queue, true))
      KYZ_LOGE("AudioQueueStop error;%zd", static_cast<ssize_t>(st));
    KYZ_LOGI("Record end.");
    if (OSStatus st = AudioQueueDispose(m_queue, true)) {
      KYZ_LOGE("AudioQueueDispose error:%zd", static_cast<ssize_t>(st));
    }
    m_queue = nullptr;
    m_disposed = true;
  }
  // Last: the callback may delete this object, so it runs from a copy and nothing follows.
  Callback stopped = m_stopCallback;
  if (stopped) stopped();
}

bool CVoiceRecorder4Mac::PauseRecording() {
  if (m_queue == nullptr) return false;
  if (OSStatus st = AudioQueuePause(m_queue)) {
    KYZ_LOGE("PauseRecording Audio Queue failed. With error code:%d", static_cast<int>(st));
    return false;
  }
  return true;
}

bool CVoiceRecorder4Mac::ResumeRecording() {
  if (m_queue == nullptr) return false;
  // Starting the paused queue continues the same recording: the queue is kept and m_recordTime
  // goes on from its value, as only startRecord() resets it.
  if (OSStatus st = AudioQueueStart(m_queue, nullptr)) {
    KYZ_LOGE("ResumeRecording Audio Queue failed. With error code:%d", static_cast<int>(st));
    return false;
  }
  return true;
}

}  // namespace av
}  // namespace nskyz
