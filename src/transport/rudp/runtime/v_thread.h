// v_thread.h: thread base of the reliable-UDP layer. StartThread and StopThread are called by the
// owner of the object (one thread); Run runs on the new thread.
#pragma once

#include <pthread.h>

#include <cstdint>

class VThread {
 public:
  VThread();
  virtual ~VThread();
  VThread(const VThread&) = delete;
  VThread& operator=(const VThread&) = delete;

  virtual void Run() = 0;

  // False when the thread cannot be created (the handle stays empty).
  bool StartThread();
  // Joins the thread; the derived class must have made Run return first.
  void StopThread();
  bool IsRunning() const { return running_; }
  int32_t Thread_SetName(const char* name);

 private:
  static void* ThreadMain(void* self);

  pthread_t thread_{};
  bool running_ = false;  // a thread handle is held
};

uint32_t vthread_selfid();
