#include "engine/graph/engine_lock.h"

namespace PX {

CSysLock g_lockEngine;

}  // namespace PX
