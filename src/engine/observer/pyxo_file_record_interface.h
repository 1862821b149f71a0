// pyxo_file_record_interface.h: the data observer's face for the file recorder ("pyxo_fileRecord").
// Threads: any thread; see CPYXODataObserver.
#pragma once

class CPYXOFileRecordInterface {
 public:
  virtual int StartRecord(const char* path, int rate, int channels, bool recordMic, bool recordRemote,
                          bool recordAccompany) = 0;
  virtual int StopRecord() = 0;
  virtual int PauseRecord() = 0;
  virtual int ResumeRecord() = 0;
  virtual int EnableRecordLocalMic(bool on) = 0;
  virtual int EnableRecordAccompany(bool on) = 0;
  virtual int EnableRecordRemote(bool on) = 0;

 protected:
  virtual ~CPYXOFileRecordInterface() = default;
};
