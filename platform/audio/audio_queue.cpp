// The audio queues over the virtual device: one HAL unit per running queue, buffers filled or
// played on the device clock's thread, callbacks handed to the queue's callback loop.
#include "platform/audio/audio_queue.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/virtual_audio_device.h"

namespace {

// Runs client buffers through HAL units as a first-in, first-out queue. The client allocates
// buffers that the queue owns, enqueues them and starts the queue; the first start builds the
// unit. The clock thread then calls OnInput, which copies captured samples into the front buffer,
// or OnRender, which plays from it, and finished buffers leave the queue and return to the client
// through Hand. A returned buffer takes no further part until it is enqueued again. The client's
// calls and the clock thread share their state in QueueCore, which disposal marks dead before the
// handle is deleted.
struct BufferSlot {
  AudioQueueBuffer buffer{};
  // The buffer's mAudioData points into this vector, so resizing it after AudioQueueAllocateBuffer
  // has set that pointer would leave the client and the clock thread with a stale address.
  std::vector<uint8_t> bytes;
};

// Delivery tasks hold this by shared_ptr, so it can live on after AudioQueueDispose has deleted
// the handle. From then on self dangles, and the disposed flag is what keeps a late task from
// using it.
struct QueueCore {
  bool input = true;
  AudioStreamBasicDescription format{};
  AudioQueueInputCallback inputCallback = nullptr;
  AudioQueueOutputCallback outputCallback = nullptr;
  void* userData = nullptr;
  AudioQueueCallbackLoop loop;
  AudioQueueRef self = nullptr;

  // Created at the first start, disposed with the queue; only the caller's functions touch it.
  AudioUnit unit = nullptr;

  // Held from taking filled buffers off the queue until they are handed to the loop, so that a
  // flush's part buffer never overtakes full buffers on their way; recursive for a callback that
  // flushes when it runs in place.
  nskyz::av::CXPRecursiveLock deliverLock;
  // Where both locks are needed, deliverLock is taken first. This one is released before client
  // callbacks run, since they may call back into the queue, and before the unit is stopped, since
  // that waits for a period callback that may itself want this lock.
  nskyz::av::CXPLock lock;
  // Held by pointer so that a slot keeps its address when the vector grows: the
  // AudioQueueBufferRef the client holds is the address of the buffer inside the slot.
  std::vector<std::unique_ptr<BufferSlot>> slots KYZ_GUARDED_BY(lock);
  std::deque<AudioQueueBuffer*> enqueued KYZ_GUARDED_BY(lock);
  uint32_t frontBytesPlayed KYZ_GUARDED_BY(lock) = 0;  // output: bytes of the front buffer already played
  // Stays true while the queue is paused and while it drains, so the IsRunning property reads 1 in
  // both cases.
  bool running KYZ_GUARDED_BY(lock) = false;
  bool paused KYZ_GUARDED_BY(lock) = false;
  // Set by a non-immediate stop of an output queue; OnRender does the actual stop in the period
  // that empties the queue.
  bool stopWhenDrained KYZ_GUARDED_BY(lock) = false;
  bool disposed KYZ_GUARDED_BY(lock) = false;
  float volume KYZ_GUARDED_BY(lock) = 1.0f;
  // Input: frames captured while running, including those no buffer could take. Output: frames
  // taken from buffers, without the silence of an underrun. A stop does not reset it, so time goes
  // on from the old value after a restart.
  uint64_t frames KYZ_GUARDED_BY(lock) = 0;
  uint64_t frontStartFrame KYZ_GUARDED_BY(lock) =
      0;  // input: the sample time at which the front buffer began
  std::vector<std::pair<AudioQueuePropertyListenerProc, void*>> listeners KYZ_GUARDED_BY(lock);

  // The device clock's thread only: the period's samples and the buffers it finished.
  std::vector<uint8_t> scratch;
  std::vector<AudioQueueBuffer*> finished;
};

// A full input buffer with its start time, noted under the lock because frontStartFrame has moved
// on by the time the buffer is delivered.
struct Delivery {
  AudioQueueBuffer* buffer;
  uint64_t startFrame;
};

}  // namespace

struct OpaqueAudioQueue {
  std::shared_ptr<QueueCore> core;
};

namespace {

// Asks the device's script whether this operation should fail. Callers return a nonzero answer
// before they change the queue, so a scripted failure leaves its state as it was.
OSStatus Scripted(const char* operation) {
  return vad::detail::AudioSystem::Get().script.Check(operation, vad::kAny, vad::kAny);
}

// Without a loop the task runs at once on the calling thread: the clock thread for period
// deliveries, the client's own thread for a flush. Callers must not hold core->lock here, because
// the tasks take it themselves.
void Hand(const std::shared_ptr<QueueCore>& core, std::function<void()> task) {
  if (core->loop) {
    core->loop(std::move(task));
  } else {
    task();
  }
}

void DeliverInput(const std::shared_ptr<QueueCore>& core, AudioQueueBuffer* buffer, uint64_t startFrame) {
  const uint32_t bytesPerPacket = core->format.bytesPerPacket;
  // The task holds the core itself, not the handle, as a loop may run it after the queue was
  // disposed. The check of disposed therefore belongs inside the task; made at posting time it
  // would miss a disposal in between.
  Hand(core, [core, buffer, startFrame, bytesPerPacket] {
    {
      nskyz::av::CXPLockGuard hold(core->lock);
      if (core->disposed) return;
    }
    AudioTimeStamp ts{static_cast<double>(startFrame), 0, 0};
    // The packet count comes from the bytes really filled, so a flushed part buffer reports fewer:
    // 400 bytes of mono 16-bit audio are 400 / 2 = 200 packets. FormatUsable has ruled out a zero
    // divisor.
    core->inputCallback(core->userData, core->self, buffer, &ts, buffer->mAudioDataByteSize / bytesPerPacket,
                        nullptr);
  });
}

void DeliverOutput(const std::shared_ptr<QueueCore>& core, AudioQueueBuffer* buffer) {
  Hand(core, [core, buffer] {
    {
      nskyz::av::CXPLockGuard hold(core->lock);
      if (core->disposed) return;
    }
    core->outputCallback(core->userData, core->self, buffer);
  });
}

// Listeners are told that the state changed, not what it is now; they read it with
// AudioQueueGetProperty. With no listener registered nothing is posted to the loop.
void NotifyRunning(const std::shared_ptr<QueueCore>& core) {
  {
    nskyz::av::CXPLockGuard hold(core->lock);
    if (core->listeners.empty()) return;
  }
  Hand(core, [core] {
    std::vector<std::pair<AudioQueuePropertyListenerProc, void*>> listeners;
    {
      nskyz::av::CXPLockGuard hold(core->lock);
      if (core->disposed) return;
      // Calling from a copy, with the lock released, lets a listener add another one or read the
      // property without deadlock and without upsetting the iteration.
      listeners = core->listeners;
    }
    for (auto& l : listeners) l.first(l.second, core->self, kAudioQueueProperty_IsRunning);
  });
}

// Period callbacks: the unit's context is the core, which outlives the unit.
OSStatus OnInput(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, uint32_t bus,
                 uint32_t frames, AudioBufferList*) {
  QueueCore* c = static_cast<QueueCore*>(context);
  const uint32_t bytes = frames * c->format.bytesPerFrame;
  // A period larger than scratch is skipped whole and does not advance frames. Growing the vector
  // here would mean allocating on the clock thread.
  if (bytes > c->scratch.size()) return 0;
  AudioBufferList list;
  list.bufferCount = 1;
  list.buffers[0] = {c->format.channelsPerFrame, bytes, c->scratch.data()};
  // The input is pulled before either lock is taken, so the client's calls are not held up while
  // the unit renders.
  if (AudioUnitRender(c->unit, flags, ts, bus, frames, &list) != 0) return 0;
  std::shared_ptr<QueueCore> core;
  std::vector<Delivery> ready;
  nskyz::av::CXPRecursiveLockGuard inOrder(c->deliverLock);
  {
    nskyz::av::CXPLockGuard hold(c->lock);
    // Samples pulled while the queue is stopped or paused are dropped and not counted, so the
    // queue's time stands still.
    if (!c->running || c->paused || c->disposed) return 0;
    uint32_t at = 0;
    // One period may finish several buffers or fill just part of one. With 640-byte buffers and a
    // 1024-byte period, the first takes 640 bytes and is finished, and the second keeps 384 and
    // stays at the front for the next period.
    while (at < bytes && !c->enqueued.empty()) {
      AudioQueueBuffer* b = c->enqueued.front();
      const uint32_t n = std::min(bytes - at, b->mAudioDataBytesCapacity - b->mAudioDataByteSize);
      std::memcpy(static_cast<uint8_t*>(b->mAudioData) + b->mAudioDataByteSize, c->scratch.data() + at, n);
      b->mAudioDataByteSize += n;
      at += n;
      if (b->mAudioDataByteSize == b->mAudioDataBytesCapacity) {
        c->enqueued.pop_front();
        c->finished.push_back(b);
      }
    }
    // Samples with no buffer to take them are lost, as a real queue overruns.
    const uint64_t start = c->frontStartFrame;
    // Counts the whole period even when buffers ran out, so that the time stamps of later buffers
    // show the gap.
    c->frames += frames;
    // Start times follow from the sizes of the buffers before. In mono, with start 0 and one
    // finished 640-byte buffer, that buffer gets frame 0 and the next front begins at 0 + 640 / 2
    // = 320; the 192 frames already in it bring the count to the period's 512.
    if (!c->finished.empty()) {
      uint64_t frame = start;
      for (AudioQueueBuffer* b : c->finished) {
        ready.push_back({b, frame});
        frame += b->mAudioDataByteSize / c->format.bytesPerFrame;
      }
      c->finished.clear();
      c->frontStartFrame = frame;
    }
    // Reading self is valid here because disposed was found false under this same lock, and
    // AudioQueueDispose sets it under the lock before deleting the handle. The reference keeps the
    // core alive through the callbacks below.
    if (!ready.empty()) core = c->self->core;
  }
  for (const Delivery& d : ready) DeliverInput(core, d.buffer, d.startFrame);
  return 0;
}

// Fills one period from the front buffers, scaled by the volume. A buffer can span periods: if 320
// of its 640 bytes were played before, a 1024-byte period takes the other 320 and then 704 from
// the next buffer.
OSStatus OnRender(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                  uint32_t frames, AudioBufferList* data) {
  QueueCore* c = static_cast<QueueCore*>(context);
  uint8_t* out = static_cast<uint8_t*>(data->buffers[0].data);
  const uint32_t bytes = std::min(frames * c->format.bytesPerFrame, data->buffers[0].byteSize);
  // Silence goes in first, so a stopped or paused queue, or one that runs out of buffers midway,
  // leaves zeros in the rest of the period.
  std::memset(out, 0, bytes);
  std::shared_ptr<QueueCore> core;
  bool drainedStop = false;
  {
    nskyz::av::CXPLockGuard hold(c->lock);
    if (!c->running || c->paused || c->disposed) return 0;
    uint32_t at = 0;
    while (at < bytes && !c->enqueued.empty()) {
      AudioQueueBuffer* b = c->enqueued.front();
      const uint32_t n = std::min(bytes - at, b->mAudioDataByteSize - c->frontBytesPlayed);
      const int16_t* from =
          reinterpret_cast<const int16_t*>(static_cast<uint8_t*>(b->mAudioData) + c->frontBytesPlayed);
      int16_t* to = reinterpret_cast<int16_t*>(out + at);
      // The cast cuts toward zero: 1001 at volume 0.5 gives 500.5 and is stored as 500.
      // AudioQueueSetParameter keeps the volume between 0 and 1, so the product cannot leave the
      // int16 range.
      for (uint32_t i = 0; i < n / 2; ++i) to[i] = static_cast<int16_t>(from[i] * c->volume);
      at += n;
      c->frontBytesPlayed += n;
      if (c->frontBytesPlayed >= b->mAudioDataByteSize) {
        c->enqueued.pop_front();
        c->frontBytesPlayed = 0;
        c->finished.push_back(b);
      }
    }
    c->frames += at / c->format.bytesPerFrame;
    // running goes false in the same locked step that sees the queue empty, before the last
    // buffers are handed back. A buffer enqueued from those callbacks therefore waits for the next
    // start.
    if (c->enqueued.empty() && c->stopWhenDrained) {
      c->running = false;
      c->stopWhenDrained = false;
      drainedStop = true;
    }
    if (!c->finished.empty() || drainedStop) core = c->self->core;
  }
  // Buffers go back before the running change is announced, so a client that gets both in order
  // sees its last buffer first.
  for (AudioQueueBuffer* b : c->finished) DeliverOutput(core, b);
  c->finished.clear();
  if (drainedStop) {
    AudioOutputUnitStop(c->unit);  // inside its own callback: returns at once
    NotifyRunning(core);
  }
  return 0;
}

// Accepts packed 16-bit signed integers in mono or stereo, the layout OnRender's int16 scaling
// relies on; stereo needs 4 bytes per frame and per packet. One frame per packet lets the rest of
// the code treat packets and frames alike.
bool FormatUsable(const AudioStreamBasicDescription* f) {
  return f && f->formatId == kAudioFormatLinearPCM && (f->formatFlags & kAudioFormatFlagIsSignedInteger) &&
         !(f->formatFlags & kAudioFormatFlagIsFloat) && f->bitsPerChannel == 16 &&
         (f->channelsPerFrame == 1 || f->channelsPerFrame == 2) &&
         f->bytesPerFrame == 2 * f->channelsPerFrame && f->bytesPerPacket == f->bytesPerFrame &&
         f->framesPerPacket == 1 && f->sampleRate > 0;
}

// Opens no device: the unit is made at the first AudioQueueStart, so device trouble shows up there
// and not here. An empty loop is accepted and means that callbacks run in place.
OSStatus NewQueue(bool input, const AudioStreamBasicDescription* format, AudioQueueInputCallback in,
                  AudioQueueOutputCallback out, void* userData, AudioQueueCallbackLoop loop,
                  AudioQueueRef* queue) {
  if (queue == nullptr || (input ? in == nullptr : out == nullptr)) return kAudioStatusBadParameter;
  if (!FormatUsable(format)) return kAudioStatusUnsupportedFormat;
  auto q = new OpaqueAudioQueue();
  q->core = std::make_shared<QueueCore>();
  QueueCore& c = *q->core;
  c.input = input;
  c.format = *format;
  c.inputCallback = in;
  c.outputCallback = out;
  c.userData = userData;
  c.loop = std::move(loop);
  c.self = q;
  // Sized once for the longest period, so OnInput has no need to allocate.
  c.scratch.resize(static_cast<size_t>(vad::kMaxPeriodFrames) * format->bytesPerFrame);
  *queue = q;
  return kAudioStatusOk;
}

AudioObjectID DefaultDevice(bool input) {
  AudioObjectPropertyAddress a = {input ? kAudioSelectorDefaultInput : kAudioSelectorDefaultOutput,
                                  kAudioScopeGlobal, kAudioElementMain};
  AudioObjectID id = kAudioObjectUnknown;
  uint32_t size = sizeof id;
  if (AudioObjectGetPropertyData(kAudioObjectSystem, &a, 0, nullptr, &size, &id) != 0)
    return kAudioObjectUnknown;
  return id;
}

// Builds and initializes a unit for the queue's one direction. c.unit is set after every step has
// succeeded; on failure the half-built unit is disposed and c.unit stays null, so the next start
// tries again.
OSStatus MakeUnit(QueueCore& c) {
  AudioComponentDescription desc = {kAudioUnitTypeOutput, kAudioUnitSubTypeHALOutput,
                                    kAudioUnitManufacturerApple, 0, 0};
  AudioComponent component = AudioComponentFindNext(nullptr, &desc);
  if (component == nullptr) return kAudioStatusBadParameter;
  AudioUnit unit = nullptr;
  if (OSStatus st = AudioComponentInstanceNew(component, &unit)) return st;
  // Both directions are set explicitly, one on and one off, because a HAL unit serves a single
  // direction and AudioUnitInitialize checks this.
  uint32_t in = c.input ? 1 : 0;
  uint32_t out = c.input ? 0 : 1;
  // The default device is looked up here, once per unit. The unit is kept until disposal, so
  // stopping and restarting the queue does not look it up again.
  const AudioObjectID device = DefaultDevice(c.input);
  // The context is a raw pointer, which holds because AudioQueueDispose gets rid of the unit while
  // it still has a reference to the core.
  AURenderCallbackStruct callback = {c.input ? &OnInput : &OnRender, &c};
  OSStatus st = AudioUnitSetProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeInput,
                                     kAudioUnitBusInput, &in, 4);
  if (!st)
    st = AudioUnitSetProperty(unit, kAudioUnitPropertyEnableIO, kAudioUnitScopeOutput, kAudioUnitBusOutput,
                              &out, 4);
  if (!st) {
    st = AudioUnitSetProperty(unit, kAudioUnitPropertyCurrentDevice, kAudioUnitScopeGlobal,
                              c.input ? kAudioUnitBusInput : kAudioUnitBusOutput, &device, sizeof device);
  }
  if (!st && c.input) {
    st = AudioUnitSetProperty(unit, kAudioUnitPropertyStreamFormat, kAudioUnitScopeOutput, kAudioUnitBusInput,
                              &c.format, sizeof c.format);
    if (!st) {
      st = AudioUnitSetProperty(unit, kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal,
                                kAudioUnitBusInput, &callback, sizeof callback);
    }
  } else if (!st) {
    st = AudioUnitSetProperty(unit, kAudioUnitPropertyStreamFormat, kAudioUnitScopeInput, kAudioUnitBusOutput,
                              &c.format, sizeof c.format);
    if (!st) {
      st = AudioUnitSetProperty(unit, kAudioUnitPropertySetRenderCallback, kAudioUnitScopeInput,
                                kAudioUnitBusOutput, &callback, sizeof callback);
    }
  }
  if (!st) st = AudioUnitInitialize(unit);
  if (st) {
    AudioComponentInstanceDispose(unit);
    return st;
  }
  c.unit = unit;
  return kAudioStatusOk;
}

// Stops the unit and the queue; true when the queue was running.
bool StopNow(QueueCore& c) {
  // Stopping the unit waits for a running period callback, and that callback takes c.lock, so the
  // stop has to come before the lock is taken.
  if (c.unit) AudioOutputUnitStop(c.unit);
  nskyz::av::CXPLockGuard hold(c.lock);
  const bool was = c.running;
  c.running = false;
  c.paused = false;
  c.stopWhenDrained = false;
  c.frontBytesPlayed = 0;
  // Partly captured audio is thrown away: the buffers leave the queue without a callback, stay
  // owned by it, and must be enqueued again before a restart can use them. A client that wants the
  // last part flushes first.
  if (c.input) {
    for (AudioQueueBuffer* b : c.enqueued) b->mAudioDataByteSize = 0;
  }
  c.enqueued.clear();
  return was;
}

}  // namespace

OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback,
                            void* userData, AudioQueueCallbackLoop loop, uint32_t, AudioQueueRef* queue) {
  if (OSStatus f = Scripted("AudioQueueNewInput")) return f;
  return NewQueue(true, format, callback, nullptr, userData, std::move(loop), queue);
}

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, AudioQueueCallbackLoop loop, uint32_t, AudioQueueRef* queue) {
  if (OSStatus f = Scripted("AudioQueueNewOutput")) return f;
  return NewQueue(false, format, nullptr, callback, userData, std::move(loop), queue);
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, uint32_t bytes, AudioQueueBufferRef* buffer) {
  if (queue == nullptr || buffer == nullptr || bytes == 0) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueAllocateBuffer")) return f;
  auto slot = std::make_unique<BufferSlot>();
  slot->bytes.assign(bytes, 0);
  slot->buffer.mAudioDataBytesCapacity = bytes;
  slot->buffer.mAudioData = slot->bytes.data();
  *buffer = &slot->buffer;
  nskyz::av::CXPLockGuard hold(queue->core->lock);
  queue->core->slots.push_back(std::move(slot));
  return kAudioStatusOk;
}

// The buffer is found by address, so null or a buffer of another queue is refused. One still
// enqueued is refused too, as the clock thread would go on using its memory.
OSStatus AudioQueueFreeBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer) {
  if (queue == nullptr) return kAudioStatusBadParameter;
  QueueCore& c = *queue->core;
  nskyz::av::CXPLockGuard hold(c.lock);
  auto it = std::find_if(c.slots.begin(), c.slots.end(), [&](auto& s) { return &s->buffer == buffer; });
  if (it == c.slots.end()) return kAudioStatusBadParameter;
  if (std::find(c.enqueued.begin(), c.enqueued.end(), buffer) != c.enqueued.end())
    return kAudioStatusIllegalOperation;
  c.slots.erase(it);
  return kAudioStatusOk;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, uint32_t, const void*) {
  if (queue == nullptr || buffer == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueEnqueueBuffer")) return f;
  QueueCore& c = *queue->core;
  nskyz::av::CXPLockGuard hold(c.lock);
  auto owned = std::find_if(c.slots.begin(), c.slots.end(), [&](auto& s) { return &s->buffer == buffer; });
  if (owned == c.slots.end()) return kAudioStatusBadParameter;
  // A second enqueue is refused before the size is touched; otherwise the reset below would wipe
  // what OnInput has already put into a waiting buffer.
  if (std::find(c.enqueued.begin(), c.enqueued.end(), buffer) != c.enqueued.end())
    return kAudioStatusIllegalOperation;
  if (c.input) {
    buffer->mAudioDataByteSize = 0;
    // With nothing waiting, this buffer becomes the front and starts at the current time. Behind
    // other buffers its start is worked out in OnInput or AudioQueueFlush when those leave.
    if (c.enqueued.empty()) c.frontStartFrame = c.frames;
  } else if (buffer->mAudioDataByteSize == 0 ||
             buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity ||
             buffer->mAudioDataByteSize % c.format.bytesPerFrame != 0) {
    return kAudioStatusBadParameter;
  }
  c.enqueued.push_back(buffer);
  return kAudioStatusOk;
}

OSStatus AudioQueueStart(AudioQueueRef queue, const AudioTimeStamp*) {
  if (queue == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueStart")) return f;
  QueueCore& c = *queue->core;
  if (c.unit == nullptr) {
    if (OSStatus st = MakeUnit(c)) return st;
  }
  bool wasRunning;
  {
    // The state is set before the unit starts, or the first period could arrive while running is
    // still false and be dropped. If the unit will not start, running goes back to its old value.
    nskyz::av::CXPLockGuard hold(c.lock);
    wasRunning = c.running;
    c.running = true;
    c.paused = false;
  }
  if (OSStatus st = AudioOutputUnitStart(c.unit)) {
    nskyz::av::CXPLockGuard hold(c.lock);
    c.running = wasRunning;
    return st;
  }
  // Resuming from a pause tells no listener, since running was true all along.
  if (!wasRunning) NotifyRunning(queue->core);
  return kAudioStatusOk;
}

OSStatus AudioQueuePause(AudioQueueRef queue) {
  if (queue == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueuePause")) return f;
  QueueCore& c = *queue->core;
  // The unit is stopped before the lock is taken, for the same reason as in StopNow. Enqueued
  // buffers and the position in the front one are kept, so AudioQueueStart carries on from there.
  if (c.unit) AudioOutputUnitStop(c.unit);
  nskyz::av::CXPLockGuard hold(c.lock);
  c.paused = true;
  return kAudioStatusOk;
}

OSStatus AudioQueueFlush(AudioQueueRef queue) {
  if (queue == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueFlush")) return f;
  QueueCore& c = *queue->core;
  AudioQueueBuffer* partial = nullptr;
  uint64_t start = 0;
  // Waits until OnInput has handed over the full buffers it took, so the part buffer follows them
  // in order.
  nskyz::av::CXPRecursiveLockGuard inOrder(c.deliverLock);
  {
    nskyz::av::CXPLockGuard hold(c.lock);
    // Only the front buffer can be partly filled, so at most one is delivered. An empty front
    // stays queued, and on an output queue a flush does nothing.
    if (c.input && !c.enqueued.empty() && c.enqueued.front()->mAudioDataByteSize > 0) {
      partial = c.enqueued.front();
      c.enqueued.pop_front();
      start = c.frontStartFrame;
      // The part buffer held everything captured up to now, so the next one begins at the current
      // frame count.
      c.frontStartFrame = c.frames;
    }
  }
  if (partial) DeliverInput(queue->core, partial, start);
  return kAudioStatusOk;
}

// A non-immediate stop lets an output queue play out what is enqueued; if nothing is, it stops at
// once. An input queue has nothing to play out and stops at once either way.
OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate) {
  if (queue == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueStop")) return f;
  QueueCore& c = *queue->core;
  if (!immediate && !c.input) {
    bool drained = false;
    {
      nskyz::av::CXPLockGuard hold(c.lock);
      if (!c.running) return kAudioStatusOk;
      c.stopWhenDrained = true;
      drained = c.enqueued.empty();
    }
    if (!drained) return kAudioStatusOk;  // the render callback stops it after the last buffer
  }
  if (StopNow(c)) NotifyRunning(queue->core);
  return kAudioStatusOk;
}

OSStatus AudioQueueDispose(AudioQueueRef queue, bool) {
  if (queue == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueDispose")) return f;
  // This reference keeps the core alive past the delete of the handle below. The unit goes before
  // the slots are freed, because its callbacks copy to and from their memory. Disposal does not
  // notify the running listeners.
  std::shared_ptr<QueueCore> core = queue->core;
  StopNow(*core);
  if (core->unit) {
    AudioComponentInstanceDispose(core->unit);  // no callback of the unit runs after this
    core->unit = nullptr;
  }
  {
    nskyz::av::CXPLockGuard hold(core->lock);
    core->disposed = true;
    core->slots.clear();
    core->listeners.clear();
  }
  delete queue;
  return kAudioStatusOk;
}

OSStatus AudioQueueGetProperty(AudioQueueRef queue, uint32_t propertyId, void* data, uint32_t* size) {
  if (queue == nullptr || data == nullptr || size == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueGetProperty")) return f;
  if (propertyId != kAudioQueueProperty_IsRunning) return kAudioStatusUnknownProperty;
  if (*size < sizeof(uint32_t)) return kAudioStatusBadPropertySize;
  nskyz::av::CXPLockGuard hold(queue->core->lock);
  const uint32_t running = queue->core->running ? 1 : 0;
  std::memcpy(data, &running, sizeof running);
  *size = sizeof running;
  return kAudioStatusOk;
}

OSStatus AudioQueueAddPropertyListener(AudioQueueRef queue, uint32_t propertyId,
                                       AudioQueuePropertyListenerProc listener, void* userData) {
  if (queue == nullptr || listener == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueAddPropertyListener")) return f;
  if (propertyId != kAudioQueueProperty_IsRunning) return kAudioStatusUnknownProperty;
  nskyz::av::CXPLockGuard hold(queue->core->lock);
  queue->core->listeners.emplace_back(listener, userData);
  return kAudioStatusOk;
}

OSStatus AudioQueueSetParameter(AudioQueueRef queue, uint32_t parameterId, float value) {
  if (queue == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueSetParameter")) return f;
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  // A new volume takes effect from the next period OnRender handles.
  if (parameterId != kAudioQueueParam_Volume || !(value >= 0.0f && value <= 1.0f))
    return kAudioStatusBadParameter;
  nskyz::av::CXPLockGuard hold(queue->core->lock);
  queue->core->volume = value;
  return kAudioStatusOk;
}

OSStatus AudioQueueGetCurrentTime(AudioQueueRef queue, AudioTimeStamp* time) {
  if (queue == nullptr || time == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = Scripted("AudioQueueGetCurrentTime")) return f;
  nskyz::av::CXPLockGuard hold(queue->core->lock);
  *time = AudioTimeStamp{static_cast<double>(queue->core->frames), 0, 0};
  return kAudioStatusOk;
}
