/*
 * Builds each part as a protobuf message, serialises it and moves the bytes between the backup
 * slot and the signalling channel. A current part runs through SendPart into Send, which writes
 * the slot before it makes the request; a backup is read and parsed by ReportPartBackup and joins
 * at the same Send. The result returns through SendDelegate to OnSendComplete, which decides
 * whether the slot is removed. Save builds the same kind of message but stops at the slot. Paths
 * and settings are copied out under m_lock before m_fileLock is taken, which is what keeps the two
 * locks from nesting.
 */
#include "report/av_node_report_impl.h"

#include <cstdio>

#include "config/im_channel.h"
#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "foundation/context/av_util.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "protocol/node_report/node_report_messages.h"
#include "report/av_node_record.h"
#include "report/av_node_report_message.h"
#include "report/av_quality_report.h"
#include "report/av_room_info_record.h"
#include "report/dwk_quality_statistics.h"
#include "report/report_instance.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

namespace pb = opensdk::node::report;

namespace {

constexpr int kNodeReportRequestType = 2;  // the quality-report request's type for node reports
constexpr int kEnterEndSlot = 17;          // 19999 of the enter-room path: the quality gate

// Copies the bytes and leaves ownership with the caller, who still has to delete[] the buffer. A
// null buffer becomes an empty string, which the callers treat as "nothing to send or save".
std::string BytesOf(unsigned char* data, unsigned int size) {
  return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

// The serialised message; empty when it gives no bytes.
std::string Serialise(pb::node_report& msg) {
  // Both start at null and 0 because SerializePB can return without touching them; delete[] on the
  // null pointer is then harmless.
  unsigned char* data = nullptr;
  unsigned int size = 0;
  AVNodeReportMessage::SerializePB(&data, size, &msg);
  std::string out = BytesOf(data, size);
  delete[] data;
  return out;
}

const char* CompletionName(AVNodeReportImpl::tagPBFileType type, bool backup) {
  if (type == AVNodeReportImpl::kPBFileRoom) return backup ? "ReportRoomBackup" : "ReportRoomCur";
  return backup ? "ReportSdkBackup" : "ReportSdkCur";
}

}  // namespace

// One per send: the part, where it came from and the bytes, so the completion can tell whether the
// slot still holds them.
class AVNodeReportImpl::SendDelegate : public AVCallback {
 public:
  // Holds the sender by weak pointer, so a pending request does not keep it alive. The bytes are
  // the delegate's own string, since OnSendComplete compares them with the slot after Send has
  // returned.
  SendDelegate(AVNodeReportImpl* host, tagPBFileType type, bool backup, std::string bytes)
      : m_host(host->GetWeakPtr<AVNodeReportImpl>()),
        m_type(type),
        m_backup(backup),
        m_bytes(std::move(bytes)) {}

  void OnComplete(int code, const std::string&) override {
    AVScopePtr<AVNodeReportImpl> host;
    // When the sender is already gone the result is dropped, and the slot file stays as it was,
    // even after a successful send.
    if (m_host.GetScopePtr(host)) host->OnSendComplete(m_type, m_backup, m_bytes, code);
  }

 protected:
  ~SendDelegate() override = default;

 private:
  AVWeakPtr<AVNodeReportImpl> m_host;
  tagPBFileType m_type;
  bool m_backup;
  std::string m_bytes;
};

bool AVNodeReport::CreateInstance(AVNodeReport** out) {
  if (!out) return false;
  *out = new AVNodeReportImpl();
  return true;
}

bool AVNodeReport::GetInstance(AVNodeReport** out) {
  if (!out) return false;
  return SingletonObjectManager::instance()->GetObject<AVNodeReport>(SingletonObjectManager::kAVNodeReport,
                                                                     out);
}

AVNodeReportImpl::AVNodeReportImpl() = default;

// The quality report instance that ReportPartRoomCur and SavePartRoomCur draw from ends together
// with the sender.
AVNodeReportImpl::~AVNodeReportImpl() { AVQualityReport::Destroy(); }

void AVNodeReportImpl::Init(IReporter* reporter, std::string dir) {
  // The file names are appended directly to `dir`, so it has to end in a slash: "" gives
  // "./DIRUDESDK.dat" and "/data/x" gives "/data/x/DIRUDESDK.dat".
  if (dir.empty()) {
    dir = "./";
  } else if (dir.back() != '/') {
    dir += '/';
  }
  {
    CXPLockGuard hold(m_lock);
    m_reporter = reporter;
    backup_dir_ = dir;
    backup_filename_part_room_ = util::FormatString("%snode_report_seried_data_part_room.dat", dir.c_str());
    backup_filename_part_sdk_ = util::FormatString("%snode_report_seried_data_part_sdk.dat", dir.c_str());
    backup_filename_part_room_for_qa = util::FormatString("%sDIRUDEROOM.dat", dir.c_str());
    backup_filename_part_sdk_for_qa = util::FormatString("%sDIRUDESDK.dat", dir.c_str());
  }
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT Init. backup_dir_ = %s.", dir.c_str());
}

// Resets the reporter and the directory but not the four formed paths, so a completion or a Save
// that comes afterwards still reaches its slot.
void AVNodeReportImpl::Uninit() {
  CXPLockGuard hold(m_lock);
  m_reporter = nullptr;
  backup_dir_.clear();
}

void AVNodeReportImpl::SetReportLevel(REPORT_LEVEL level) {
  CXPLockGuard hold(m_lock);
  m_level = level;
}

void AVNodeReportImpl::SetAppVersion(std::string version) {
  // The quality statistics' summary carries it too.
  if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>())
    stats->SetAppVersion(version);
  // Taken after the call into the statistics, so that object's code does not run under m_lock. The
  // move also has to come last, because it gives up the string passed on above.
  CXPLockGuard hold(m_lock);
  m_appVersion = std::move(version);
}

// Returns a copy, so the caller can let go of m_lock and then take m_fileLock for the file work.
std::string AVNodeReportImpl::BackupPath(tagPBFileType type) {
  CXPLockGuard hold(m_lock);
  return type == kPBFileRoom ? backup_filename_part_room_ : backup_filename_part_sdk_;
}

std::string AVNodeReportImpl::DebugCopyPath(tagPBFileType type) {
  CXPLockGuard hold(m_lock);
  return type == kPBFileRoom ? backup_filename_part_room_for_qa : backup_filename_part_sdk_for_qa;
}

void AVNodeReportImpl::Report(tagReportPart part) {
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT Report. part = %d.", static_cast<int>(part));
  switch (part) {
    case kRoomCurrent:
      ReportPartRoomCur(true);
      break;
    case kSdkCurrent:
      ReportPartSDKCur(true);
      break;
    case kRoomBackup:
      ReportPartRoomBackup();
      break;
    case kSdkBackup:
      ReportPartSDKBackup();
      break;
    default:
      break;
  }
}

// Passes front = false, which makes the room part read the back copies of the room and path
// records; Report passes true for the current ones.
void AVNodeReportImpl::ReportExt(tagReportPart part) {
  KYZ_LOGE("=W=, AVNODEREPORT AVREPORT ReportExt. part = %d.", static_cast<int>(part));
  if (part == kRoomCurrent) {
    ReportPartRoomCur(false);
    return;
  }
  KYZ_LOGE("=W=, AVNODEREPORT AVREPORT ReportExt.no support currently!!");
}

void AVNodeReportImpl::ReportPartRoomCur(bool front) {
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT ReportPartRoomCur.");
  pb::node_report msg;
  AVNodeReportMessage message;
  message.SetAppVersion(AppVersion());
  message.ConvertToPBPartRoomCur(&msg, false, front);
  // Quality values are attached unless the enter-room path shows that its end slot was not
  // reached. The path is read with the same `front` as the message, so the decision concerns the
  // room being reported. If slot 17 has time 0, the message goes out with descriptions and paths
  // alone; without a record store the gate does not apply and the values are attached.
  bool withQuality = true;
  if (AVScopePtr<AVNodeRecord> store = InstanceOf<AVNodeRecord>()) {
    AVNodeRecord::tagPathInfoEnterRoom enter;
    store->GetNodeInfo(&enter, front);
    if (enter.node[kEnterEndSlot].time == 0) {
      KYZ_LOGE("=W=, AVNODEREPORT AVREPORT ReportPartRoomCur. Not need to Report Quality data!");
      withQuality = false;
    }
  }
  if (withQuality) AVQualityReport::GetInstance()->ConvertPBQuality(&msg, 1);
  SendPart(Serialise(msg), kPBFileRoom, "ReportPartRoomCur");
}

void AVNodeReportImpl::ReportPartSDKCur(bool front) {
  KYZ_LOGE("=W=, AVNODEREPORT AVREPORT ReportPartSDKCur.");
  pb::node_report msg;
  AVNodeReportMessage message;
  message.SetAppVersion(AppVersion());
  message.ConvertToPBPartSDKCur(&msg, front);
  SendPart(Serialise(msg), kPBFileSdk, "ReportPartSDKCur");
}

void AVNodeReportImpl::SendPart(const std::string& bytes, tagPBFileType type, const char* who) {
  // An empty message stops before Send, so no request with an empty payload is made and the slot
  // keeps its earlier form.
  if (bytes.empty()) {
    KYZ_LOGE("=W=, AVNODEREPORT AVREPORT %s failedly. seried_data == NULL.", who);
    return;
  }
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT %s. size = %d, SUCC!!!!!!", who,
                   static_cast<int>(bytes.size()));
  Send(type, false, bytes);
}

void AVNodeReportImpl::ReportPartRoomBackup() {
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT ReportPartRoomBackup.");
  ReportPartBackup(kPBFileRoom);
}

void AVNodeReportImpl::ReportPartSDKBackup() {
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT ReportPartSDKBackup.");
  ReportPartBackup(kPBFileSdk);
}

void AVNodeReportImpl::ReportPartBackup(tagPBFileType type) {
  const std::string path = BackupPath(type);
  std::string bytes;
  {
    // Reading, parsing and removing form one step under the lock. Otherwise a Save on the worker
    // task could replace the file between the failed parse and the removal, and the new form would
    // be deleted. The block ends before Send, so the lock is not held during the request.
    CXPLockGuard files(m_fileLock);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    AVNodeReportMessage::ReadPBFile(&data, size, path);
    bytes = BytesOf(data, size);
    delete[] data;
    // Covers a missing, empty, oversized or partly read file: ReadPBFile gives no bytes for any of
    // these, and the file itself is left alone.
    if (bytes.empty()) return;
    // Only a whole node report goes out again; anything else can never become one.
    pb::node_report check;
    if (!check.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
      const int removed = std::remove(path.c_str());
      KYZ_LOGE("=W=, AVNODEREPORT AVREPORT backup %s is no node report, removed. ret = %d", path.c_str(),
               removed);
      return;
    }
  }
  const char* name = type == kPBFileRoom ? "ReportPartRoomBackup" : "ReportPartSDKBackup";
  // Send looks the channel up again; asking here first keeps the SUCC line out of the log when
  // there is no channel to send on.
  AVScopePtr<IMChannel> channel = InstanceOf<IMChannel>();
  if (!channel) return;  // the file stays for a later resend
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT %s. size = %d, SUCC!!!!!!", name,
                   static_cast<int>(bytes.size()));
  Send(type, true, bytes);
}

void AVNodeReportImpl::Send(tagPBFileType type, bool backup, const std::string& bytes) {
  AVScopePtr<IMChannel> channel = InstanceOf<IMChannel>();
  if (!channel) return;  // a current part is neither saved nor sent
  AVScopePtr<AVCallbackSafeOnMainThread> adapter;
  // Attach takes over the reference that `new` brings. The channel is given the adapter, not the
  // delegate, so that the result is moved to the main thread before it reaches OnSendComplete.
  adapter.Attach(new AVCallbackSafeOnMainThread());
  AVScopePtr<AVCallback> delegate;
  delegate.Attach(new SendDelegate(this, type, backup, bytes));
  adapter->SetSink(delegate.get());
  CBIBuffer buffer;
  buffer.CopyFrom(reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<unsigned int>(bytes.size()));
  // A backup is not written again: its bytes came from the slot, and by now a Save may have put a
  // newer form there that this write would overwrite.
  if (!backup) {
    // Saved before sending, so a part whose request never ends is sent at the next start.
    SavePBFile(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
               static_cast<unsigned int>(bytes.size()), type);
  }
  adapter->m_switchThread = 1;
  channel->QualityReportRequest(kNodeReportRequestType, buffer, adapter.get());
  adapter->m_switchThread = 0;
}

// Runs for current and backup sends alike, as both leave their bytes in the same slot; `backup`
// affects just the name in the log line.
void AVNodeReportImpl::OnSendComplete(tagPBFileType type, bool backup, const std::string& sent, int code) {
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT %s_OnComplete. ret_code = %d.", CompletionName(type, backup),
                   code);
  const std::string path = BackupPath(type);
  const char* deleteLine = type == kPBFileRoom
                               ? "=W=, AVNODEREPORT AVREPORT DeletePartRoomBackup = %s. ret = %d\r\n"
                               : "=W=, AVNODEREPORT AVREPORT DeletePartSdkBackup = %s. ret = %d\r\n";
  if (code != 0) {
    // Not delivered: the slot keeps the part for the next start or room entry.
    KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT %s kept for a later send. ret_code = %d.", path.c_str(),
                     code);
    return;
  }
  // Still -1 in the log line below when the slot held something else and no removal was tried; a
  // successful removal gives 0.
  int removed = -1;
  {
    CXPLockGuard files(m_fileLock);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    AVNodeReportMessage::ReadPBFile(&data, size, path);
    // Compare and remove share one lock hold, so no write can fall between them. Example: form A
    // is sent, a Save replaces it with B while the request is pending, then A succeeds; B differs
    // from A, so B stays for a later send. A missing file reads as empty and cannot match, because
    // empty messages are not sent.
    const bool same = BytesOf(data, size) == sent;
    delete[] data;
    if (same) removed = std::remove(path.c_str());
  }
  KYZ_LOGE_ROUTINE(deleteLine, path.c_str(), removed);
}

bool AVNodeReportImpl::Save(tagReportPart part, bool silent) {
  if (part == kSdkCurrent) return SavePartSDKCur();
  // Outside a room there is nothing to save, and that counts as success, not as a failed write.
  if (part == kRoomCurrent)
    return AVRoomInfoRecord::GetInstance()->IsRoomIn() ? SavePartRoomCur(silent) : true;
  return false;
}

// Unlike ReportPartRoomCur, this adds the quality values without looking at the end slot of the
// enter-room path. `silent` is passed on to both the quality and the path conversion.
bool AVNodeReportImpl::SavePartRoomCur(bool silent) {
  pb::node_report msg;
  AVQualityReport::GetInstance()->ConvertPBQuality(&msg, silent ? 0 : 1);
  AVNodeReportMessage message;
  message.SetAppVersion(AppVersion());
  message.ConvertToPBPartRoomCur(&msg, silent, true);
  return SavePart(Serialise(msg), kPBFileRoom, "SavePartRoomCur", "backup_filename_part_room_");
}

bool AVNodeReportImpl::SavePartSDKCur() {
  KYZ_LOGE_ROUTINE("=W=, AVNODEREPORT AVREPORT SavePartSDKCur.");
  pb::node_report msg;
  AVNodeReportMessage message;
  message.SetAppVersion(AppVersion());
  message.ConvertToPBPartSDKCur(&msg, true);
  return SavePart(Serialise(msg), kPBFileSdk, "SavePartSDKCur", "backup_filename_part_sdk_");
}

bool AVNodeReportImpl::SavePart(const std::string& bytes, tagPBFileType type, const char* who,
                                const char* slot) {
  // Returning here leaves the previous backup in place instead of replacing it with an empty file.
  if (bytes.empty()) return false;
  const std::string path = BackupPath(type);
  CXPLockGuard files(m_fileLock);
  if (!WriteFileReplacing(path, bytes)) {
    KYZ_LOGE("=W=, AVNODEREPORT AVREPORT %s failedly. file == NULL, %s = %s.", who, slot, path.c_str());
    return false;
  }
  return true;
}

std::string AVNodeReportImpl::AppVersion() {
  CXPLockGuard hold(m_lock);
  return m_appVersion;
}

// Returns no result: a failed slot write is logged and Send goes on with the request, so the part
// then has no backup of this form.
void AVNodeReportImpl::SavePBFile(unsigned char* data, unsigned int size, tagPBFileType type) {
  if (!data || size == 0) return;
  if (type != kPBFileRoom && type != kPBFileSdk) return;
  const std::string bytes = BytesOf(data, size);
  const std::string path = BackupPath(type);
  const std::string copy = DebugCopyPath(type);
  REPORT_LEVEL level;
  {
    CXPLockGuard hold(m_lock);
    // Copied out so that m_lock is released before m_fileLock is taken below.
    level = m_level;
  }
  const bool room = type == kPBFileRoom;
  CXPLockGuard files(m_fileLock);
  if (WriteFileReplacing(path, bytes)) {
    KYZ_LOGE_ROUTINE("=W=, save pb file type = %d, size = %d", static_cast<int>(type),
                     static_cast<int>(size));
  } else {
    KYZ_LOG(
        LOG_LEVEL_ERROR,
        room
            ? "=W=, AVNODEREPORT AVREPORT SavePBFile failedly. file == NULL, backup_filename_part_room_ = %s."
            : "=W=, AVNODEREPORT AVREPORT SavePBFile failedly. file == NULL, backup_filename_part_sdk_ = %s.",
        path.c_str());
  }
  // The default level 1 stops here; level 2 also writes the debug copy, even if the slot write
  // failed. OnSendComplete does not remove that copy, so it stays until the next current send of
  // the part replaces it.
  if (level < 2) return;
  if (WriteFileReplacing(copy, bytes)) {
    KYZ_LOGE("=W=, save pb for qa file type = %d, size = %d", static_cast<int>(type), static_cast<int>(size));
  } else {
    KYZ_LOG(LOG_LEVEL_ERROR,
            room ? "=W=, AVNODEREPORT AVREPORT SavePBFile for qa failedly. file == NULL, "
                   "backup_filename_part_room_for_qa = %s."
                 : "=W=, AVNODEREPORT AVREPORT SavePBFile for qa failedly. file == NULL, "
                   "backup_filename_part_sdk_for_qa = %s.",
            copy.c_str());
  }
}

bool AVNodeReportImpl::WriteFileReplacing(const std::string& path, const std::string& bytes) {
  // The paths are empty until the first Init, so a Save before it fails here.
  if (path.empty()) return false;
  // The temporary file lies in the same directory as its target, so the rename stays within one
  // file system. Its name is fixed per slot, so two writers at once would share it; holding
  // m_fileLock prevents that.
  const std::string temp = path + ".tmp";
  FILE* f = util::OpenPrivateFile(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The call stands to the left of `&& ok` so that it runs even after a failed write. The same
  // order at fclose matters more: with `ok` first, a failed write would skip the close and leak
  // the handle.
  ok = std::fflush(f) == 0 && ok;
  // No flush to the disk: the room part is saved at each hello reply on the room logic's task,
  // which also carries the media, and a disk flush under write load holds the stream for up to a
  // second. The rename alone keeps the slot whole when the process dies.
  ok = std::fclose(f) == 0 && ok;
  // On any failure the temporary file is dropped and the slot still holds its previous form in
  // full.
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace av
}  // namespace nskyz
