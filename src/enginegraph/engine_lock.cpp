#include "enginegraph/engine_lock.h"

namespace PX {

CSysLock g_lockEngine;

}  // namespace PX
