// audio_control.h: tagAudioControl, the audio settings the room server sets with its QoS push
// 0x11B. The record numbers its 34 fields in declaration order (the converter's mapping from the
// AudioControl message is in convert/room_message_pb_codec.h); fields 23 to 34 are the server's
// parameters for resending lost audio, with the labels the converter's log line gives them.
// Threads: a plain record owned by the push record that holds it.
#pragma once

#include <cstdint>

struct tagAudioControl {
  uint32_t dwField1To10[10] = {};  // record fields 1 to 10
  bool bField11 = false;
  bool bField12 = false;
  bool bField13 = false;
  bool bField14 = false;
  bool bField15 = false;
  bool bField16 = false;
  bool bField17 = false;
  uint32_t dwField18To21[4] = {};  // record fields 18 to 21
  bool bField22 = false;
  bool bArq = false;          // 23: audio resend on
  uint32_t dwArqMode = 0;     // 24
  uint32_t dwArqMode2 = 0;    // 25: the converter fills it from the same message field as 24
  uint32_t dwArqVar = 2500;   // 26 "Var"
  uint32_t dwArqAvg = 100;    // 27 "Avg"
  uint32_t dwArqFactor = 5;   // 28 "Factor"
  uint32_t dwArqDl = 2000;    // 29 "ArqDl"
  uint32_t dwArqReqCnt = 20;  // 30 "ReqCnt"
  uint32_t dwJitFac = 15;     // 31 "JitFac"
  uint32_t dwArqGap = 0;      // 32 "Gap"
  uint32_t dwJDelay = 2000;   // 33 "JDelay"
  uint32_t dwKth = 25;        // 34 "Kth"
};
