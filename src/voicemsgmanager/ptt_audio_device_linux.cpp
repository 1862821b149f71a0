#include "voicemsgmanager/ptt_audio_device_linux.h"

#include <utility>

#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "voicemsgmanager/ptt_main_thread.h"

namespace nskyz {
namespace av {

IPTTAudioDevice* IPTTAudioDevice::Create() {
  KYZ_LOGE_ROUTINE("IPTTAudioDevice::Create");
  return PTTAudioDeviceLinux::Create();
}

PTTAudioDeviceLinux* PTTAudioDeviceLinux::Create(MainPoster toMain, std::shared_ptr<VoiceThread> thread) {
  return new PTTAudioDeviceLinux(std::move(toMain), std::move(thread));
}

PTTAudioDeviceLinux::PTTAudioDeviceLinux(MainPoster toMain, std::shared_ptr<VoiceThread> thread)
    : m_thread(thread ? std::move(thread) : VoiceThreadHelper::thread()) {
  if (!toMain) toMain = [](std::function<void()> task) { PostToHostMainThread(std::move(task)); };
  m_recorder = std::make_unique<SilkRecorder4Mac>(this, toMain, m_thread);
  // The player is held in a final box: it is deleted as what it is, never through a base.
  struct PlayerBox final {
    PlayerBox(MainPoster main, std::shared_ptr<VoiceThread> thread)
        : player(std::move(main), std::move(thread)) {}
    KYZSilkPlayerMac player;
  };
  auto box = std::make_shared<PlayerBox>(toMain, m_thread);
  m_player = std::shared_ptr<KYZSilkPlayerMac>(box, &box->player);
  m_player->setDelegate(this);
}

PTTAudioDeviceLinux::~PTTAudioDeviceLinux() {
  m_sink = nullptr;
  m_recorder->setRecorderDelegate(nullptr);
  m_recorder.reset();
  m_player->setDelegate(nullptr);
  // A playback still running is stopped on the voice thread, which then lets the player go.
  std::shared_ptr<KYZSilkPlayerMac> player = std::move(m_player);
  m_thread->Post([player] { player->stop(); });
}

int PTTAudioDeviceLinux::Init(EStremMode, AudioPTTInfo* info) {
  m_sink = info ? info->sink : nullptr;
  return 0;
}

void PTTAudioDeviceLinux::UnInit() {}

int PTTAudioDeviceLinux::StartPlayback(const std::string& path, int audioCategory, int voiceType) {
  if (!m_player) return AV_ERR_CONTEXT_NOT_START;
  SilkPlayRequest request;
  request.silkFilePath = path;
  request.AudioCategory = audioCategory;
  request.voiceChageType = voiceType;
  std::shared_ptr<KYZSilkPlayerMac> player = m_player;
  m_thread->Post([player, request] { player->play(request); });
  return 0;
}

int PTTAudioDeviceLinux::StopPlayback() {
  if (!m_player) return AV_ERR_CONTEXT_NOT_START;
  std::shared_ptr<KYZSilkPlayerMac> player = m_player;
  m_thread->Post([player] { player->stop(); });
  return 0;
}

int PTTAudioDeviceLinux::StartRecording() {
  if (!m_recorder) return AV_ERR_CONTEXT_NOT_START;
  m_recorder->startRecord();
  return 0;
}

int PTTAudioDeviceLinux::StopRecording() {
  if (!m_recorder) return AV_ERR_CONTEXT_NOT_START;
  m_recorder->stop();
  return 0;
}

int PTTAudioDeviceLinux::GetDynamicInVol(int* level) {
  if (m_recorder && level) *level = m_recorder->recordLevel();
  return 0;
}

int PTTAudioDeviceLinux::SetInGain(int gain) {
  if (m_recorder) m_recorder->setRecordGain(gain);
  return 0;
}

int PTTAudioDeviceLinux::GetDynamicOutVol(int* level) {
  if (m_player && level) *level = m_player->playLevel();
  return 0;
}

int PTTAudioDeviceLinux::SetOutGain(int gain) {
  if (m_player) m_player->setPlayGain(gain);
  return 0;
}

void PTTAudioDeviceLinux::onRecordError(int code) {
  // The recorder reports a failed start through the main thread; the end goes back to the voice
  // thread, the only one that touches the engine's record file. A device gone by then hears
  // nothing: the task holds no pointer to it, only to the sink it had.
  CAudioDataChannel* sink = m_sink;
  if (sink == nullptr) return;
  if (!m_thread->Post([sink, code] { sink->OnCaptureDataOK(code, false); }))
    KYZ_LOGE("onRecordError %d: the voice thread is gone", code);
}

void PTTAudioDeviceLinux::onRecorderFinishi(bool) {
  if (CAudioDataChannel* sink = m_sink) sink->OnCaptureDataOK(0, false);
}

void PTTAudioDeviceLinux::onRecordTimeUpdate(float) {}

void PTTAudioDeviceLinux::onReceiveRecordData(const void* record, int length) {
  if (CAudioDataChannel* sink = m_sink) sink->OnCaptureData(kAudioDataSilkRecord, record, length);
}

void PTTAudioDeviceLinux::onPlayBegin(std::string&) {}

void PTTAudioDeviceLinux::onPlayEnd(std::string& path, KYZSilkPlayerMacError error) {
  if (CAudioDataChannel* sink = m_sink) sink->OnPlayDataOK(path, false, true, error);
}

}  // namespace av
}  // namespace nskyz
