#include "codecs/auto_codecs.h"

#include "codecs/fdk_aac_plugin.h"
#include "codecs/opus_dec.h"
#include "codecs/opus_enc.h"

namespace PX {

namespace {
constexpr int kOpusDefaultBitRate = 40000;
constexpr int kAacDefaultBitRate = 24000;
}  // namespace

const sAutoEncCodec AUTOENC_CODECS[AUTOENC_CODECS_CNT] = {
    {48000, 1, 16, kCodecFrameDuration, kCodecOpus, kOpusDefaultBitRate, 1, &COPUSEnc::CanCreateEnc,
     &COPUSEnc::CreateEnc, &COPUSEnc::CalcOutBufSize},
    {16000, 1, 16, kCodecFrameDuration, kCodecOpus, kOpusDefaultBitRate, 1, &COPUSEnc::CanCreateEnc,
     &COPUSEnc::CreateEnc, &COPUSEnc::CalcOutBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecOpus, kOpusDefaultBitRate, 2, &COPUSEnc::CanCreateEnc,
     &COPUSEnc::CreateEnc, &COPUSEnc::CalcOutBufSize},
    {16000, 2, 16, kCodecFrameDuration, kCodecOpus, kOpusDefaultBitRate, 2, &COPUSEnc::CanCreateEnc,
     &COPUSEnc::CreateEnc, &COPUSEnc::CalcOutBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecAac4106, kAacDefaultBitRate, 2, &CFDKAACEnc::CanCreateEnc,
     &CFDKAACEnc::CreateEnc, &CFDKAACEnc::CalcOutBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecAac4107, kAacDefaultBitRate, 2, &CFDKAACEnc::CanCreateEnc,
     &CFDKAACEnc::CreateEnc, &CFDKAACEnc::CalcOutBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecAac4108, kAacDefaultBitRate, 2, &CFDKAACEnc::CanCreateEnc,
     &CFDKAACEnc::CreateEnc, &CFDKAACEnc::CalcOutBufSize},
    {48000, 1, 16, kCodecFrameDuration, kCodecAac4108, kAacDefaultBitRate, 1, &CFDKAACEnc::CanCreateEnc,
     &CFDKAACEnc::CreateEnc, &CFDKAACEnc::CalcOutBufSize},
};

const sAutoDecCodec AUTODEC_CODECS[AUTODEC_CODECS_CNT] = {
    {48000, 1, 16, kCodecFrameDuration, kCodecOpus, &COPUSDec::CreateDec, &COPUSDec::CalcInBufSize},
    {16000, 1, 16, kCodecFrameDuration, kCodecOpus, &COPUSDec::CreateDec, &COPUSDec::CalcInBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecOpus, &COPUSDec::CreateDec, &COPUSDec::CalcInBufSize},
    {16000, 2, 16, kCodecFrameDuration, kCodecOpus, &COPUSDec::CreateDec, &COPUSDec::CalcInBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecAac4106, &CFDKAACDec::CreateDec, &CFDKAACDec::CalcInBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecAac4107, &CFDKAACDec::CreateDec, &CFDKAACDec::CalcInBufSize},
    {48000, 2, 16, kCodecFrameDuration, kCodecAac4108, &CFDKAACDec::CreateDec, &CFDKAACDec::CalcInBufSize},
    {48000, 1, 16, kCodecFrameDuration, kCodecAac4108, &CFDKAACDec::CreateDec, &CFDKAACDec::CalcInBufSize},
};

}  // namespace PX
