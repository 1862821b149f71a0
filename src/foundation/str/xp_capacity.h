// xp_capacity.h: the storage shared by strutf8, strutf16 and stream: a capacity, a length and a
// heap buffer of capacity + 1 units that is terminated whenever it exists, with one growth rule.
// Threads: none; the owning object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nskyz {
namespace av {
namespace xp {
namespace detail {

// Refusals go to the portability layer's log channel: the log writer itself stores its text in
// these strings, so it cannot sit below them.
void ReportRefusedRequest(uint64_t units, uint64_t limit);
void ReportFailedAllocation(uint64_t units);

// Capacity for a request of r units (wanted length + 1): twice the highest power of two not
// above r, so 1 -> 2, 5 -> 8, 8 -> 16. r must be at least 1.
inline uint64_t CapacityForRequest(uint64_t r) { return (uint64_t{1} << (63 - __builtin_clzll(r))) << 1; }

// kMaxRequestUnits: the largest request the owner accepts (terminator included).
template <typename Unit, uint64_t kMaxRequestUnits>
struct unit_buffer {
  // Field order is part of the classes' data model: capacity, length, data.
  uint32_t capacity = 0;  // units the buffer holds before its terminator
  uint32_t length = 0;    // units in use
  Unit* data = nullptr;   // capacity + 1 units, or null when empty

  unit_buffer() = default;
  unit_buffer(const unit_buffer&) = delete;
  unit_buffer& operator=(const unit_buffer&) = delete;
  ~unit_buffer() { std::free(data); }

  void take(unit_buffer& other) {
    std::free(data);
    capacity = other.capacity;
    length = other.length;
    data = other.data;
    other.capacity = other.length = 0;
    other.data = nullptr;
  }

  void reset() {
    std::free(data);
    data = nullptr;
    capacity = length = 0;
  }

  bool contains(const void* p) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    auto b = reinterpret_cast<uintptr_t>(data);
    return data && a >= b && a < b + (uint64_t{capacity} + 1) * sizeof(Unit);
  }

  // Makes room for r units. A request that fits changes nothing unless shrink is set and r is
  // below half the capacity; r = 0 with shrink frees the buffer. Refused requests and failed
  // allocations leave everything as it was and return false.
  bool room(uint64_t r, bool shrink) {
    if (r == 0) {
      if (shrink) reset();
      return true;
    }
    if (r > kMaxRequestUnits) {
      ReportRefusedRequest(r, kMaxRequestUnits);
      return false;
    }
    if (data && r <= capacity && !(shrink && r < capacity / 2)) return true;
    uint64_t cap = CapacityForRequest(r);
    Unit* p = static_cast<Unit*>(std::realloc(data, (cap + 1) * sizeof(Unit)));
    if (!p) {
      ReportFailedAllocation(cap + 1);
      return false;
    }
    if (!data) p[0] = 0;
    data = p;
    capacity = static_cast<uint32_t>(cap);
    if (length > capacity) length = capacity;  // shrinking: the caller sets the new length next
    return true;
  }

  void set_length(uint32_t n) {
    length = n;
    data[n] = 0;
  }

  // Replaces the content with n units; null or n = 0 empties and frees.
  bool assign(const Unit* src, uint64_t n) {
    if (!src || n == 0) {
      reset();
      return true;
    }
    if (contains(src)) {
      // The source lives in our own buffer, which may move; copy it out first.
      Unit* copy = static_cast<Unit*>(std::malloc(n * sizeof(Unit)));
      if (!copy) return false;
      std::memcpy(copy, src, n * sizeof(Unit));
      bool ok = assign(copy, n);
      std::free(copy);
      return ok;
    }
    if (!room(n + 1, true)) return false;
    std::memcpy(data, src, n * sizeof(Unit));
    set_length(static_cast<uint32_t>(n));
    return true;
  }

  // Appends n units; null or n = 0 appends nothing.
  bool append(const Unit* src, uint64_t n) {
    if (!src || n == 0) return true;
    uint64_t newLength = uint64_t{length} + n;
    ptrdiff_t offset = contains(src) ? src - data : -1;
    if (newLength >= capacity || !data) {
      if (!room(newLength + 1, false)) return false;
    }
    if (offset >= 0) src = data + offset;
    std::memmove(data + length, src, n * sizeof(Unit));
    set_length(static_cast<uint32_t>(newLength));
    return true;
  }

  // Sets the length to n (0 frees); new units are left as they are.
  bool resize(uint64_t n) {
    if (n == 0) {
      reset();
      return true;
    }
    if (!room(n + 1, true)) return false;
    set_length(static_cast<uint32_t>(n));
    return true;
  }
};

}  // namespace detail
}  // namespace xp
}  // namespace av
}  // namespace nskyz
