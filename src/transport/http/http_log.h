// http_log.h: log lines of the HTTP helpers and connectors under their own tags.
#pragma once

#include "foundation/log/log_writer.h"

// Like KYZ_LOG, with the tag given by the call site; skipped while the writer does not exist.
#define KYZ_TAG_LOG(level, tag, format, ...)                                                      \
  do {                                                                                            \
    LogWriter* kyz_lw_ = LogWriter::s_logWriter.load(std::memory_order_acquire);                  \
    if (kyz_lw_ && kyz_lw_->IsLevelOn(level))                                                     \
      kyz_lw_->WriteLog((level), (tag), __FILE__, __LINE__, __FUNCTION__, format, ##__VA_ARGS__); \
  } while (0)
