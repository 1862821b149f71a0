// file_log.h: the file layer's error lines, which go to the portability layer's log channel.
#pragma once

#include "foundation/sys/xp_syslog.h"

#define KYZ_XPFILE_LOG(level, format, ...) XP_SYSLOG(level, "xpfile", format, ##__VA_ARGS__)
