// repeated_ptr_field.h: the container behind repeated string, bytes and message fields.
// Threads: none of its own; used by the thread that owns the enclosing message.
// Elements are created by the container's creator function and owned by the container. Cleared
// elements past the current size stay allocated as spares that AddWithCreator hands out again.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace nskyz {
namespace av {

class MessageLite;

// The creator of a repeated field's elements. Message elements are returned as a MessageLite*
// converted to void*, so the engine can turn them back without knowing their class.
template <typename T>
void* __internal_new_creator() {
  if constexpr (std::is_base_of<MessageLite, T>::value) {
    return static_cast<void*>(static_cast<MessageLite*>(new T()));
  } else {
    return static_cast<void*>(new T());
  }
}

namespace internal {

class RepeatedPtrFieldBase {
 public:
  using Creator = void* (*)();

  explicit RepeatedPtrFieldBase(Creator creator) : creator_(creator) {}
  RepeatedPtrFieldBase(const RepeatedPtrFieldBase&) = delete;
  RepeatedPtrFieldBase& operator=(const RepeatedPtrFieldBase&) = delete;

  int size() const { return current_size_; }
  int allocated_size() const { return allocated_size_; }
  int total_size() const { return total_size_; }

  // The next element to fill: a spare when one is allocated, else a new one from the creator.
  void* AddWithCreator();
  void Reserve(int n);
  // Exchanges elements and sizes; the creators stay, so use it only between fields of one type.
  void Swap(RepeatedPtrFieldBase* other);
  // Indexed access; an index outside the current size is a programming error and aborts.
  void* RawGet(int index) const;
  // Empty every element in use, keep them as spares and set the size to 0.
  void ClearMessages();
  void ClearStrings();

 protected:
  // Frees every allocated element, spares included, then the pointer array.
  void DestroyElements(void (*destroy)(void*));

 private:
  Creator creator_;
  void** elements_ = nullptr;
  int current_size_ = 0;
  int allocated_size_ = 0;
  int total_size_ = 0;

  friend class ::nskyz::av::MessageLite;
};

// Typed view used by the generated accessors; it adds no data to the base.
template <typename T>
class RepeatedPtrField final : public RepeatedPtrFieldBase {
 public:
  RepeatedPtrField() : RepeatedPtrFieldBase(&__internal_new_creator<T>) {}
  ~RepeatedPtrField() { DestroyElements(&Destroy); }

  const T& Get(int index) const { return *Cast(RawGet(index)); }
  T* Mutable(int index) { return Cast(RawGet(index)); }
  T* Add() { return Cast(AddWithCreator()); }
  void Clear() {
    if constexpr (std::is_base_of<MessageLite, T>::value) {
      ClearMessages();
    } else {
      ClearStrings();
    }
  }

 private:
  static T* Cast(void* p) {
    if constexpr (std::is_base_of<MessageLite, T>::value) {
      return static_cast<T*>(static_cast<MessageLite*>(p));
    } else {
      return static_cast<T*>(p);
    }
  }
  static void Destroy(void* p) { delete Cast(p); }
};

}  // namespace internal
}  // namespace av
}  // namespace nskyz
