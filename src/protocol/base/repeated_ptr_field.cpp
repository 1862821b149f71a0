#include "protocol/base/repeated_ptr_field.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "protocol/base/message_lite.h"

namespace nskyz {
namespace av {
namespace internal {

namespace {
constexpr int kMinPointerCapacity = 4;
}  // namespace

void RepeatedPtrFieldBase::Reserve(int n) {
  if (n <= total_size_) return;
  int capacity = total_size_ * 2 > n ? total_size_ * 2 : n;
  if (capacity < kMinPointerCapacity) capacity = kMinPointerCapacity;
  void** grown = new void*[static_cast<size_t>(capacity)];
  if (allocated_size_ > 0)
    std::memcpy(grown, elements_, sizeof(void*) * static_cast<size_t>(allocated_size_));
  delete[] elements_;
  elements_ = grown;
  total_size_ = capacity;
}

void* RepeatedPtrFieldBase::AddWithCreator() {
  if (current_size_ < allocated_size_) return elements_[current_size_++];
  if (allocated_size_ == total_size_) Reserve(total_size_ + 1);
  ++allocated_size_;
  void* element = creator_();
  elements_[current_size_++] = element;
  return element;
}

void RepeatedPtrFieldBase::Swap(RepeatedPtrFieldBase* other) {
  std::swap(elements_, other->elements_);
  std::swap(current_size_, other->current_size_);
  std::swap(allocated_size_, other->allocated_size_);
  std::swap(total_size_, other->total_size_);
}

void* RepeatedPtrFieldBase::RawGet(int index) const {
  if (index < 0 || index >= current_size_) {
    std::fprintf(stderr, "fatal: repeated field index %d out of range (size %d)\n", index, current_size_);
    std::abort();
  }
  return elements_[index];
}

void RepeatedPtrFieldBase::ClearMessages() {
  for (int i = 0; i < current_size_; ++i) static_cast<MessageLite*>(elements_[i])->Clear();
  current_size_ = 0;
}

void RepeatedPtrFieldBase::ClearStrings() {
  for (int i = 0; i < current_size_; ++i) static_cast<std::string*>(elements_[i])->clear();
  current_size_ = 0;
}

void RepeatedPtrFieldBase::DestroyElements(void (*destroy)(void*)) {
  for (int i = 0; i < allocated_size_; ++i) destroy(elements_[i]);
  delete[] elements_;
  elements_ = nullptr;
  current_size_ = allocated_size_ = total_size_ = 0;
}

}  // namespace internal
}  // namespace av
}  // namespace nskyz
