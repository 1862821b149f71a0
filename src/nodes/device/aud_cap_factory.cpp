#include "nodes/device/aud_cap_factory.h"

#include "nodes/device/audio_unit_capture.h"
#include "nodes/device/dev_factory_list.h"

namespace PX {

namespace {

// The platform's capture node.
AudCapFactory_s g_builtinCap = {&CAudioUnitCapture::Create, nullptr};

CDevFactoryList<AudCapFactory_s, CAudCapBase>& List() {
  static CDevFactoryList<AudCapFactory_s, CAudCapBase> list(&g_builtinCap);
  return list;
}

}  // namespace

int CAudCapFactory::RegisterAudCap(AudCapFactory_s* record) { return List().Register(record); }

int CAudCapFactory::AudCapFactoryInit(int /*type*/) { return List().Init(); }

CAudCapBase* CAudCapFactory::CreateAudCap(int /*type*/) { return List().Create(); }

int CAudCapFactory::AudCapFactoryUnInit() { return List().UnInit(); }

}  // namespace PX
