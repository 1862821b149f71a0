// zkw_audio_effect_ctrl_imp.h: the audio effect control interface object: accompaniment, sound
// effects, recording, voice and karaoke presets, the hardware-delay tests and the voice changer, each
// handed to the audio control; four completions become events 1090, 2001, 2002 and 7000.
// Threads: the host's main thread; the completions run there.
#pragma once

#include <string>
#include <vector>

#include "api/av_audio_ctrl_callbacks.h"
#include "api/av_callback_binder.h"
#include "kyz/izkw_context.h"

// Keeps almost no state of its own: apart from the four completion pointers, its methods hand
// their arguments to the audio control. The completions are bound to this object's address, so the
// object must stay where it is while they exist, and its destructor detaches them.
class ZKWAudioEffectCtrlImp : public IZKWAudioEffectCtrl {
 public:
  // Used by the short PlayEffect overload. Changing one of these three values changes the sound
  // for each host that calls that overload, and leaves the full overload as it is.
  static constexpr double kDefaultPitch = 1.0;
  static constexpr double kDefaultPan = 0.0;
  static constexpr int kDefaultVolume = 100;

  ZKWAudioEffectCtrlImp() = default;
  // Detaches and releases the completions that were made, so that they no longer refer to this
  // object.
  ~ZKWAudioEffectCtrlImp() override;

  // Returns the start's own result; the end of playing is reported through OnAccompanyComplete. A
  // path over the limit returns 1004 and starts nothing.
  int StartAccompany(const char* filePath, bool loopBack, int loopCount, int duckerTimeMs) override;
  int StopAccompany(int duckerTimeMs) override;
  bool IsAccompanyPlayEnd() override;
  int EnableAccompanyPlay(bool enable) override;
  int EnableAccompanyLoopBack(bool enable) override;
  int PauseAccompany() override;
  int ResumeAccompany() override;
  int SetAccompanyVolume(int volume) override;
  int GetAccompanyVolume() override;
  uint32_t GetAccompanyFileTotalTimeByMs() override;
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs() override;
  // Asks about the named file, where the overload without an argument names none. Returns 0 when
  // the path is too long.
  uint32_t GetAccompanyFileTotalTimeByMs(const char* filePath) override;
  uint32_t GetAccompanyFileCurrentPlayedTimeByMs(const char* filePath) override;
  int SetAccompanyFileCurrentPlayedTimeByMs(uint32_t timeMs) override;
  int SetAccompanyKey(int key) override;
  int SetVoiceType(IZKW_VOICE_TYPE voiceType) override;
  int SetKaraokeType(IZKW_KARAOKE_TYPE karaokeType) override;
  int SetKaraokeType(_tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer, _tag_IZKW_VOICE_TYPE_REVERB* reverb) override;
  int GetEffectsVolume() override;
  int SetEffectsVolume(int volume) override;
  int GetEffectVolume(int soundId) override;
  int SetEffectVolume(int soundId, int volume) override;
  // Same as the six-argument overload called with pitch 1.0, pan 0.0 and volume 100.
  int PlayEffect(int soundId, const char* filePath, bool loop) override;
  int PlayEffect(int soundId, const char* filePath, bool loop, double pitch, double pan, int volume) override;
  int PauseEffect(int soundId) override;
  int PauseAllEffects() override;
  int ResumeEffect(int soundId) override;
  int ResumeAllEffects() override;
  int StopEffect(int soundId) override;
  int StopAllEffects() override;
  int EnableEffectSend(int soundId, bool enable) override;
  int SetEffectFileCurrentPlayedTimeByMs(int soundId, uint32_t timeMs) override;
  int GetEffectFileCurrentPlayedTimeByMs(int soundId) override;
  int StartRecord(const char* filePath, int sampleRate, int channels, bool recordLocalMic, bool recordRemote,
                  bool recordAccompany) override;
  int StopRecord() override;
  int PauseRecord() override;
  int ResumeRecord() override;
  int EnableRecordLocalMic(bool enable) override;
  int EnableRecordAccompany(bool enable) override;
  int EnableRecordRemote(bool enable) override;
  // The recording's outcome comes through onRecordDelayFinish, not through the return value.
  int StartRecordForHardwareDelayTest() override;
  int StopRecordForHardwareDelayTest() override;
  int StartPreviewDelayTest() override;
  int StopPreviewDelayTest() override;
  int SetHardWareDelay(int delayMs) override;
  int GetHardWareDelay() override;
  int InitVoiceChanger(const char* dataPath) override;
  int FetchVoiceChangerList() override;
  int SetVoiceChangerName(const char* voiceName) override;
  // The pointer stays valid until the next call and is shared by all objects of the class; copy
  // the text to keep it. After a failed query the text is empty, not null.
  const char* GetVoiceChangerParams() override;
  // Returns 0.0 when the name is too long, so a zero alone does not prove that the parameter was
  // read.
  float GetVoiceChangerParamValue(const char* paramName) override;
  int SetVoiceChangerParamValue(const char* paramName, float value) override;

  // The completions, on the main thread.
  void OnAccompanyComplete(int result, bool isFinished, const std::string& filePath);
  // Public, like the other three handlers, and matched to its binder by signature: the parameter
  // types must stay in step with the FileCompletion alias below.
  void onRecordDelayFinish(int result, bool isFinished, const std::string& filePath);
  void onPreviewDelayFinish(int result, bool isFinished, const std::string& filePath);
  // The count is part of the callback's signature, but the implementation does not read it.
  void onFetchedVoiceChangerList(int result, int count, const std::vector<std::string>& voices);

 private:
  using FileCompletion =
      nskyz::av::AVCallbackBinder3<ZKWAudioEffectCtrlImp, nskyz::av::AVAccompanyCompleteCallbackSafe, int,
                                   bool, const std::string&>;
  using VoiceListCompletion =
      nskyz::av::AVCallbackBinder3<ZKWAudioEffectCtrlImp, nskyz::av::AVFetchVoiceChangerListCallbackSafe, int,
                                   int, const std::vector<std::string>&>;

  // Made at first use, then kept.
  FileCompletion* Completion(FileCompletion*& slot,
                             void (ZKWAudioEffectCtrlImp::*method)(int, bool, const std::string&));

  // All four pointers are null until the operation that needs them is first started, and then keep
  // the same binder until the destructor. Each is an owning reference that is given up through
  // Drop, not with delete.
  FileCompletion* m_accompanyCompletion = nullptr;
  FileCompletion* m_previewDelayCompletion = nullptr;
  FileCompletion* m_recordDelayCompletion = nullptr;
  // Has its own type because it delivers a list of names instead of a file path, so it cannot go
  // through Completion(); FetchVoiceChangerList creates it.
  VoiceListCompletion* m_voiceListCompletion = nullptr;
};
