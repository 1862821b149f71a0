/*
 * Turns a type number into a back end and wraps it in a forwarding object that owns it, so the
 * caller holds and deletes one pointer. The wrapper reports the stored type, whereas a back end
 * asked directly answers kBackEndType unless it overrides that. No format is set during creation;
 * SetFormat comes next.
 */
#include "pcm/pcm_format_convert_resampler.h"

#include <new>

#include "engineos/pyxo_log.h"
#include "pcm/pcm_format_convert_jdsp_resampler.h"
#include "pcm/pcm_format_convert_pyxo_resampler.h"
#include "pcm/pcm_format_convert_silk_resampler.h"
#include "pcm/pcm_format_convert_speex_resampler.h"

CPCMFormatConvertResampler_Hidden::CPCMFormatConvertResampler_Hidden(CPCMFormatConvertResampler* backEnd,
                                                                     int type)
    : m_pBackEnd(backEnd), m_nType(type) {}

// The base destructor is virtual, so the concrete back end is destroyed in full; deleting null
// does nothing.
CPCMFormatConvertResampler_Hidden::~CPCMFormatConvertResampler_Hidden() { delete m_pBackEnd; }

int CPCMFormatConvertResampler_Hidden::SetFormat(int channels, int inRate, int outRate) {
  return m_pBackEnd ? m_pBackEnd->SetFormat(channels, inRate, outRate) : -1;
}

int CPCMFormatConvertResampler_Hidden::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  return m_pBackEnd ? m_pBackEnd->Process(in, inBytes, out, outBytes) : -1;
}

int CPCMFormatConvertResampler_Hidden::Reset() { return m_pBackEnd ? m_pBackEnd->Reset() : -1; }

CPCMFormatConvertResampler* CreatePCMFormatConvertResampler(int type) {
  CPCMFormatConvertResampler* backEnd = nullptr;
  // Holds the type actually made, not the one asked for: requests 0 and 9 both end up with a SILK
  // back end and report 1.
  int stored = 1;
  switch (type) {
    case 0:
    case 1:
      backEnd = new (std::nothrow) CPCMFormatConvertSILKResampler();
      break;
    case 2:
      backEnd = new (std::nothrow) CPCMFormatConvertSpeexResampler();
      stored = 2;
      break;
    case 3:
      backEnd = new (std::nothrow) CPCMFormatConvertJDSPResampler();
      stored = 3;
      break;
    case 4:
      backEnd = new (std::nothrow) CPCMFormatConvertPYXOResampler();
      stored = 4;
      break;
    default:
      PYXO_LOG(PYXO_LOG_INFO,
               "[ERROR][CreatePCMFormatConvertResampler] ResamplerType is not invalid, we will use silk "
               "resampler.\n");
      backEnd = new (std::nothrow) CPCMFormatConvertSILKResampler();
      break;
  }
  if (!backEnd) return nullptr;
  CPCMFormatConvertResampler* wrapper = new (std::nothrow) CPCMFormatConvertResampler_Hidden(backEnd, stored);
  // Without a wrapper nothing has taken ownership of the back end, so it is freed here and the
  // null wrapper is returned.
  if (!wrapper) delete backEnd;
  return wrapper;
}
