#include "effects/pyxo_data_registrar.h"

namespace PX {

const int sampleTable[kPYXOSampleTableSize] = {8000, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

bool IsPYXOSampleRate(int rate) {
  for (int r : sampleTable) {
    if (r == rate) return true;
  }
  return false;
}

}  // namespace PX
