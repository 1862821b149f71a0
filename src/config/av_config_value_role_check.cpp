// The range check of one role of the role configuration. Offered to callers; the library's own
// built-in roles do not pass it (their audio schemes lie outside {1, 2}).
#include <cstdint>
#include <initializer_list>

#include "config/av_config_log.h"
#include "config/av_config_value.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char* kFunction = "CheckRoleConfigValue";

// Fixed values written on the way.
constexpr int32_t kMaxAntishakeMaxMs = 1000;
constexpr int32_t kMaxAntishakeMinMs = 400;
constexpr int32_t kMinAntishakeMs = 120;
constexpr int32_t kNoMaximumSize = -1;

// Allowed values: the listed ones, or -1 when `minusOne`, or the closed range [low, high] when
// low <= high.
struct Allowed {
  static constexpr int kMaxValues = 8;
  int32_t values[kMaxValues];
  int count;
  bool minusOne;
  int32_t low;
  int32_t high;

  bool Holds(int32_t v) const {
    if (minusOne && v == -1) return true;
    if (low <= high && v >= low && v <= high) return true;
    for (int i = 0; i < count; ++i) {
      if (values[i] == v) return true;
    }
    return false;
  }
};

Allowed Set(std::initializer_list<int32_t> list) {
  Allowed a{{}, 0, false, 1, 0};  // low above high: no range
  for (int32_t v : list) {
    if (a.count < Allowed::kMaxValues) a.values[a.count++] = v;
  }
  return a;
}
Allowed MinusOneOr(int32_t low, int32_t high) { return {{}, 0, true, low, high}; }

// One key: passes when it holds an Int32 in the set; logs the message with its value otherwise.
bool CheckKey(AVConfigValue& section, const char* key, const Allowed& allowed, const char* message) {
  const AVConfigValue& value = section[key];
  const int32_t v = value.AsInt32();  // logs the wrong-type line first for any other type
  if (value.type == AVConfigValueType_Int32 && allowed.Holds(v)) return true;
  AVConfigLogError(kFunction, message, v);
  return false;
}

// Rows of one section, checked in order.
struct Row {
  const char* key;
  Allowed allowed;
  const char* message;
};

bool CheckRows(AVConfigValue& section, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    if (!CheckKey(section, row.key, row.allowed, row.message)) return false;
  }
  return true;
}

// `larger` must not be below `smaller`; both have passed their own rows.
bool CheckOrder(AVConfigValue& section, const char* larger, const char* smaller, const char* message) {
  const int32_t high = section[larger].AsInt32();
  const int32_t low = section[smaller].AsInt32();
  if (high >= low) return true;
  AVConfigLogError(kFunction, message, high, low);
  return false;
}

// The height a width needs, one width after the other; -1 and widths without a rule take any height.
bool SizePairHolds(int32_t width, int32_t height) {
  switch (width) {
    case 320:
      return height == 240;
    case 480:
      return height == 360;
    case 640:
      return height == 480 || height == 368;
    case 960:
      return height == 540;
    case 1280:
      return height == 720;
    case 720:
      return height == 1280;
    default:
      return true;
  }
}

bool CheckSizePair(AVConfigValue& video, const char* widthKey, const char* heightKey, const char* message) {
  const int32_t width = video[widthKey].AsInt32();
  const int32_t height = video[heightKey].AsInt32();
  if (SizePairHolds(width, height)) return true;
  AVConfigLogError(kFunction, message, width, height);
  return false;
}

}  // namespace

bool AVConfigValue::CheckRoleConfigValue(AVConfigValue& role) {
  if (role.type != AVConfigValueType_Object) return false;
  AVConfigValue& audio = role["audio"];
  AVConfigValue& video = role["video"];
  AVConfigValue& net = role["net"];
  if (audio.type != AVConfigValueType_Object || video.type != AVConfigValueType_Object ||
      net.type != AVConfigValueType_Object) {
    return false;
  }

  if (!CheckRows(audio,
                 {
                     {"aec", MinusOneOr(0, 1), "CHECK error aec(%d)"},
                     {"agc", MinusOneOr(0, 1), "CHECK error agc(%d)"},
                     {"ans", MinusOneOr(0, 1), "CHECK error ans(%d)"},
                     {"anti_dropout", MinusOneOr(0, 1), "CHECK error anti_dropout(%d)"},
                     {"au_scheme", Set({1, 2}), "CHECK error au_scheme(%d)"},
                     {"channel", Set({1, 2}), "CHECK error channel(%d)"},
                     {"codec_prof", Set({0x1006, 0x100A, 0x100B, 0x100C}), "CHECK error codec_prof(%d)"},
                     {"frame", Set({-1, 40, 80}), "CHECK error frame(%d)"},
                     {"kbps", MinusOneOr(10, 64), "CHECK error kbps(%d)"},
                     {"sample_rate", Set({48000}), "CHECK error sample_rate(%d)"},
                     {"silence_detect", Set({0, 1}), "CHECK error silence_detect(%d)"},
                 })) {
    return false;
  }
  audio["max_antishake_max"] = AVConfigValue(kMaxAntishakeMaxMs);
  audio["max_antishake_min"] = AVConfigValue(kMaxAntishakeMinMs);
  audio["min_antishake"] = AVConfigValue(kMinAntishakeMs);

  if (!CheckRows(video,
                 {
                     {"anti_dropout", MinusOneOr(0, 1), "CHECK error anti_dropout(%d)"},
                     {"codec_prof", Set({-1, 5}), "CHECK error codec_prof(%d)"},
                     {"fps", MinusOneOr(1, 30), "CHECK error fps(%d)"},
                     {"fqueue_time", MinusOneOr(1, 5), "CHECK error fqueue_time(%d)"},
                     {"maxkbps", MinusOneOr(30, 8000), "CHECK error maxkbps(%d)"},
                     {"minkbps", MinusOneOr(30, 8000), "CHECK error minkbps(%d)"},
                 }) ||
      !CheckOrder(video, "maxkbps", "minkbps", "CHECK maxkbps(%d) < minkbps(%d)") ||
      !CheckRows(
          video,
          {
              {"format_fix_width", Set({-1, 320, 480, 640, 960, 1280, 720}),
               "CHECK error format_fix_width(%d)"},
              {"format_fix_height", Set({-1, 240, 360, 368, 480, 540, 720, 1280}),
               "CHECK error format_fix_height(%d)"},
              {"format_max_width", Set({-1, 320, 480, 640, 960, 1280}), "CHECK error format_max_width(%d)"},
              {"format_max_height", Set({-1, 240, 360, 368, 480, 540, 720}),
               "CHECK error format_max_height(%d)"},
          }) ||
      !CheckSizePair(video, "format_fix_width", "format_fix_height",
                     "CHECK error format_fix_width(%d) and format_fix_height(%d)") ||
      !CheckSizePair(video, "format_max_width", "format_max_height",
                     "CHECK error format_max_width(%d) and format_max_height(%d)")) {
    return false;
  }
  if (Set({320, 480, 640, 960, 1280, 720}).Holds(video["format_fix_width"].AsInt32())) {
    video["format_max_width"] = AVConfigValue(kNoMaximumSize);
    video["format_max_height"] = AVConfigValue(kNoMaximumSize);
  }

  return CheckRows(video,
                   {
                       {"maxqp", MinusOneOr(10, 51), "CHECK error maxqp(%d)"},
                       {"minqp", MinusOneOr(10, 51), "CHECK error minqp(%d)"},
                   }) &&
         CheckOrder(video, "maxqp", "minqp", "CHECK maxqp(%d) < minqp(%d)") &&
         CheckRows(video,
                   {
                       {"live_adapt", MinusOneOr(0, 1), "CHECK error live_adapt(%d)"},
                       {"qclear", MinusOneOr(0, 1), "CHECK error qclear(%d)"},
                       {"small_video_upload", Set({0}), "CHECK error small_video_upload(%d)"},
                   }) &&
         CheckRows(net, {
                            {"rc_anti_dropout", MinusOneOr(0, 1), "CHECK error rc_anti_dropout(%d)"},
                            {"rc_init_delay", MinusOneOr(0, 10000), "CHECK error rc_init_delay(%d)"},
                            {"rc_max_delay", MinusOneOr(0, 10000), "CHECK error rc_max_delay(%d)"},
                        });
}

}  // namespace av
}  // namespace nskyz
