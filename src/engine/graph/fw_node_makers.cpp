#include "engine/graph/fw_node_makers.h"

#include <mutex>

namespace PX {

namespace {

std::mutex g_makersLock;  // guards g_makers
CFWNodeMakers g_makers;

}  // namespace

void SetFWNodeMakers(const CFWNodeMakers* makers) {
  std::lock_guard<std::mutex> hold(g_makersLock);
  g_makers = makers ? *makers : CFWNodeMakers();
}

CFWNodeMakers GetFWNodeMakers() {
  std::lock_guard<std::mutex> hold(g_makersLock);
  return g_makers;
}

}  // namespace PX
