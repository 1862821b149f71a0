// i_config_pb_protocol.h: the client configuration protocol: it builds the request that describes
// this client to the configuration service, turns the service's answer into the configuration record
// (ConfigSysInfoNew), caches the last good answer in "av_system.config" and reads it back at start.
// It does no network I/O: the caller sends the request bytes and hands back the answer bytes.
// Threads: GetInstance and DestoryInstance on any thread, but DestoryInstance not while others use the
// instance; the other operations on the main thread (GetConfigSysInfoNew on any thread). Push callbacks
// run on the thread that hands in the answer.
#pragma once

#include <cstdint>

#include "config/config_sys_info_new.h"
#include "foundation/adapter/av_callback.h"

class IConfigPBProtocol {
 public:
  using ConfigPushCallback = void (*)(const ConfigSysInfoNew&);

  // The process-wide protocol object, made at the first call.
  static IConfigPBProtocol* GetInstance();
  // Destroys the object and forgets it; the next GetInstance makes a new one.
  static void DestoryInstance();

  virtual ~IConfigPBProtocol() = default;
  // Stores the self UIN; 0.
  virtual int Init(uint64_t selfUin) = 0;
  // Writes the request into the caller's buffer: `length` is its capacity on entry and the message
  // size on return. 0, or -1 (length unchanged) when it does not fit.
  virtual int GetConfigRequest(char*& buffer, unsigned int& length) = 0;
  // Parses an answer; on success caches the bytes (on the worker task) and calls every push callback
  // with the new record. 0, or -1 with nothing changed but the version (see the answer side).
  virtual int UnpackPBConfigInfo(char* data, int length) = 0;
  virtual void UpdateSelfUIN(uint64_t selfUin) = 0;
  // A copy of the current record: the service's when one arrived, else the cached one.
  virtual ConfigSysInfoNew GetConfigSysInfoNew() = 0;
  // Appends the callback unless it is registered already.
  virtual void registerConfigPush(ConfigPushCallback callback) = 0;
  virtual void unregisterConfigPush(ConfigPushCallback callback) = 0;
  // Reads the cache file on the worker task, then completes the callback with (0, "").
  virtual void loadLocalConfig(nskyz::av::AVCallback* callback) = 0;
};
