// log_colour_config.h: the colouring windows of both log uploaders kept in "divuva_push.config" in
// the log folder (one compact JSON array of window objects and a line feed, owner-only because it
// holds upload authorizations), and the level switching they drive. Each uploader's window record
// gives its own JSON form through ColourRecordTraits<Record>.
// Threads: the uploader's task only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"
#include "report/log_report_util.h"

namespace logreport {

// Specialised per record: static Json::Value ToJson(const R&), static bool FromJson(const
// Json::Value&, R*) (false for an incomplete object), static int64_t Start(const R&), End(const R&),
// static const std::string& Level(const R&), DefaultLevel(const R&).
template <class R>
struct ColourRecordTraits;

// Appends the complete windows of the file in file order. False when there is no log folder, the
// file is empty or is no JSON; a missing file is no window and true.
template <class R>
bool readColourConfigData(std::list<R>* windows) {
  const std::string path = ColourConfigPath();
  if (path.empty()) {
    KYZ_LOGE("LogFileDir is empty");
    return false;
  }
  std::string text;
  bool exists = false;
  if (!ReadWholeFile(path, &text, &exists)) return !exists;
  if (text.empty()) return false;
  Json::Value root;
  if (!ParseJson(text, &root)) return false;
  if (!root.isArray()) return true;
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    R window;
    if (ColourRecordTraits<R>::FromJson(root[i], &window)) windows->push_back(window);
  }
  return true;
}

// The most windows the file keeps; the oldest go first. A service that keeps sending windows must not
// grow the file, nor the check that reads it at every tick, without end.
constexpr Json::ArrayIndex kMaxColourWindows = 64;

// Writes the file from `windows`, after the windows already in it when append is set (content that
// is no JSON array is dropped then). An appended window whose seq the file or the list already holds
// is the same window sent again and is not stored twice (the stored one keeps the level it found on
// arrival); a window without seq cannot be told apart and is always stored. Beyond
// kMaxColourWindows the oldest objects are dropped, with one line. Left at zero bytes when nothing
// is to be written.
template <class R>
void saveColourConfigData(const std::list<R>& windows, bool append) {
  const std::string path = ColourConfigPath();
  if (path.empty()) {
    KYZ_LOGE("LogFileDir is empty");
    return;
  }
  Json::Value root(Json::arrayValue);
  bool hadContent = false;
  bool keptAsItWas = false;  // the old array, unchanged so far
  std::set<std::string> stored;
  if (append) {
    std::string text;
    bool exists = false;
    if (ReadWholeFile(path, &text, &exists) && !text.empty()) {
      hadContent = true;
      Json::Value old;
      if (ParseJson(text, &old) && old.isArray()) {
        root = old;
        keptAsItWas = true;
      }
      for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        R window;
        if (ColourRecordTraits<R>::FromJson(root[i], &window) && !window.seq.empty())
          stored.insert(window.seq);
      }
    }
  }
  for (const R& w : windows) {
    if (append && !w.seq.empty() && !stored.insert(w.seq).second) continue;
    root.append(ColourRecordTraits<R>::ToJson(w));
    keptAsItWas = false;
  }
  if (root.size() > kMaxColourWindows) {
    const Json::ArrayIndex dropped = root.size() - kMaxColourWindows;
    KYZ_LOGE("log colour windows: %u oldest of %u dropped, %u kept", dropped, root.size(), kMaxColourWindows);
    Json::Value kept(Json::arrayValue);
    for (Json::ArrayIndex i = dropped; i < root.size(); ++i) kept.append(root[i]);
    root = kept;
    keptAsItWas = false;
  }
  if (append && keptAsItWas) return;  // every window was there already
  const bool write = (append && hadContent) || !windows.empty();
  WriteOwnerOnlyFile(path, write ? Json::FastWriter().write(root) : std::string());
}

// The check at start and at every idle tick: open windows raise the file level (the last open one
// in file order stays), ended windows go to `pending`; when windows ended and none is open, the last
// ended window's default level comes back.
template <class R>
void dealLogColourLocalConfig(std::list<R>* pending, uint64_t nowSeconds) {
  using T = ColourRecordTraits<R>;
  pending->clear();
  std::list<R> windows;
  readColourConfigData(&windows);
  if (windows.empty()) return;
  const int64_t now = static_cast<int64_t>(static_cast<uint32_t>(nowSeconds));
  bool open = false;
  const R* lastEnded = nullptr;
  for (const R& w : windows) {
    if (T::Start(w) <= now && now < T::End(w)) {
      const int before = FileLogLevel();
      SetFileLogLevel(logLevelConvertToInt(T::Level(w)));
      KYZ_LOGE("start loglevel:%d", before);
      open = true;
    } else if (T::End(w) <= now) {
      pending->push_back(w);
      lastEnded = &w;
    }
  }
  if (lastEnded && !open) {
    const int level = logLevelConvertToInt(T::DefaultLevel(*lastEnded));
    SetFileLogLevel(level);
    KYZ_LOGE("reset loglevel:%d", level);
  }
}

// New windows: the first one open now sets the file level.
template <class R>
void enableLogColour(const std::list<R>& windows, uint64_t nowSeconds) {
  using T = ColourRecordTraits<R>;
  const int64_t now = static_cast<int64_t>(static_cast<uint32_t>(nowSeconds));
  for (const R& w : windows) {
    if (T::Start(w) <= now && now < T::End(w)) {
      SetFileLogLevel(logLevelConvertToInt(T::Level(w)));
      return;
    }
  }
}

// For each seq, removes the first window of the file that has it; the file is read once and, when a
// window went, rewritten once from the rest.
template <class R>
void removeColourWindows(const std::vector<std::string>& seqs) {
  if (seqs.empty()) return;
  std::list<R> windows;
  readColourConfigData(&windows);
  bool removed = false;
  for (const std::string& seq : seqs) {
    for (auto it = windows.begin(); it != windows.end(); ++it) {
      if (it->seq == seq) {
        windows.erase(it);
        removed = true;
        break;
      }
    }
  }
  if (removed) saveColourConfigData(windows, false);
}

}  // namespace logreport
