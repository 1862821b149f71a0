// dwk_report_content.h: the quality statistics' content record of one room session
// (DWKReportContent::statistics::tagDWKAllReportContent) and its FillPB into the quality report
// message AllReportContent, section by section. The distribution records and their bucket bounds
// come from one table (KYZ_DWK_BUCKET_RECORDS). Shares of a bucket record are counter x 200 /
// total; a record without samples reports no values, but every section and sub-message is present.
// The records live in a namespace of their own: the room session's and the room logic's parts of
// the content (transport/adapter) already use some of these names for their own layouts.
// Threads: plain values; the statistics guard their record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>

#include "protocol/quality_report/quality_report_messages.h"

namespace DWKReportContent {

// What UpdateTimes changes in the summary record.
enum Operation {
  kBeautySwitch = 1,
  kBeautyParam = 2,
  kFilterCount = 3,
  kPendantCount = 4,
  kVoiceChange = 5,
  kScreenShare = 6,
};

namespace statistics {

// N counters with their total and up to seven bounds. A value goes to the first bucket whose bound
// is the value or more, to the last bucket when it exceeds every bound; every value counts.
template <int N>
struct tagDWKBuckets {
  static constexpr int kBuckets = N;
  static constexpr int kMaxBounds = 7;

  tagDWKBuckets() = default;
  explicit tagDWKBuckets(std::initializer_list<uint32_t> b) {
    for (uint32_t v : b) {
      if (boundCount < kMaxBounds) bounds[boundCount++] = v;
    }
  }
  void AddValue(unsigned v) {
    int i = 0;
    while (i < boundCount && v > bounds[i]) ++i;
    // Past the last bound is the last bucket, also where fewer bounds than N - 1 are set.
    counters[i < boundCount ? i : N - 1]++;
    total++;
  }
  // counter x 200 / total for each bucket; false when there is no sample.
  bool Shares(uint32_t (&out)[N]) const {
    if (total == 0) return false;
    for (int i = 0; i < N; ++i)
      out[i] = static_cast<uint32_t>(static_cast<uint64_t>(counters[i]) * 200u / total);
    return true;
  }
  // Takes another record's counters and total (bounds stay).
  template <class Other>
  void CopyCounts(const Other& other) {
    for (int i = 0; i < N; ++i) counters[i] = other.counters[i];
    total = other.total;
  }

  uint32_t counters[N] = {};
  uint32_t total = 0;
  uint32_t bounds[kMaxBounds] = {};
  int boundCount = 0;
};

// Name, message, bucket count, bounds.
#define KYZ_DWK_BUCKET_RECORDS(X)                                                                            \
  X(tagAudioSendBitRate, AudioSendBitRate, 8, 0, 10, 30, 50, 100, 150)                                       \
  X(tagAudioRecvBitRate, AudioRecvBitRate, 8, 0, 10, 30, 50, 100, 150)                                       \
  X(tagAudioSendLossPackRate, AudioSendLossPackRate, 8, 0, 2, 4, 7, 10, 15, 20)                              \
  X(tagAudioRecvLossPackRate, AudioRecvLossPackRate, 8, 0, 2, 4, 7, 10, 15, 20)                              \
  X(tagAudioLinkDelay, AudioLinkDelay, 8, 50, 100, 200, 300, 500, 700, 1000)                                 \
  X(tagAudioJitter, AudioJitter, 4, 60, 120, 300)                                                            \
  X(tagVideoJitter, VideoJitter, 4, 60, 120, 300)                                                            \
  X(tagAudioVideoSendBitRate, AudioVideoSendBitRate, 8, 0, 100, 150, 250, 500, 1000)                         \
  X(tagVideoSendMainBigViewBitRate, VideoSendMainBigViewBitRate, 8, 0, 100, 150, 250, 500, 1000)             \
  X(tagVideoSendMainSmallViewBitRate, VideoSendMainSmallViewBitRate, 8, 0, 100, 150, 250, 500, 1000)         \
  X(tagVideoSendSubViewBitRate, VideoSendSubViewBitRate, 8, 0, 100, 150, 250, 500, 1000)                     \
  X(tagAudioVideoRecvBitRate, AudioVideoRecvBitRate, 8, 0, 100, 150, 250, 500, 1000, 1500)                   \
  X(tagVideoRecvMainViewBitRate, VideoRecvMainViewBitRate, 8, 0, 100, 150, 250, 500, 1000, 1500)             \
  X(tagVideoRecvMainViewDecodeBitRate, VideoRecvMainViewDecodeBitRate, 8, 0, 100, 150, 250, 500, 1000, 1500) \
  X(tagVideoRecvSubViewBitRate, VideoRecvSubViewBitRate, 8, 0, 100, 150, 250, 500, 1000, 1500)               \
  X(tagVideoRecvDecodeSubViewBitRate, VideoRecvDecodeSubViewBitRate, 8, 0, 100, 150, 250, 500, 1000, 1500)   \
  X(tagAudioVideoSendLossPackRate, AudioVideoSendLossPackRate, 8, 0, 200, 500, 1000, 1500, 2000, 3000)       \
  X(tagAudioVideoRecvLossPackRate, AudioVideoRecvLossPackRate, 8, 0, 200, 500, 1000, 1500, 2000, 3000)       \
  X(tagVideoSendLossPackRate, VideoSendLossPackRate, 8, 0, 200, 500, 1000, 1500, 2000, 3000)                 \
  X(tagVideoRecvLossPackRate, VideoRecvLossPackRate, 8, 0, 200, 500, 1000, 1500, 2000, 3000)                 \
  X(tagAudioVideoSendLossPackMode, AudioVideoSendLossPackMode, 8, 100, 200, 300, 500, 700, 1000, 2000)       \
  X(tagAudioVideoRecvLossPackMode, AudioVideoRecvLossPackMode, 8, 100, 200, 300, 500, 700, 1000, 2000)       \
  X(tagVideoSendBigViewEncodeFrameRate, VideoSendBigViewEncodeFrameRate, 8, 0, 10, 30, 50, 70, 100, 150)     \
  X(tagVideoSendSmallViewEncodeFrameRate, VideoSendSmallViewEncodeFrameRate, 8, 0, 10, 30, 50, 70, 100, 150) \
  X(tagVideoSendSubViewEncodeFrameRate, VideoSendSubViewEncodeFrameRate, 8, 0, 10, 30, 50, 70, 100, 150)     \
  X(tagVideoRecvMainViewDecodeFrameRate, VideoRecvMainViewDecodeFrameRate, 8, 0, 10, 30, 50, 70, 100, 150)   \
  X(tagVideoRecvSubViewDecodeFrameRate, VideoRecvSubViewDecodeFrameRate, 8, 0, 10, 30, 50, 70, 100, 150)     \
  X(tagVideoCaptureFrameRate, VideoCaptureFrameRate, 8, 0, 10, 30, 50, 70, 100, 150)                         \
  X(tagVideoEncodeResolution, VideoEncodeResolution, 8, 160, 192, 320, 480, 640, 960, 1280)                  \
  X(tagIntServerDelay, IntServerDelay, 8, 50, 100, 150, 300, 500, 1000, 1500)                                \
  X(tagJVCPUUsagRate, JVCPUUsagRate, 8, 10, 20, 30, 40, 50, 70, 90)                                          \
  X(tagSysCPUUsageRate, SysCPUUsageRate, 8, 10, 20, 30, 40, 50, 70, 90)                                      \
  X(tagRoomMemberCount, RoomMemberCount, 8, 5, 10, 30, 50, 100, 500, 1000)                                   \
  X(tagDWKVideoSendMainViewCount, VideoSendMainViewCount, 4)                                                 \
  X(tagDWKAudioQualityInAV, AudioQualityInAV, 7)

#define KYZ_DWK_DECLARE_BUCKET_RECORD(Name, Msg, N, ...)                       \
  struct Name : tagDWKBuckets<N> {                                             \
    using Message = ::nskyz::av::quality::report::Msg;                         \
    Name() : tagDWKBuckets<N>(std::initializer_list<uint32_t>{__VA_ARGS__}) {} \
    void FillPB(Message* pb) const;                                            \
  };
KYZ_DWK_BUCKET_RECORDS(KYZ_DWK_DECLARE_BUCKET_RECORD)
#undef KYZ_DWK_DECLARE_BUCKET_RECORD

// Eight values, a count and seven bounds; the values are reported as they are when the count is
// not 0.
struct tagDWKRenderInterval {
  tagDWKRenderInterval() = default;
  uint32_t values[8] = {};
  uint32_t count = 0;
  uint32_t bounds[7] = {100, 150, 200, 300, 400, 500, 1000};
};
struct tagCameraVFRenderInteval : tagDWKRenderInterval {
  void FillPB(::nskyz::av::quality::report::CameraVFRenderInteval* pb) const;
};
struct tagSubVFRenderInteval : tagDWKRenderInterval {
  void FillPB(::nskyz::av::quality::report::SubVFRenderInteval* pb) const;
};

struct tagDWKBasicInfo {
  std::string deviceName;  // 1
  uint32_t terminalType = 0;
  uint32_t cpuCount = 0;
  uint32_t cpuCount2 = 0;
  std::string cpuFreq;  // 5
  uint32_t chipArch = 0;
  uint32_t chipArch2 = 0;
  std::string osType;  // 8
  std::string apn;
  uint32_t apType = 0;
  std::string appId;  // 11
  std::string identifier;
  uint64_t tinyId = 0;
  uint32_t field14 = 0;
  uint32_t field15 = 0;
  uint32_t sdkAppId = 0;
  uint32_t sdkVersion = 0;       // 17
  uint32_t enterReplyValue = 0;  // 18
  std::set<uint32_t> clientIps;  // 19, ascending without duplicates
  void FillPB(::nskyz::av::quality::report::BasicInfo* pb) const;
};

struct tagDWKConnectInfo {
  static constexpr int kFields = 42;
  static constexpr uint32_t kFirstVFWaitLimit = 100000;
  // By field number (1 to 42; 16 and 18 are held but not reported). Field 3 is a text.
  uint64_t values[kFields + 1] = {};
  std::string field3;
  // Behind fields 34 and 35.
  uint64_t lossSum = 0;
  uint64_t delaySum = 0;
  uint32_t statCount = 0;
  tagDWKConnectInfo();
  void FillPB(::nskyz::av::quality::report::ConnectInfo* pb) const;
};

struct tagDWKAudioBasicInfo {
  uint32_t values[5] = {};
  uint64_t sums[3] = {};
  int32_t count = 0;
  void FillPB(::nskyz::av::quality::report::AudioBasicInfo* pb) const;
};

struct tagDWKAudioQualityRate {
  uint32_t values[7] = {};
  void FillPB(::nskyz::av::quality::report::AudioQualityRate* pb) const;
};

struct tagDWKAudioQuality {
  tagDWKAudioBasicInfo basic;
  tagAudioSendBitRate send_bitrate;
  tagAudioRecvBitRate recv_bitrate;
  tagAudioSendLossPackRate send_loss_rate;
  tagAudioRecvLossPackRate recv_loss_rate;
  tagAudioLinkDelay link_delay;
  tagDWKAudioQualityRate quality_rate;
  tagAudioJitter jitter;
  void FillPB(::nskyz::av::quality::report::AudioQuality* pb) const;
};

struct tagDWKAudioVideoQuality {
  tagAudioVideoSendBitRate send_bitrate;
  tagAudioVideoRecvBitRate recv_bitrate;
  tagAudioVideoSendLossPackRate send_loss_rate;
  tagAudioVideoRecvLossPackRate recv_loss_rate;
  tagAudioVideoSendLossPackMode send_loss_mode;
  tagAudioVideoRecvLossPackMode recv_loss_mode;
  void FillPB(::nskyz::av::quality::report::AudioVideoQuality* pb) const;
};

// Member (the message's field name) and record type of each field of VideoQuality, in field order.
#define KYZ_DWK_VIDEO_FIELDS(X)                                    \
  X(main_big_send_bitrate, tagVideoSendMainBigViewBitRate)         \
  X(main_small_send_bitrate, tagVideoSendMainSmallViewBitRate)     \
  X(subview_send_bitrate, tagVideoSendSubViewBitRate)              \
  X(main_recv_bitrate, tagVideoRecvMainViewBitRate)                \
  X(main_recv_decode_bitrate, tagVideoRecvMainViewDecodeBitRate)   \
  X(subview_recv_bitrate, tagVideoRecvSubViewBitRate)              \
  X(subview_recv_decode_bitrate, tagVideoRecvDecodeSubViewBitRate) \
  X(send_loss_rate, tagVideoSendLossPackRate)                      \
  X(recv_loss_rate, tagVideoRecvLossPackRate)                      \
  X(big_encode_fps, tagVideoSendBigViewEncodeFrameRate)            \
  X(small_encode_fps, tagVideoSendSmallViewEncodeFrameRate)        \
  X(subview_encode_fps, tagVideoSendSubViewEncodeFrameRate)        \
  X(main_decode_fps, tagVideoRecvMainViewDecodeFrameRate)          \
  X(subview_decode_fps, tagVideoRecvSubViewDecodeFrameRate)        \
  X(encode_resolution, tagVideoEncodeResolution)                   \
  X(capture_fps, tagVideoCaptureFrameRate)                         \
  X(main_view_count, tagDWKVideoSendMainViewCount)                 \
  X(jitter, tagVideoJitter)                                        \
  X(audio_quality, tagDWKAudioQualityInAV)                         \
  X(camera_render_interval, tagCameraVFRenderInteval)              \
  X(subview_render_interval, tagSubVFRenderInteval)

struct tagDWKVideoQuality {
#define KYZ_DWK_VIDEO_MEMBER(member, Type) Type member;
  KYZ_DWK_VIDEO_FIELDS(KYZ_DWK_VIDEO_MEMBER)
#undef KYZ_DWK_VIDEO_MEMBER
  void FillPB(::nskyz::av::quality::report::VideoQuality* pb) const;
};

struct tagDWKAllReportContent {
  uint32_t reportKind = 0;
  tagDWKBasicInfo basic_info;
  tagDWKConnectInfo connect_info;
  tagDWKAudioQuality audio_quality;
  tagDWKAudioVideoQuality audio_video_quality;
  tagDWKVideoQuality video_quality;
  tagIntServerDelay int_server_delay;
  tagJVCPUUsagRate jv_cpu_usage;
  tagSysCPUUsageRate sys_cpu_usage;
  tagRoomMemberCount room_member_count;
  void FillPB(::nskyz::av::quality::report::AllReportContent* pb) const;
};

}  // namespace statistics
}  // namespace DWKReportContent
