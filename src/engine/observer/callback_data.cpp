/*
 * Allocates one callback's helpers with nothrow, so any of the three pointers may be null
 * afterwards, and arms its fades.
 */
#include "engine/observer/callback_data.h"

#include <new>

namespace PX {

sCallbackData::sCallbackData(CPYXODataInterface::DataCallback cb, void* userData, int fadeInMs)
    : fcb(cb),
      pUserData(userData),
      pConvert(new (std::nothrow) CPCMFormatConvert()),
      pVolumeManager(new (std::nothrow) CVolumeManager()),
      pMixManager(new (std::nothrow) CMixManager()) {
  // With 200, nFadeInLeftMs becomes 200 and oFadeIn gets 0.2 seconds; 0 or less arms nothing.
  if (fadeInMs >= 1) {
    bFadeIn = true;
    nFadeInLeftMs = fadeInMs;
    oFadeIn.init(static_cast<float>(fadeInMs) / 1000.0f);
  }
}

void sCallbackData::StartFadeOut(int ms) {
  bFadeOut = true;
  nFadeOutLeftMs = ms;
  oFadeOut.init(static_cast<float>(ms) / 1000.0f);
}

}  // namespace PX
