// pyxo_file_accompy_interface.h: the data observer's face for the accompaniment player
// ("pyxo_fileAccompany"). Threads: any thread; see CPYXODataObserver.
#pragma once

#include <cstdint>

class CPYXOFileAccompyInterface {
 public:
  virtual int SetAccompanyChangeKey(int key) = 0;
  virtual int StartAccompany(const char* path, bool flag, int loops, int a, int b, uint32_t c) = 0;
  virtual int StopAccompany(int fadeMs) = 0;
  virtual int EnableSrc(int kind, int on) = 0;
  virtual int PauseAccompany() = 0;
  virtual int ResumeAccompany() = 0;
  virtual int SetAccompanyVolumeDB(int level) = 0;
  virtual int GetAccompanyVolumeDB(int* level) = 0;
  virtual int SetAccompanyVolume(double volume) = 0;
  virtual double GetAccompanyVolume() = 0;
  virtual int GetFileTotalTimeByMs() = 0;
  virtual int GetCurrentPlayedTimeByMs() = 0;
  virtual bool IsPlayEnd() = 0;
  virtual int SeekTo(int ms) = 0;
  virtual int StartChorusVocalAccompaniment(uint64_t id) = 0;
  virtual int StopChorusVocalAccompaniment() = 0;
  virtual int ChorusVocalBufferNeedReset() = 0;
  virtual int StartRecordForHardwareDelayTest() = 0;
  virtual int StopRecordForHardwareDelayTest() = 0;
  virtual int SetHardWareDelay(int ms) = 0;
  virtual int StartPreviewDelayTest() = 0;
  virtual int StopPreviewDelayTest() = 0;
  virtual bool IsPreviewDelayTestEnd() = 0;
  virtual bool IsHardWareDelayRecordOverFlow() = 0;

 protected:
  virtual ~CPYXOFileAccompyInterface() = default;
};
