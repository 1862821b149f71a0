// audio_queue.h: audio queues for recording and playing whole buffers, in the shape of the
// platform's queue interface, over the virtual audio device (virtual_audio_device.h). An input
// queue captures the default input device into the buffers enqueued on it and hands each filled
// buffer to its input callback; an output queue plays its enqueued buffers on the default output
// device and hands each played buffer back to its output callback for refilling. A queue uses one
// HAL unit of the device while it runs, so the device's clock mode (manual in tests), its media
// (a WAV file, KYZ_DEV_MIC_WAV) and its scripted failures apply: every function below asks
// vad::FailOperation by its own name first. A queue runs at its own rate whatever the device clock's
// is: the unit converts.
//
// Threads: every function may be called from any thread, the callbacks' own included. Callbacks run
// on the queue's callback loop: each is handed to `loop` as a task (the owner's thread runs it);
// without a loop they run on the device clock's thread. A queue disposed before a handed task runs
// makes that task do nothing. A filled or played buffer costs one task per buffer, never per period;
// the period callbacks take the queue's own lock, which the functions below hold only to move
// buffers between lists.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/audio/audio_platform.h"

typedef struct OpaqueAudioQueue* AudioQueueRef;

struct AudioQueueBuffer {
  uint32_t mAudioDataBytesCapacity;
  void* mAudioData;
  uint32_t mAudioDataByteSize;
  void* mUserData;
  uint32_t mPacketDescriptionCount;
};
typedef AudioQueueBuffer* AudioQueueBufferRef;

// Runs one task on the owner's thread (for example a serial task queue's post).
using AudioQueueCallbackLoop = std::function<void(std::function<void()>)>;

typedef void (*AudioQueueInputCallback)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer,
                                        const AudioTimeStamp* startTime, uint32_t packetCount,
                                        const void* packetDescriptions);
typedef void (*AudioQueueOutputCallback)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer);
typedef void (*AudioQueuePropertyListenerProc)(void* userData, AudioQueueRef queue, uint32_t propertyId);

constexpr uint32_t kAudioQueueProperty_IsRunning = AudioFourCC("aqrn");  // uint32, 1 while running
constexpr uint32_t kAudioQueueParam_Volume = 1;                          // 0.0 ... 1.0, output queues

// Packed 16-bit linear PCM only, 1 or 2 channels, a rate above 0; else 'fmt?'.
OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback,
                            void* userData, AudioQueueCallbackLoop loop, uint32_t flags,
                            AudioQueueRef* queue);
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, AudioQueueCallbackLoop loop, uint32_t flags,
                             AudioQueueRef* queue);
// A buffer of `bytes` (above 0) owned by the queue until freed or disposed.
OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, uint32_t bytes, AudioQueueBufferRef* buffer);
OSStatus AudioQueueFreeBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer);
// Input: the buffer waits to be filled. Output: its mAudioDataByteSize bytes wait to be played.
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer,
                                 uint32_t packetDescriptionCount, const void* packetDescriptions);
// Starts or resumes the queue on the default device of its direction.
OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp* startTime);
OSStatus AudioQueuePause(AudioQueueRef queue);
// Input: hands the partly filled buffer to the callback now.
OSStatus AudioQueueFlush(AudioQueueRef queue);
// Immediate: stops now; enqueued buffers stay with the queue unplayed or unfilled. Otherwise an
// output queue stops once its enqueued buffers have played (an input queue stops now).
OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate);
// Stops and frees the queue with its buffers; the handle is invalid afterwards.
OSStatus AudioQueueDispose(AudioQueueRef queue, bool immediate);
OSStatus AudioQueueGetProperty(AudioQueueRef queue, uint32_t propertyId, void* data, uint32_t* size);
// The listener is told, through the callback loop, each time the running state changes.
OSStatus AudioQueueAddPropertyListener(AudioQueueRef queue, uint32_t propertyId,
                                       AudioQueuePropertyListenerProc listener, void* userData);
OSStatus AudioQueueSetParameter(AudioQueueRef queue, uint32_t parameterId, float value);
// The frames captured or played since the queue was created, as sample time.
OSStatus AudioQueueGetCurrentTime(AudioQueueRef queue, AudioTimeStamp* time);
