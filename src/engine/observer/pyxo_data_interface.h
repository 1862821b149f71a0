// pyxo_data_interface.h: the data observer's face for the host ("pyxo_do"): callbacks on the
// observer's 22 sources with their formats and volumes, external capture and render, and the
// real-time communication switches. The format and user records and the callback form are the
// ones the players use (effects/pyxo_data_registrar.h), so that both sides name one type.
// Threads: every member may be called from any thread; see CPYXODataObserver.
#pragma once

#include <cstdint>

#include "effects/pyxo_data_registrar.h"

class CPYXODataInterface {
 public:
  typedef PX::SPYXOAudioParam audio_param;
  typedef PX::SPYXOUsrData usr_data;
  typedef PX::PYXODataCallback DataCallback;

  virtual int reg(int src, DataCallback cb, void* userData, int fadeInMs) = 0;
  virtual int unreg(int src, DataCallback cb, int fadeOutMs) = 0;
  virtual int unreg_all(int src) = 0;
  virtual int enable(int src, bool on) = 0;
  virtual bool isenable(int src) = 0;
  virtual int filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) = 0;
  virtual int remove_filter_uin(int src, uint32_t uidHigh, uint32_t uidLow) = 0;
  virtual int clear_uinlist(int src) = 0;
  virtual int SetOutputFormat(int src, audio_param* fmt) = 0;
  virtual int GetOutputFormat(int src, audio_param* fmt) = 0;
  virtual int SetVolume(int src, DataCallback cb, float volume) = 0;
  virtual int GetVolume(int src, DataCallback cb, float* volume) = 0;
  virtual int SetDB(int src, DataCallback cb, int level) = 0;
  virtual int GetDB(int src, DataCallback cb, int* level) = 0;
  virtual int SetVoiceChangeType(int type) = 0;
  virtual int SetKaraokeType(int type) = 0;
  virtual int SetKaraokeUserDefinedIF(float* a, int aCount, float* b, int bCount) = 0;
  virtual int ExternalFillCapBuffer(char* buf, int len, int rate, int channels, int bits) = 0;
  virtual int GetRingbufSize(int src) = 0;
  virtual int GetRingbufBuffedSize(int src) = 0;
  virtual int EnableExternalCap(bool on) = 0;
  virtual bool IsEnableExternalCap() = 0;
  virtual int EnableExternalRnd(bool on) = 0;
  virtual bool IsEnableExternalRnd() = 0;
  virtual int ExternalPullRndBuffer(char* buf, int len, int rate, int channels, int bits) = 0;
  virtual int muteRealTimeCommnicationSend(bool on) = 0;
  virtual bool GetMuteStateOfRealTimeCommnicationSend() = 0;
  virtual int muteRealTimeCommnicationPlay(bool on) = 0;
  virtual bool GetMuteStateOfRealTimeCommnicationPlay() = 0;
  virtual int SetBluetoothUseMediaType(bool on) = 0;
  virtual int OpenSpeaker(bool on) = 0;
  virtual int AllowSwitchSpeaker(bool on) = 0;

 protected:
  virtual ~CPYXODataInterface() = default;
};
