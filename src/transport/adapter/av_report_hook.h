// av_report_hook.h: where the signalling and configuration code hands what the reporting subsystem
// records: progress nodes of the node timing record, the marks around the delivery of an
// application-server answer, and the public IP address the configuration server reports. The
// reporting subsystem installs its hook; until then (and in tests that install none) every call does
// nothing.
// Threads: the static members may be called from any thread. A hook, once installed, must stay alive
// for as long as calls may reach it (the process, in practice); Install(nullptr) only stops new calls.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace av {

// Node paths and the nodes written below the reporting subsystem.
constexpr int kNodePathConfig = 1000;
constexpr int kNodePathApp = 10000;
constexpr int kNodePathQuit = 40000;
constexpr int kNodeAppRequestSent = 10101;
constexpr int kNodeAppRequestDone = 10102;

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
};

}  // namespace av
}  // namespace nskyz
