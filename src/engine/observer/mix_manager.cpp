#include "engine/observer/mix_manager.h"

#include "pcm/mix_api.h"

namespace PX {

CMixManager::CMixManager() {
  // A new state is reset as the mixer needs it: unity gain, meter at -150 dB, history cleared.
  if (MIXCreate_API(&m_pState) != 0) {
    m_pState = nullptr;
    return;
  }
  m_bConfigured = MIXCalcu_API(m_pState, m_oParam.nSampleRate, m_oParam.nChannels, kInputs, m_aWeights) == 0;
}

CMixManager::~CMixManager() {
  if (m_pState) MIXFree_API(m_pState);
}

int CMixManager::SetMixParam(const CPYXODataInterface::audio_param* fmt) {
  if (!m_pState || !fmt) return -1;
  m_oParam = *fmt;
  const int rc = MIXCalcu_API(m_pState, fmt->nSampleRate, fmt->nChannels, kInputs, m_aWeights);
  m_bConfigured = rc == 0;
  return rc;
}

int CMixManager::Mix(const CPYXODataInterface::audio_param* fmt, const short* a, const short* b, short* out,
                     int samples) {
  if (!fmt) return -1;
  if (!m_pState) return -1;
  if (fmt->nSampleRate != m_oParam.nSampleRate || fmt->nChannels != m_oParam.nChannels) {
    m_oParam = *fmt;
    m_bConfigured = MIXCalcu_API(m_pState, fmt->nSampleRate, fmt->nChannels, kInputs, m_aWeights) == 0;
  }
  // A format the mixer cannot take mixes nothing until a good one comes.
  if (!m_bConfigured || !a || !b || !out || samples < 1) return -1;
  const int16_t* inputs[kInputs] = {a, b};
  KYZ_NatureMixRun_API(m_pState, inputs, samples, out, nullptr);
  return 0;
}

}  // namespace PX
