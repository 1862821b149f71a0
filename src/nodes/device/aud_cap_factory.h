// aud_cap_factory.h: where the graph gets its capture node. Creators are kept in a process-wide
// list of records; the first initialisation adds the platform capture node's own record (none on
// a platform without a capture node of its own), and every request gets the first node a creator
// makes: the type argument selects nothing.
// Threads: any thread (see dev_factory_list.h).
#pragma once

#include "nodes/device/aud_cap_base.h"

namespace PX {

struct AudCapFactory_s {
  CAudCapBase* (*creator)();
  AudCapFactory_s* next;
};

class CAudCapFactory {
 public:
  // Appends the record (kept, not copied); 0, or -1 for null or a record listed already.
  static int RegisterAudCap(AudCapFactory_s* record);
  // The argument is ignored; 0.
  static int AudCapFactoryInit(int type);
  // A new node for the caller to delete, or null when the list is empty or every creator fails.
  static CAudCapBase* CreateAudCap(int type);
  static int AudCapFactoryUnInit();
};

}  // namespace PX
