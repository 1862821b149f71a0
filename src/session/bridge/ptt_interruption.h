// ptt_interruption.h: where voice messages find the media-engine bridge to pause while they record
// or play: one registered bridge, kept under a lock.
// Threads: any thread.
#pragma once

namespace nskyz {
namespace av {

class CMultiMediaEngine;

void addPTTInterruptionObserver(CMultiMediaEngine* engine);
void removePTTInterruptionObserver();
// Clears the registration only when it is engine's (a bridge going away).
void removePTTInterruptionObserverIf(CMultiMediaEngine* engine);
// The registered bridge, or null.
CMultiMediaEngine* GetPTTInterruptionObserver();

}  // namespace av
}  // namespace nskyz
