// aud_rnd_factory.h: where the graph gets its render node; the same list of creator records as the
// capture factory (aud_cap_factory.h), whose first initialisation adds the platform render node's
// own record (none on a platform without a render node of its own). The type argument selects
// nothing.
// Threads: any thread (see dev_factory_list.h).
#pragma once

#include "nodes/device/aud_rnd_base.h"

namespace PX {

struct AudRndFactory_s {
  CAudRndBase* (*creator)();
  AudRndFactory_s* next;
};

class CAudRndFactory {
 public:
  // Appends the record (kept, not copied); 0, or -1 for null or a record listed already.
  static int RegisterAudRnd(AudRndFactory_s* record);
  // The argument is ignored; 0.
  static int AudRndFactoryInit(int type);
  // A new node for the caller to delete, or null when the list is empty or every creator fails.
  static CAudRndBase* CreateAudRnd(int type);
  static int AudRndFactoryUnInit();
};

}  // namespace PX
