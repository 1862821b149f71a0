// worker_settle.h: drains the main-thread queue and the shared worker task in turn, so that a test
// ends with no work in flight (an HTTPS client's deletion among it).
#pragma once

namespace kyz_test {

void SettleMainAndWorkerTask();

}  // namespace kyz_test
