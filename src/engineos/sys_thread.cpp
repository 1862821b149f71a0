#include "engineos/sys_thread.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "engineos/pyxo_log.h"

namespace {

// The platform keeps at most 15 characters of a thread name.
constexpr size_t kPlatformNameChars = 15;

}  // namespace

namespace PX {

CSysThread::CSysThread() = default;

CSysThread::~CSysThread() { SysThread_WaitForExit(); }

int CSysThread::SysThreadProc() { return m_pFunc ? m_pFunc(m_pArg) : 0; }

void CSysThread::NameAfterClass() {
  const char* raw = typeid(*this).name();
  int status = -1;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  snprintf(m_szName, sizeof m_szName, "%s", status == 0 && demangled ? demangled : raw);
  free(demangled);
}

int CSysThread::StartThread() {
  m_bExited.store(false, std::memory_order_release);
  const int rc = pthread_create(&m_hThread, nullptr, &CSysThread::GSysThreadProc, this);
  if (rc != 0) {
    m_bExited.store(true, std::memory_order_release);
    return rc;
  }
  m_bHasThread = true;
  return 0;
}

int CSysThread::SysThread_Create(SysThreadFunc fn, void* arg) {
  SysThread_WaitForExit();
  if (m_szName[0] == '\0') NameAfterClass();
  m_pFunc = fn;
  m_pArg = arg;
  const int rc = StartThread();
  if (rc != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error] Creating thread failed.\n");
    return rc;
  }
  PYXO_LOG(PYXO_LOG_INFO, "Thread name is xxx *%s*, Create\n", m_szName[0] ? m_szName : "Anonymous");
  return 0;
}

int CSysThread::SysThread_Create(SysThreadFunc fn, void* arg, int /*priority*/, const char* name) {
  SysThread_WaitForExit();
  if (name != nullptr) {
    snprintf(m_szName, sizeof m_szName, "%s", name);
  } else {
    NameAfterClass();
  }
  m_pFunc = fn;
  m_pArg = arg;
  PYXO_LOG(PYXO_LOG_WARNING, "[Warning] SysThread_Create -- Priority scheduling is not supported.\n");
  const int rc = StartThread();
  if (rc != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "[Error] Creating thread failed -- %d.\n", rc);
    return rc;
  }
  PYXO_LOG(PYXO_LOG_INFO, "Thread name is xxx *%s*, Create\n", m_szName[0] ? m_szName : "Anonymous");
  return 0;
}

void* CSysThread::GSysThreadProc(void* self) {
  CSysThread* thread = static_cast<CSysThread*>(self);
  if (thread->m_szName[0] != '\0') {
    char shortName[kPlatformNameChars + 1];
    memcpy(shortName, thread->m_szName, kPlatformNameChars);
    shortName[kPlatformNameChars] = '\0';
    pthread_setname_np(pthread_self(), shortName);
  }
  thread->SysThreadProc();
  PYXO_LOG(PYXO_LOG_WARNING, "[Warning]Thread name is *%s*, End\n", thread->m_szName);
  thread->m_bExited.store(true, std::memory_order_release);
  return nullptr;
}

int CSysThread::SysThread_WaitForExit() {
  // The function is forgotten only once the thread is joined: a thread that has not yet reached its
  // body would otherwise skip it, and the read would race with this write.
  if (!m_bHasThread) {
    m_pFunc = nullptr;
    return 0;
  }
  int rc;
  if (pthread_equal(m_hThread, pthread_self())) {
    // A thread cannot join itself; it is left to end on its own.
    rc = pthread_detach(m_hThread);
  } else {
    rc = pthread_join(m_hThread, nullptr);
  }
  PYXO_LOG(PYXO_LOG_INFO, "nErrorCode = %d name = %s\n", rc, m_szName);
  m_bHasThread = false;
  m_pFunc = nullptr;
  return rc;
}

int CSysThread::SysThread_Close() { return SysThread_WaitForExit(); }

int CSysThread::SysThread_RaisePriority() {
  PYXO_LOG(PYXO_LOG_WARNING, "[Warning] RaisePriority -- Raising thread priority is not supported.\n");
  return 0;
}

int CSysThread::SysThread_TimeCriticalPriority() {
  PYXO_LOG(PYXO_LOG_WARNING,
           "[Warning] TimeCriticalPriority -- Setting time critical priority is not supported.\n");
  return 0;
}

}  // namespace PX
