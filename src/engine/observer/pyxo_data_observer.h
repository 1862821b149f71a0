// pyxo_data_observer.h: the engine's data observer, where code outside the graph sees, changes or
// adds PCM audio. It offers 22 sources, each an access point on the capture, send, receive or render
// path: the engine nodes write frames into the producers and read them from the consumers, or hand
// a frame to a synchronous source; host code attaches C callbacks to a source. A 20 ms tick thread
// moves queued frames between the source rings and the callbacks. The observer also owns the
// accompaniment player, 20 sound-effect players and the file recorder, which reach it through the
// registrar interface it hands them.
//
// Threads. The instance is process-wide (CreateInstance / DestroyInstance). Every operation may be
// called from any thread: control threads register, switch and set formats and volumes; the tick
// thread is the observer's own; the capture, render, mixer, send-mixing and decoder threads run the
// frame paths; the host's thread feeds external capture and render. Each source has a recursive
// lock that every operation on its data holds for its whole run, INCLUDING WHILE USER CALLBACKS RUN
// on audio threads: a callback must return quickly and may call the observer again for the same
// source on the same thread. Tick pulls take the pull lock before the source lock; a callback that
// calls into another source takes that source's lock inside its own (the players' callbacks never
// do). The stopped, paused and waiting flags and each source's enabled flag are atomics read without
// a lock. The schedule and every time stamp come from the engine's monotonic clock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/audio_file_accompany.h"
#include "effects/audio_file_record.h"
#include "effects/pyxo_data_registrar.h"
#include "engine/observer/callback_data.h"
#include "engine/observer/mix_manager.h"
#include "engine/observer/net_strm_resample.h"
#include "engine/observer/observer_pcm.h"
#include "engine/observer/pyxo_data_interface.h"
#include "engine/observer/pyxo_effect_interface.h"
#include "engine/observer/pyxo_file_accompy_interface.h"
#include "engine/observer/pyxo_file_record_interface.h"
#include "engine/observer/ring_buf.h"
#include "engine/observer/uin_list.h"
#include "engine/signal/sigslot.h"
#include "engine/stat/engine_stat_interface.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"
#include "foundation/log/log_every.h"
#include "pcm/pcm_format_convert.h"

namespace PX {

// Source names as the log lines print them, and which sources the tick pulls from (consumers).
extern const char* const strArray[kPYXODataSrcCount];
extern const bool IsConsumerArray[kPYXODataSrcCount];
extern const CPYXODataInterface::audio_param maxAudioParam;

constexpr int kSilenceFrameBytes = 15360;
extern const unsigned char silenceFrame[kSilenceFrameBytes];
// 0x7F bytes: what a pull callback's buffer still holds when the callback wrote nothing.
extern const std::array<unsigned char, kSilenceFrameBytes> invalidFrame;

// The callback SetMicVolumeDB registers on "eVoiceDispose": it changes nothing, so the frame only
// takes its volume.
int fSrcDisposeForMicPCMCallback(int src, char* buf, int* len, CPYXODataInterface::audio_param* fmt,
                                 CPYXODataInterface::usr_data* user);

// Guards the instance pointer and its count.
extern CSysLock instance_lock;

// One source: everything below lock is guarded by it.
struct sSrcDataManage {
  static constexpr int kMeterSlots = 5;
  static constexpr int kTipsChars = 256;

  CSysLock lock;
  bool bFilter = false;
  CUinList uinList;
  std::atomic<bool> bEnable{false};
  bool bPushMode = false;
  std::unique_ptr<float> pPushVolume;
  std::vector<sCallbackData*> callbacks;  // owned, in registration order
  CRingBuf ringbuf;
  CPYXODataInterface::audio_param fmt{48000, 2, 16};
  bool bMute = false;
  bool bEncoded = false;
  std::unique_ptr<unsigned char[]> pWorkBuf;
  int nWorkBufSize = 0;
  std::unique_ptr<CPCMFormatConvert> pReadConvert;
  std::unique_ptr<CPCMFormatConvert> pWriteConvert;
  // The source's own converters for 10 ms frames of the synchronous hook, so that two sources on
  // two audio threads never share one.
  std::unique_ptr<CPCMFormatConvert> pHookInConvert;
  std::unique_ptr<CPCMFormatConvert> pHookBackConvert;
  std::unique_ptr<CMixManager> pMixManager;
  float fSrcVolume = 1.0f;
  char szTips[kTipsChars] = {0};
  int aMeterPeaks[kMeterSlots] = {0};
  int nMeterSlot = 0;
  int nMeterFrames = 0;
  int nFadeInTotalMs = 0;
  int nFadeInLeftMs = 0;
  int nFadeOutTotalMs = 0;
  int nFadeOutLeftMs = 0;
  uint32_t nPushedBytes = 0;
  uint32_t nPulledBytes = 0;
  uint32_t nInvalidFrames = 0;
  // Records an audio thread took out of the list (a finished fade); freed on a control path.
  std::vector<sCallbackData*> retired;
};

class CPYXODataObserver : public CSysThread,
                          public CPYXODataInterface,
                          public sigslot::has_slots<>,
                          public CPYXOFileAccompyInterface,
                          public CPYXOEffectInterface,
                          public CPYXOFileRecordInterface,
                          public IPYXODataRegistrar,
                          public IPYXOStatTips {
 public:
  typedef CPYXODataInterface::audio_param audio_param;
  typedef CPYXODataInterface::usr_data usr_data;
  typedef CPYXODataInterface::DataCallback DataCallback;

  static constexpr int kSrcCount = kPYXODataSrcCount;
  static constexpr int kEffectSlots = 20;
  static constexpr int kTickMs = 20;
  static constexpr int kTickWaitMs = 15;
  static constexpr int kScratchBytes = kMaxFrameBytes;
  static constexpr int kWorkBufBytes = 7680;
  static constexpr int kRingBytes = 46080;
  static constexpr int kExternalCapRingBytes = 76800;
  static constexpr int kLoopbackRingBytes = 7680;
  static constexpr int kLoopbackBluetoothRingBytes = 38400;
  static constexpr int kExternalRingFrames = 20;  // 400 ms
  static constexpr int kTipsBytes = 2048;
  static constexpr int kPlaybackScene = 2;

  // The process-wide instance, counted: the first CreateInstance makes it, the last DestroyInstance
  // deletes it. GetDataObServerInstance is null before and after.
  static CPYXODataObserver* CreateInstance();
  static void DestroyInstance();
  static CPYXODataObserver* GetDataObServerInstance();

  ~CPYXODataObserver() override;

  // ---- Registration, switches, formats and volume ----
  int reg(int src, DataCallback cb, void* userData, int fadeInMs) override;
  // The variant the players use: the fade-in applies on every source, then the volume is set.
  int reg(int src, DataCallback cb, void* userData, float volume, int fadeInMs) override;
  int unreg(int src, DataCallback cb, int fadeOutMs) override;
  virtual int unreg_all(int src) override;
  int ClearSrcCallback();
  int enable(int src, bool on) override;
  // False for every source while paused.
  bool isenable(int src) override;
  virtual int AllocateRingBuffer(int src);
  virtual int mute(int src, bool on);
  virtual bool ismute(int src);
  int filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) override;
  int remove_filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) override;
  int clear_uinlist(int src) override;
  bool CheckUinSrc(int src);
  int SetOutputFormat(int src, audio_param* fmt) override;
  int GetOutputFormat(int src, audio_param* fmt) override;
  int SetVolume(int src, DataCallback cb, float volume) override;
  int GetVolume(int src, DataCallback cb, float* volume) override;
  int SetDB(int src, DataCallback cb, int level) override;
  int GetDB(int src, DataCallback cb, int* level) override;
  static float GetDBToLinear(int level);
  virtual int SetMicVolumeDB(int level);
  virtual int GetMicVolumeDB(int* level);
  int GetRingbufSize(int src) override;
  int GetRingbufBuffedSize(int src) override;
  int GetRingbufSize();
  int ReInitRingbufSize(int src, int size);
  static int GetMaxFrameSize() { return kMaxFrameBytes; }
  static const char* GetParserName() { return "D_B"; }

  // ---- Flags and queries of the engine nodes ----
  int muteRealTimeCommnicationSend(bool on) override;
  bool GetMuteStateOfRealTimeCommnicationSend() override { return m_bMuteRtSend.load(); }
  int muteRealTimeCommnicationPlay(bool on) override;
  bool GetMuteStateOfRealTimeCommnicationPlay() override { return m_bMuteRtPlay.load(); }
  int SetBluetoothUseMediaType(bool on) override;
  int AllowSwitchSpeaker(bool on) override;
  int OpenSpeaker(bool on) override;
  bool IsOpenSpeaker() { return m_bSpeakerOn.load(); }
  bool isBluetoothShouldUseMediaType() { return false; }
  bool IsAllowSwitchSpeaker() { return false; }
  void OnSystemPlayStarted();
  void onReportLastPlayTime(uint32_t ms) { m_nLastPlayTimeMs.store(ms); }
  void onReportLastRecordTime(uint32_t ms) { m_nLastRecordTimeMs.store(ms); }
  int onReportAudioRouteIndex(int /*index*/) { return 0; }
  int SetCapEvent(void* /*event*/) { return 0; }
  int ClearCapEvent() { return 0; }
  int SetVoiceChangeType(int type) override;
  int SetKaraokeType(int type) override;
  int SetKaraokeUserDefinedIF(float* a, int aCount, float* b, int bCount) override;
  bool isVoiceChangeEnable() { return false; }
  bool isKaraokeEnable() { return false; }
  void VoiceChangeFunc(unsigned char* /*buf*/, int /*len*/, const audio_param* /*fmt*/) {}
  void KaraokeFunc(unsigned char* /*buf*/, int /*len*/, const audio_param* /*fmt*/) {}
  bool NeedEnableBitStream();
  bool NeedDelayDisableBitStream() { return m_bDelayDisableBitStream.load(); }
  int SetDelayDisableBitStream(bool on);
  static bool IsRelationwithBitStream(int src) {
    return src == eMixToSend || src == eSyncMixtosend || src == eSrcMixToMic;
  }
  static bool IsNetStream(int src) { return src == eNetStream; }
  static bool IsPYXOConsumer(int src) { return CheckDataSrc(src) && IsConsumerArray[src]; }
  static bool CheckDataSrc(int src) { return src >= 0 && src < kSrcCount; }
  bool IsLoopbackRealEnable();
  bool IsNeedSendPacket();
  bool isKaraokMode();
  static bool IsSilencFrame(const unsigned char* buf, int len);
  static bool IsMuteFrame(const unsigned char* buf, int len);
  // The source line of the status text.
  const char* GetTips(int src);
  void LogSrcRingbufInfo();
  // Two-input mixes of 16-bit frames (bytes / 2 samples).
  static int MixClipping(CMixManager* manager, const short* a, const short* b, short* out,
                         const audio_param* fmt, int bytes);
  int MixClipping(int src, const short* a, const short* b, short* out, const audio_param* fmt, int bytes);

  // ---- Tick thread, external capture and render, push mode ----
  virtual int Start();
  virtual int Stop();
  virtual int Pause();
  virtual int Resume();
  bool IsEnginePause() { return m_bPaused.load(); }
  int Activate();
  bool NeedActivate(int src);
  bool IsWaiting() { return m_bWaiting.load(); }
  int SysThreadProc() override;
  virtual int TickProc();
  virtual int PullData(int src);
  virtual int PushData(int src);
  int EnableExternalCap(bool on) override;
  bool IsEnableExternalCap() override;
  int EnableExternalRnd(bool on) override;
  bool IsEnableExternalRnd() override;
  int ExternalFillCapBuffer(char* buf, int len, int rate, int channels, int bits) override;
  int ExternalPullRndBuffer(char* buf, int len, int rate, int channels, int bits) override;
  int enableExternPush(int src, bool on);
  bool isenableExternPush(int src);
  int externPushData(int src, const unsigned char* buf, int len, const audio_param* fmt);
  int SetexternPushVolume(int src, float gain);

  // ---- Frame paths of the engine nodes ----
  int WriteData(int src, const unsigned char* buf, int len, const audio_param* fmt);
  int ReadData(int src, unsigned char* buf, int len, const audio_param* fmt);
  // A synchronous source: one 10 or 20 ms frame, changed in place where the source kind says so.
  void UserDefinedVoiceDispose(int src, unsigned char* buf, int len, const audio_param* fmt);
  int WriteDataWithUin(int src, unsigned char* buf, int len, const audio_param* fmt, uint32_t uidHigh,
                       uint32_t uidLow);
  int WriteDataBySamplesWithoutresample(int src, const unsigned char* buf, int samples,
                                        const audio_param* fmt);
  int ReadDataBySamplesWithoutresample(int src, unsigned char* buf, int samples, const audio_param* fmt);
  int WriteRawStreamData(int src, const unsigned char* data, int len, uint32_t timeStamp);
  // len holds the capacity of buf on entry and the payload length on success.
  int ReadRawStreamData(int src, unsigned char* buf, int* len, uint32_t* timeStamp);
  int PullDataExternal(int src);
  int GetResampleByUin(uint32_t uidHigh, uint32_t uidLow);
  int ClearNetStrmResample(bool create);

  // ---- Players ----
  int SetAccompanyChangeKey(int key) override;
  int StartAccompany(const char* path, bool flag, int loops, int a, int b, uint32_t c) override;
  int StopAccompany(int fadeMs) override;
  int EnableSrc(int kind, int on) override;
  int SeekTo(int ms) override;
  int PauseAccompany() override;
  int ResumeAccompany() override;
  int SetAccompanyVolumeDB(int level) override;
  int GetAccompanyVolumeDB(int* level) override;
  int StartChorusVocalAccompaniment(uint64_t id) override;
  int StopChorusVocalAccompaniment() override;
  int ChorusVocalBufferNeedReset() override;
  int StartRecordForHardwareDelayTest() override;
  int StopRecordForHardwareDelayTest() override;
  int SetHardWareDelay(int ms) override;
  int StartPreviewDelayTest() override;
  int StopPreviewDelayTest() override;
  int SetAccompanyVolume(double volume) override;
  double GetAccompanyVolume() override;
  int GetFileTotalTimeByMs() override;
  int GetCurrentPlayedTimeByMs() override;
  bool IsPlayEnd() override;
  bool IsPreviewDelayTestEnd() override;
  bool IsHardWareDelayRecordOverFlow() override;
  int SetPlayRecordFrameGap(int ms);
  double getEffectsVolume() override;
  int setEffectsVolume(double volume) override;
  int playEffect(int soundId, const char* path, bool loop, double pitch, double pan, double gain) override;
  int pauseEffect(int soundId) override;
  int pauseAllEffects() override;
  int resumeEffect(int soundId) override;
  int resumeAllEffects() override;
  int stopEffect(int soundId) override;
  int stopAllEffects() override;
  int preloadEffect(int soundId, const char* path) override;
  int unloadEffect(int soundId) override;
  int setVolumeOfEffect(int soundId, double volume) override;
  double getVolumeOfEffect(int soundId) override;
  int enableEffectSrc(int soundId, int kind, int on) override;
  int getEffectDuration(int soundId) override;
  int getEffectPlayedTime(int soundId) override;
  int seekToEffect(int soundId, uint32_t ms) override;
  int StartRecord(const char* path, int rate, int channels, bool recordMic, bool recordRemote,
                  bool recordAccompany) override;
  int StopRecord() override;
  int PauseRecord() override;
  int ResumeRecord() override;
  int EnableRecordLocalMic(bool on) override;
  int EnableRecordAccompany(bool on) override;
  int EnableRecordRemote(bool on) override;
  // The players' status text for the engine status report (empty while tips are off).
  const char* GetTips() override;
  void PrintEffectLog();
  CAudioFileAccompany* GetAccompanyPlayer() { return m_pAccompany.get(); }
  CAudioFileRecord* GetFileRecorder() { return m_pRecorder.get(); }

  // Emitted after a pause ends and when a bitstream source is switched.
  sigslot::signal0<> m_sigResume;

  static std::atomic<CPYXODataObserver*> pshareinstance;
  static uint32_t ins_count_;  // under instance_lock
  static const unsigned char m_mutebuf[kMaxFrameBytes];

 protected:
  // Tests make instances of their own; the engine uses CreateInstance.
  CPYXODataObserver();

 private:
  struct EffectSlot {
    std::unique_ptr<CAudioFileAccompany> player;
    int nSoundId = -1;
    bool bUsing = false;
  };

  sSrcDataManage& Src(int src) { return m_sSrcDataManageList[src]; }
  bool CheckSrc(int src);
  // Source lock held: the callback's record, or null.
  sCallbackData* FindCallback(sSrcDataManage& s, DataCallback cb);
  // Source lock held: removes the record at index and frees it.
  void EraseCallback(sSrcDataManage& s, size_t index);
  // Source lock held: moves the record at index to the retired list (audio threads).
  void RetireCallback(sSrcDataManage& s, size_t index);
  void FreeRetired(sSrcDataManage& s);
  int RegisterCallback(int src, DataCallback cb, void* userData, int fadeInMs, bool volumeVariant,
                       float volume);
  void PrintLogElement();
  void ClearRingBufList();
  bool IsRunning() { return !m_bStopped.load() && !m_bPaused.load(); }
  bool IsEnableFlag(int src) { return Src(src).bEnable.load(); }

  // Running, a source that is on, and one whole frame of a good format: what a queued write or
  // read needs before it takes the source lock.
  bool AcceptsFrame(int src, const void* buf, int len, const audio_param* fmt);
  // Frame-path steps (source lock held).
  static void ApplyDigtalVolume(const audio_param* fmt, unsigned char* buf, int bytes, sCallbackData* cb);
  void UpdateMeter(sSrcDataManage& s, int src, const unsigned char* buf, int bytes);
  int PushDataInternal(int src);
  int PushEncodedStreamDataInternal(int src);
  // Pulls one frame from the source's callbacks into its ring, with the caller's four scratch buffers.
  int PullDataInternal(int src, unsigned char* const scratch[4]);
  int WriteBufToRingBuf(int src, const unsigned char* buf);
  int ExternalBuffer(int src, const char* buf, int len, int rate, int channels, const char* name);
  // Loopback frames keep the source rate; another is logged (through logCount) and refused.
  static bool SameRate(const sSrcDataManage& s, const audio_param* fmt, const char* op,
                       nskyz::av::LogEvery& logCount);
  // Fade steps of one callback over one frame; true when its fade-out has ended.
  static bool RunFades(sSrcDataManage& s, sCallbackData* cb, unsigned char* frame, int bytes);

  // Players (control threads and the tick's end-of-play check).
  EffectSlot* FindEffect(int soundId, bool inUseOnly);
  // The same, logging the operation's error line when no slot matches.
  EffectSlot* FindEffectOrLog(const char* op, int soundId, bool inUseOnly);
  void CheckPlayersEnd();
  void SetFrameGap(CAudioFileAccompany* player, int ms);

  sSrcDataManage m_sSrcDataManageList[kSrcCount];

  // Frame-path failures of each kind: the first is logged, then every 500th (100th for pushes that
  // drop data).
  struct FrameLogCounts {
    nskyz::av::LogEvery notify{500};
    nskyz::av::LogEvery lengths{500};
    nskyz::av::LogEvery hook{500};
    nskyz::av::LogEvery loopbackWriteRate{500};
    nskyz::av::LogEvery loopbackReadRate{500};
    nskyz::av::LogEvery loopbackEmpty{500};
    nskyz::av::LogEvery loopbackShort{500};
    nskyz::av::LogEvery loopbackBacklog{500};
    nskyz::av::LogEvery record{500};
    nskyz::av::LogEvery pushOverflow{100};
  };
  FrameLogCounts m_oLogCounts;

  // Tick thread.
  std::atomic<bool> m_bStopped{true};
  std::atomic<bool> m_bPaused{false};
  std::atomic<bool> m_bWaiting{false};
  CPYXOSysSemaphore m_oTickSem;
  CPYXOSysSemaphore m_oPauseSem;
  CSysLock m_oThreadLock;                                  // serialises Start and Stop
  CSysLock m_oPullLock;                                    // held around every pull, before the source lock
  alignas(64) unsigned char m_aScratch[4][kScratchBytes];  // the tick's
  alignas(64) unsigned char m_aExternalScratch[4][kScratchBytes];  // PullDataExternal's, under the pull lock

  std::atomic<bool> m_bDelayDisableBitStream{false};
  std::atomic<bool> m_bSysPlayReady{false};
  std::atomic<bool> m_bMuteRtSend{false};
  std::atomic<bool> m_bMuteRtPlay{false};
  std::atomic<bool> m_bBluetoothUseMediaType{true};
  std::atomic<bool> m_bSpeakerOn{true};
  std::atomic<bool> m_bAllowSwitchSpeaker{false};
  std::atomic<uint32_t> m_nLastPlayTimeMs{0};
  std::atomic<uint32_t> m_nLastRecordTimeMs{0};

  // The "D_B" log entry: the source and values of the last change, under their own lock.
  CSysLock m_oLogElementLock;
  const char* m_strSrc = "";
  int m_nSrcSr = 0;
  int m_nSrcCh = 0;
  float m_nSrcVolume = 1.0f;
  bool m_bSrcEnable = false;

  // Players: created with the observer, used by control threads and the tick's end-of-play check,
  // under the player lock.
  CSysLock m_oPlayerLock;
  std::unique_ptr<CAudioFileAccompany> m_pAccompany;
  EffectSlot m_aEffects[kEffectSlots];
  std::unique_ptr<CAudioFileRecord> m_pRecorder;
  bool m_bRecordLocalMic = false;
  bool m_bRecordRemote = false;
  bool m_bRecordAccompany = false;
  bool m_bTipsEnabled = true;
  char m_szTips[kTipsBytes] = {0};
};

}  // namespace PX
