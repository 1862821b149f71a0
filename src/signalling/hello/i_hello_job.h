// i_hello_job.h: IHelloJob, the heartbeat job the room logic drives, and IHelloCallback, where the
// heartbeat's completion goes.
// Threads: Init, CreateSendData and Hello run on the room logic's worker task; OnCallback runs on
// the network task of the processor that matched the reply (or timed the heartbeat out).
#pragma once

#include "foundation/obj/av_object.h"
#include "signalling/hello/hello_data.h"
#include "signalling/hello/hello_info.h"
#include "signalling/network/i_dwk_cs_cmd_callback.h"

class IHelloCallback : public AVObject {
 public:
  // result 0 with a reply, -1 (a reply that failed or did not decode), -2 (not sent or no reply
  // within the one try of 2000 ms, reply null).
  virtual void OnCallback(EDWKCALLBACK_RESULT result, tagHelloSend* send, tagHelloReply* reply) = 0;

 protected:
  ~IHelloCallback() override = default;
};

class IHelloJob : public AVObject {
 public:
  // Keeps the counters and starts their first period; false (logged) for null.
  virtual bool Init(CHelloInfo* info) = 0;
  // A fresh send record (0x115/0x116, one try of 2000 ms) with one reference; false for null.
  virtual bool CreateSendData(tagHelloSend** out) = 0;
  // Sends the record; on success `callback` gets the completion. Either way the counters' next
  // period starts at the record's end time.
  virtual bool Hello(tagHelloSend* send, IHelloCallback* callback) = 0;

 protected:
  ~IHelloJob() override = default;
};
