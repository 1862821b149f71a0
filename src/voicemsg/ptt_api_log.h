// ptt_api_log.h: the log lines of the voice messages' host-facing calls and completions ("[API]...").
// Threads: any.
#pragma once

#include "foundation/log/log_writer.h"

#define KYZ_PTT_API_LOG(format, ...) KYZ_LOG(LOG_LEVEL_IMPORTANT, format, ##__VA_ARGS__)
#define KYZ_PTT_API_ERROR(format, ...) KYZ_LOG(LOG_LEVEL_ERROR, format, ##__VA_ARGS__)
// An error-level line of a normal run: in the file at its level, on the console from print level info.
#define KYZ_PTT_API_ROUTINE(format, ...) KYZ_LOGE_ROUTINE(format, ##__VA_ARGS__)
