#include "session/bridge/sound_touch.h"

#include "engineos/load_lib.h"

// Asked each time: a plug-in may register after the first question.
bool KYZSoundTouch_CanCreate() { return PX::LoadLib(kSoundTouchLibraryName) != nullptr; }
