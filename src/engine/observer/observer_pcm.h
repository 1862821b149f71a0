// observer_pcm.h: the data observer's PCM helpers: its format check, the frame conversion step
// through a caller's converter, and channel conversion of 16-bit interleaved PCM. A frame is
// 20 ms (rate x channels / 25 bytes), a half frame 10 ms; the bit count never enters sizes.
// Threads: plain functions over the caller's buffers and converter; they log through a rate limit,
// so the frame paths may call them.
#pragma once

#include "engine/observer/pyxo_data_interface.h"
#include "pcm/pcm_format_convert.h"

namespace PX {

constexpr int kMaxFrameBytes = 3840;  // 20 ms of 48 kHz stereo, the largest frame of a good format

// A rate of the observer's table and 1 or 2 channels; 0, else -1 (null too). A bit count other than
// 16 is accepted with a warning.
int CheckAudioFormat(const CPYXODataInterface::audio_param* fmt);
// The same test without the log lines, for formats the frame paths are handed.
bool IsGoodFrameFormat(const CPYXODataInterface::audio_param* fmt);
inline int FrameBytesOf(const CPYXODataInterface::audio_param& fmt) {
  return fmt.nSampleRate * fmt.nChannels / 25;
}

// Converts one frame (divisor 1) or half frame (divisor 2) of inFmt at in into outFmt at out: a copy
// for equal rates and channels, otherwise through converter (set to the two formats; the same
// formats keep its state). 0, or -1 for a null pointer or when the converter makes another count.
int Resample(const unsigned char* in, const CPYXODataInterface::audio_param* inFmt, unsigned char* out,
             const CPYXODataInterface::audio_param* outFmt, CPCMFormatConvert* converter, int divisor);

// The largest magnitude among n 16-bit samples (32768 for -32768), 0 for none.
int PeakMagnitude(const short* samples, int n);
// The same without vector instructions: what a machine without AVX2 runs, and the reference the
// vector form is held to.
int PeakMagnitudePlain(const short* samples, int n);

// Converts inBytes of inFmt's channels to outFmt's into out (capacity outCap); the bytes written, or
// -1 for null pointers, channels outside 1..2 or output that would not fit. in and out must differ.
int ChannelResample(const unsigned char* in, int inBytes, const CPYXODataInterface::audio_param* inFmt,
                    unsigned char* out, int outCap, const CPYXODataInterface::audio_param* outFmt);
// (left + right) / 2 per stereo frame, truncated; when every result is 0 (silence, or a right
// channel that is the left one inverted) the left channel instead. inBytes / 2, or -1.
int Stereo2Mono(const unsigned char* in, int inBytes, unsigned char* out, int outCap);
// Every sample twice; 2 x inBytes, or -1.
int Mono2Stereo(const unsigned char* in, int inBytes, unsigned char* out, int outCap);
// Silences the left (muteLeft) or right channel of a stereo buffer in place; with keep 0 the other
// channel first becomes the mean of both. 0.
int MuteOneChannelOfStereroData(unsigned char* buf, int bytes, bool muteLeft, int keep);

}  // namespace PX
