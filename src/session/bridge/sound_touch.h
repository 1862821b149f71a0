// sound_touch.h: whether the optional time-stretch and pitch plug-in ("libkyzsoundtouch") is
// registered with the engine's plug-in classes.
// Threads: any thread.
#pragma once

constexpr const char* kSoundTouchLibraryName = "libkyzsoundtouch";

bool KYZSoundTouch_CanCreate();
