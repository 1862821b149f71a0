/*
 * Lets a higher layer supply the session type: an atomically swapped factory makes each one, and
 * CreateSession hands it over only after its Create succeeds.
 */
#include "roomlogic/sdk/dwk_sdk.h"

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/base/assert_log.h"

std::atomic<CDWKSDK::SessionFactory> CDWKSDK::s_factory{nullptr};

CDWKSDK* CDWKSDK::GetInstance() {
  static CDWKSDK instance;
  return &instance;
}

void CDWKSDK::SetSessionFactory(SessionFactory factory) {
  s_factory.store(factory, std::memory_order_release);
}

int32_t CDWKSDK::CreateSession(IDWKSessionSink* sink, IDWKSession** out) {
  if (out == nullptr) {
    nskyz::av::LogCheckFailed("CreateSession", __LINE__, __FUNCTION__);
    return 0;
  }
  SessionFactory factory = s_factory.load(std::memory_order_acquire);
  AVScopePtr<IDWKSession> session;
  if (factory != nullptr) session.Attach(factory());
  // On failure the scope pointer drops a session that was made, and *out keeps the caller's
  // earlier value.
  if (!session || !session->Create(sink)) {
    nskyz::av::LogCheckFailed("CreateSession", __LINE__, __FUNCTION__);
    return 0;
  }
  *out = session.Detach();
  return 0;
}

extern "C" IDWKSDK* DWKAPI_GetSDKInstance() { return CDWKSDK::GetInstance(); }
