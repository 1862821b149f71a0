/*
 * Wraps one joinable pthread: ThreadMain enters the derived Run, and StopThread collects the
 * thread afterwards.
 */
#include "transport/rudp/runtime/v_thread.h"

#include "transport/rudp/runtime/udt_entry.h"

namespace {
constexpr const char* kModule = "VThread";
}

VThread::VThread() { UDT_LOG(UDT_LOG_ERROR, kModule, "VThread create"); }

VThread::~VThread() { UDT_LOG(UDT_LOG_ERROR, kModule, "VThread free"); }

void* VThread::ThreadMain(void* self) {
  static_cast<VThread*>(self)->Run();
  UDT_LOG(UDT_LOG_ERROR, kModule, "VThread run end");
  return nullptr;
}

bool VThread::StartThread() {
  UDT_LOG(UDT_LOG_ERROR, kModule, "VThread start");
  // running_ stays true after Run has returned, until StopThread joins. Starting again before that
  // creates no new thread, yet still returns true.
  if (running_) return true;
  running_ = pthread_create(&thread_, nullptr, &VThread::ThreadMain, this) == 0;
  return running_;
}

void VThread::StopThread() {
  UDT_LOG(UDT_LOG_ERROR, kModule, "VThread stop1");
  if (running_) {
    pthread_join(thread_, nullptr);
    running_ = false;
  }
  UDT_LOG(UDT_LOG_ERROR, kModule, "VThread stop2");
}

int32_t VThread::Thread_SetName(const char*) { return 0; }

uint32_t vthread_selfid() { return 0; }
