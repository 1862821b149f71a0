// av_node_report_message.h: the message half of the node report: fills the description and timing
// fields (1 to 9) of a node report message for the room part or the SDK part, turns a message into
// bytes and reads a backup file back into bytes. The quality fields come from the quality value
// board (AVQualityReport::ConvertPBQuality).
// Threads: runs on the caller's thread and keeps no state but the application version; every
// source is copied under its owner's lock.
#pragma once

#include <string>

#include "report/av_node_record.h"

namespace nskyz {
namespace av {

class AVNodeReportMessage {
 public:
  // Field 13 of basic_info.
  void SetAppVersion(const std::string& version) { m_appVersion = version; }
  const std::string& AppVersion() const { return m_appVersion; }

  // Fields 1 to 9 of the node_report at `pb` for the room part, from the front or back copies;
  // `silent` suppresses every log line but the first-frame check's.
  void ConvertToPBPartRoomCur(void* pb, bool silent, bool front);
  // Fields 1 to 9 for the SDK part: the room description and room paths at their defaults.
  void ConvertToPBPartSDKCur(void* pb, bool front);
  // When the sub-video path rendered its first frame before the RecvFCVF path did, its times
  // replace the RecvFCVF times (the discard slot keeps its own) and the stretches are recomputed.
  static void CheckFirstFrame(AVNodeRecord::tagPathInfoRecvFCVF& recv,
                              AVNodeRecord::tagPathInfoSubVideo& sub);
  // Later minus earlier as a signed 32-bit value; -1 when either is unrecorded or later is smaller.
  static int CalcTimeConsuming(unsigned long long later, unsigned long long earlier);
  // The encoded message in a new array (delete[]); null and 0 for an empty message or a failure.
  static void SerializePB(unsigned char** data, unsigned int& size, void* pb);
  // The whole file in a new array (delete[]); null and 0 when it is missing, empty or reads short.
  static void ReadPBFile(unsigned char** data, unsigned int& size, std::string file);

 private:
  std::string m_appVersion;
};

}  // namespace av
}  // namespace nskyz
