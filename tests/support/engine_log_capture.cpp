/*
 * Installs a static callback as the engine's log transport and gathers what it receives in one
 * global list. That list is shared by all instances, so only one capture should live at a time.
 */
#include "support/engine_log_capture.h"

namespace kyz_test {

namespace {

std::mutex g_lock;  // guards g_lines
std::vector<EngineLogCapture::Line> g_lines;

}  // namespace

EngineLogCapture::EngineLogCapture() {
  // Emptied before the callback goes in, so lines of an earlier capture do not show up.
  Clear();
  PYXO_SetLogTransportEx(&EngineLogCapture::OnLine);
}

EngineLogCapture::~EngineLogCapture() {
  PYXO_SetLogTransportEx(nullptr);
  PYXO_SetLogTransport(nullptr);
  PyxoLogSetLevel(PX::kPyxoDefaultLogLevel);
}

void EngineLogCapture::OnLine(int level, const char* tag, const char* text) {
  std::lock_guard<std::mutex> hold(g_lock);
  // A null tag or text is stored as an empty string, since std::string cannot be built from null.
  g_lines.push_back({level, tag ? tag : "", text ? text : ""});
}

std::vector<EngineLogCapture::Line> EngineLogCapture::Lines() const {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_lines;
}

std::vector<std::string> EngineLogCapture::Matching(const std::string& needle) const {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> hold(g_lock);
  for (const Line& l : g_lines) {
    if (l.text.find(needle) != std::string::npos) out.push_back(l.text);
  }
  return out;
}

void EngineLogCapture::Clear() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_lines.clear();
}

}  // namespace kyz_test
