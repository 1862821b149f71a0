// silk_player_mac.h: KYZSilkPlayerMac, one voice-message playback at a time: the voice file, its
// decoder, the voice type, the playing gain and level, the skip to a time, switching to the next
// file, and the start and end events, each posted to the main thread.
// Threads: play, stop, pause, continuePlay and the queue's requests run on the voice thread (the
// device posts them there); playLevel and playGain may be read and set from any thread. Events are
// handed to the main-thread poster given at construction and read the delegate when they run, so
// a delegate cleared before then hears nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "voicemsgaudio/jv_silk_codec.h"
#include "voicemsgaudio/jv_silk_file.h"
#include "voicemsgaudio/voice_player_4mac.h"
#include "voicemsgaudio/voice_thread_helper.h"

namespace nskyz {
namespace av {

enum KYZSilkPlayerMacError : int {
  kPlayEndNormal = 0,
  kPlayErrorSetUp = 20481,   // decoder, output queue or start
  kPlayErrorSwitch = 20482,  // the running playback could not be paused to switch files
  kPlayErrorEmptyPath = 20483,
  kPlayErrorOpenFile = 20484,  // cannot be opened or no valid header
};

class KYZSilkPlayerMacDelegate {
 public:
  virtual void onPlayBegin(std::string& path) = 0;
  virtual void onPlayEnd(std::string& path, KYZSilkPlayerMacError error) = 0;

 protected:
  ~KYZSilkPlayerMacDelegate() = default;
};

// The playback request the device hands over.
struct SilkPlayRequest {
  std::string silkFilePath;
  int AudioCategory = 0;
  int voiceChageType = 0;
};

class KYZSilkPlayerMac : public IJVVoicePlayerDelegate {
 public:
  using MainPoster = std::function<void(std::function<void()>)>;

  // A null thread is the process-wide voice thread (the output queue's callback loop).
  KYZSilkPlayerMac(MainPoster toMain, std::shared_ptr<VoiceThread> voiceThread = nullptr);
  ~KYZSilkPlayerMac();
  KYZSilkPlayerMac(const KYZSilkPlayerMac&) = delete;
  KYZSilkPlayerMac& operator=(const KYZSilkPlayerMac&) = delete;

  // Starts a file, or switches to it while one plays; true when it plays.
  bool play(const SilkPlayRequest& request);
  void stop();
  void pause();
  void continuePlay();
  void setVolume(float volume);
  double getAudioPlayerTime();
  void onAudioSessionActive();
  void onIntterruptBegin();
  void onIntterruptEnd();

  // IJVVoicePlayerDelegate: PCM for one output buffer; the queue's start and end.
  std::vector<uint8_t> getAudioData(uint32_t bytes) override;
  void onPlayBegin() override;
  void onPlayEnd() override;

  // Opens the file and reads its duration; true when it is not 0.
  static bool getSilkFileParam(const std::string& path, double* duration);

  int playLevel() const { return m_playLevel; }
  int playGain() const { return m_playGain; }
  void setPlayGain(int gain) { m_playGain = gain; }
  float skipToTime() const { return m_skipToTime; }
  void setSkipToTime(float seconds) { m_skipToTime = seconds; }
  const std::string& currentFilePath() const { return m_currentFilePath; }
  void setDelegate(KYZSilkPlayerMacDelegate* delegate);
  KYZSilkPlayerMacDelegate* delegate() const;
  bool needPause = false;  // stored only

 private:
  struct Events;
  void notifyError(const std::string& path, KYZSilkPlayerMacError code);
  bool OpenFile(const std::string& path);

  std::shared_ptr<Events> m_events;
  std::shared_ptr<VoiceThread> m_thread;
  bool m_isFirstRead = false;
  float m_skipToTime = 0;
  std::atomic<int> m_playLevel{0};
  std::atomic<int> m_playGain{100};
  std::string m_currentFilePath;
  std::unique_ptr<JVSilkFile> m_silkFile;
  std::unique_ptr<JVSilkCodec> m_silkDecoder;
  std::unique_ptr<KYZVoicePlayer4Mac> m_player;
};

}  // namespace av
}  // namespace nskyz
