// dwk_sdk.h: the room SDK entry. CDWKSDK, one per process, reached by the core context through
// DWKAPI_GetSDKInstance, makes the per-room sessions. The session is a layer above: it registers
// the factory that makes one (SetSessionFactory); until it has, CreateSession makes nothing. A
// session is the session its room logics reach (ICoreSession) with one count for both faces.
// CreateSession answers 0 whatever happened: the caller sees success only in its out-pointer.
// Threads: GetInstance and DWKAPI_GetSDKInstance from any thread (a guarded static);
// CreateSession on the context's worker task; SetSessionFactory from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "roomlogic/base/i_core_session.h"
#include "roomlogic/sdk/i_dwk_session_sink.h"

class IDWKSession : public ICoreSession {
 public:
  // Keeps a reference to the sink; false when the session cannot be used.
  virtual bool Create(IDWKSessionSink* sink) = 0;

 protected:
  ~IDWKSession() override = default;
};

class IDWKSDK {
 public:
  // Always 0; on success `out` holds a new session with the caller's one reference.
  virtual int32_t CreateSession(IDWKSessionSink* sink, IDWKSession** out) = 0;

 protected:
  virtual ~IDWKSDK() = default;
};

class CDWKSDK : public IDWKSDK, public nskyz::av::CAsynCall {
 public:
  // A new session with one reference (null when it cannot be made).
  using SessionFactory = IDWKSession* (*)();

  static CDWKSDK* GetInstance();
  // Replaces the factory; null removes it.
  static void SetSessionFactory(SessionFactory factory);

  int32_t CreateSession(IDWKSessionSink* sink, IDWKSession** out) override;

  ~CDWKSDK() override = default;

 private:
  CDWKSDK() = default;

  static std::atomic<SessionFactory> s_factory;
};

// The process's room SDK; never null, not owned by the caller.
extern "C" IDWKSDK* DWKAPI_GetSDKInstance();
