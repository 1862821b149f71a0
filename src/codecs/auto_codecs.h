// auto_codecs.h: the engine's codec tables. The encoder node, the jitter node and the codec
// translator pick the first row that matches a format and create the codec object with the row's
// rate, channels, frame duration and codec id. Rows 0 to 3 are Opus (built in), rows 4 to 7 the AAC
// variants (optional plug-in).
// Threads: constant tables; the factories may be called from any thread.
#pragma once

#include "codecs/dec_base.h"
#include "codecs/enc_base.h"

namespace PX {

constexpr int kCodecOpus = 4129;
constexpr int kCodecAac4106 = 4106;
constexpr int kCodecAac4107 = 4107;
constexpr int kCodecAac4108 = 4108;
constexpr int kCodecPcm = 4097;
constexpr int kCodecFrameDuration = 200000;  // 20 ms in 100-ns units

struct sAutoEncCodec {
  int nSampleRate;
  int nChannels;
  int nBits;
  int nDuration;  // 100-ns units
  int nCodecId;
  int nDefaultBitRate;  // bit/s
  int nCodedChannels;
  int (*CanCreateEnc)();
  CEncBase* (*CreateEnc)(int rate, int channels, int duration, int codec);
  // Largest coded packet in bytes.
  int (*CalcOutBufSize)(int rate, int channels, int duration, int codec);
};

struct sAutoDecCodec {
  int nSampleRate;
  int nChannels;
  int nBits;
  int nDuration;  // 100-ns units
  int nCodecId;
  CDecBase* (*CreateDec)(int rate, int channels, int duration, int codec);
  // Input buffer in bytes for one frame.
  int (*CalcInBufSize)(int rate, int channels, int duration, int codec);
};

constexpr int AUTOENC_CODECS_CNT = 8;
constexpr int AUTODEC_CODECS_CNT = 8;

extern const sAutoEncCodec AUTOENC_CODECS[AUTOENC_CODECS_CNT];
extern const sAutoDecCodec AUTODEC_CODECS[AUTODEC_CODECS_CNT];

}  // namespace PX
