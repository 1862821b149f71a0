// dirude_route_text.h: how the C bridge writes a server audio route's open ids for the host: each
// id of at most 20 characters followed by ",", longer ids left out, cut to the buffer's size - 1
// bytes and a NUL.
// Threads: a plain function.
#pragma once

#include <list>
#include <string>

namespace nskyz {
namespace av {

constexpr size_t kMaxRouteTextId = 20;

// Writes into buffer (size at least 1).
void WriteDirudeRouteText(const std::list<std::string>& ids, char* buffer, int size);

}  // namespace av
}  // namespace nskyz
