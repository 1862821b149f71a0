// fdk_aac_plugin.h: the AAC rows of the codec tables. AAC is not built in: an optional plug-in
// registered under the library name "libkyzfdkaac" makes the codec objects. Without it every AAC
// row creates nothing.
// Plug-in symbols, all C calling convention:
//   "KYZ_CreateAACStreamEncoder": CEncBase* (int rate, int channels, int duration, int codecId)
//   "KYZ_CreateAACStreamDecoder": CDecBase* (int rate, int channels, int duration, int codecId)
//   "KYZ_aac_set_log_func" (optional): void (KyzAacLogFunc), handed the engine log first.
// Threads: any thread; the probe runs once.
#pragma once

#include "codecs/dec_base.h"
#include "codecs/enc_base.h"

typedef void (*KyzAacLogFunc)(int level, const char* file, int line, const char* format, ...);
typedef PX::CEncBase* (*KyzCreateAACStreamEncoder)(int rate, int channels, int duration, int codecId);
typedef PX::CDecBase* (*KyzCreateAACStreamDecoder)(int rate, int channels, int duration, int codecId);
typedef void (*KyzAacSetLogFunc)(KyzAacLogFunc func);

// Whether the plug-in can be had and offers its encoder; the first answer is kept.
bool KYZFDKAAC_CanCreate();

namespace PX {

constexpr const char* kFdkAacLibraryName = "libkyzfdkaac";

class CFDKAACEnc {
 public:
  static int CanCreateEnc();
  // The plug-in's encoder, or null when the plug-in or its entry is missing.
  static CEncBase* CreateEnc(int rate, int channels, int duration, int codec);
  static int CalcOutBufSize(int rate, int channels, int duration, int codec);
};

class CFDKAACDec {
 public:
  // The plug-in's decoder, or null when the plug-in or its entry is missing.
  static CDecBase* CreateDec(int rate, int channels, int duration, int codec);
  // 20 ms of 16-bit stereo at rate.
  static int CalcInBufSize(int rate, int channels, int duration, int codec);
};

}  // namespace PX
