/*
 * Plays one voice file at a time by decoding it on demand for an output queue. play opens the
 * file, prepares the decoder and starts the queue, which then pulls PCM through getAudioData and
 * reports its start and end through onPlayBegin and onPlayEnd. A non-null m_player marks a
 * playback in progress: it decides whether play builds everything or switches files, and onPlayEnd
 * clears it. Outcomes reach the delegate as posted events that carry their own copy of the path.
 */
#include "voicemsgaudio/silk_player_mac.h"

#include "foundation/log/log_writer.h"
#include "voicemsgaudio/ptt_audio_gain.h"
#include "voicemsgaudio/ptt_voice_type.h"

namespace nskyz {
namespace av {

// The delegate and the poster, shared with the posted events so they outlive the player.
struct KYZSilkPlayerMac::Events {
  MainPoster toMain;
  std::atomic<KYZSilkPlayerMacDelegate*> delegate{nullptr};
  void Post(std::function<void()> task) {
    if (toMain) {
      toMain(std::move(task));
    } else {
      // Without a poster the delegate is called directly, possibly before the player method that
      // raised the event has returned.
      task();
    }
  }
};

KYZSilkPlayerMac::KYZSilkPlayerMac(MainPoster toMain, std::shared_ptr<VoiceThread> voiceThread)
    : m_events(std::make_shared<Events>()),
      m_thread(voiceThread ? std::move(voiceThread) : VoiceThreadHelper::thread()) {
  m_events->toMain = std::move(toMain);
}

KYZSilkPlayerMac::~KYZSilkPlayerMac() {
  KYZ_LOGI("[Voice][Player] on JVSilkPlayer dealloc bye bye~~");
  m_currentFilePath.clear();
  // Cleared first, so events already posted find no delegate. The queue object is detached before
  // it is destroyed, so it cannot call back into a half-destroyed player, and it goes before the
  // file and decoder it draws on.
  m_events->delegate = nullptr;
  if (m_player) m_player->setDelegate(nullptr);
  m_player.reset();
  m_silkFile.reset();
  m_silkDecoder.reset();
}

void KYZSilkPlayerMac::setDelegate(KYZSilkPlayerMacDelegate* delegate) { m_events->delegate = delegate; }
KYZSilkPlayerMacDelegate* KYZSilkPlayerMac::delegate() const { return m_events->delegate; }

// Also reports a normal end, with kPlayEndNormal. The path is copied into the event because
// m_currentFilePath may name another file by the time it runs.
void KYZSilkPlayerMac::notifyError(const std::string& path, KYZSilkPlayerMacError code) {
  KYZ_LOGI("[Voice][Player] PTT_silk, on play, notifyError error:%d path:%s", code, path.c_str());
  std::shared_ptr<Events> events = m_events;
  events->Post([events, path, code] {
    std::string p = path;
    if (KYZSilkPlayerMacDelegate* d = events->delegate.load()) d->onPlayEnd(p, code);
  });
}

// Reports its own failure and leaves m_silkFile null, so callers only return false.
bool KYZSilkPlayerMac::OpenFile(const std::string& path) {
  m_silkFile = std::make_unique<JVSilkFile>(path, kSilkUsageRead);
  if (m_silkFile->openFile() && m_silkFile->readHeader()) return true;
  m_silkFile.reset();
  KYZ_LOGE("[Voice][Player] PTT_silk, on play, openFile error, path:%s", path.c_str());
  notifyError(path, kPlayErrorOpenFile);
  return false;
}

bool KYZSilkPlayerMac::play(const SilkPlayRequest& request) {
  const std::string& path = request.silkFilePath;
  KYZ_LOGI("play ptt filePath %s  CategoryNumber:%d", path.c_str(), request.AudioCategory);
  if (path.empty()) {
    KYZ_LOGE("[Voice][Player] PTT_silk, on play, Init error, path:%s, NULL", path.c_str());
    notifyError(path, kPlayErrorEmptyPath);
    return false;
  }
  if (!m_player) {
    m_currentFilePath = path;
    if (!OpenFile(path)) return false;
    const unsigned rate = m_silkFile->silkSampleRate();
    m_silkDecoder = std::make_unique<JVSilkCodec>();
    m_silkDecoder->silkSampleRate = rate;
    m_silkDecoder->silkSamplesPerFrame = m_silkFile->silkSamplesPerFrame();
    m_silkDecoder->silkDurationPreFrame = m_silkFile->silkDurationPreFrame();
    if (!m_silkDecoder->setDecodeParam()) {
      KYZ_LOGE("[Voice][Player] PTT_silk, on play, initDecode error, sampleRate:%u", rate);
      m_silkDecoder.reset();
      m_silkFile.reset();
      notifyError(path, kPlayErrorSetUp);
      return false;
    }
    // m_skipToTime is left alone here, so a skip set before the first start takes effect at the
    // first read.
    m_isFirstRead = true;
    // The queue's poster holds the thread itself and not this player, so it does not depend on the
    // player's lifetime.
    std::shared_ptr<VoiceThread> t = m_thread;
    m_player = std::make_unique<KYZVoicePlayer4Mac>(
        rate, [t](std::function<void()> task) { t->Post(std::move(task)); });
    m_player->setDelegate(this);
    // Set before the queue starts, so the first PCM it asks for already has the requested voice.
    setVoiceType(request.voiceChageType, static_cast<int>(rate), 1);
    if (m_player->play() != 0) {
      // The failed start has already ended the playback (with 0) and deleted the queue object.
      notifyError(path, kPlayErrorSetUp);
      return false;
    }
    return true;
  }
  // The running queue is paused before its file is replaced; if that fails, the old file and path
  // stay as they are.
  const int paused = m_player->pause();
  if (paused == -2) {
    KYZ_LOGE("[Voice][Player] PTT_silk, on play, playing error, path:%s", path.c_str());
    notifyError(path, kPlayErrorSwitch);
    return false;
  }
  if (paused == -1) {
    KYZ_LOGE("[Voice][Player] PTT_silk, is stoping, playing error, path:%s", path.c_str());
    notifyError(path, kPlayErrorSwitch);
    return false;
  }
  KYZ_LOGI("[Voice][Player] PTT_silk, on play, playingn next, path:%s", path.c_str());
  // Ends the old file while m_currentFilePath still names it, so the delegate hears that end
  // before anything about the new file.
  notifyError(m_currentFilePath, kPlayEndNormal);
  m_currentFilePath = path;
  if (!OpenFile(path)) return false;
  // A skip meant for the previous file must not carry over to this one.
  m_skipToTime = 0;
  m_isFirstRead = true;
  setVoiceType(request.voiceChageType, static_cast<int>(m_silkFile->silkSampleRate()), 1);
  if (m_player->continuePlay() == -1) {
    m_playLevel = 0;
    KYZ_LOGE("[Voice][Player] PTT_silk, on play, continuePlay error path:%s", path.c_str());
    m_player->stop();  // ends the playback; the queue object is gone afterwards
    return false;
  }
  KYZ_LOGI("[Voice][Player] PTT_silk, on play, continuePlay success path:%s", path.c_str());
  return true;
}

// Releases nothing itself: the queue object answers with onPlayEnd, which frees the file, the
// decoder and m_player and posts the end event.
void KYZSilkPlayerMac::stop() {
  m_playLevel = 0;
  if (m_player) m_player->stop();
}

void KYZSilkPlayerMac::pause() {
  if (m_player) m_player->pause();
}

void KYZSilkPlayerMac::continuePlay() {
  if (m_player) m_player->continuePlay();
}

// Without a playback the volume is dropped, not kept for the next one.
void KYZSilkPlayerMac::setVolume(float volume) {
  if (m_player) m_player->setVolume(volume);
}

double KYZSilkPlayerMac::getAudioPlayerTime() { return m_player ? m_player->getCurrentTime() : 0; }

void KYZSilkPlayerMac::onAudioSessionActive() {
  KYZ_LOGI("[Voice][Player] onAudioSessionActive:%s", m_currentFilePath.c_str());
}

// An interruption ends the playback instead of pausing it, so onIntterruptEnd has nothing to
// resume.
void KYZSilkPlayerMac::onIntterruptBegin() {
  stop();
  KYZ_LOGI("[Voice][Player] onIntterruptBegin:%s", m_currentFilePath.c_str());
}

void KYZSilkPlayerMac::onIntterruptEnd() {
  KYZ_LOGI("[Voice][Player] onIntterruptEnd:%s", m_currentFilePath.c_str());
}

// Fills one buffer with whole decoded frames, then applies voice changer, gain and level meter in
// that order. It may return less than asked, and returns nothing when no playback is set up or no
// frame can be read.
std::vector<uint8_t> KYZSilkPlayerMac::getAudioData(uint32_t bytes) {
  std::vector<uint8_t> out;
  if (!m_silkFile || !m_silkDecoder || bytes == 0 || !m_player) return out;
  out.reserve(bytes);
  // The seek waits for the first read, so a skip time set after play but before this point still
  // counts.
  if (m_isFirstRead) {
    m_silkFile->setFileOffset(m_skipToTime);
    m_isFirstRead = false;
  }
  const unsigned perFrame = m_silkFile->silkSamplesPerFrame();
  // A frame that does not fit whole is not started. With 320 samples per frame, 6400 bytes hold
  // 3200 samples and so 10 frames.
  if (perFrame > 0 && perFrame <= bytes / 2) {
    const unsigned frames = std::max(1u, (bytes / 2) / perFrame);
    for (unsigned i = 0; i < frames; ++i) {
      std::optional<std::vector<uint8_t>> record = m_silkFile->readFrame(1);
      // Running out of records ends the loop but keeps the frames already decoded for this buffer.
      if (!record || record->empty()) {
        KYZ_LOGI("[Voice][Player] PTT_silk, getAudioData, readFrame return nil!");
        break;
      }
      std::optional<JVSilkCodec::Packet> pcm = m_silkDecoder->decode(record->data(), record->size(), false);
      if (!pcm) {
        KYZ_LOGE("[Voice][Player] PTT_silk, getAudioData, decode error!!!");
        break;
      }
      // The decoder keeps at most one frame, so the buffer never grows past what was asked.
      if (out.size() + pcm->size() > bytes) break;
      out.insert(out.end(), pcm->begin(), pcm->end());
    }
  }
  int count = 0;
  int16_t* samples = reinterpret_cast<int16_t*>(out.data());
  // Works in place, and out keeps its size whatever count comes back. An empty buffer passes
  // through all three calls unharmed and sets the level to 0.
  KYZ_PTT_VoiceChangerRun(samples, static_cast<int>(out.size() / 2), samples, &count);
  KYZ_PTT_applyGain(out.data(), out.size(), m_playGain, 16000, 1);
  // Measured after the gain, so the meter follows what is heard.
  m_playLevel = KYZ_PTT_calcLevel(out.data(), out.size());
  return out;
}

void KYZSilkPlayerMac::onPlayBegin() {
  KYZ_LOGI("[Voice][Player] PTT_silk, On silkPlayer begin:%s", m_currentFilePath.c_str());
  std::shared_ptr<Events> events = m_events;
  std::string path = m_currentFilePath;
  events->Post([events, path] {
    std::string p = path;
    if (KYZSilkPlayerMacDelegate* d = events->delegate.load()) d->onPlayBegin(p);
  });
}

void KYZSilkPlayerMac::onPlayEnd() {
  KYZ_LOGI("[Voice][Player] PTT_silk, on silkPlayer play end:%s", m_currentFilePath.c_str());
  if (m_player) {
    KYZ_LOGI("[Voice][Player] onPlayEnd delete player~~");
    // Detached first, so destroying the queue object cannot lead back into this method.
    m_player->setDelegate(nullptr);
    m_player.reset();  // called as the queue object's last action
  }
  m_playLevel = 0;
  m_silkFile.reset();
  m_silkDecoder.reset();
  m_skipToTime = 0;
  notifyError(m_currentFilePath, kPlayEndNormal);
}

// Uses a file object of its own, so it does not disturb a playback. *duration is written on
// failure too, as 0.
bool KYZSilkPlayerMac::getSilkFileParam(const std::string& path, double* duration) {
  JVSilkFile file(path, kSilkUsageRead);
  double seconds = 0;
  if (file.openFile()) seconds = file.getDuration();
  file.closeFile();
  if (duration) *duration = seconds;
  return seconds != 0;
}

}  // namespace av
}  // namespace nskyz
