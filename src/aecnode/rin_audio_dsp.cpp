#include "aecnode/rin_audio_dsp.h"

#include "engineos/load_lib.h"
#include "engineos/pyxo_log.h"

namespace nskyz {
namespace av {
namespace rinaudiodsp {

RinAudioDsp* CreateRinAudioDsp() {
  void* plugin = PX::LoadCodecLibrary(kRinAudioDspLibName);
  void* create = plugin ? PX::GetFuncPtr(plugin, kRinAudioDspCreateSymbol) : nullptr;
  if (!create) {
    PYXO_LOG(PYXO_LOG_INFO, "Rin audio dsp LibLoad Failed");
    return nullptr;
  }
  return reinterpret_cast<PfnCreateRinAudioDsp>(create)();
}

}  // namespace rinaudiodsp
}  // namespace av
}  // namespace nskyz
