// av_context_nodes.h: the context's writes into the node records of the report service.
// Threads: any thread (the node wrapper guards its records).
#pragma once

#include <cstdint>

#include "report/av_node_wrapper.h"
#include "report/report_instance.h"

namespace nskyz {
namespace av {

inline void RecordNode(int path, int node, int64_t result) {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) {
    wrapper->SetNodeInternal(AVNodeWrapper::kKindNode, path, node, result);
  }
}

inline void ResetNodes(int kind, int resetId = 0) {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) wrapper->ResetNodeInternal(kind, resetId);
}

}  // namespace av
}  // namespace nskyz
