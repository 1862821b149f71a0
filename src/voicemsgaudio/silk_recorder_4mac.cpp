/*
 * Records voice by amplifying, metering and encoding captured PCM, and hands the delegate
 * length-prefixed SILK packets. The public object is a thin front: start, stop, time-out and close
 * are posted to the voice thread, where a shared Session does the work and owns the capture queue
 * object and the codec. A stop has two phases: stopping is set while the last buffers drain, then
 * EndStep tells the delegate and releases everything. Tasks that arrive in between are posted
 * again until that is done. Levels, gain and flags are atomics, so they can be read from other
 * threads.
 */
#include "voicemsgaudio/silk_recorder_4mac.h"

#include <algorithm>
#include <vector>

#include "foundation/log/log_writer.h"
#include "voicemsgaudio/jv_silk_codec.h"
#include "voicemsgaudio/ptt_audio_gain.h"
#include "voicemsgaudio/voice_recorder_4mac.h"

namespace nskyz {
namespace av {

// What the voice thread works on; posted tasks hold it, so it outlives the recorder object.
struct SilkRecorder4Mac::Session : std::enable_shared_from_this<SilkRecorder4Mac::Session> {
  std::shared_ptr<VoiceThread> thread;
  MainPoster toMain;
  std::atomic<silk4MacRecorderDelegate*> delegate{nullptr};
  // Plain values read across threads.
  std::atomic<int> recordLevel{0};
  std::atomic<int> recordGain{kPttGainUnchanged};
  std::atomic<bool> isRecording{false};
  std::atomic<bool> isPaused{false};
  std::atomic<double> maxRecordTime{kRecordMaxSeconds};
  std::atomic<bool> nsxEnabled{true};
  std::atomic<bool> savePcm{false};
  // The voice thread only.
  unsigned sampleRate = 16000;
  unsigned bitRate = 15000;
  bool isTimeOut = false;
  // From a stop until its end step: the capture queue still delivers the buffers captured before it.
  bool stopping = false;
  std::unique_ptr<CVoiceRecorder4Mac> recorder;
  std::unique_ptr<JVSilkCodec> codec;
  std::vector<uint8_t> record;

  // The wrapper holds a shared pointer for as long as the task exists, which is why the tasks
  // themselves may capture a raw this or Session pointer.
  void Post(std::function<void()> task) {
    std::shared_ptr<Session> self = shared_from_this();
    thread->Post([self, task = std::move(task)] { task(); });
  }

  void NotifyError(int code) {
    std::shared_ptr<Session> self = shared_from_this();
    auto deliver = [self, code] {
      // Read when the event runs, so a delegate cleared or replaced in the meantime is respected.
      if (silk4MacRecorderDelegate* d = self->delegate.load()) d->onRecordError(code);
    };
    if (toMain) {
      toMain(deliver);
    } else {
      deliver();
    }
  }

  // While a stop waits for its last buffers, later starts, stops, time-outs and the close go back
  // on the voice thread behind its end step, keeping their order: true when `again` was posted.
  bool WaitsForStop(std::function<void()> again) {
    // The task goes to the back of the voice thread's queue and checks again when its turn comes,
    // so stopping must be cleared in the end or it would go round for good.
    if (!stopping) return false;
    Post(std::move(again));
    return true;
  }

  // Also runs after a failed start and on close, and may run when nothing is set up. Clearing
  // stopping lets postponed tasks proceed.
  void CleanUp() {
    KYZ_LOGI("[Voice][Record] clean....");
    codec.reset();
    recorder.reset();
    isRecording = false;
    stopping = false;
  }

  void Close() {
    if (WaitsForStop([this] { Close(); })) return;
    CleanUp();
  }

  void EndStep() {
    isPaused = false;
    // Called directly on the current thread, not through toMain, and before CleanUp, so
    // isRecording still reads true inside the callback.
    if (silk4MacRecorderDelegate* d = delegate.load()) d->onRecorderFinishi(isTimeOut);
    // This runs from the capture queue object's stop; it returns without touching itself again.
    CleanUp();
  }

  void OnCapture(uint8_t* bytes, uint32_t length) {
    // The gain changes the captured buffer in place before metering and encoding, so the level and
    // the packets both reflect it.
    KYZ_PTT_applyGain(bytes, length, recordGain.load(), static_cast<int>(sampleRate), 1);
    if (!stopping) recordLevel = KYZ_PTT_calcLevel(bytes, length);  // the stop set it to 0
    if (!codec || length == 0) return;
    const uint64_t packets =
        codec->encode(bytes, length, length / 2, [this](JVSilkCodec::Packet&& packet, uint64_t) {
          // The length goes in front as two bytes, low byte first: a 300-byte packet (0x012C)
          // starts with 2C 01 and makes a record of 302 bytes.
          record.resize(2 + packet.size());
          record[0] = static_cast<uint8_t>(packet.size() & 0xFF);
          record[1] = static_cast<uint8_t>((packet.size() >> 8) & 0xFF);
          std::copy(packet.begin(), packet.end(), record.begin() + 2);
          silk4MacRecorderDelegate* d = delegate.load();
          // The delegate gets a pointer into the shared record buffer, which the next packet
          // overwrites, so it must copy what it wants to keep.
          if (d) d->onReceiveRecordData(record.data(), static_cast<int>(record.size()));
          if (d) d->onRecordTimeUpdate(kRecordPacketSeconds);
        });
    // 640 bytes are one frame of 320 samples. A shorter buffer may yield no packet without an
    // error, so only longer ones are logged.
    if (packets == 0 && length >= 2 * 320) {
      KYZ_LOGE("[Voice][Record] PTT_silk encodeToSilk encoding error, buffer:0x%lx length:%ld, encoder:%s",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bytes)), static_cast<long>(length),
               codec->description().c_str());
    }
  }

  // The settings come with the posted start, so a start while recording changes nothing.
  void StartOnVoiceThread(unsigned rate, unsigned bits) {
    if (WaitsForStop([this, rate, bits] { StartOnVoiceThread(rate, bits); })) return;
    // A second start reports an error but leaves the running recording and its settings untouched.
    if (isRecording) {
      KYZ_LOGE("[Voice][Record] recording...");
      NotifyError(kRecordErrorRecording);
      return;
    }
    sampleRate = rate;
    bitRate = bits;
    // Set before the set-up below, so each failure from here on has to go through CleanUp to clear
    // it again.
    isRecording = true;
    isPaused = false;
    KYZ_LOGI("initSomethings");
    if (!recorder) {
      std::shared_ptr<VoiceThread> t = thread;
      recorder =
          std::make_unique<CVoiceRecorder4Mac>(static_cast<uint16_t>(sampleRate), 0,
                                               [t](std::function<void()> task) { t->Post(std::move(task)); });
      // A raw pointer is enough, because the session owns the recorder that keeps these callbacks.
      // A shared one would form a cycle, and neither would ever be freed.
      Session* self = this;
      recorder->setRecordCallback(
          [self](const uint8_t* data, uint32_t length, uint32_t, const void*, AudioQueueRef) {
            self->OnCapture(const_cast<uint8_t*>(data), length);
          });
      recorder->setRecordStopCallback([self] { self->EndStep(); });
      recorder->SetReadyCallback([] {});
      recorder->setDelegate(this);
    }
    // Each recording gets a fresh codec, so no encoder state carries over from the previous one.
    codec = std::make_unique<JVSilkCodec>();
    codec->silkSampleRate = sampleRate;
    codec->silkBitRate = bitRate;
    // 320 samples are 20 ms at the default 16000 Hz.
    codec->silkSamplesPerFrame = 320;
    codec->silkDurationPreFrame = 20;
    codec->needSavePcmFile = savePcm;
    if (!codec->setEncodeParam()) {
      KYZ_LOGE("[Voice][Record] PTT_silk initEncoder error!!!");
      NotifyError(kRecordErrorSetUp);
      CleanUp();
      return;
    }
    isTimeOut = false;
    // Read once per recording, like savePcm above: a change made while recording applies from the
    // next start.
    codec->encodeEnableNsx = nsxEnabled.load();
    KYZ_LOGI("[Voice][Record] startRecordeImpl...");
    const int r = recorder->startRecord();
    if (r != 0) {
      KYZ_LOGE("[Voice][Record] PTT_silk startRecorde error:%d", r);
      NotifyError(kRecordErrorStart);
      CleanUp();
    }
  }

  void StopOnVoiceThread() {
    if (WaitsForStop([this] { StopOnVoiceThread(); })) return;
    KYZ_LOGI("[Voice][Record] stopRecord...isRecording[%d]", isRecording ? 1 : 0);
    // Stopping when nothing is recorded does nothing, and the delegate gets no finish call.
    if (!isRecording) return;
    if (!recorder) {
      EndStep();
      return;
    }
    recordLevel = 0;
    KYZ_LOGI("[Voice][Record] stopInSubThread...isRecording[%d]", isRecording ? 1 : 0);
    // Must come before stopRecord, whose end step clears it again. Set afterwards, it could stay
    // true and keep every later start, stop and close waiting.
    stopping = true;
    recorder->stopRecord();  // ends with EndStep, which deletes the capture queue object
  }

  // Takes the same path as a stop, so the last buffers are still encoded before the finish call.
  void TimeoutOnVoiceThread() {
    if (WaitsForStop([this] { TimeoutOnVoiceThread(); })) return;
    if (!isRecording) return;
    if (!recorder) {
      EndStep();
    } else {
      StopOnVoiceThread();
    }
  }
};

SilkRecorder4Mac::SilkRecorder4Mac(silk4MacRecorderDelegate* delegate, MainPoster toMain,
                                   std::shared_ptr<VoiceThread> voiceThread)
    : m_session(std::make_shared<Session>()) {
  m_session->thread = voiceThread ? std::move(voiceThread) : VoiceThreadHelper::thread();
  m_session->toMain = std::move(toMain);
  m_session->delegate = delegate;
}

SilkRecorder4Mac::~SilkRecorder4Mac() {
  // Cleared before anything else, so buffers and events still under way no longer reach the
  // delegate.
  m_session->delegate = nullptr;
  KYZ_LOGI("[Voice][Record] on SilkRecorder dealloc bye bye~~");
  std::shared_ptr<Session> session = m_session;
  // The close normally runs on the voice thread behind the tasks already posted. If the thread
  // refuses it, the clean-up happens here on the calling thread.
  if (!session->thread->Post([session] { session->Close(); })) session->CleanUp();
}

// True only means that the start was posted; a failure arrives later through onRecordError. Rate
// and bit rate are copied now, so changing them afterwards does not affect this start.
bool SilkRecorder4Mac::startRecord() {
  Session* s = m_session.get();
  const unsigned rate = silkSampleRate;
  const unsigned bits = silkBitRate;
  m_session->Post([s, rate, bits] { s->StartOnVoiceThread(rate, bits); });
  return true;
}

void SilkRecorder4Mac::stop() {
  KYZ_LOGI("[Voice][Record] stopRecord");
  Session* s = m_session.get();
  m_session->Post([s] { s->StopOnVoiceThread(); });
}

void SilkRecorder4Mac::notifyTimeout() {
  Session* s = m_session.get();
  m_session->Post([s] { s->TimeoutOnVoiceThread(); });
}

// The flag changes only after the queue has accepted the pause, so a refused pause can be tried
// again. ResumeRecording mirrors this.
int SilkRecorder4Mac::PauseRecording() {
  if (!m_session->isRecording) return kRecordErrorNotRecording;
  if (m_session->isPaused) return kRecordErrorPauseState;
  if (!m_session->recorder || !m_session->recorder->PauseRecording()) return kRecordErrorQueue;
  m_session->isPaused = true;
  return 0;
}

int SilkRecorder4Mac::ResumeRecording() {
  if (!m_session->isRecording) return kRecordErrorNotRecording;
  if (!m_session->isPaused) return kRecordErrorPauseState;
  if (!m_session->recorder || !m_session->recorder->ResumeRecording()) return kRecordErrorQueue;
  m_session->isPaused = false;
  return 0;
}

void SilkRecorder4Mac::setAgcAndNsxEnable(bool enable) { m_session->nsxEnabled = enable; }
void SilkRecorder4Mac::setNeedSavePcmFile(bool save) { m_session->savePcm = save; }
int SilkRecorder4Mac::recordLevel() const { return m_session->recordLevel; }
int SilkRecorder4Mac::recordGain() const { return m_session->recordGain; }
void SilkRecorder4Mac::setRecordGain(int gain) { m_session->recordGain = gain; }
bool SilkRecorder4Mac::isRecording() const { return m_session->isRecording; }
double SilkRecorder4Mac::maxRecordTime() const { return m_session->maxRecordTime; }
void SilkRecorder4Mac::setMaxRecordTime(double seconds) {
  // A longer time is cut to kRecordMaxSeconds without notice, so maxRecordTime may return less
  // than was set.
  m_session->maxRecordTime = std::min(seconds, kRecordMaxSeconds);
}
void SilkRecorder4Mac::setRecorderDelegate(silk4MacRecorderDelegate* delegate) {
  m_session->delegate = delegate;
}
silk4MacRecorderDelegate* SilkRecorder4Mac::recorderDelegate() const { return m_session->delegate; }

}  // namespace av
}  // namespace nskyz
