// av_context_types.h: the context's start parameters and states, and the result codes and texts the
// context answers with.
// Threads: constants and plain types only.
#pragma once

#include <cstdint>

#include "foundation/context/av_context_info.h"
#include "foundation/result/av_result_codes.h"

namespace nskyz {
namespace av {

struct AVContext {
  using StartParam = AVContextStartParam;
  enum State : uint32_t { kStopped = 0, kStarting = 1, kStarted = 2 };
};

constexpr int AV_ERR_FAILED = 1;
// The context's Poll: the main-thread queue was left with work for the next call.
constexpr int AV_POLL_WORK_LEFT = 0x10000;

constexpr const char* AV_CONTEXT_START_ING = "AVContext starting";
constexpr const char* AV_CONTEXT_START_ALREADY = "AVContext start already";
constexpr const char* AV_ERR_INFO_UNKNOWN = "unknown error";
constexpr const char* AV_CONTEXT_START_INVALID_SDK_APP_ID = "invalid sdk_app_id";
constexpr const char* AV_CONTEXT_START_INVALID_ACCOUNT_TYPE = "invalid account_type";
constexpr const char* AV_CONTEXT_START_INVALID_APP_ID_AT3RD = "invalid app_id_at3rd";
constexpr const char* AV_CONTEXT_START_INVALID_IDENTIFIER = "invalid identifier";
constexpr const char* AV_CONTEXT_NOT_START_INFO = "AVContext did not start";
constexpr const char* AV_ERR_INVALID_ARGUMENT_INFO = "invalid argument";

// Node paths and nodes the context records.
constexpr int kNodePathStart = 1000;
constexpr int kNodeStartBegin = 1000;
constexpr int kNodeCloudConfig = 1200;
constexpr int kNodeStartEnd = 1999;
constexpr int kNodePathDevice = 10000;
constexpr int kNodeDeviceInit = 10500;
constexpr int kNodePathDeviceUninit = 40000;
constexpr int kNodeDeviceUninitBegin = 40300;
constexpr int kNodeDeviceUninitEnd = 40400;
constexpr int kNodePathStop = 50000;
constexpr int kNodeStopBegin = 50000;
constexpr int kNodeStopEnd = 59999;
constexpr int kResetIdStart = 0x10000;
constexpr int kResetIdStop = 50000;

}  // namespace av
}  // namespace nskyz
