// net_control.h: tagNetControl, the reliable-UDP parameters the room server sets with its QoS push
// 0x11B (message UDTParam). The record's 38 fields in declaration order, named after the UDTParam
// field each one is filled from (the number in brackets); record field 9 comes from the last
// message field, so from record field 10 on the record runs one behind the message. The defaults
// are the record's own (the converter has its own for absent message fields).
// Threads: a plain record owned by the push record that holds it.
#pragma once

#include <cstdint>

struct tagNetControl {
  uint32_t dwSendq = 0;                       // 1 [1]
  uint32_t dwMinResend = 0;                   // 2 [2]
  uint32_t dwMaxResend = 0;                   // 3 [3]
  uint32_t dwRTTDelta = 0;                    // 4 [4]
  uint32_t dwReget1 = 0;                      // 5 [5]
  uint32_t dwReget2 = 0;                      // 6 [6]
  uint32_t dwGetTimeout = 0;                  // 7 [7]
  uint32_t dwRecvq = 0;                       // 8 [8]
  uint32_t dwNormalDelay = 0;                 // 9 [38]
  uint32_t dwEnable = 0;                      // 10 [9]: the server's reliable-UDP switch
  uint32_t dwMaxResendCnt = 0;                // 11 [10] send side
  uint32_t dwTimerResendCnt = 0;              // 12 [11]
  uint32_t dwCongestion = 0;                  // 13 [12]
  uint32_t dwCwndLossRate = 500;              // 14 [13]
  uint32_t dwCwndDownFactor = 80;             // 15 [14]
  uint64_t u64CwndUpTable = 0;                // 16 [15]
  uint32_t dwCwndMin = 5;                     // 17 [16]
  uint32_t dwMinCwndMax = 20;                 // 18 [17]
  uint32_t dwRTOFactor = 4;                   // 19 [18]
  uint32_t dwOutDelay = 0;                    // 20 [19]
  uint32_t dwMinDelay = 0;                    // 21 [20]
  uint32_t dwMode = 0;                        // 22 [21]
  uint32_t dwPushGopN = 0;                    // 23 [22]
  uint32_t dwCongestinLen = 4000;             // 24 [23]
  uint32_t dwCwndLossRateAfterUDT = 0;        // 25 [24]
  uint32_t dwRecvMaxResendCnt = 0xFFFFFFFFu;  // 26 [25] receive side
  uint32_t dwScanTime = 0;                    // 27 [26]
  uint32_t dwTimeDelta = 0;                   // 28 [27]
  uint32_t dwMinLossResend = 0;               // 29 [28]
  uint32_t dwResendCtrl = 0xFFFFFFFFu;        // 30 [29]
  uint32_t dwChangeRange = 0;                 // 31 [30]
  uint32_t dwChangeVal = 0;                   // 32 [31]
  uint32_t dwExtBig = 0;                      // 33 [32]
  uint32_t dwExtSmall = 0;                    // 34 [33]
  uint32_t dwJittFactor = 0;                  // 35 [34]
  uint32_t dwExWaitFactor = 0xFFFFFFFFu;      // 36 [35]
  uint32_t dwStepFactor = 0xFFFFFFFFu;        // 37 [36]
  uint32_t dwResetTlVal = 0;                  // 38 [37]
};
