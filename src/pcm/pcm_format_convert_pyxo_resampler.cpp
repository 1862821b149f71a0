/*
 * Appends input to m_oStage and lets the resampler read from its front, so unconsumed bytes stay
 * ahead of newer ones. Process alternates between topping up the stage and converting until all
 * input is staged or a turn neither takes input nor gives output. SetFormat and Reset both leave
 * the stage holding only silence.
 */
#include "pcm/pcm_format_convert_pyxo_resampler.h"

#include <algorithm>
#include <cstring>

CPCMFormatConvertPYXOResampler::CPCMFormatConvertPYXOResampler() {
  m_oStage.Create(kStageBytes);
  m_oStage.DetectOutofBoundWrite();
}

CPCMFormatConvertPYXOResampler::~CPCMFormatConvertPYXOResampler() { resample_uninit(&m_oContext); }

void CPCMFormatConvertPYXOResampler::AddPadding() {
  const int pad = resample_src_size(&m_oContext, 0);
  if (pad <= 0) return;
  CPCMFormatConvertorBufferWrite tail(&m_oStage);
  const int n = std::min(pad, tail.Len());
  if (n <= 0) return;
  memset(tail.Ptr(), 0, static_cast<size_t>(n));
  tail.SetCount(n);
}

int CPCMFormatConvertPYXOResampler::SetFormat(int channels, int inRate, int outRate) {
  // Only a context marked valid holds something to release before it is initialised again.
  if (m_oContext.mark == kPcmContextValid) resample_uninit(&m_oContext);
  m_oStage.Reset();
  const int r = resample_init(&m_oContext, channels, inRate, outRate, 16, 16);
  // Set even when resample_init refuses, so that Process reaches the resampler and can pass on its
  // negative answer.
  m_bInitialised = true;
  AddPadding();
  return r;
}

int CPCMFormatConvertPYXOResampler::Reset() {
  if (!m_bInitialised) return 0;
  resample_reset(&m_oContext);
  m_oStage.Reset();
  AddPadding();
  return 0;
}

int CPCMFormatConvertPYXOResampler::Process(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
  if (!m_bInitialised || !out || outBytes < 0 || inBytes < 0 || (!in && inBytes > 0)) return 0;
  int written = 0;
  for (;;) {
    int taken = 0;
    {
      // The inner scope matters: the bytes are committed when tail is destroyed, and the reader
      // below must see them in its length.
      CPCMFormatConvertorBufferWrite tail(&m_oStage);
      taken = std::min(inBytes, tail.Len());
      if (taken > 0) memcpy(tail.Ptr(), in, static_cast<size_t>(taken));
      tail.SetCount(taken);
    }
    in += taken;
    inBytes -= taken;
    int got = 0;
    {
      CPCMFormatConvertorBufferRead staged(&m_oStage);
      int remaining = staged.Len();
      got = resample_process(&m_oContext, staged.Ptr(), staged.Len(), &remaining, out + written,
                             outBytes - written);
      // Output already written outranks the error. The count of staged is still 0 here, so no
      // staged input is consumed.
      if (got < 0) return written > 0 ? written : got;
      staged.SetCount(staged.Len() - remaining);
    }
    written += got;
    if (inBytes <= 0) break;
    // Another turn would find the same full stage, so the leftover input is counted as dropped, in
    // frames: 400 stereo bytes are 100.
    if (taken == 0 && got == 0) {
      m_oDrops.Add("CPCMFormatConvertPYXOResampler", inBytes / 2 / m_oContext.channels);
      break;
    }
  }
  return written;
}
