// end_report_stats.h: the end-of-room histograms of the session's audio figures, each a
// CVjvDetailStat whose constructor sets its fixed inclusive upper bounds: jitter (ms), the quality
// score, and the retransmission figures (loss in percent, bit rates in kbit/s, request counts,
// times in ms). A value above the last bound is not counted.
// Threads: as CVjvDetailStat, no lock; the owner serialises the calls.
#pragma once

#include <cstdint>

#include "foundation/stat/vjv_detail_stat.h"

class CEndReportAudioJitterReport8 : public CVjvDetailStat {
 public:
  CEndReportAudioJitterReport8() { SetInterval(8, 50u, 100u, 200u, 400u, 600u, 1000u, 20000u, 0xFFFFFFFFu); }
};

class CEndReportAudioPesqValueReport7 : public CVjvDetailStat {
 public:
  CEndReportAudioPesqValueReport7() { SetInterval(7, 0u, 10u, 20u, 30u, 40u, 50u, 0xFFFFFFFFu); }
};

class CEndReportAudioArqLossRateReport8 : public CVjvDetailStat {
 public:
  CEndReportAudioArqLossRateReport8() { SetInterval(8, 2u, 5u, 10u, 20u, 30u, 40u, 50u, 100u); }
};

class CEndReportAudioArqBitRateReport8 : public CVjvDetailStat {
 public:
  CEndReportAudioArqBitRateReport8() { SetInterval(8, 10u, 30u, 60u, 100u, 150u, 250u, 400u, 3000u); }
};

class CEndReportAudioArqRequestCnt8 : public CVjvDetailStat {
 public:
  CEndReportAudioArqRequestCnt8() { SetInterval(8, 0u, 1u, 2u, 3u, 4u, 5u, 7u, 20u); }
};

class CEndReportAudioArqCostTime8 : public CVjvDetailStat {
 public:
  CEndReportAudioArqCostTime8() { SetInterval(8, 50u, 100u, 200u, 300u, 450u, 700u, 1000u, 3000u); }
};
