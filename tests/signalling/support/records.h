// Counted records made and decoded the way the codecs hand them out, for the framing tests.
#pragma once

#include <cstdint>
#include <vector>

#include "transport/binary/st_obj.h"
#include "transport/command/scope_ptr.h"

namespace sigtest {

// A fresh record held by its one reference.
template <class T>
nskyz::av::CScopePtr<T> Make() {
  nskyz::av::CScopePtr<T> p;
  p.Attach(new T());
  return p;
}

// Decodes `bytes` with Codec's allocating form; the record is handed out also when it failed.
template <class Codec, class Record>
bool Decode(std::vector<uint8_t> bytes, nskyz::av::CScopePtr<Record>& out) {
  Codec codec;
  nskyz::av::tag_pt_obj* raw = nullptr;
  const bool ok = codec.DecodeBuffer(bytes.empty() ? nullptr : bytes.data(),
                                     static_cast<uint32_t>(bytes.size()), &raw, nullptr);
  out.Attach(static_cast<Record*>(raw));
  return ok;
}

}  // namespace sigtest
