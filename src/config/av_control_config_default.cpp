#include "config/av_control_config_default.h"

namespace nskyz {
namespace av {

namespace {

// "biz_id" and "anycastIP" are deployment values; this build ships none.
constexpr const char* kDefaultText = R"JSON({
  "data": {
    "biz_id": 0,
    "anycastIP": "",
    "im_switch": "1",
    "flags": "0x0",
    "conf": [
      {
        "role": "esports", "type": 1, "is_default": 1,
        "audio": {"aec": 1, "agc": 1, "ans": 1, "anti_dropout": 1, "au_scheme": 8, "channel": 1, "codec_prof": 4129, "frame": 40, "kbps": 18, "max_antishake_max": 1000, "max_antishake_min": 400, "min_antishake": 200, "sample_rate": 16000, "silence_detect": 1},
        "net": {"rc_anti_dropout": 0, "rc_init_delay": 0, "rc_max_delay": 0},
        "video": {"anti_dropout": -1, "codec_prof": -1, "format": -1, "format_fix_height": 368, "format_fix_width": 640, "format_max_height": -1, "format_max_width": -1, "fps": 25, "fqueue_time": -1, "live_adapt": -1, "maxkbps": 800, "maxqp": -1, "minkbps": 400, "minqp": -1, "qclear": -1, "small_video_upload": -1}
      },
      {
        "role": "Rhost", "type": 3, "is_default": 0,
        "audio": {"aec": 1, "agc": 0, "ans": 0, "anti_dropout": 0, "au_scheme": 7, "channel": 1, "codec_prof": 4108, "frame": 40, "kbps": 64, "max_antishake_max": 2000, "max_antishake_min": 1200, "min_antishake": 1000, "sample_rate": 48000, "silence_detect": 1},
        "net": {"rc_anti_dropout": 1, "rc_init_delay": 200, "rc_max_delay": 200},
        "video": {"anti_dropout": -1, "codec_prof": -1, "format": -1, "format_fix_height": 368, "format_fix_width": 640, "format_max_height": -1, "format_max_width": -1, "fps": 25, "fqueue_time": -1, "live_adapt": -1, "maxkbps": 800, "maxqp": -1, "minkbps": 400, "minqp": -1, "qclear": -1, "small_video_upload": -1}
      },
      {
        "role": "Raudience", "type": 4, "is_default": 0,
        "audio": {"aec": 1, "agc": 1, "ans": 1, "anti_dropout": 1, "au_scheme": 7, "channel": 1, "codec_prof": 4129, "frame": 40, "kbps": 18, "max_antishake_max": 1000, "max_antishake_min": 600, "min_antishake": 400, "sample_rate": 16000, "silence_detect": 1},
        "net": {"rc_anti_dropout": 0, "rc_init_delay": 0, "rc_max_delay": 0},
        "video": {"anti_dropout": -1, "codec_prof": -1, "format": -1, "format_fix_height": 368, "format_fix_width": 640, "format_max_height": -1, "format_max_width": -1, "fps": 25, "fqueue_time": -1, "live_adapt": -1, "maxkbps": 800, "maxqp": -1, "minkbps": 400, "minqp": -1, "qclear": -1, "small_video_upload": -1}
      },
      {
        "role": "Werewolf", "type": 2, "is_default": 0,
        "audio": {"aec": 1, "agc": 0, "ans": 0, "anti_dropout": 0, "au_scheme": 6, "channel": 1, "codec_prof": 4108, "frame": 40, "kbps": 64, "max_antishake_max": 1000, "max_antishake_min": 600, "min_antishake": 400, "sample_rate": 48000, "silence_detect": 1},
        "net": {"rc_anti_dropout": 1, "rc_init_delay": 200, "rc_max_delay": 200},
        "video": {"anti_dropout": -1, "codec_prof": -1, "format": -1, "format_fix_height": 368, "format_fix_width": 640, "format_max_height": -1, "format_max_width": -1, "fps": 25, "fqueue_time": -1, "live_adapt": -1, "maxkbps": 800, "maxqp": -1, "minkbps": 400, "minqp": -1, "qclear": -1, "small_video_upload": -1}
      },
      {
        "role": "host", "type": 5, "is_default": 0,
        "audio": {"aec": 1, "agc": 0, "ans": 0, "anti_dropout": 0, "au_scheme": 5, "channel": 2, "codec_prof": 4106, "frame": 40, "kbps": 64, "max_antishake_max": 1000, "max_antishake_min": 600, "min_antishake": 400, "sample_rate": 48000, "silence_detect": 1},
        "net": {"rc_anti_dropout": 1, "rc_init_delay": 200, "rc_max_delay": 200},
        "video": {"anti_dropout": -1, "codec_prof": -1, "format": -1, "format_fix_height": 368, "format_fix_width": 640, "format_max_height": -1, "format_max_width": -1, "fps": 25, "fqueue_time": -1, "live_adapt": -1, "maxkbps": 800, "maxqp": -1, "minkbps": 400, "minqp": -1, "qclear": -1, "small_video_upload": -1}
      },
      {
        "role": "audience", "type": 6, "is_default": 0,
        "audio": {"aec": 1, "agc": 0, "ans": 0, "anti_dropout": 0, "au_scheme": 7, "channel": 2, "codec_prof": 4106, "frame": 40, "kbps": 64, "max_antishake_max": 2000, "max_antishake_min": 1200, "min_antishake": 1000, "sample_rate": 48000, "silence_detect": 1},
        "net": {"rc_anti_dropout": 1, "rc_init_delay": 200, "rc_max_delay": 200},
        "video": {"anti_dropout": -1, "codec_prof": -1, "format": -1, "format_fix_height": 368, "format_fix_width": 640, "format_max_height": -1, "format_max_width": -1, "fps": 25, "fqueue_time": -1, "live_adapt": -1, "maxkbps": 800, "maxqp": -1, "minkbps": 400, "minqp": -1, "qclear": -1, "small_video_upload": -1}
      }
    ],
    "scheme": 3,
    "sequence": 0
  }
})JSON";

}  // namespace

const char* AVControlConfigDefaultText() { return kDefaultText; }

}  // namespace av
}  // namespace nskyz
