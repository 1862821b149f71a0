/*
 * Supplies placeholder bodies for the device operations: they do no audio work, log the
 * operation's name and, where they return a value, return AV_ERR_NOT_IMPLEMENTED.
 */
#include "voicemsgmanager/ptt_audio_device.h"

#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"

namespace nskyz {
namespace av {

namespace {

int NotImplemented(const char* operation) {
  KYZ_LOGI("AV_ERR_NOT_IMPLEMENTED %s", operation);
  return AV_ERR_NOT_IMPLEMENTED;
}

}  // namespace

// Null is allowed, since deleting it does nothing; the engine relies on this for a device it has
// not made.
void IPTTAudioDevice::Destroy(IPTTAudioDevice* device) { delete device; }

int IPTTAudioDevice::Init(EStremMode, AudioPTTInfo*) { return NotImplemented("Init"); }
// With no return value, the log line is the only sign that nothing was done.
void IPTTAudioDevice::UnInit() { NotImplemented("UnInit"); }
int IPTTAudioDevice::StartPlayback(const std::string&, int, int) { return NotImplemented("StartPlayback"); }
int IPTTAudioDevice::StopPlayback() { return NotImplemented("StopPlayback"); }
int IPTTAudioDevice::StartRecording() { return NotImplemented("StartRecording"); }
int IPTTAudioDevice::StopRecording() { return NotImplemented("StopRecording"); }
int IPTTAudioDevice::PauseRecording() { return NotImplemented("PauseRecording"); }
int IPTTAudioDevice::ResumeRecording() { return NotImplemented("ResumeRecording"); }
// Logs the same name as the overload without an argument, so the log does not tell them apart.
int IPTTAudioDevice::StopRecording(bool) { return NotImplemented("StopRecording"); }
// Leaves the caller's value unwritten, so it must be initialised before the call.
int IPTTAudioDevice::GetDynamicInVol(int*) { return NotImplemented("GetDynamicInVol"); }
int IPTTAudioDevice::SetInGain(int) { return NotImplemented("SetInGain"); }
int IPTTAudioDevice::GetDynamicOutVol(int*) { return NotImplemented("GetDynamicOutVol"); }
int IPTTAudioDevice::SetOutGain(int) { return NotImplemented("SetOutGain"); }

}  // namespace av
}  // namespace nskyz
