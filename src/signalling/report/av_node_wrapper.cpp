/*
 * Forwards progress nodes to the registered wrapper: each static call looks it up, makes one
 * virtual call and drops the reference, or does nothing when the lookup fails.
 */
#include "signalling/report/av_node_wrapper.h"

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/report/report_slot.h"

namespace nskyz {
namespace av {

bool AVNodeWrapper::GetInstance(AVNodeWrapper** out) {
  return GetReportResident(SingletonObjectManager::kAVNodeWrapper, out);
}

void AVNodeWrapper::SetNode(int path, int node, int retCode) {
  AVNodeWrapper* raw = nullptr;
  if (!GetInstance(&raw)) return;
  AVScopePtr<AVNodeWrapper> wrapper;
  // Attach takes over the reference GetInstance obtained, so leaving the scope releases it.
  wrapper.Attach(raw);
  wrapper->SetNodeInternal(kKindNode, path, node, retCode);
}

void AVNodeWrapper::ResetNode(int selector) {
  AVNodeWrapper* raw = nullptr;
  if (!GetInstance(&raw)) return;
  AVScopePtr<AVNodeWrapper> wrapper;
  wrapper.Attach(raw);
  wrapper->ResetNodeInternal(kKindNode, selector);
}

}  // namespace av
}  // namespace nskyz
