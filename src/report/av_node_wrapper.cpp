#include "report/av_node_wrapper.h"

#include <algorithm>

namespace nskyz {
namespace av {

namespace {
constexpr int kResetAllPaths = 0x10000;
}  // namespace

bool AVNodeWrapper::GetInstance(AVNodeWrapper** out) {
  static AVNodeWrapper* instance = new AVNodeWrapper();  // lives until unload
  if (!out) return false;
  instance->AddRef();
  *out = instance;
  return true;
}

void AVNodeWrapper::SetNodeInternal(int kind, int path, int node, int64_t result) {
  if (kind != kKindNode) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_nodes.push_back({path, node, result});
}

void AVNodeWrapper::SetNodeInternal(int kind, const AVBasicInfoRecord::tagBasicInfo* record) {
  if (kind != kKindBasicInfo || !record) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_basicInfo = *record;
  m_hasBasicInfo = true;
}

void AVNodeWrapper::ResetNodeInternal(int kind, int resetId) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (kind == kKindBasicInfo) {
    m_basicInfo = AVBasicInfoRecord::tagBasicInfo();
    m_hasBasicInfo = false;
    m_resets.push_back(-kKindBasicInfo);
    return;
  }
  if (kind == kKindRoomInfo) {
    m_resets.push_back(-kKindRoomInfo);
    return;
  }
  if (kind != kKindNode) return;
  m_resets.push_back(resetId);
  if (resetId == kResetAllPaths) {
    m_nodes.clear();
    return;
  }
  m_nodes.erase(
      std::remove_if(m_nodes.begin(), m_nodes.end(), [resetId](const Node& n) { return n.path == resetId; }),
      m_nodes.end());
}

void AVNodeWrapper::ResetQualityInternal(int kind) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_qualityResets.push_back(kind);
}

std::vector<AVNodeWrapper::Node> AVNodeWrapper::Nodes() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_nodes;
}

std::vector<int> AVNodeWrapper::Resets() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_resets;
}

std::vector<int> AVNodeWrapper::QualityResets() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_qualityResets;
}

bool AVNodeWrapper::HasBasicInfo() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hasBasicInfo;
}

AVBasicInfoRecord::tagBasicInfo AVNodeWrapper::BasicInfo() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_basicInfo;
}

void AVNodeWrapper::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_nodes.clear();
  m_resets.clear();
  m_qualityResets.clear();
  m_hasBasicInfo = false;
  m_basicInfo = AVBasicInfoRecord::tagBasicInfo();
}

}  // namespace av
}  // namespace nskyz
