// engine_stat_interface.h: the host-visible face of the engine status board
// ("pyxo_engine_stat_interface_id"), the records it hands out, and the small faces through which
// the board reads the nodes, the data observer and the loopback that link themselves to it.
// Threads: see pyxo_engine_stat.h.
#pragma once

#include <cstdint>

#include "engine/device/audio_unit_generic.h"

namespace PX {

enum EAudioInterruptOwner {
  eAudioInterruptOwnerSDK = 0,
  eAudioInterruptOwnerClient = 1,
};

// The engine information record handed to the host; the board keeps the current scene in it.
struct tagAudioEngineStat_t {
  int32_t nScene;
  uint8_t reserved[268];
};
static_assert(sizeof(tagAudioEngineStat_t) == 272, "the engine information record is 272 bytes");

// The jitter statistics a jitter node reports for the status text.
struct JitterInfoFortips {
  uint64_t uid;
  int32_t nLeastRequiredMs;
  int32_t nTargetMs;
  int32_t nBufferedMs;
  int32_t nAccelerateRate;
  int32_t nPreemptiveRate;
  int32_t nExpandRate;
  int32_t nLossRate;
  int32_t nPeakFound;
  int32_t nFilteredMs;
  int32_t nAccelerateMs;
  int32_t nPreemptiveMs;
  int32_t nConcealmentMs;
  int32_t nLossMs;
  int32_t nFecGroupLength;
  int32_t nParserId;
};

// A summary text of its owner (network sink and source nodes, the data observer); the text stays
// valid until the owner's next call.
class IPYXOStatTips {
 public:
  virtual const char* GetTips() = 0;

 protected:
  virtual ~IPYXOStatTips() = default;
};

// The two run flags of the pre-processing node that the status text shows.
class IPYXOStatPrep {
 public:
  virtual bool IsAGCRunning() = 0;
  virtual bool IsVADRunning() = 0;

 protected:
  virtual ~IPYXOStatPrep() = default;
};

// The state of the AI noise suppressor.
class IPYXOStatAiNS {
 public:
  virtual int GetAiNSState() = 0;

 protected:
  virtual ~IPYXOStatAiNS() = default;
};

class CPYXORecvNetStream {
 public:
  virtual void SetRecvNetStream(bool on) = 0;
  // False while received network audio is to be dropped.
  virtual bool IsNeedRecvNetStream() = 0;

 protected:
  virtual ~CPYXORecvNetStream() = default;
};

class CPYXOEngieStatInterface {
 public:
  // The status text into buf (len bytes, zeroed first); its length, or 0 when reporting is off,
  // the text does not fit or the arguments are bad.
  virtual int getAudioEngineStat(char* buf, int len) = 0;
  virtual int getAudioEngineInfo(tagAudioEngineStat_t* info) = 0;
  virtual int getAudioSynChroInfoReport(uint32_t uidLow, uint32_t uidHigh, uint32_t* capTs,
                                        uint32_t* sysTs) = 0;
  virtual int GetDynamicVolume(uint32_t uidLow, uint32_t uidHigh) = 0;
  virtual int GetSendDynamicVolume() = 0;
  virtual uint32_t getMicOpenTotalTime() = 0;
  virtual int getDevState(DevStat_t* state) = 0;
  virtual int setRecvMixStrmCnt(int count) = 0;
  virtual int getRecvMixStrmCnt() = 0;
  virtual int getCapPlayDelay() = 0;
  virtual int setInterruptOwner(EAudioInterruptOwner owner) = 0;
  virtual int setSpeakerStreamType(int type) = 0;
  virtual int EnableRnn(bool on) = 0;
  virtual int EnableNetStream(bool on) = 0;
  virtual int EnableSystemAudioHook(bool on) = 0;
  virtual int NeedReselectDevice(uint32_t playbackId, uint32_t recordingId) = 0;
  virtual int ResetDefautlForSystemAudioHook(bool on) = 0;
  virtual bool CheckAudioHookIsEnable() = 0;
  virtual int GetPrepDynamicVolume() = 0;
  virtual void SetRecvNetStream(bool on) = 0;
  virtual bool IsNeedRecvNetStream() = 0;

 protected:
  virtual ~CPYXOEngieStatInterface() = default;
};

}  // namespace PX
