#include "signalling/report/av_node_wrapper.h"

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

bool AVNodeWrapper::GetInstance(AVNodeWrapper** out) {
  if (out == nullptr || !SingletonObjectManager::IsValid()) return false;
  AVObject* obj = nullptr;
  if (!SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kAVNodeWrapper, &obj))
    return false;
  *out = static_cast<AVNodeWrapper*>(obj);
  return true;
}

void AVNodeWrapper::SetNode(int path, int node, int retCode) {
  AVNodeWrapper* raw = nullptr;
  if (!GetInstance(&raw)) return;
  AVScopePtr<AVNodeWrapper> wrapper;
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
