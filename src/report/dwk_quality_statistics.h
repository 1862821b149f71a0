// dwk_quality_statistics.h: the quality statistics of one room session. The context, the room
// signalling (through the reporting hook), the room session and the room logic write the content
// while the room lasts; at exit completion DoReport turns it into the quality report message
// AllReportContent, keeps its bytes in "DIRUDEQuality.dat" in the log folder at report level 2 or
// more and sends them as quality report type 1. The object also keeps the sums of a daily text log
// (WriteDataToFile, "DIRUDE_%04d%02d%02d_report.log") and a one-line summary (GetReportData).
// Threads:
// - any thread: every member.
// Locks:
// - m_lock: the statistics' own record, sums and settings;
// - the reporting hook's content lock (AVReportHook::WithQualityContent / WithQualityRoomContent):
//   the room session's and the room logic's parts, never taken with m_lock held.
// Reset clears every part in place, so a late writer of the previous room never meets freed memory.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "report/dwk_report_content.h"
#include "transport/reporthook/dwk_room_report_content.h"
#include "transport/reporthook/dwk_session_report_content.h"

namespace nskyz {
namespace av {

// Set with SetReporter; held, never called.
class IDWKQualityStatisticsReporter : public AVObject {
 protected:
  ~IDWKQualityStatisticsReporter() override = default;
};

class DWKQualityStatistics : public AVObject {
 public:
  using Content = DWKReportContent::statistics::tagDWKAllReportContent;

  struct AppInfo {
    std::string app_id_at3rd;
    std::string identifier;
    uint64_t tinyId = 0;
    uint32_t businessType = 0;  // the context writes 7
    uint32_t relationType = 0;  // the context writes 6
    uint32_t sdkAppId = 0;
    uint32_t flag = 0;  // connection field 4
  };

  // The summary record of GetReportData and UpdateTimes.
  struct ManagerReportInfo {
    uint32_t dwLoginWanIP = 0, dwBusnessType = 0, dwScene = 0, dwMode = 0;
    uint64_t ddwAppID = 0, ddwTinyID = 0;
    uint32_t dwSDKversion = 0, dwNetType = 0, dwDeviceType = 0;
    std::string sAPN, sOSType, sDeviceName, sAPPversion, sReportVersion;
    uint64_t ddwRoomID = 0, ddwRoomIDEx = 0;
    uint32_t dwEnterroomTime = 0, dwExitroomTime = 0, InterfaceIP = 0, dwConneted = 0;
    uint64_t ddwErrcode = 0;
    int32_t dwEndResult = 0;
    uint32_t dwisEnableBeauty = 0, nBeautyParam = 0, dwEnableFilterTimes = 0, dwEnablePendantTimes = 0,
             dwChangeVoiceTimes = 0, dwEnableScreenShareTimes = 0;
  };

  // The sums of the daily log.
  struct Sums {
    uint64_t appCpu = 0;
    uint64_t systemCpu = 0;
    uint32_t cpuSamples = 0;
    int64_t audioSend = 0;
    uint32_t audioSendCount = 0;
    int64_t audioRecv = 0;
    uint32_t audioRecvCount = 0;
    uint64_t encFps = 0, decFps = 0, encCount = 0, decCount = 0;
    uint64_t subEncFps = 0, subDecFps = 0, subEncCount = 0, subDecCount = 0;
    uint64_t videoSend = 0, videoRecv = 0, videoCount = 0;
    uint64_t subVideoSend = 0, subVideoRecv = 0, subVideoCount = 0;
    uint64_t decodeIntervalTotal = 0, subDecodeIntervalTotal = 0;
  };

  static bool GetInstance(DWKQualityStatistics** out);
  static bool CreateInstance(DWKQualityStatistics** out);

  bool SetReporter(IDWKQualityStatisticsReporter* reporter);
  // Builds, saves (level 2 or more) and sends the quality report of the room just left.
  void DoReport();
  // Starts a new session record: every part cleared in place, the sums zeroed, the write folder
  // emptied, the summary record new; the level, the reporter, the app version and the count of
  // daily log lines stay.
  void Reset();
  void SetReportLevel(int level);
  // Each value of 1 or more is added to its sum and counted.
  void AddAudioSample(int send, int recv);
  void AddVideoSample(int send, int recv, bool sub);
  void AddCpuSample(uint64_t appCpu, uint64_t systemCpu);
  void UpdateTimes(DWKReportContent::Operation op, int value);
  void SetAppVersion(std::string version);
  void ResetManagerReportInfo();
  // The device fields of the basic info.
  void SetDevInfo();
  // The summary line; empty without a summary record.
  std::string GetReportData();
  void SavePBFile(const unsigned char* data, int size);
  static std::string GetFileName();
  void GetWritePath(std::string& path);
  // Appends one line of averages to the daily log; the sums stay as they are.
  void WriteDataToFile();

  // The identity the context writes at room entry.
  void SetAppInfo(const AppInfo& info);
  // A value of the connection section by its field number (1 to 42).
  void SetConnectInfo(uint32_t field, uint64_t value);
  // 0 for a field outside 1 to 42.
  uint64_t ConnectInfoValue(uint32_t field);
  // What the room signalling hands over through the hook (kRoomContent... of av_report_hook.h).
  void SetRoomContent(uint32_t field, uint64_t value);
  // A client address the room server reported.
  void AddClientIp(uint32_t ip);
  void SetSdkVersion(uint32_t version);
  void SetWriteFolder(std::string folder);

  int ReportLevel();
  int ResetCount();
  AppInfo GetAppInfo();
  Sums GetSums();
  ManagerReportInfo GetManagerReportInfo();
  // The content as DoReport would report it now: this object's record with the room session's and
  // the room logic's parts merged in.
  Content Snapshot();
  uint32_t ReportTimes();

  // The room session's part of the content; read and written only under the reporting hook's
  // content lock (AVReportHook::WithQualityContent).
  DWKReportContent::tagDWKSessionReportContent* SessionContent() { return &m_sessionContent; }
  // The room logic's part, filled when the room session closes; under the same lock.
  DWKReportContent::tagDWKAllReportContent* RoomContent() { return &m_roomContent; }

 private:
  DWKQualityStatistics();
  ~DWKQualityStatistics() override = default;

  static void MergeSession(const DWKReportContent::tagDWKSessionReportContent& s, Content& c);
  static void MergeRoom(const DWKReportContent::tagDWKAllReportContent& r, Content& c);
  std::string WriteFolder();

  CXPLock m_lock;
  Content m_content KYZ_GUARDED_BY(m_lock);
  AVScopePtr<IDWKQualityStatisticsReporter> m_reporter KYZ_GUARDED_BY(m_lock);
  ManagerReportInfo m_info KYZ_GUARDED_BY(m_lock);
  bool m_hasInfo KYZ_GUARDED_BY(m_lock) = false;
  int m_level KYZ_GUARDED_BY(m_lock) = 1;
  std::string m_writeFolder KYZ_GUARDED_BY(m_lock);
  uint32_t m_reportTimes KYZ_GUARDED_BY(m_lock) = 0;
  Sums m_sums KYZ_GUARDED_BY(m_lock);
  std::string m_appVersion KYZ_GUARDED_BY(m_lock);
  AppInfo m_appInfo KYZ_GUARDED_BY(m_lock);
  int m_resets KYZ_GUARDED_BY(m_lock) = 0;

  DWKReportContent::tagDWKSessionReportContent m_sessionContent;  // under the hook's content lock
  DWKReportContent::tagDWKAllReportContent m_roomContent;         // likewise
};

}  // namespace av
}  // namespace nskyz
