// file_log.h: the file layer's error lines, which go to the portability layer's log channel.
#pragma once

#include <cstdio>

// Until the portability layer's channel is linked in, the lines are only type-checked.
#define KYZ_XPFILE_LOG(level, format, ...)                   \
  do {                                                       \
    if (false) std::printf(format, ##__VA_ARGS__);           \
    (void)(level);                                           \
  } while (0)
