// config_test_support.h: what the configuration tests share: the Python references run in batches, hex in the
// references' form ("-" for nothing) and their "k=v" lines.
#pragma once

#include <string>
#include <vector>

#include "support/sched_test_support.h"

namespace kyz_test {

// Runs one reference script on the lines given (its "batch" mode) and returns its output lines.
std::vector<std::string> RunReference(const std::string& script, const std::vector<std::string>& commands);

// Lower-case hex, "-" for no bytes; Unhex reads it back.
std::string Hex(const std::string& bytes);
std::string Hex(const unsigned char* data, size_t length);
std::string Unhex(const std::string& hex);

// The value of "key=" in a line of "k=v" fields; empty when absent.
std::string Field(const std::string& line, const std::string& key);

}  // namespace kyz_test
