// config_test_support.h: what the configuration tests share: the worker task, the Python references
// run in batches, hex in the references' form ("-" for nothing) and their "k=v" lines.
#pragma once

#include <string>
#include <vector>

#include "foundation/task/xp_task_base.h"

namespace kyz_test {

// The worker task "sdk_task_default" with one reference for the caller; null when there is none.
nskyz::av::CXPTaskBase* WorkerTask();

// Returns once the worker task "sdk_task_default" ran everything queued to it before the call (and
// what those calls queued to it in turn, a few levels deep), so objects it deletes are gone.
bool FlushWorker();

// Passes back and forth between the main thread and the worker task until what each hands the other
// has run: a request ends on the worker, lets its holder go on the main thread, and its client is
// deleted on the worker again. Without this, a test's process could exit with that client alive.
void SettleMainAndWorker();

// Runs one reference script on the lines given (its "batch" mode) and returns its output lines.
std::vector<std::string> RunReference(const std::string& script, const std::vector<std::string>& commands);

// Lower-case hex, "-" for no bytes; Unhex reads it back.
std::string Hex(const std::string& bytes);
std::string Hex(const unsigned char* data, size_t length);
std::string Unhex(const std::string& hex);

// The value of "key=" in a line of "k=v" fields; empty when absent.
std::string Field(const std::string& line, const std::string& key);

}  // namespace kyz_test
