#include "platform/http/system_random.h"

#include <stdlib.h>

namespace nskyz {
namespace platform {

uint32_t SystemRandom32() { return arc4random(); }

}  // namespace platform
}  // namespace nskyz
