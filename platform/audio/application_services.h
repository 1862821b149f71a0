// application_services.h: the application-level platform services the device layer uses beside the
// audio ones: the application-will-terminate notification of the default notification center, and
// the lists of the application bundle's information dictionary. Nothing terminates on its own
// here: a test (or the host's shutdown) posts the notification. No bundle exists, so every list of
// the dictionary reads as empty.
// Threads: any thread. PostApplicationWillTerminate calls the observers on the posting thread, one
// after the other, without the registry's lock, so an observer may register or remove observers.
#pragma once

#include <string>
#include <vector>

namespace vad {

typedef void (*ApplicationObserverProc)(void* context);

// Registers the pair (kept once); 0, or -1 for a null proc.
int AddApplicationWillTerminateObserver(ApplicationObserverProc proc, void* context);
// 0, or -1 when the pair is not registered.
int RemoveApplicationWillTerminateObserver(ApplicationObserverProc proc, void* context);
// Calls every observer registered at this moment, in registration order.
void PostApplicationWillTerminate();
// The entries of the named list of the bundle's information dictionary: none.
std::vector<std::string> BundleInfoList(const char* key);

}  // namespace vad
