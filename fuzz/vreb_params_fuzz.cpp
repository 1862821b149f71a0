// Arbitrary voice-reverb user parameters through the parser and every block's Set, then a block
// through each: nothing may index past a line.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "dsp/reverb/vreb_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(VrebInterface)) return 0;
  VrebInterface in;
  std::memcpy(&in, data, sizeof in);
  static auto echo = std::make_unique<VrebEcho_memory>();
  static auto fdn = std::make_unique<VrebFdn_memory>();
  static VrebExc_memory exc;
  VrebParams p;
  VrebIfParser(&p, &in);
  VrebEchoInit(echo.get());
  VrebFdnInit(fdn.get());
  VrebExcInit(&exc);
  VrebEchoSet(echo.get(), &p.echo);
  VrebFdnSet(fdn.get(), &p.fdn);
  VrebExcSet(&exc, &p.exc);
  float block[256];
  for (int i = 0; i < 256; ++i) block[i] = static_cast<float>(std::sin(0.05 * i));
  VrebExcFbProc(&exc, block, block, 256);
  for (float& x : block) {
    const float e = VrebEchoProc(echo.get(), x + echo->fbSample * p.echoFeedback);
    echo->fbSample = e;
    x = VrebFdnProc(fdn.get(), x + e) * p.fdnLevel;
  }
  return 0;
}
