// s2c_config_info_pb_protocol.h: the answer side of the client configuration protocol. It parses the
// service's putinfo RspBody into the configuration record, caches the last good answer byte for byte
// in "av_system.config" in the log directory, and reads that cache back when the context starts.
//
// The record received from the service, the record read from the cache and the process-wide
// configuration version (m_md5: head field 7 of the last parsed answer, sent back with every request)
// are each guarded by a lock, so the media engine may read the record while an answer is parsed.
// Threads:
// - any thread (the main thread in the library): unpack and getConfigSysInfoNew;
// - worker task: the cache write and the start-up cache read, queued there from other threads with a
//   reference to this object and to the callback; the object is deleted there.
// Locks: the process-wide version lock is taken under m_lock (an answer sets the version), never
// the other way round.
// - m_lock: the answer, the received record and the cached record.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_sys_info_new.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/sched/av_worker_thread_object.h"
#include "foundation/sys/xp_lock.h"
#include "protocol/putinfo/putinfo_messages.h"

class S2CConfigInfoPBProtocol : public nskyz::av::AVWorkerThreadObjectRefCount {
 public:
  static constexpr const char* kCacheFileName = "av_system.config";
  // The cache is read whole up to this size; a larger file counts as no cache.
  static constexpr size_t kCacheMaxBytes = 1 << 20;
  static constexpr int32_t kBodyTypeResponse = 2;

  // Empties the configuration version.
  S2CConfigInfoPBProtocol();

  // Parses and checks one answer and fills the received record; 0, or -1 for null or empty data, a
  // message that does not parse, a missing head or head result, a non-zero result (its error text is
  // logged), a body type other than 2, or a missing body.
  virtual int unpack(const char* data, int length);
  // Fills the received record from the parsed answer.
  virtual int unpackToConfigSysSt() KYZ_REQUIRES(m_lock);

  // Writes the bytes as the cache file, on the worker task.
  void saveConfigInNative(const std::string& buffer);
  // Reads the cache file on the calling thread into the cached record; 0, or -1 when there is no
  // file, it is empty or too large, or its answer fails the checks.
  int readConfigFromNative();
  // Runs readConfigFromNative on the worker task, then completes the callback with 0 whatever it gave.
  void readConfigFromNativeAsy(nskyz::av::AVCallback* callback);
  // The received record when filled; else the cached record, read from the file first while it is
  // still unfilled (it then holds the defaults when the read failed).
  ConfigSysInfoNew getConfigSysInfoNew();
  void printConfig();

  // The worker-task halves of the two file operations; `self` keeps the object until they ran.
  void SaveOnWorker(S2CConfigInfoPBProtocol* self, std::string buffer);
  void ReadOnWorker(S2CConfigInfoPBProtocol* self, nskyz::av::AVCallback* callback);

  // The process-wide configuration version.
  static std::string GetMd5();
  static void SetMd5(const std::string& md5);

  // "av_system.config" in the current log directory; empty when there is no log directory.
  static std::string CachePath();

 protected:
  ~S2CConfigInfoPBProtocol() override = default;

 private:
  int UnpackLocked(const char* data, int length) KYZ_REQUIRES(m_lock);
  void PrintConfigLocked() KYZ_REQUIRES(m_lock);

  nskyz::av::CXPLock m_lock;
  nskyz::im::cs::longconn::putinfo::RspBody m_response KYZ_GUARDED_BY(m_lock);
  ConfigSysInfoNew m_ConfigInfo KYZ_GUARDED_BY(m_lock);
  ConfigSysInfoNew m_cachedInfo KYZ_GUARDED_BY(m_lock);
};

KYZ_AC_CLASS(S2CConfigInfoPBProtocol);
KYZ_AC_RECORD(S2CConfigInfoPBProtocol, SaveOnWorker);
KYZ_AC_RECORD(S2CConfigInfoPBProtocol, ReadOnWorker);
