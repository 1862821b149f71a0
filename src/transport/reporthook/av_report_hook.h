// av_report_hook.h: where the signalling and configuration code hands what the reporting subsystem
// records: progress nodes of the node timing record, the marks around the delivery of an
// application-server answer and of the enter-room reply, the public IP address the configuration
// server reports, values of the quality statistics' connection section and room content, message
// bodies for the two-second report, the interface operations counted in the usage report, the room
// session's heartbeat figures (its part of the quality statistics' content, the CPU and audio sums
// of the statistics, and the quality report store's audio values). The reporting subsystem installs
// its hook; until then (and in tests that install none) every call does nothing.
// Threads: the static members may be called from any thread. A hook, once installed, must stay alive
// for as long as calls may reach it (the process, in practice); Install(nullptr) only stops new calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "transport/reporthook/dwk_room_report_content.h"
#include "transport/reporthook/dwk_session_report_content.h"

namespace nskyz {
namespace av {

// Node paths and the nodes written below the reporting subsystem.
constexpr int kNodePathConfig = 1000;
constexpr int kNodePathApp = 10000;
constexpr int kNodePathQuit = 40000;
constexpr int kNodeAppEnterRoom = 10100;
constexpr int kNodeAppRequestSent = 10101;
constexpr int kNodeAppRequestDone = 10102;

// Fields of the quality statistics' connection section the signalling writes.
constexpr uint32_t kConnectClientIp = 5;
constexpr uint32_t kConnectClientPort = 6;
constexpr uint32_t kConnectServerIp = 7;
constexpr uint32_t kConnectServerPort = 8;
constexpr uint32_t kConnectLinkType = 21;  // 1 request channel only, 3 with the reliable-UDP sender
constexpr uint32_t kConnectLastCmdResult = 24;

// Fields of the quality statistics' room content the enter reply writes.
constexpr uint32_t kRoomContentRoomId = 1;
constexpr uint32_t kRoomContentAccountType = 2;
constexpr uint32_t kRoomContentReplyValue = 3;  // added to the content's set of such values
constexpr uint32_t kRoomContentRoomKey = 4;     // the room id and ExSDK room id as one number

// Values of the quality report store the room session sets at the end of a room: each
// retransmission histogram's distribution as eight bytes.
constexpr uint32_t kAudioArqLossBefore = 0;
constexpr uint32_t kAudioArqLossAfter = 1;
constexpr uint32_t kAudioArqBitrateBefore = 2;
constexpr uint32_t kAudioArqBitrateAfter = 3;
constexpr uint32_t kAudioArqMaxReqCnt = 4;
constexpr uint32_t kAudioArqAvgReqCnt = 5;
constexpr uint32_t kAudioArqMaxCostTime = 6;
constexpr uint32_t kAudioArqAvgCostTime = 7;

// User states of the quality report store.
constexpr int kUserStateOwnMic = 0;
constexpr int kUserStateOtherMic = 2;

class IAVReportHook {
 public:
  virtual ~IAVReportHook() = default;
  // Records the value of a node of a progress path (the first argument is the record type, 0).
  virtual void SetNodeInternal(int type, int path, int node, int64_t value) = 0;
  // Start and end of the gap between an application-server answer and its delivery on the main thread.
  virtual void Mark01Begin() = 0;
  virtual void Mark01End() = 0;
  virtual void SetPublicIp(const std::string& ip) = 0;
  virtual std::string GetPublicIp() = 0;
  // Starts a progress path afresh (the first argument is the record type, 0).
  virtual void ResetNodeInternal(int /*type*/, int /*path*/) {}
  // Arrival and main-thread handling of the enter-room reply.
  virtual void Mark109Begin() {}
  virtual void Mark109End() {}
  // A value of the quality statistics' connection section, by its field number (kConnect...).
  virtual void SetConnectInfo(uint32_t /*field*/, uint64_t /*value*/) {}
  // A value of the quality statistics' room content, by its field (kRoomContent...).
  virtual void SetRoomContent(uint32_t /*field*/, uint64_t /*value*/) {}
  // Appends a message body to the two-second report file of `kind` (1 to 4); false when not written.
  virtual bool WritePBDate(const char* /*name*/, int /*kind*/, const char* /*data*/, int /*len*/) {
    return false;
  }
  // Adds a value the room server reported to the quality statistics' set of server values; false
  // when the statistics are not there.
  virtual bool AddServerValue(uint32_t /*value*/) { return false; }
  // Counts one call of a named interface operation, as succeeded or failed, in the usage report.
  virtual void UpdateFuncReport(const std::string& /*name*/, bool /*success*/) {}

  // The quality statistics (null when they are not there) and their record of what the room
  // session writes. Called only under the hook's content lock, through WithQualityContent.
  virtual DWKReportContent::tagDWKSessionReportContent* QualitySessionContent() { return nullptr; }
  // The statistics' record of the room logic's figures (null when the statistics are not there),
  // likewise only under the content lock, through WithQualityRoomContent.
  virtual DWKReportContent::tagDWKAllReportContent* QualityRoomContent() { return nullptr; }
  // The statistics' report level; 2 or more enables the CPU sums.
  virtual int GetQualityReportLevel() { return 0; }
  // Adds the two CPU loads (1/100 %) to the statistics' two sums and counts one sample.
  virtual void AddQualityCpuSample(uint64_t /*appCpu*/, uint64_t /*systemCpu*/) {}
  // The statistics' AddAudioSample: each positive value is added to its sum and counted.
  virtual void AddQualityAudioSample(int /*send*/, int /*recv*/) {}

  // The quality report store: audio was sent, received.
  virtual void SetHasAudioSendPkg(int /*value*/) {}
  virtual void SetHasAudioRecvPkg(int /*value*/) {}
  // A user state of the store (kUserState...), 1 when set.
  virtual int GetUserState(int /*index*/) { return 0; }
  virtual void AddAudioSample(int /*send*/, int /*recv*/) {}
  virtual void AddAudioTime(int /*send*/, int /*recv*/) {}
  // One of the store's retransmission values (kAudioArq...).
  virtual void SetAudioArqValue(uint32_t /*field*/, uint64_t /*value*/) {}
};

class AVReportHook {
 public:
  static void Install(IAVReportHook* hook);
  static void SetNode(int path, int node, int64_t value);
  static void Mark01Begin();
  static void Mark01End();
  static void SetPublicIp(const std::string& ip);
  // Empty when unknown or no hook is installed.
  static std::string GetPublicIp();
  static void ResetNode(int path);
  static void Mark109Begin();
  static void Mark109End();
  static void SetConnectInfo(uint32_t field, uint64_t value);
  static void SetRoomContent(uint32_t field, uint64_t value);
  // False without a hook.
  static bool WritePBDate(const char* name, int kind, const char* data, int len);
  // False without a hook.
  static bool AddServerValue(uint32_t value);
  // The process-wide mark that no reliable-UDP video packet has arrived yet: set at start (and by
  // whoever starts a new measurement); clearing it is true only for the caller that found it set.
  static void SetRecvFirstVideoUdtPkg(bool waiting);
  static bool ClearRecvFirstVideoUdtPkg();
  static void UpdateKYZFuncReportMap(const std::string& name, bool success);

  // Runs `use` on the room session's part of the quality statistics' content under the hook's
  // content lock, which every writer and reader of that record takes (the session writes it from
  // the worker task and the main thread). False, `use` not run, without a hook or statistics.
  static bool WithQualityContent(
      const std::function<void(DWKReportContent::tagDWKSessionReportContent&)>& use);
  // The same for the room logic's part of the content (filled when the room session closes).
  static bool WithQualityRoomContent(
      const std::function<void(DWKReportContent::tagDWKAllReportContent&)>& use);
  // 0 without a hook.
  static int QualityReportLevel();
  static void AddQualityCpuSample(uint64_t appCpu, uint64_t systemCpu);
  static void AddQualityAudioSample(int send, int recv);
  static void SetHasAudioSendPkg(int value);
  static void SetHasAudioRecvPkg(int value);
  // 0 without a hook.
  static int GetUserState(int index);
  static void AddAudioSample(int send, int recv);
  static void AddAudioTime(int send, int recv);
  static void SetAudioArqValue(uint32_t field, uint64_t value);
};

}  // namespace av
}  // namespace nskyz
