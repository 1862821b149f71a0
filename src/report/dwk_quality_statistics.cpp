/*
 * Gathers one room's quality figures and turns them into a binary report, a daily text line and a
 * one-line summary. Setters fill m_content, m_sums and m_info under m_lock, while the session and
 * room parts are guarded by the reporting hook's lock. All three outputs start from Snapshot,
 * which copies m_content and merges the two parts into the copy. Reset starts a new record, so
 * outputs must be produced before it, and the identity, folder and connection values set after it.
 * Methods that take m_lock release it before calling another method that takes it.
 */
#include "report/dwk_quality_statistics.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "config/im_channel.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "platform/sysinfo/client_info.h"
#include "report/report_instance.h"
#include "transport/binary/bi_buffer.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

namespace {

using namespace DWKReportContent::statistics;

constexpr int kQualityStatisticsReportType = 1;
constexpr uint32_t kReportKind = 2;
// Upper bound of the average loss printed in the daily log; larger averages are printed as this
// value.
constexpr uint32_t kDailyLossLimit = 10000;
constexpr const char* kDataFileName = "DIRUDEQuality.dat";

// The folder must not be empty, because back() needs a last character; both callers return early
// on an empty one. "logs" and "logs/" both give "logs/".
std::string WithSlash(const std::string& folder) { return folder.back() == '/' ? folder : folder + "/"; }

// The room logic's shares and their sum replace the record's counts when it had samples.
template <class Record>
void TakeShares(const DWKReportContent::tagDWKDistribution8& from, Record& to) {
  // A sum of 0 means no samples, and the target keeps what it had. For the audio-video loss rates,
  // that is the counts MergeSession copied in just before.
  if (from.sum == 0) return;
  for (int i = 0; i < DWKReportContent::tagDWKDistribution8::kBuckets; ++i) to.counters[i] = from.shares[i];
  to.total = from.sum;
}

// Rounds down, so 7 over 2 gives 3, and yields 0 when nothing was counted, so callers need no
// check of their own.
uint64_t Average(uint64_t sum, uint64_t count) { return count == 0 ? 0 : sum / count; }

}  // namespace

bool DWKQualityStatistics::GetInstance(DWKQualityStatistics** out) {
  if (!out) return false;
  return SingletonObjectManager::instance()->GetObject<DWKQualityStatistics>(
      SingletonObjectManager::kDWKQualityStatistics, out);
}

bool DWKQualityStatistics::CreateInstance(DWKQualityStatistics** out) {
  if (!out) return false;
  *out = new DWKQualityStatistics();
  return true;
}

DWKQualityStatistics::DWKQualityStatistics() = default;

bool DWKQualityStatistics::SetReporter(IDWKQualityStatisticsReporter* reporter) {
  CXPLockGuard guard(m_lock);
  m_reporter = reporter;
  return true;
}

void DWKQualityStatistics::SetReportLevel(int level) {
  CXPLockGuard guard(m_lock);
  m_level = level;
}

void DWKQualityStatistics::Reset() {
  // The writers of the session's and the room logic's parts hold the hook's content lock: both are
  // cleared in place under it (directly when no hook is installed, as no writer reaches them then).
  const auto clearSession = [this](DWKReportContent::tagDWKSessionReportContent&) {
    // The lambda clears the member directly and uses its argument only to match the hook's
    // callback type. Assigning a fresh value keeps the object at the same address, so pointers
    // from SessionContent stay valid.
    m_sessionContent = DWKReportContent::tagDWKSessionReportContent();
  };
  if (!AVReportHook::WithQualityContent(clearSession))
    m_sessionContent = DWKReportContent::tagDWKSessionReportContent();
  const auto clearRoom = [this](DWKReportContent::tagDWKAllReportContent&) {
    m_roomContent = DWKReportContent::tagDWKAllReportContent();
  };
  if (!AVReportHook::WithQualityRoomContent(clearRoom))
    m_roomContent = DWKReportContent::tagDWKAllReportContent();
  {
    // m_lock is taken only after both hook calls have returned, so the two locks are never held
    // together here.
    CXPLockGuard guard(m_lock);
    m_content = Content();
    m_sums = Sums();
    // An empty folder makes WriteFolder ask the log writer again, so a folder given to
    // SetWriteFolder before a Reset is forgotten.
    m_writeFolder.clear();
    m_appInfo = AppInfo();
    m_resets++;
  }
  // Called outside the block above because it takes m_lock itself.
  ResetManagerReportInfo();
}

void DWKQualityStatistics::ResetManagerReportInfo() {
  CXPLockGuard guard(m_lock);
  m_info = ManagerReportInfo();
  // Nothing sets this back to false. Until the first call, which Reset also makes, UpdateTimes
  // ignores its input and GetReportData returns an empty string.
  m_hasInfo = true;
}

void DWKQualityStatistics::AddAudioSample(int send, int recv) {
  CXPLockGuard guard(m_lock);
  // Each direction has its own count, so a silent one doesn't pull its average down: send values
  // 0, 4000 and 6000 give a sum of 10000 and a count of 2, an average of 5000.
  if (send >= 1) {
    m_sums.audioSend += send;
    m_sums.audioSendCount++;
  }
  if (recv >= 1) {
    m_sums.audioRecv += recv;
    m_sums.audioRecvCount++;
  }
}

void DWKQualityStatistics::AddVideoSample(int send, int recv, bool sub) {
  CXPLockGuard guard(m_lock);
  KYZ_LOG(LOG_LEVEL_VERBOSE, "endreport:m_videoAvgSendBitrate+%d", send);
  // Widening through int64_t keeps the sign, so a negative value subtracts from the unsigned sum:
  // 100 followed by -20 leaves 80.
  const uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(send));
  const uint64_t r = static_cast<uint64_t>(static_cast<int64_t>(recv));
  // Unlike audio, a value of 0 counts here, and send and receive share one count. Values 0 and 300
  // therefore average 150. Main and sub streams are kept apart.
  if (sub) {
    m_sums.subVideoSend += s;
    m_sums.subVideoRecv += r;
    m_sums.subVideoCount++;
  } else {
    m_sums.videoSend += s;
    m_sums.videoRecv += r;
    m_sums.videoCount++;
  }
  KYZ_LOG(
      LOG_LEVEL_VERBOSE,
      "=H=, AddVideoSample, m_videoAvgSendBitrate = %llu, m_videoAvgRecvBitrate = %llu, m_videoCount = %llu",
      static_cast<unsigned long long>(m_sums.videoSend), static_cast<unsigned long long>(m_sums.videoRecv),
      static_cast<unsigned long long>(m_sums.videoCount));
  KYZ_LOG(LOG_LEVEL_VERBOSE,
          "=H=, AddVideoSample, m_subVideoAvgSendBitrate = %llu, m_subVideoAvgRecvBitrate = %llu, "
          "m_videoCount = %llu",
          static_cast<unsigned long long>(m_sums.subVideoSend),
          static_cast<unsigned long long>(m_sums.subVideoRecv),
          static_cast<unsigned long long>(m_sums.subVideoCount));
}

void DWKQualityStatistics::AddCpuSample(uint64_t appCpu, uint64_t systemCpu) {
  CXPLockGuard guard(m_lock);
  m_sums.appCpu += appCpu;
  m_sums.systemCpu += systemCpu;
  // One count serves both CPU sums, so the two values of a call must belong to the same sample.
  m_sums.cpuSamples++;
}

void DWKQualityStatistics::UpdateTimes(DWKReportContent::Operation op, int value) {
  CXPLockGuard guard(m_lock);
  // Without a summary record the operation is dropped, not kept for later.
  if (!m_hasInfo) return;
  const uint32_t v = static_cast<uint32_t>(value);
  switch (op) {
    case DWKReportContent::kBeautySwitch:
      m_info.dwisEnableBeauty = v;
      break;
    case DWKReportContent::kBeautyParam:
      // The parameter also drives the switch: 5 stores 5 and sets the switch to 1, while 0 stores
      // 0 and clears it. A later kBeautySwitch changes the switch alone.
      m_info.nBeautyParam = v;
      m_info.dwisEnableBeauty = value != 0 ? 1 : 0;
      break;
    case DWKReportContent::kFilterCount:
      // Filter and pendant values replace the stored number, so the caller must pass a running
      // total. The voice and screen-share cases below add one for each call and ignore the value.
      m_info.dwEnableFilterTimes = v;
      break;
    case DWKReportContent::kPendantCount:
      m_info.dwEnablePendantTimes = v;
      break;
    case DWKReportContent::kVoiceChange:
      m_info.dwChangeVoiceTimes++;
      break;
    case DWKReportContent::kScreenShare:
      m_info.dwEnableScreenShareTimes++;
      break;
    default:
      break;
  }
}

void DWKQualityStatistics::SetAppVersion(std::string version) {
  CXPLockGuard guard(m_lock);
  m_appVersion = std::move(version);
}

void DWKQualityStatistics::SetDevInfo() {
  ClientInfo* client = ClientInfo::GetInstance();
  // Fetched before m_lock is taken, so the network query doesn't hold up the other writers.
  const ClientInfo::NetworkInfo network = client->getNetworkInfo();
  CXPLockGuard guard(m_lock);
  tagDWKBasicInfo& b = m_content.basic_info;
  b.deviceName = client->getDeviceName();
  b.terminalType = static_cast<uint32_t>(AVContextInfo::terminalType());
  b.cpuCount = static_cast<uint32_t>(client->getCpuNumber());
  b.cpuCount2 = b.cpuCount;
  b.cpuFreq = std::to_string(client->getCpuFreq()) + "MHz";
  b.chipArch = static_cast<uint32_t>(client->getChipArch());
  b.chipArch2 = b.chipArch;
  // A one-character string whose character code is the number returned by getOSType, not that
  // number written out in digits.
  b.osType = std::string(1, static_cast<char>(client->getOSType()));
  b.apn = network.name;
  b.apType = static_cast<uint32_t>(network.type);
  KYZ_LOGE_ROUTINE(
      "devName %s, termType %u, osType %s, cpuFreq %s, cpucnt %u, cpuarch %u, cpufeatures %u, aptype %u, "
      "apn %s",
      b.deviceName.c_str(), b.terminalType, b.osType.c_str(), b.cpuFreq.c_str(), b.cpuCount, b.chipArch,
      b.chipArch2, b.apType, b.apn.c_str());
}

void DWKQualityStatistics::SetAppInfo(const AppInfo& info) {
  CXPLockGuard guard(m_lock);
  // The whole identity is kept for GetAppInfo, while the lines below copy the reported parts into
  // the content. Both copies are cleared by Reset.
  m_appInfo = info;
  tagDWKBasicInfo& b = m_content.basic_info;
  b.appId = info.app_id_at3rd;
  b.identifier = info.identifier;
  b.tinyId = info.tinyId;
  b.field14 = info.businessType;
  b.field15 = info.relationType;
  b.sdkAppId = info.sdkAppId;
  m_content.connect_info.values[4] = info.flag;
  // Each call puts 2 back, so SetAppInfo has to run before SetConnectInfo stores the final value
  // of field 8.
  m_content.connect_info.values[8] = 2;  // until the network processor connects
}

void DWKQualityStatistics::SetConnectInfo(uint32_t field, uint64_t value) {
  // The field number is itself the array index, so kFields is accepted and 0 is not. Other numbers
  // are ignored without a message. Values stored for fields 13 and 14 don't reach the outputs,
  // since MergeSession overwrites them in the snapshot.
  if (field < 1 || field > static_cast<uint32_t>(tagDWKConnectInfo::kFields)) return;
  CXPLockGuard guard(m_lock);
  m_content.connect_info.values[field] = value;
}

uint64_t DWKQualityStatistics::ConnectInfoValue(uint32_t field) {
  if (field < 1 || field > static_cast<uint32_t>(tagDWKConnectInfo::kFields)) return 0;
  CXPLockGuard guard(m_lock);
  // Reads this object's own record, so fields 13 and 14 show what SetConnectInfo stored, not the
  // microphone and speaker times of the session part.
  return m_content.connect_info.values[field];
}

void DWKQualityStatistics::SetRoomContent(uint32_t field, uint64_t value) {
  CXPLockGuard guard(m_lock);
  switch (field) {
    case kRoomContentRoomId:
      // The room number is kept twice: connection field 1 goes into the binary report, and the
      // summary record feeds GetReportData. ResetManagerReportInfo on its own clears only the
      // second.
      m_content.connect_info.values[1] = value;
      m_info.ddwRoomID = value;
      break;
    case kRoomContentAccountType:
      m_content.basic_info.enterReplyValue = static_cast<uint32_t>(value);
      break;
    case kRoomContentReplyValue:
      m_content.basic_info.clientIps.insert(static_cast<uint32_t>(value));
      break;
    case kRoomContentRoomKey:
      m_info.ddwRoomIDEx = value;
      break;
    default:
      break;
  }
}

void DWKQualityStatistics::AddClientIp(uint32_t ip) {
  CXPLockGuard guard(m_lock);
  m_content.basic_info.clientIps.insert(ip);
}

void DWKQualityStatistics::SetSdkVersion(uint32_t version) {
  CXPLockGuard guard(m_lock);
  m_content.basic_info.sdkVersion = version;
}

void DWKQualityStatistics::SetWriteFolder(std::string folder) {
  CXPLockGuard guard(m_lock);
  m_writeFolder = std::move(folder);
}

std::string DWKQualityStatistics::WriteFolder() {
  CXPLockGuard guard(m_lock);
  // Filled on first need and then kept until SetWriteFolder or Reset changes it. If the log writer
  // has no folder either, the result is empty, and the next call asks again.
  if (m_writeFolder.empty()) m_writeFolder = LogWriter::GetInstance()->GetLogFileDir();
  return m_writeFolder;
}

// Touches only its two arguments and takes no lock, so the caller must hold whatever guards the
// session part. Values are overwritten, not added, so merging twice gives the same content.
void DWKQualityStatistics::MergeSession(const DWKReportContent::tagDWKSessionReportContent& s, Content& c) {
  tagDWKAudioQuality& audio = c.audio_quality;
  audio.basic.count = static_cast<int32_t>(s.dwUpdateCount);
  audio.basic.values[1] = s.dwBigBreakCount;
  audio.basic.values[2] = s.dwSmallBreakCount;
  audio.link_delay.CopyCounts(s.audioLinkDelay);
  audio.jitter.CopyCounts(s.audioJitter);
  for (int i = 0; i < DWKReportContent::tagDWKAudioQualityRate::kValues; ++i)
    audio.quality_rate.values[i] = s.audioQualityRate.values[i];
  c.connect_info.values[13] = s.dwMicOnTimeMs;
  c.connect_info.values[14] = s.dwSpeakerOnTimeMs;
  // These raw sums and their count go along unaveraged; WriteDataToFile divides lossSum by
  // statCount for the daily line.
  c.connect_info.lossSum = s.ddwLossRateSum;
  c.connect_info.delaySum = s.ddwServerDelaySum;
  c.connect_info.statCount = s.dwRoomStatCount;
  c.int_server_delay.CopyCounts(s.intServerDelay);
  c.jv_cpu_usage.CopyCounts(s.jvCpuUsagRate);
  c.sys_cpu_usage.CopyCounts(s.sysCpuUsageRate);
  c.room_member_count.CopyCounts(s.roomMemberCount);
  tagDWKAudioVideoQuality& av = c.audio_video_quality;
  // These counts are provisional: MergeRoom replaces the two rates when the room part has samples.
  // The two mode records below are left alone by it.
  av.send_loss_rate.CopyCounts(s.audioVideoSendLossPackRate);
  av.recv_loss_rate.CopyCounts(s.audioVideoRecvLossPackRate);
  av.send_loss_mode.CopyCounts(s.audioVideoSendLossPackMode);
  av.recv_loss_mode.CopyCounts(s.audioVideoRecvLossPackMode);
}

void DWKQualityStatistics::MergeRoom(const DWKReportContent::tagDWKAllReportContent& r, Content& c) {
  tagDWKAudioQuality& audio = c.audio_quality;
  // Copied even when they are 0, unlike the distributions below. MergeSession fills other members
  // of audio.basic, so neither merge undoes the other's work there.
  audio.basic.sums[0] = r.dwAvgRtt;
  audio.basic.sums[1] = r.dwAudioSendLossAvg;
  audio.basic.sums[2] = r.dwAudioRecvLossAvg;
  TakeShares(r.audioSendBitRate, audio.send_bitrate);
  TakeShares(r.audioRecvBitRate, audio.recv_bitrate);
  TakeShares(r.audioSendLossPackRate, audio.send_loss_rate);
  TakeShares(r.audioRecvLossPackRate, audio.recv_loss_rate);
  tagDWKAudioVideoQuality& av = c.audio_video_quality;
  // Must run after MergeSession. In the opposite order, the heartbeat counts would overwrite the
  // room's loss shares.
  TakeShares(r.audioVideoSendBitRate, av.send_bitrate);
  TakeShares(r.audioVideoRecvBitRate, av.recv_bitrate);
  TakeShares(r.audioVideoSendLossPackRate, av.send_loss_rate);  // replaces the heartbeats' counts
  TakeShares(r.audioVideoRecvLossPackRate, av.recv_loss_rate);
  tagDWKVideoQuality& video = c.video_quality;
  TakeShares(r.videoSendBitRate, video.main_big_send_bitrate);
  TakeShares(r.videoRecvBitRate, video.main_recv_bitrate);
  TakeShares(r.videoSendLossPackRate, video.send_loss_rate);
  TakeShares(r.videoRecvLossPackRate, video.recv_loss_rate);
}

DWKQualityStatistics::Content DWKQualityStatistics::Snapshot() {
  // The copy is local, so after the first block the merges need no m_lock. That lets the hook's
  // lock be taken with m_lock already released.
  Content c;
  {
    CXPLockGuard guard(m_lock);
    c = m_content;
  }
  // Each part is read under the content lock; this object's own copy is taken first.
  const auto session = [&](DWKReportContent::tagDWKSessionReportContent&) {
    MergeSession(m_sessionContent, c);
  };
  // A false return means the merge is done here directly, as in Reset. The session part goes first
  // because the room part may replace some of its counts.
  if (!AVReportHook::WithQualityContent(session)) MergeSession(m_sessionContent, c);
  const auto room = [&](DWKReportContent::tagDWKAllReportContent&) { MergeRoom(m_roomContent, c); };
  if (!AVReportHook::WithQualityRoomContent(room)) MergeRoom(m_roomContent, c);
  return c;
}

void DWKQualityStatistics::DoReport() {
  {
    CXPLockGuard guard(m_lock);
    // Printed as a signed number, so a value with its top bit set shows as negative: 0x80000001
    // prints as -2147483647.
    for (uint32_t ip : m_content.basic_info.clientIps)
      KYZ_LOG(LOG_LEVEL_ERROR, "clientIP:%d", static_cast<int>(ip));
    for (int field : {40, 41}) {
      // The change is made in the stored content, not in a copy, so a WriteDataToFile after this
      // prints the same 0. A wait exactly at the limit is kept.
      uint64_t& wait = m_content.connect_info.values[field];
      if (wait > tagDWKConnectInfo::kFirstVFWaitLimit) wait = 0;
    }
    m_content.reportKind = kReportKind;
  }
  // Runs before Snapshot so that the report carries the device and network values of this moment,
  // and after the block above because it takes m_lock itself.
  SetDevInfo();
  const Content content = Snapshot();
  quality::report::AllReportContent message;
  content.FillPB(&message);
  const int size = message.ByteSize();
  // An empty message is neither saved nor sent.
  if (size <= 0) return;
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (!message.SerializeToArray(bytes.data(), size)) return;
  AVScopePtr<IMChannel> channel = InstanceOf<IMChannel>();
  // Without a channel the method ends before SavePBFile, so no data file is written either.
  if (!channel) return;
  CBIBuffer buffer;
  buffer.CopyFrom(bytes.data(), static_cast<uint32_t>(size));
  // The file is written before the request goes out. SavePBFile returns nothing, so a failed or
  // skipped save doesn't stop the sending.
  SavePBFile(bytes.data(), size);
  channel->QualityReportRequest(kQualityStatisticsReportType, buffer, nullptr);
}

void DWKQualityStatistics::SavePBFile(const unsigned char* data, int size) {
  // The level starts at 1, so no file is written until SetReportLevel raises it to 2 or more.
  if (!data || size < 1 || ReportLevel() < 2) return;
  const std::string folder = WriteFolder();
  if (folder.empty()) return;
  const std::string path = WithSlash(folder) + kDataFileName;
  // "wb" empties an existing file, so only the latest report is kept, unlike the daily log, which
  // is opened for appending.
  FILE* file = util::OpenPrivateFile(path.c_str(), "wb");
  if (!file) return;
  const bool written = util::WriteFully(file, data, static_cast<size_t>(size));
  // FinishWrittenFile stands first so that it runs even after a failed write. With the operands
  // swapped, the short-circuit would skip it and leave the file unfinished.
  if (!util::FinishWrittenFile(file) || !written) {
    // A file cut short by a full disk would not parse: none is better.
    KYZ_LOGE("quality statistics %s: write failed, removed", path.c_str());
    std::remove(path.c_str());
  }
}

std::string DWKQualityStatistics::GetFileName() {
  const time_t now = time(nullptr);
  struct tm local = {};
  // Local time decides the name, so a new file starts at local midnight. localtime_r fills the
  // caller's own struct, which keeps concurrent calls apart.
  localtime_r(&now, &local);
  char name[256];
  // tm_year counts from 1900 and tm_mon from 0, so 100 prints as 2000 and month 0 as 01.
  std::snprintf(name, sizeof(name), "DIRUDE_%04d%02d%02d_report.log", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  LogWriter::ConsolePrintf(LOG_LEVEL_INFO, "reportFileName: %s\n", name);
  return name;
}

void DWKQualityStatistics::GetWritePath(std::string& path) {
  const std::string folder = WriteFolder();
  // The path is left as it was, so a caller must pass in an empty string to recognise this case,
  // as WriteDataToFile does.
  if (folder.empty()) return;
  path = WithSlash(folder) + GetFileName();
  LogWriter::ConsolePrintf(LOG_LEVEL_INFO, "reportFileName: %s\n", path.c_str());
}

std::string DWKQualityStatistics::GetReportData() {
  // Taken before m_lock, because Snapshot locks it itself and the hook's lock must not be taken
  // while m_lock is held.
  const Content c = Snapshot();
  CXPLockGuard guard(m_lock);
  if (!m_hasInfo) return std::string();
  // A reference, not a copy: the values filled in below stay in m_info, and GetManagerReportInfo
  // returns them until the next call or reset.
  ManagerReportInfo& i = m_info;
  const tagDWKBasicInfo& b = c.basic_info;
  // Indexed by the same field numbers as SetConnectInfo uses. The 64-bit values are cut to 32 bits
  // where the summary member is narrower.
  const uint64_t* v = c.connect_info.values;
  i.ddwTinyID = b.tinyId;
  i.ddwAppID = b.sdkAppId;
  i.dwSDKversion = b.sdkVersion;
  i.dwDeviceType = b.terminalType;
  i.sOSType = b.osType;
  i.dwLoginWanIP = static_cast<uint32_t>(v[5]);
  i.dwNetType = b.apType;
  i.sAPN = b.apn;
  i.sDeviceName = b.deviceName;
  i.sAPPversion = m_appVersion;
  i.sReportVersion = "1.0";
  i.dwConneted = static_cast<uint32_t>(v[9]);
  // Signed here and in the log line, but the returned summary prints it unsigned: a stored
  // 0xFFFFFFFF is -1 in the log and 4294967295 in the summary.
  i.dwEndResult = static_cast<int32_t>(v[10]);
  i.ddwErrcode = v[36];
  i.dwEnterroomTime = static_cast<uint32_t>(v[11]);
  i.dwExitroomTime = static_cast<uint32_t>(v[12]);
  i.InterfaceIP = static_cast<uint32_t>(v[7]);
  using ull = unsigned long long;
  KYZ_LOG(
      LOG_LEVEL_ERROR,
      "new_report_test:dwLoginWanIP:%u,dwBusnessType:%u,dwScene:%u,dwMode:%u,ddwAppID:%llu,ddwTinyID:%s,"
      "dwNetType:%u,sAPN:%s,dwDeviceType:%u,sOSType:%s,sDeviceName:%s,dwSDKversion:%u,sAPPversion:%s,"
      "sReportVersion:%s,ddwRoomID:%llu,ddwRoomIDEx:%llu,dwEnterroomTime:%u,dwExitroomTime:%u,InterfaceIP:%u,"
      "dwConneted:%u,dwEndResult:%d,ddwErrcode:%llu,dwisEnableBeauty:%u,nBeautyParam:%u,"
      "dwEnableFilterTimes:%u,dwEnablePendantTimes:%u,dwChangeVoiceTimes:%u,dwEnableScreenShareTimes:%u",
      i.dwLoginWanIP, i.dwBusnessType, i.dwScene, i.dwMode, static_cast<ull>(i.ddwAppID),
      std::to_string(i.ddwTinyID).c_str(), i.dwNetType, i.sAPN.c_str(), i.dwDeviceType, i.sOSType.c_str(),
      i.sDeviceName.c_str(), i.dwSDKversion, i.sAPPversion.c_str(), i.sReportVersion.c_str(),
      static_cast<ull>(i.ddwRoomID), static_cast<ull>(i.ddwRoomIDEx), i.dwEnterroomTime, i.dwExitroomTime,
      i.InterfaceIP, i.dwConneted, i.dwEndResult, static_cast<ull>(i.ddwErrcode), i.dwisEnableBeauty,
      i.nBeautyParam, i.dwEnableFilterTimes, i.dwEnablePendantTimes, i.dwChangeVoiceTimes,
      i.dwEnableScreenShareTimes);
  // The 28 values carry no names, so their position is the format, and adding or moving one
  // changes it for whoever splits the line. The order differs from the log above: device type
  // comes before network type here, and dwConneted before InterfaceIP.
  return util::FormatString(
      "%u|%u|%u|%u|%llu|%llu|%u|%u|%u|%s|%s|%s|%s|%s|%llu|%llu|%u|%u|%u|%u|%llu|%u|%u|%u|%u|%u|%u|%u",
      i.dwLoginWanIP, i.dwBusnessType, i.dwScene, i.dwMode, static_cast<ull>(i.ddwAppID),
      static_cast<ull>(i.ddwTinyID), i.dwDeviceType, i.dwNetType, i.dwSDKversion, i.sOSType.c_str(),
      i.sDeviceName.c_str(), i.sAPN.c_str(), i.sAPPversion.c_str(), i.sReportVersion.c_str(),
      static_cast<ull>(i.ddwRoomID), static_cast<ull>(i.ddwRoomIDEx), i.dwEnterroomTime, i.dwExitroomTime,
      i.dwConneted, i.InterfaceIP, static_cast<ull>(i.ddwErrcode), static_cast<uint32_t>(i.dwEndResult),
      i.dwisEnableBeauty, i.nBeautyParam, i.dwEnableFilterTimes, i.dwEnablePendantTimes, i.dwChangeVoiceTimes,
      i.dwEnableScreenShareTimes);
}

void DWKQualityStatistics::WriteDataToFile() {
  KYZ_LOG(LOG_LEVEL_ERROR, "DWKQualityStatistics::WriteDataToFile!");
  // The averages are worked out on a copy: the sums stay sums, so a second call writes the same.
  const Content c = Snapshot();
  Sums s;
  uint32_t times = 0;
  {
    CXPLockGuard guard(m_lock);
    s = m_sums;
    // Read before it is raised at the end, so the first line carries ReportTime 0. Reset leaves
    // the counter alone, and the numbering runs on across rooms.
    times = m_reportTimes;
  }
  const uint64_t appCpu = Average(s.appCpu, s.cpuSamples);
  const uint64_t sysCpu = Average(s.systemCpu, s.cpuSamples);
  const uint64_t encFps = Average(s.encFps, s.encCount), decFps = Average(s.decFps, s.decCount);
  const uint64_t subEncFps = Average(s.subEncFps, s.subEncCount),
                 subDecFps = Average(s.subDecFps, s.subDecCount);
  const uint64_t audioSend =
      s.audioSend > 0 ? Average(static_cast<uint64_t>(s.audioSend), s.audioSendCount) : 0;
  const uint64_t audioRecv =
      s.audioRecv > 0 ? Average(static_cast<uint64_t>(s.audioRecv), s.audioRecvCount) : 0;
  const uint64_t videoSend = Average(s.videoSend, s.videoCount),
                 videoRecv = Average(s.videoRecv, s.videoCount);
  const uint64_t subSend = Average(s.subVideoSend, s.subVideoCount);
  const uint64_t subRecv = Average(s.subVideoRecv, s.subVideoCount);
  std::string path;
  GetWritePath(path);
  if (!path.empty()) {
    if (FILE* file = util::OpenPrivateFile(path.c_str(), "a")) {
      const tagDWKConnectInfo& ci = c.connect_info;
      // A loss sum of 900 over 3 statistics gives 300; without statistics the result is 0.
      uint64_t loss = Average(ci.lossSum, ci.statCount);
      if (loss >= kDailyLossLimit) loss = kDailyLossLimit;
      using ull = unsigned long long;
      const std::string line = util::FormatString(
          "\nReportTime:%u\t AverageLossRate:%u\t VideoAvgSendBitrate:%llu\t VideoAvgRecvBitrate:%llu\t "
          "SubVideoAvgSendBitrate:%llu\t SubVideoAvgRecvBitrate:%llu\t AudioAvgSendBitrate:%llu\t "
          "AudioAvgRecvBitrate:%llu\t Decodetotalintevaltime:%llu\t Decodeintevaltimes:%u\t "
          "Subdecodetotalintevaltime:%llu\t Subdecodeintevaltimes:%u\t FirstVFWaitByAutoPush:%u\t "
          "FirstVFWaitByReqView:%u\t AvgEncFps:%llu\t AvgDecFps:%llu\t AvgSubEncFps:%llu\t "
          "AvgSubDecFps:%llu\t "
          "AvgAPPcpu:%llu\t AvgSYScpu:%llu\t EnterTime:%u\t ExitTime:%u\t",
          times, static_cast<uint32_t>(loss), static_cast<ull>(videoSend), static_cast<ull>(videoRecv),
          static_cast<ull>(subSend), static_cast<ull>(subRecv), static_cast<ull>(audioSend / 2000),
          static_cast<ull>(audioRecv / 2000), static_cast<ull>(s.decodeIntervalTotal),
          c.video_quality.camera_render_interval.values[6] + c.video_quality.camera_render_interval.values[7],
          static_cast<ull>(s.subDecodeIntervalTotal),
          c.video_quality.subview_render_interval.values[6] +
              c.video_quality.subview_render_interval.values[7],
          static_cast<uint32_t>(ci.values[40]), static_cast<uint32_t>(ci.values[41]),
          static_cast<ull>(encFps), static_cast<ull>(decFps), static_cast<ull>(subEncFps),
          static_cast<ull>(subDecFps), static_cast<ull>(appCpu), static_cast<ull>(sysCpu),
          static_cast<uint32_t>(ci.values[11]), static_cast<uint32_t>(ci.values[12]));
      // The line was formatted in full beforehand and is handed over in one call. A failure is
      // only logged, and the file is closed either way.
      if (!util::AppendWhole(file, line.data(), line.size()))
        KYZ_LOGE("quality statistics %s: write failed", path.c_str());
      KYZ_LOG(LOG_LEVEL_ERROR, "=X=%s", line.c_str());
      std::fclose(file);
    }
  }
  CXPLockGuard guard(m_lock);
  // Raised on every call, even when no folder was found or the file couldn't be opened.
  m_reportTimes++;
}

int DWKQualityStatistics::ReportLevel() {
  CXPLockGuard guard(m_lock);
  return m_level;
}

int DWKQualityStatistics::ResetCount() {
  CXPLockGuard guard(m_lock);
  // Goes up by one in each Reset and is never cleared, so a changed number shows that a new record
  // has begun.
  return m_resets;
}

DWKQualityStatistics::AppInfo DWKQualityStatistics::GetAppInfo() {
  CXPLockGuard guard(m_lock);
  return m_appInfo;
}

DWKQualityStatistics::Sums DWKQualityStatistics::GetSums() {
  CXPLockGuard guard(m_lock);
  // Returned by value under the lock, so sums and counts in the copy belong together even while
  // samples keep arriving.
  return m_sums;
}

DWKQualityStatistics::ManagerReportInfo DWKQualityStatistics::GetManagerReportInfo() {
  CXPLockGuard guard(m_lock);
  return m_info;
}

uint32_t DWKQualityStatistics::ReportTimes() {
  CXPLockGuard guard(m_lock);
  return m_reportTimes;
}

}  // namespace av
}  // namespace nskyz
