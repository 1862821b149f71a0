// user_config_manager.h: the store of advanced parameters the host sets as key/value pairs and that
// components read later.
// Threads: every member may be called from any thread. m_textLock guards the texts, m_numberLock the
// numbers; ClearValue takes the text lock before the number lock, the only place holding both.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class UserConfigManager {
 public:
  static constexpr const char* kAllowDumpCapture = "AllowDumpCapture";
  static constexpr const char* kFixAccServerIp = "FixAccServerIp";
  static constexpr const char* kAinsModelFilePath = "AinsModelFilePath";
  static constexpr const char* kHttpUserAgent = "HttpUserAgent";

  static UserConfigManager* GetInstance();

  // Nothing for a null or empty value; otherwise replaces the key's text.
  void SetValue(const std::string& key, const char* value);
  void SetValue(const std::string& key, const std::string& value);
  std::string GetValue(const std::string& key, const std::string& defaultValue);
  std::string GetValue(const std::string& key, const char* defaultValue) {
    return GetValue(key, std::string(defaultValue ? defaultValue : ""));
  }
  void SetValue(const std::string& key, int32_t value);
  int32_t GetValue(const std::string& key, int32_t defaultValue);
  // Removes the key's text and number; 0.
  int32_t ClearValue(const std::string& key);
  // True only when "AllowDumpCapture" is exactly "1".
  bool IsAllowDumpCapture();

  ~UserConfigManager();
  UserConfigManager(const UserConfigManager&) = delete;
  UserConfigManager& operator=(const UserConfigManager&) = delete;

 private:
  UserConfigManager();

  xplock m_textLock;  // guards m_texts
  std::map<std::string, std::string> m_texts;
  xplock m_numberLock;  // guards m_numbers
  std::map<std::string, int32_t> m_numbers;
};

}  // namespace av
}  // namespace nskyz
