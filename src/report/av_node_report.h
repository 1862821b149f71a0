// av_node_report.h: the node report: what the context asks it to send or save, and its settings.
// Parts: 1 room current, 2 SDK current, 3 room backup, 4 SDK backup. Nothing is sent from here; each
// request is kept in order.
// Threads: every member may be called from any thread; m_lock guards the fields.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class AVNodeReport : public AVObject {
 public:
  enum tagReportPart { kRoomCurrent = 1, kSdkCurrent = 2, kRoomBackup = 3, kSdkBackup = 4 };

  struct Request {
    bool save;  // Save rather than Report
    int part;
  };

  static bool GetInstance(AVNodeReport** out);

  void Init(AVObject* reporter, std::string dir);
  void Uninit();
  void Report(int part);
  void Save(int part, bool flag);
  void SetAppVersion(std::string version);
  void SetReportLevel(int level);

  std::vector<Request> Requests();
  std::string Dir();
  std::string AppVersion();
  int ReportLevel();
  bool Inited();
  void Clear();

 private:
  AVNodeReport() = default;
  ~AVNodeReport() override = default;

  std::mutex m_lock;  // guards the fields below
  std::vector<Request> m_requests;
  std::string m_dir;
  std::string m_appVersion;
  int m_level = 0;
  bool m_inited = false;
};

}  // namespace av
}  // namespace nskyz
