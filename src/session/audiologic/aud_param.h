// aud_param.h: the codec parameters of the role configuration, held by the audio logic, used for
// the enter request's special audio parameters and, until the server pushes its own, as the
// engine's audio parameters.
// Threads: a plain value.
#pragma once

#include <cstdint>

struct tagAudParam {
  uint32_t dwCodec = 0;
  uint32_t dwFs = 0;
  uint32_t dwCh = 0;
  uint32_t dwDuration = 0;
  uint32_t dwBitrate = 0;
  uint32_t dwAecFlag = 0;
  uint32_t dwAgcFlag = 0;
  uint32_t dwAnsFlag = 0;
  uint32_t dwAinsFlag = 0;
  uint32_t dwVadFlag = 0;
  uint32_t dwFecFlag = 0;
  uint32_t dwAudJitterMinDelayMs = 0;
  uint32_t dwAudJitterMaxMaxDelayMs = 0;
  uint32_t dwAudJitterMinMaxDelayMs = 0;
  uint32_t dwAudJitterDropScalefactor = 100;
};
