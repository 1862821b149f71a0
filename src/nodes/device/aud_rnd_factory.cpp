/*
 * Forwards registration, initialisation, creation and teardown of render nodes to one shared list
 * of creator records, handed the platform's own record.
 */
#include "nodes/device/aud_rnd_factory.h"

#include "nodes/device/audio_unit_render.h"
#include "nodes/device/dev_factory_list.h"

namespace PX {

namespace {

// The platform's render node.
AudRndFactory_s g_builtinRnd = {&CAudioUnitRender::Create, nullptr};

CDevFactoryList<AudRndFactory_s, CAudRndBase>& List() {
  // Built on first use, so even a registration during static initialisation finds a constructed
  // list.
  static CDevFactoryList<AudRndFactory_s, CAudRndBase> list(&g_builtinRnd);
  return list;
}

}  // namespace

int CAudRndFactory::RegisterAudRnd(AudRndFactory_s* record) { return List().Register(record); }

int CAudRndFactory::AudRndFactoryInit(int /*type*/) { return List().Init(); }

CAudRndBase* CAudRndFactory::CreateAudRnd(int /*type*/) { return List().Create(); }

int CAudRndFactory::AudRndFactoryUnInit() { return List().UnInit(); }

}  // namespace PX
