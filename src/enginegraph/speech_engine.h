// speech_engine.h: the engine's main interface ("pyxo_fw") and what the client implements or
// receives through it: the notify sink, and the speaker and microphone controls.
// Threads: the client calls from its own threads; start, stop and device selection serialise on
// the engine lock (engine.h). The notify sink is called on the threads of the nodes that raise the
// events (capture, render, receive threads) and must not block them.
#pragma once

#include <cstdint>

#include "engine/device/device_notification.h"
#include "engine/parser/network_sink.h"
#include "enginegraph/engine_types.h"
#include "enginegraph/rr_stat_details.h"

namespace PX {

// The client's sink of the engine's notify events: 1 channel change, 2 decoder heartbeat of a
// user, 3 voice activity, 4 silent capture, 5 weak capture, 6 engine ready (p1: ms since the start),
// 7 engine started. Its answer goes back to the node that raised the event.
class CSpeechNotify {
 public:
  virtual int SpeechNotify(int event, unsigned p1, unsigned p2) = 0;

 protected:
  virtual ~CSpeechNotify() = default;
};

// What the speaker and microphone controls share.
class CDeviceControl {
 public:
  // Sets *count to 0 first.
  virtual int GetDeviceCount(int* count) = 0;
  virtual int DescribeDevice(int index, DEV_INFO_t* info) = 0;
  // Stops a running graph, selects the device, starts it again and restores the switches.
  virtual int SelectDevice(int index) = 0;
  virtual int GetSelectedDevice(int* index) = 0;
  // 0 to 65535.
  virtual int GetVolume(unsigned* volume) = 0;
  virtual int SetVolume(unsigned volume) = 0;
  virtual int GetHardwareVolume(unsigned* volume) = 0;
  virtual int SetHardwareVolume(unsigned volume) = 0;
  virtual int GetLevel(unsigned* level) = 0;
  virtual int GetMuteState(bool* mute) = 0;
  virtual int IsDeviceUseable() = 0;
  virtual int GetCurrentDeviceInfo(DEV_INFO_t* info) = 0;

 protected:
  virtual ~CDeviceControl() = default;
};

class CSpeakerControl : public CDeviceControl {
 public:
  // A talker's playback volume in percent; uid 0 is the overall volume.
  virtual int SetSpeakerVolumeByOpenID(unsigned long long uid, int volume) = 0;
  virtual int GetSpeakerVolumeByOpenID(unsigned long long uid) = 0;
  virtual int GetRenderSessionVolume(float* volume) = 0;
  virtual int GetRenderSessionMute(bool* mute) = 0;
  virtual int SetRenderSessionVolume(float volume) = 0;
  virtual int SetRenderSessionMute(bool mute) = 0;

 protected:
  ~CSpeakerControl() override = default;
};

class CMicControl : public CDeviceControl {
 public:
  virtual int GetMicBoost(bool* on) = 0;
  virtual int SetMicBoost(bool on) = 0;

 protected:
  ~CMicControl() override = default;
};

class CSpeechEngine {
 public:
  // A separate engine (outside the instance count) with its graph built; DestroyEngine deletes it.
  static CSpeechEngine* CreateEngine();
  static int DestroyEngine(CSpeechEngine* engine);
  static int SetLogFunc(void (*fn)(const char* line));
  static int SetLogFuncEx(void (*fn)(int level, const char* tag, const char* text));

  virtual int InitEngine() = 0;
  virtual int UninitEngine() = 0;
  virtual int SetNotify(CSpeechNotify* sink) = 0;
  virtual int SetNetworkSink(CNetworkSink* sink) = 0;
  virtual int SetUserID(unsigned uidLow, unsigned uidHigh) = 0;
  virtual int SetPacketSpan(int ms) = 0;
  virtual int StartEngine() = 0;
  virtual int StopEngine() = 0;
  virtual int SetAudioFormat(int rate, int channels) = 0;
  virtual int SetCodec(int codecId, bool flag) = 0;
  virtual int SetBitRate(int bitRate, bool isDefault) = 0;
  virtual int SetPacketSizeInband(int frames, bool isDefault) = 0;
  virtual int SetPacketRedundance(int percent, bool isDefault) = 0;
  virtual int SetCodecRateControlType(se_codec_rate_type type) = 0;
  virtual int RequestFEC(int a, int b, int c, int d) = 0;
  virtual int SetRSPacketRedundance(int n, int m, bool flag) = 0;
  virtual int GetSpeakerControl(CSpeakerControl** out) = 0;
  virtual int GetMicControl(CMicControl** out) = 0;
  virtual int EnableMic(bool on) = 0;
  virtual bool IsMicEnabled() = 0;
  virtual int EnableSpeaker(bool on) = 0;
  virtual bool IsSpeakerEnabled() = 0;
  virtual bool IsInDevStarted() = 0;
  virtual bool IsOutDevStarted() = 0;
  // 3 not started, 2 device not started, 0 running and on, 1 running and off.
  virtual int GetInDevState() = 0;
  virtual int GetOutDevState() = 0;
  virtual int RegisterDeviceEvent(IDeviceNotification* notification) = 0;
  virtual int UnregisterDeviceEvent() = 0;
  // Received packets reach the graph only once the engine is ready; before, they are dropped (0).
  virtual int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                               unsigned capTimeStamp, unsigned sendSeq) = 0;
  virtual int ReceiveNetPacket(unsigned char* buf, int len, unsigned uidLow, unsigned uidHigh, int* playDelay,
                               unsigned capTimeStamp) = 0;
  virtual int ReceiveEOS(unsigned uidLow, unsigned uidHigh) = 0;
  virtual int ReceiveNetPacket(unsigned char* buf, int len) = 0;
  virtual int ReceiveEOS(unsigned uid) = 0;
  virtual int EnableDTX(bool on) = 0;
  virtual bool IsDTXEnabled() = 0;
  virtual int EnableVAD(bool on) = 0;
  virtual bool IsVADEnabled() = 0;
  virtual int EnableVADreport(bool on) = 0;
  virtual bool IsVADreported() = 0;
  virtual int EnableAEC(bool on) = 0;
  virtual bool IsAECEnabled() = 0;
  virtual int EnableNS(bool on) = 0;
  virtual bool IsNSEnabled() = 0;
  virtual int EnableAGC(bool on) = 0;
  virtual bool IsAGCEnabled() = 0;
  virtual int ResetAGC() = 0;
  virtual int EnableAiNS(bool on) = 0;
  virtual bool IsAiNSEnabled() = 0;
  virtual int SetAiNSModelFilePath(const char* path) = 0;
  virtual int EnableStereoMix(bool on) = 0;
  virtual int GetCurSteMixState() = 0;
  virtual int SetSoftwareStereoMix(bool on) = 0;
  virtual int IsStereoMixExist() = 0;
  virtual int IsSoftMixEnable() = 0;
  virtual int GetCommunicateID(unsigned& id) = 0;
  virtual int GetChildProcRunningState(unsigned long id) = 0;
  virtual int ForceSetStereoMixByHook(bool on) = 0;
  // The send capability blob into buf of size bytes (at least the blob's length).
  virtual int GetSEAbilityProperty(void* buf, int size) = 0;
  virtual int GetSEAbilityPropertySize(int* size) = 0;
  virtual int GetSEAbilityPropertyDec(void* buf, int size) = 0;
  virtual int GetSEAbilityPropertySizeDec(int* size) = 0;
  virtual int GetRRStatisticsSize(int* size) = 0;
  virtual int GetRRStatistics(SERReport_t* out, int* n) = 0;
  virtual int EnableRRStatistics(bool on) = 0;
  virtual bool IsRRStatisticsEnabled() = 0;
  virtual int SetSEAudioMTU(int mtu) = 0;
  virtual int GetJitterStat(SEJitterStat_t* out) = 0;
  virtual int SetJitterDropRate(int a, float b, int c, float d) = 0;
  virtual int SetJitterDelay(int a, int b, int c) = 0;
  virtual int SetJitterAdjustRate(float rate) = 0;
  virtual int SetJitterStatWindow(int window) = 0;
  virtual int SetJitterDuplicateCheck(int check) = 0;
  virtual int SetJitterAdjustThreshold(int threshold) = 0;
  // A property request (PyxoPropertyRequest_t or any CPropertyParam) for the graph's nodes.
  virtual int SetProperty(void* request) = 0;
  virtual int GenFinalReport(SpeechEngineStatReport_t* report) = 0;
  virtual int GenReport(SpeechEngineStatReport_t* report) = 0;
  virtual int EnableDumpInputWave(bool on) = 0;
  virtual int EnableDumpOutputWave(bool on) = 0;
  virtual int EnableDumpVADData(bool on) = 0;
  virtual int SetDebugOutputPath(const char* path) = 0;
  virtual int SetupOutputDump(const char* a, const char* b, const char* c) = 0;
  virtual int SetSpeechMixCount(int count) = 0;
  virtual ~CSpeechEngine() = default;
};

}  // namespace PX
