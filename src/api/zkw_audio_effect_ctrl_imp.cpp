/*
 * Passes the host's accompaniment, sound effect, recording and voice changer calls on to the audio
 * control, and turns its four kinds of completion into JSON host events. Texts are measured by
 * CheckHostTexts before they are handed on. An operation that finishes later is given a binder
 * object tied to one of this class's methods; the binder is made at first use, reused for later
 * calls and dropped in the destructor. When it fires, the method builds the payload and delivers
 * it, provided a host delegate is set.
 */
#include "api/zkw_audio_effect_ctrl_imp.h"
#include "api/host_text.h"

#include "api/av_audio_ctrl_host_proxy.h"
#include "api/zkw_host_events.h"
#include "context/av_context_proxy.h"

using nskyz::av::AVAudioCtrlHostProxy;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;
namespace avjson = nskyz::av::Json;

namespace {

// Calls CreateInstance on the context facade before each use of the audio proxy, so a call from
// here does not depend on another interface having created the facade first.
AVAudioCtrlHostProxy* Audio() {
  nskyz::av::AVContextProxy::CreateInstance();
  return AVAudioCtrlHostProxy::GetInstance();
}

// Gives up one completion. The owner is cleared first because the pointer must not be used after
// Release, and because a binder still referenced elsewhere must not call into an object that is
// being destroyed. Setting the slot to null, through the reference, makes a second call do
// nothing.
template <class T>
void Drop(T*& completion) {
  if (!completion) return;
  completion->ClearOwner();
  completion->Release();
  completion = nullptr;
}

// Shared by the three file completions, so their events carry the same fields and differ in the
// event id alone. Without a host delegate the result is discarded, not kept for later.
void DeliverFileResult(int eventId, int result, bool isFinished, const std::string& filePath) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload(::Json::objectValue);
  payload["result"] = result;
  payload["file_path"] = filePath;
  payload["is_finished"] = isFinished;
  nskyz::av::DeliverHostEvent(eventId, nskyz::av::WriteHostJsonCompact(payload));
}

}  // namespace

// Each binder refers to this object, so all four slots must be dropped here; a new completion
// member needs its own line. Slots that were never used are null and Drop skips them.
ZKWAudioEffectCtrlImp::~ZKWAudioEffectCtrlImp() {
  Drop(m_voiceListCompletion);
  Drop(m_recordDelayCompletion);
  Drop(m_previewDelayCompletion);
  Drop(m_accompanyCompletion);
}

// The slot is a reference to the member pointer, so the new binder is stored for the next call.
// The method counts only when the binder is made: a later call with the same slot and another
// method would still get the first binding. Keep each slot paired with one method.
ZKWAudioEffectCtrlImp::FileCompletion* ZKWAudioEffectCtrlImp::Completion(
    FileCompletion*& slot, void (ZKWAudioEffectCtrlImp::*method)(int, bool, const std::string&)) {
  if (!slot) slot = new FileCompletion(this, method);
  return slot;
}

void ZKWAudioEffectCtrlImp::OnAccompanyComplete(int result, bool isFinished, const std::string& filePath) {
  DeliverFileResult(IZKW_EVENTID_ACCOMPANY_FINISH, result, isFinished, filePath);
}

void ZKWAudioEffectCtrlImp::onRecordDelayFinish(int result, bool isFinished, const std::string& filePath) {
  DeliverFileResult(IZKW_EVENTID_HARDWARE_TEST_RECORD_FINISH, result, isFinished, filePath);
}

void ZKWAudioEffectCtrlImp::onPreviewDelayFinish(int result, bool isFinished, const std::string& filePath) {
  DeliverFileResult(IZKW_EVENTID_HARDWARE_TEST_PREVIEW_FINISH, result, isFinished, filePath);
}

// The unnamed second argument is ignored; the list sent to the host is built from the voices
// themselves.
void ZKWAudioEffectCtrlImp::onFetchedVoiceChangerList(int result, int,
                                                      const std::vector<std::string>& voices) {
  if (!nskyz::av::HasHostDelegate()) return;
  avjson::Value payload(::Json::objectValue);
  avjson::Value& list = payload["voice_list"];  // stays null for an empty list
  // The first append turns the null value into an array. Two voices give an array of two names,
  // and no voices give "voice_list": null, which the host has to accept beside the result.
  for (const std::string& voice : voices) list.append(voice);
  payload["result"] = result;
  nskyz::av::DeliverHostEvent(IZKW_EVENTID_VOICE_CHANGER_LIST, nskyz::av::WriteHostJsonCompact(payload));
}

int ZKWAudioEffectCtrlImp::StartAccompany(const char* filePath, bool loopBack, int loopCount,
                                          int duckerTimeMs) {
  // Checked before the completion is made, so a refused path neither creates a binder nor reaches
  // the audio control.
  if (const int ret = CheckHostTexts("StartAccompany", {{"filePath", filePath, HostText::kPath}})) return ret;
  // Every start shares this one binder, so the event does not say which start it belongs to; the
  // host has the file path in the payload to go by.
  FileCompletion* completion = Completion(m_accompanyCompletion, &ZKWAudioEffectCtrlImp::OnAccompanyComplete);
  return Audio()->StartAccompany(filePath, loopBack, loopCount, duckerTimeMs, completion);
}

int ZKWAudioEffectCtrlImp::StopAccompany(int duckerTimeMs) { return Audio()->StopAccompany(duckerTimeMs); }
bool ZKWAudioEffectCtrlImp::IsAccompanyPlayEnd() { return Audio()->IsAccompanyPlayEnd(); }
int ZKWAudioEffectCtrlImp::EnableAccompanyPlay(bool enable) { return Audio()->EnableAccompanyPlay(enable); }
int ZKWAudioEffectCtrlImp::EnableAccompanyLoopBack(bool enable) {
  return Audio()->EnableAccompanyLoopBack(enable);
}
int ZKWAudioEffectCtrlImp::PauseAccompany() { return Audio()->PauseAccompany(); }
int ZKWAudioEffectCtrlImp::ResumeAccompany() { return Audio()->ResumeAccompany(); }
int ZKWAudioEffectCtrlImp::SetAccompanyVolume(int volume) { return Audio()->SetAccompanyVolume(volume); }
int ZKWAudioEffectCtrlImp::GetAccompanyVolume() { return Audio()->GetAccompanyVolume(); }
uint32_t ZKWAudioEffectCtrlImp::GetAccompanyFileTotalTimeByMs() {
  return Audio()->GetAccompanyFileTotalTimeByMs();
}
uint32_t ZKWAudioEffectCtrlImp::GetAccompanyFileCurrentPlayedTimeByMs() {
  return Audio()->GetAccompanyFileCurrentPlayedTimeByMs();
}
// The result is a time, so the check's code is not returned: 1004 would read as 1004 milliseconds.
// A path that is too long gives 0 instead, and the log line tells why.
uint32_t ZKWAudioEffectCtrlImp::GetAccompanyFileTotalTimeByMs(const char* filePath) {
  if (CheckHostTexts("GetAccompanyFileTotalTimeByMs", {{"filePath", filePath, HostText::kPath}}) != 0)
    return 0;
  return Audio()->GetAccompanyFileTotalTimeByMs(filePath);
}
// Follows the same rule as the total time above: 0 for a refused path, not the error code.
uint32_t ZKWAudioEffectCtrlImp::GetAccompanyFileCurrentPlayedTimeByMs(const char* filePath) {
  if (CheckHostTexts("GetAccompanyFileCurrentPlayedTimeByMs", {{"filePath", filePath, HostText::kPath}}) != 0)
    return 0;
  return Audio()->GetAccompanyFileCurrentPlayedTimeByMs(filePath);
}
int ZKWAudioEffectCtrlImp::SetAccompanyFileCurrentPlayedTimeByMs(uint32_t timeMs) {
  return Audio()->SetAccompanyFileCurrentPlayedTimeByMs(timeMs);
}
int ZKWAudioEffectCtrlImp::SetAccompanyKey(int key) { return Audio()->SetAccompanyKey(key); }
int ZKWAudioEffectCtrlImp::SetVoiceType(IZKW_VOICE_TYPE voiceType) {
  return Audio()->SetVoiceType(voiceType);
}
// Selects a preset by number; the other overload passes equalizer and reverb settings by pointer.
int ZKWAudioEffectCtrlImp::SetKaraokeType(IZKW_KARAOKE_TYPE karaokeType) {
  return Audio()->SetKaraokeType(static_cast<int>(karaokeType));
}
int ZKWAudioEffectCtrlImp::SetKaraokeType(_tag_IZKW_VOICE_TYPE_EQUALIZER* equalizer,
                                          _tag_IZKW_VOICE_TYPE_REVERB* reverb) {
  return Audio()->SetKaraokeType(equalizer, reverb);
}
int ZKWAudioEffectCtrlImp::GetEffectsVolume() { return Audio()->GetEffectsVolume(); }
int ZKWAudioEffectCtrlImp::SetEffectsVolume(int volume) { return Audio()->SetEffectsVolume(volume); }
int ZKWAudioEffectCtrlImp::GetEffectVolume(int soundId) { return Audio()->GetEffectVolume(soundId); }
int ZKWAudioEffectCtrlImp::SetEffectVolume(int soundId, int volume) {
  return Audio()->SetEffectVolume(soundId, volume);
}

// Fills in pitch 1.0, pan 0.0 and volume 100 from the class constants, then makes the same audio
// control call as the full overload. It calls the audio control directly, so a change to the
// checks must be made in both overloads.
int ZKWAudioEffectCtrlImp::PlayEffect(int soundId, const char* filePath, bool loop) {
  if (const int ret = CheckHostTexts("PlayEffect", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Audio()->PlayEffect(soundId, filePath, loop, kDefaultPitch, kDefaultPan, kDefaultVolume);
}

int ZKWAudioEffectCtrlImp::PlayEffect(int soundId, const char* filePath, bool loop, double pitch, double pan,
                                      int volume) {
  // Both overloads log under the name PlayEffect, so the log line does not show which of them
  // refused the path.
  if (const int ret = CheckHostTexts("PlayEffect", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Audio()->PlayEffect(soundId, filePath, loop, pitch, pan, volume);
}

int ZKWAudioEffectCtrlImp::PauseEffect(int soundId) { return Audio()->PauseEffect(soundId); }
int ZKWAudioEffectCtrlImp::PauseAllEffects() { return Audio()->PauseAllEffects(); }
int ZKWAudioEffectCtrlImp::ResumeEffect(int soundId) { return Audio()->ResumeEffect(soundId); }
int ZKWAudioEffectCtrlImp::ResumeAllEffects() { return Audio()->ResumeAllEffects(); }
int ZKWAudioEffectCtrlImp::StopEffect(int soundId) { return Audio()->StopEffect(soundId); }
int ZKWAudioEffectCtrlImp::StopAllEffects() { return Audio()->StopAllEffects(); }
int ZKWAudioEffectCtrlImp::EnableEffectSend(int soundId, bool enable) {
  return Audio()->EnableEffectSend(soundId, enable);
}
int ZKWAudioEffectCtrlImp::SetEffectFileCurrentPlayedTimeByMs(int soundId, uint32_t timeMs) {
  return Audio()->SetEffectFileCurrentPlayedTimeByMs(soundId, timeMs);
}
int ZKWAudioEffectCtrlImp::GetEffectFileCurrentPlayedTimeByMs(int soundId) {
  return Audio()->GetEffectFileCurrentPlayedTimeByMs(soundId);
}
// Only the path is checked here; the sample rate, the channel count and the three source switches
// go on as given.
int ZKWAudioEffectCtrlImp::StartRecord(const char* filePath, int sampleRate, int channels,
                                       bool recordLocalMic, bool recordRemote, bool recordAccompany) {
  if (const int ret = CheckHostTexts("StartRecord", {{"filePath", filePath, HostText::kPath}})) return ret;
  return Audio()->StartRecord(filePath, sampleRate, channels, recordLocalMic, recordRemote, recordAccompany);
}
int ZKWAudioEffectCtrlImp::StopRecord() { return Audio()->StopRecord(); }
int ZKWAudioEffectCtrlImp::PauseRecord() { return Audio()->PauseRecord(); }
int ZKWAudioEffectCtrlImp::ResumeRecord() { return Audio()->ResumeRecord(); }
int ZKWAudioEffectCtrlImp::EnableRecordLocalMic(bool enable) { return Audio()->EnableRecordLocalMic(enable); }
int ZKWAudioEffectCtrlImp::EnableRecordAccompany(bool enable) {
  return Audio()->EnableRecordAccompany(enable);
}
int ZKWAudioEffectCtrlImp::EnableRecordRemote(bool enable) { return Audio()->EnableRecordRemote(enable); }

// The record test and the preview test have separate slots because they end in different events.
// The completion given here leads to onRecordDelayFinish.
int ZKWAudioEffectCtrlImp::StartRecordForHardwareDelayTest() {
  return Audio()->StartRecordForHardwareDelayTest(
      Completion(m_recordDelayCompletion, &ZKWAudioEffectCtrlImp::onRecordDelayFinish));
}

int ZKWAudioEffectCtrlImp::StopRecordForHardwareDelayTest() {
  return Audio()->StopRecordForHardwareDelayTest();
}

// Uses the preview slot, so its result arrives in onPreviewDelayFinish even if a record test has
// been run before.
int ZKWAudioEffectCtrlImp::StartPreviewDelayTest() {
  return Audio()->StartPreviewDelayTest(
      Completion(m_previewDelayCompletion, &ZKWAudioEffectCtrlImp::onPreviewDelayFinish));
}

int ZKWAudioEffectCtrlImp::StopPreviewDelayTest() { return Audio()->StopPreviewDelayTest(); }
int ZKWAudioEffectCtrlImp::SetHardWareDelay(int delayMs) { return Audio()->SetHardWareDelay(delayMs); }
int ZKWAudioEffectCtrlImp::GetHardWareDelay() { return Audio()->GetHardWareDelay(); }
// Null passes the length check and is replaced before the call, unlike in StartAccompany and
// PlayEffect, which hand the pointer on as it came.
int ZKWAudioEffectCtrlImp::InitVoiceChanger(const char* dataPath) {
  if (const int ret = CheckHostTexts("InitVoiceChanger", {{"dataPath", dataPath, HostText::kPath}}))
    return ret;
  return Audio()->InitVoiceChanger(dataPath ? dataPath : "");
}

// Makes the binder itself because its type differs from the one Completion() handles, but follows
// the same rule: one object, made once and kept. The returned code is that of the request, and the
// names come through onFetchedVoiceChangerList.
int ZKWAudioEffectCtrlImp::FetchVoiceChangerList() {
  if (!m_voiceListCompletion) {
    m_voiceListCompletion = new VoiceListCompletion(this, &ZKWAudioEffectCtrlImp::onFetchedVoiceChangerList);
  }
  return Audio()->FetchVoiceChangerList(m_voiceListCompletion);
}

// The name is held to the limit for ids, not to the one for paths.
int ZKWAudioEffectCtrlImp::SetVoiceChangerName(const char* voiceName) {
  if (const int ret = CheckHostTexts("SetVoiceChangerName", {{"voiceName", voiceName, HostText::kId}}))
    return ret;
  return Audio()->SetVoiceChangerName(voiceName ? voiceName : "");
}

// Returns a pointer into a static string so that the text outlives the call. The next call, from
// any object of this class, rewrites it, so the host must copy the text before asking again.
const char* ZKWAudioEffectCtrlImp::GetVoiceChangerParams() {
  static std::string s_params;
  // Clearing on failure keeps the answer of an earlier successful call from being returned as the
  // current one.
  if (Audio()->GetVoiceChangerParams(s_params) != 0) s_params.clear();
  return s_params.c_str();
}

// A float cannot carry the error code, so a refused name gives 0.0, which looks the same as a
// parameter whose value is zero.
float ZKWAudioEffectCtrlImp::GetVoiceChangerParamValue(const char* paramName) {
  if (CheckHostTexts("GetVoiceChangerParamValue", {{"paramName", paramName, HostText::kId}}) != 0)
    return 0.0f;
  return Audio()->GetVoiceChangerParamValue(paramName);
}

// Unlike the getter, this one can report a refused name: it returns 1004 and the value is not set.
int ZKWAudioEffectCtrlImp::SetVoiceChangerParamValue(const char* paramName, float value) {
  if (const int ret = CheckHostTexts("SetVoiceChangerParamValue", {{"paramName", paramName, HostText::kId}}))
    return ret;
  return Audio()->SetVoiceChangerParamValue(paramName, value);
}
