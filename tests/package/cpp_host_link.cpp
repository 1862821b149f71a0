// A C++ host's use of every interface object, linked against the installed library alone: the
// interfaces are pure virtual with inline destructors, so the link needs no C++ symbol of the
// library. Built, not run, by scripts/test-package (C++11).
#include "kyz/izkw_context.h"

class Delegate : public IZKWDelegate {
 public:
  void DeliverEvent(int, const char*) override {}
};

int main() {
  Delegate delegate;
  IZKWContext* context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
  context->SetZKWDelegate(&delegate);
  int sum = context->Poll() + context->GetRoom()->GetRoomType() +
            context->GetRoomManager()->GetMicState("ALL") + context->GetAudioCtrl()->GetMicState() +
            context->GetAudioEffectCtrl()->GetEffectsVolume() + context->GetPTT()->GetMicLevel() +
            ZKWSendCustomStreamData(nullptr, 0);
  context->SetZKWDelegate(nullptr);
  return sum == 0 ? 0 : 1;
}
