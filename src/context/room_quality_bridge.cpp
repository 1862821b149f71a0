/*
 * Passes the room logic's quality figures on to the process-wide value board and the node report,
 * keeping no state of its own. The room logic names values by plain numbers, which are cast to the
 * board's enums unchecked, so both sides must number them alike.
 */
#include "context/room_quality_bridge.h"

#include "foundation/obj/av_scope_ptr.h"
#include "report/av_node_report.h"
#include "report/av_quality_report.h"
#include "report/dwk_quality_statistics.h"
#include "report/report_instance.h"
#include "roomlogic/logic/room_logic_hooks.h"

namespace nskyz {
namespace av {

namespace {

class RoomQualityBridge : public IRoomQualityReport {
 public:
  void SetSendValue(uint32_t dataType, uint32_t value) override {
    Board()->SetSendValue(static_cast<AVQualityReport::emUDTSendDataType>(dataType), value);
  }
  void SetRecvReportValue(uint64_t tinyId, uint32_t channel, uint32_t dataType, uint32_t value) override {
    Board()->SetRecvReportValue(tinyId, static_cast<AVQualityReport::emRecvChnType>(channel),
                                static_cast<AVQualityReport::emRecvDataType>(dataType), value);
  }
  void SetEnterReportValue(uint64_t tinyId, uint32_t channel, uint32_t dataType, uint32_t value) override {
    Board()->SetEnterReportValue(tinyId, static_cast<AVQualityReport::emRecvChnType>(channel),
                                 static_cast<AVQualityReport::emEnterDataType>(dataType), value);
  }
  void SetAVSyncInfo(const uint32_t (&b)[kSyncBuckets], const uint32_t (&runs)[3], uint32_t count) override {
    // Spread by position: the order inside both arrays must be the board's parameter order.
    Board()->SetAVSyncInfo(b[0], b[1], b[2], b[3], b[4], b[5], runs[0], runs[1], runs[2], count);
  }
  bool GetUserState(int event) override {
    return Board()->GetUserState(static_cast<AVQualityReport::tagReportUserEvent>(event));
  }
  int GetReportLevel() override {
    // The reference keeps the statistics alive for the call; without an instance the level is 1.
    AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>();
    return stats ? stats->ReportLevel() : 1;
  }
  void SaveRoomNodeReport() override {
    if (AVScopePtr<AVNodeReport> report = InstanceOf<AVNodeReport>())
      report->Save(AVNodeReport::kRoomCurrent, true);
  }

 private:
  static AVQualityReport* Board() { return AVQualityReport::GetInstance(); }
};

}  // namespace

void InstallRoomQualityBridge() {
  // The static's initialiser does the installing, so it runs once even when threads call together,
  // and a caller returns only after the hook is installed.
  static RoomQualityBridge* bridge = [] {
    auto* b = new RoomQualityBridge();  // lives until unload, as the room logic's hook must
    CRoomLogicHooks::InstallQualityReport(b);
    return b;
  }();
  (void)bridge;
}

}  // namespace av
}  // namespace nskyz
