// av_func_report_proxy.h: the interface-usage counts: how often each named interface operation was
// called, succeeded and failed. Kept in memory; nothing is sent from here.
// Threads: every member may be called from any thread; m_lock guards the counts.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace nskyz {
namespace av {

class AVFuncReportProxy {
 public:
  struct Counts {
    int succeeded = 0;
    int failed = 0;
  };

  static AVFuncReportProxy* GetInstance();

  void updateKYZFuncReportMap(std::string name, bool success);
  // Stops the report: the counts are dropped.
  void AsyUnInit();

  Counts CountsOf(const std::string& name);
  int UnInitCount();

 private:
  AVFuncReportProxy() = default;

  std::mutex m_lock;  // guards the fields below
  std::map<std::string, Counts> m_counts;
  int m_unInits = 0;
};

}  // namespace av
}  // namespace nskyz
