/*
 * Keeps parameters in two separate maps, texts and 32-bit numbers, each behind its own lock. The
 * overload a caller picks decides the map, so a number is not found by a text read, and one key
 * may hold both.
 */
#include "foundation/context/user_config_manager.h"

#include "foundation/context/dev_settings_file.h"

namespace nskyz {
namespace av {

UserConfigManager* UserConfigManager::GetInstance() {
  // Never destroyed: the library's threads may still read a setting while the process exits.
  static UserConfigManager* store = [] {
    // Concurrent first callers wait until this initialiser returns, so none sees the store before
    // the file's settings are in.
    auto* made = new UserConfigManager();
    // A development environment may name host settings for a loopback service; a host's own
    // settings, set later, take their place.
    LoadDevSettingsFromEnvironment(made);
    return made;
  }();
  return store;
}

UserConfigManager::UserConfigManager() {
  xplock_init(&m_textLock);
  xplock_init(&m_numberLock);
}

UserConfigManager::~UserConfigManager() {
  xplock_destroy(&m_numberLock);
  xplock_destroy(&m_textLock);
}

void UserConfigManager::SetValue(const std::string& key, const char* value) {
  // Tested first because building a std::string from null is undefined.
  if (!value) return;
  SetValue(key, std::string(value));
}

void UserConfigManager::SetValue(const std::string& key, const std::string& value) {
  // An empty text leaves the old value in place; removing it takes ClearValue.
  if (value.empty()) return;
  xplock_lock(&m_textLock);
  m_texts[key] = value;
  xplock_unlock(&m_textLock);
}

std::string UserConfigManager::GetValue(const std::string& key, const std::string& defaultValue) {
  xplock_lock(&m_textLock);
  auto it = m_texts.find(key);
  // Copied under the lock, since another thread may replace or erase the entry right after the
  // unlock.
  std::string value = it == m_texts.end() ? defaultValue : it->second;
  xplock_unlock(&m_textLock);
  return value;
}

void UserConfigManager::SetValue(const std::string& key, int32_t value) {
  xplock_lock(&m_numberLock);
  m_numbers[key] = value;
  xplock_unlock(&m_numberLock);
}

int32_t UserConfigManager::GetValue(const std::string& key, int32_t defaultValue) {
  xplock_lock(&m_numberLock);
  auto it = m_numbers.find(key);
  const int32_t value = it == m_numbers.end() ? defaultValue : it->second;
  xplock_unlock(&m_numberLock);
  return value;
}

int32_t UserConfigManager::ClearValue(const std::string& key) {
  xplock_lock(&m_textLock);
  m_texts.erase(key);
  // New code that holds both locks must take them in this order, or it can deadlock with this
  // method.
  xplock_lock(&m_numberLock);
  m_numbers.erase(key);
  xplock_unlock(&m_numberLock);
  xplock_unlock(&m_textLock);
  return 0;
}

// Reads the text map only, so setting the number 1 under this key does not allow the dump.
bool UserConfigManager::IsAllowDumpCapture() { return GetValue(kAllowDumpCapture, std::string("0")) == "1"; }

}  // namespace av
}  // namespace nskyz
