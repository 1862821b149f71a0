// av_node_report_impl.h: the node report sender behind AVNodeReport. Each part's backup file is one
// slot holding the part's latest saved or sent form. Every write goes to a temporary file that is
// renamed over the slot, under the file lock, so a crash or a second writer never leaves a cut
// file; a slot is emptied only after a successful send and only while it still holds what was
// sent (a newer form saved meanwhile stays for the next send); a failed send keeps it. A backup is
// parsed before it is sent again; one that does not parse is removed.
// Threads:
// - as AVNodeReport.
// Locks: never held together.
// - m_lock: the settings;
// - m_fileLock: every write, read and removal of the four files.
#pragma once

#include <string>

#include "foundation/adapter/av_callback.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "report/av_node_report.h"

namespace nskyz {
namespace av {

class AVNodeReportImpl : public AVNodeReport {
 public:
  enum tagPBFileType : int32_t { kPBFileRoom = 0, kPBFileSdk = 1 };

  AVNodeReportImpl();

  void Init(IReporter* reporter, std::string dir) override;
  void Uninit() override;
  void Report(tagReportPart part) override;
  void ReportExt(tagReportPart part) override;
  bool Save(tagReportPart part, bool silent) override;
  void SetAppVersion(std::string version) override;
  void SetReportLevel(REPORT_LEVEL level) override;

  // The four paths Init formed (empty before the first Init).
  std::string BackupPath(tagPBFileType type);
  std::string DebugCopyPath(tagPBFileType type);

 protected:
  ~AVNodeReportImpl() override;

 private:
  // What a send's completion needs: which part, whether it came from the backup, and the bytes.
  class SendDelegate;
  friend class SendDelegate;

  std::string AppVersion();
  // A part's serialised message handed to Send, or the failure line when it is empty (`who` names
  // the operation in both lines).
  void SendPart(const std::string& bytes, tagPBFileType type, const char* who);
  // A part's serialised message written as its backup file; false when it is empty or cannot be
  // written (the line names the operation and the slot).
  bool SavePart(const std::string& bytes, tagPBFileType type, const char* who, const char* slot);
  void ReportPartRoomCur(bool front);
  void ReportPartSDKCur(bool front);
  void ReportPartRoomBackup();
  void ReportPartSDKBackup();
  void ReportPartBackup(tagPBFileType type);
  bool SavePartRoomCur(bool silent);
  bool SavePartSDKCur();
  // The backup file and, at report level 2 or more, the debug copy.
  void SavePBFile(unsigned char* data, unsigned int size, tagPBFileType type);
  // Hands the bytes to the signalling channel; the completion comes back on the main thread.
  void Send(tagPBFileType type, bool backup, const std::string& bytes);
  void OnSendComplete(tagPBFileType type, bool backup, const std::string& sent, int code);
  // Replaces `path` with `bytes` by a temporary file and a rename; under m_fileLock.
  bool WriteFileReplacing(const std::string& path, const std::string& bytes) KYZ_REQUIRES(m_fileLock);

  CXPLock m_lock;
  IReporter* m_reporter KYZ_GUARDED_BY(m_lock) = nullptr;  // not owned
  REPORT_LEVEL m_level KYZ_GUARDED_BY(m_lock) = 1;
  std::string backup_dir_ KYZ_GUARDED_BY(m_lock);
  std::string backup_filename_part_room_ KYZ_GUARDED_BY(m_lock);
  std::string backup_filename_part_sdk_ KYZ_GUARDED_BY(m_lock);
  std::string backup_filename_part_room_for_qa KYZ_GUARDED_BY(m_lock);
  std::string backup_filename_part_sdk_for_qa KYZ_GUARDED_BY(m_lock);
  std::string m_appVersion KYZ_GUARDED_BY(m_lock);

  CXPLock m_fileLock;
};

}  // namespace av
}  // namespace nskyz
