// mac_noticifation_manager.h: stops the system-audio loopback when the application terminates, so
// that the user's default output device comes back. One instance, registered with the platform's
// application-will-terminate notification by the loopback when it is made.
// Threads: the notification runs on the thread that posts it (the application's main thread).
#pragma once

class MacNoticifationManager {
 public:
  // Created once, never destroyed.
  static MacNoticifationManager* getInstance();
  // Registers for the application-will-terminate notification (once).
  void addTerminateObserver();
  // Stops the loopback.
  void onApplicationWillTerminate();

 private:
  MacNoticifationManager() = default;
  ~MacNoticifationManager();
  static void OnTerminate(void* context);
};
