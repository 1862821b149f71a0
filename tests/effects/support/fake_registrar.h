// fake_registrar.h: stands in for the data observer in the players' tests: it keeps what a player
// registers, so that the test can call a player's callbacks as the observer's frame paths would.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "effects/pyxo_data_registrar.h"

namespace kyz_test {

class FakeRegistrar : public PX::IPYXODataRegistrar {
 public:
  struct Entry {
    PX::PYXODataCallback cb = nullptr;
    void* user = nullptr;
    float volume = 1.0f;
    int level = 100;
  };

  int reg(int src, PX::PYXODataCallback cb, void* userData, float volume, int /*fadeInMs*/) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (refuse == src) return -1;
    m_entries[src] = Entry{cb, userData, volume, 100};
    m_log.push_back("reg " + std::to_string(src));
    return 0;
  }
  int unreg(int src, PX::PYXODataCallback cb, int fadeOutMs) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(src);
    if (it == m_entries.end() || it->second.cb != cb) return -1;
    // As on the observer's fading mix sources, a fade-out keeps the callback until the fade ends.
    if (fadeOutMs < 1) m_entries.erase(it);
    m_log.push_back("unreg " + std::to_string(src) + " fade " + std::to_string(fadeOutMs));
    return 0;
  }
  int SetDB(int src, PX::PYXODataCallback cb, int level) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(src);
    if (it == m_entries.end() || it->second.cb != cb) return -1;
    it->second.level = level;
    return 0;
  }
  int SetOutputFormat(int src, PX::SPYXOAudioParam* fmt) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_formats[src] = *fmt;
    return 0;
  }

  bool Has(int src) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.count(src) != 0;
  }
  Entry Get(int src) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(src);
    return it == m_entries.end() ? Entry() : it->second;
  }
  PX::SPYXOAudioParam Format(int src) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_formats.find(src);
    return it == m_formats.end() ? PX::SPYXOAudioParam{0, 0, 0} : it->second;
  }
  std::vector<std::string> Log() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
  }
  // Calls the callback registered on src as a frame path would: buf of capacity len.
  int Call(int src, std::vector<short>* buf, int* len, PX::SPYXOAudioParam* fmt) const {
    const Entry e = Get(src);
    if (!e.cb) return -2;
    PX::SPYXOUsrData user{e.user, 0, 0};
    return e.cb(src, reinterpret_cast<char*>(buf->data()), len, fmt, &user);
  }

  int refuse = -1;  // a source whose registration fails

 private:
  mutable std::mutex m_mutex;
  std::map<int, Entry> m_entries;
  std::map<int, PX::SPYXOAudioParam> m_formats;
  std::vector<std::string> m_log;
};

}  // namespace kyz_test
