// local_xml_config.h: what the two XML level files ("av_config.xml", "av_report_config.xml") share:
// reading one from the default log directory, and finding its section's "Level" text.
// Threads: any thread, on values the caller owns.
#pragma once

#include <string>

#include "config/av_config_value.h"

namespace nskyz {
namespace av {

// Local files are small; a larger one is refused.
constexpr size_t kLocalXmlConfigMaxBytes = 1 << 20;

// Reads the file from the default log directory and converts its first element. When the result is
// an Object whose `section` member is an Object, it replaces `content` and the call returns true;
// otherwise (no directory, no file, not XML, no element, no such section) `content` stays as it was.
bool ReadLocalXmlConfig(const char* fileName, const char* section, AVConfigValue& content);

// The text of content[section]["Level"] when content and the section are Objects and "Level" is a
// String; false (nothing written) otherwise. Reads without inserting and without type messages.
bool FindLevelString(const AVConfigValue& content, const char* section, std::string& level);

}  // namespace av
}  // namespace nskyz
