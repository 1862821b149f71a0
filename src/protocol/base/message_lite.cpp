#include "protocol/base/message_lite.h"

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace io = google::protobuf::io;
using google::protobuf::RepeatedField;
using internal::RepeatedPtrFieldBase;

namespace internal {
const std::string kEmptyString;
}  // namespace internal

namespace {

enum WireType : uint32_t {
  kWireVarint = 0,
  kWireFixed64 = 1,
  kWireLengthDelimited = 2,
  kWireStartGroup = 3,
  kWireEndGroup = 4,
  kWireFixed32 = 5,
};

enum class ReadResult { kOk, kFailed, kUnknown };

uint32_t NaturalWireType(uint8_t type) {
  switch (type) {
    case kFieldDouble:
    case kFieldFixed64:
    case kFieldSfixed64:
      return kWireFixed64;
    case kFieldFloat:
    case kFieldFixed32:
    case kFieldSfixed32:
      return kWireFixed32;
    case kFieldString:
    case kFieldBytes:
    case kFieldMessage:
      return kWireLengthDelimited;
    default:
      return kWireVarint;
  }
}

bool IsPointerType(uint8_t type) {
  return type == kFieldString || type == kFieldBytes || type == kFieldMessage;
}

[[noreturn]] void FatalConsistency(const char* what, const MessageLite& m) {
  std::string name = m.GetTypeName();
  KYZ_LOGE("fatal: %s in message of type \"%s\"", what, name.c_str());
  std::fprintf(stderr, "fatal: %s in message of type \"%s\"\n", what, name.c_str());
  std::abort();
}

template <typename T>
T& Member(MessageLite* m, const FieldInfo& f) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(m) + f.offset);
}
template <typename T>
const T& Member(const MessageLite* m, const FieldInfo& f) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(m) + f.offset);
}

uint32_t ZigZag32(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
uint64_t ZigZag64(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int32_t UnZigZag32(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1)); }
int64_t UnZigZag64(uint64_t v) { return static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1)); }

// Scalars travel between the wire and the members as 64 "wire bits": the varint value (int32 and
// enum sign-extended, sint zigzagged) or the little-endian fixed-width pattern.
template <typename T>
uint64_t ToBits(uint8_t type, T v) {
  if constexpr (std::is_same<T, double>::value) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
  } else if constexpr (std::is_same<T, float>::value) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
  } else if constexpr (std::is_same<T, bool>::value) {
    return v ? 1 : 0;
  } else if constexpr (std::is_same<T, int32_t>::value) {
    if (type == kFieldSint32) return ZigZag32(v);
    if (type == kFieldSfixed32) return static_cast<uint32_t>(v);
    return static_cast<uint64_t>(static_cast<int64_t>(v));
  } else if constexpr (std::is_same<T, int64_t>::value) {
    if (type == kFieldSint64) return ZigZag64(v);
    return static_cast<uint64_t>(v);
  } else {
    return static_cast<uint64_t>(v);
  }
}

template <typename T>
T FromBits(uint8_t type, uint64_t b) {
  if constexpr (std::is_same<T, double>::value) {
    double v;
    std::memcpy(&v, &b, 8);
    return v;
  } else if constexpr (std::is_same<T, float>::value) {
    uint32_t low = static_cast<uint32_t>(b);
    float v;
    std::memcpy(&v, &low, 4);
    return v;
  } else if constexpr (std::is_same<T, bool>::value) {
    return b != 0;
  } else if constexpr (std::is_same<T, int32_t>::value) {
    if (type == kFieldSint32) return UnZigZag32(static_cast<uint32_t>(b));
    return static_cast<int32_t>(static_cast<uint32_t>(b));
  } else if constexpr (std::is_same<T, int64_t>::value) {
    if (type == kFieldSint64) return UnZigZag64(b);
    return static_cast<int64_t>(b);
  } else {
    return static_cast<T>(b);
  }
}

// Calls fn with a value of the member's C++ type for a scalar type code.
template <typename Fn>
auto DispatchScalar(uint8_t type, Fn&& fn) {
  switch (type) {
    case kFieldDouble:
      return fn(double{});
    case kFieldFloat:
      return fn(float{});
    case kFieldInt64:
    case kFieldSfixed64:
    case kFieldSint64:
      return fn(int64_t{});
    case kFieldUint64:
    case kFieldFixed64:
      return fn(uint64_t{});
    case kFieldUint32:
    case kFieldFixed32:
      return fn(uint32_t{});
    case kFieldBool:
      return fn(bool{});
    default:  // int32, enum, sfixed32, sint32
      return fn(int32_t{});
  }
}

size_t ValueSize(uint8_t type, uint64_t bits) {
  switch (NaturalWireType(type)) {
    case kWireFixed64:
      return 8;
    case kWireFixed32:
      return 4;
    default:
      return io::CodedOutputStream::VarintSize64(bits);
  }
}

uint8_t* WriteValue(uint8_t type, uint64_t bits, uint8_t* target) {
  switch (NaturalWireType(type)) {
    case kWireFixed64:
      return io::CodedOutputStream::WriteLittleEndian64ToArray(bits, target);
    case kWireFixed32:
      return io::CodedOutputStream::WriteLittleEndian32ToArray(static_cast<uint32_t>(bits), target);
    default:
      return io::CodedOutputStream::WriteVarint64ToArray(bits, target);
  }
}

bool ReadBits(io::CodedInputStream* input, uint8_t type, uint64_t* bits) {
  switch (NaturalWireType(type)) {
    case kWireFixed64:
      return input->ReadLittleEndian64(bits);
    case kWireFixed32: {
      uint32_t v;
      if (!input->ReadLittleEndian32(&v)) return false;
      *bits = v;
      return true;
    }
    default:
      return input->ReadVarint64(bits);
  }
}

uint64_t LoadSingular(const MessageLite* m, const FieldInfo& f) {
  return DispatchScalar(f.type, [&](auto zero) {
    using T = decltype(zero);
    return ToBits<T>(f.type, Member<T>(m, f));
  });
}

void StoreSingular(MessageLite* m, const FieldInfo& f, uint64_t bits) {
  DispatchScalar(f.type, [&](auto zero) {
    using T = decltype(zero);
    Member<T>(m, f) = FromBits<T>(f.type, bits);
  });
}

void AppendRepeated(MessageLite* m, const FieldInfo& f, uint64_t bits) {
  DispatchScalar(f.type, [&](auto zero) {
    using T = decltype(zero);
    Member<RepeatedField<T>>(m, f).Add(FromBits<T>(f.type, bits));
  });
}

// Skips one value of an unknown field. End-group tags are the caller's business.
bool SkipField(io::CodedInputStream* input, uint32_t tag) {
  switch (tag & 7) {
    case kWireVarint: {
      uint64_t v;
      return input->ReadVarint64(&v);
    }
    case kWireFixed64: {
      uint64_t v;
      return input->ReadLittleEndian64(&v);
    }
    case kWireFixed32: {
      uint32_t v;
      return input->ReadLittleEndian32(&v);
    }
    case kWireLengthDelimited: {
      uint32_t length;
      if (!input->ReadVarint32(&length) || length > static_cast<uint32_t>(INT_MAX)) return false;
      return input->Skip(static_cast<int>(length));
    }
    case kWireStartGroup: {
      if (!input->IncrementRecursionDepth()) return false;
      for (;;) {
        uint32_t inner = input->ReadTag();
        if (inner == 0) return false;
        if ((inner & 7) == kWireEndGroup) {
          if ((inner >> 3) != (tag >> 3)) return false;
          break;
        }
        if (!SkipField(input, inner)) return false;
      }
      input->DecrementRecursionDepth();
      return true;
    }
    default:
      return false;
  }
}

bool ReadLength(io::CodedInputStream* input, int* length) {
  uint32_t v;
  if (!input->ReadVarint32(&v) || v > static_cast<uint32_t>(INT_MAX)) return false;
  *length = static_cast<int>(v);
  return true;
}

bool ReadStringValue(io::CodedInputStream* input, std::string* s) {
  int length;
  return ReadLength(input, &length) && input->ReadString(s, length);
}

size_t TagSize(uint32_t number) { return io::CodedOutputStream::VarintSize32(number << 3); }

uint8_t* WriteTag(uint32_t number, uint32_t wire_type, uint8_t* target) {
  return io::CodedOutputStream::WriteVarint32ToArray((number << 3) | wire_type, target);
}

}  // namespace

MessageLite::~MessageLite() = default;

const FieldInfo* MessageLite::GetFieldInfoArray(int* count) const {
  *count = 0;
  return nullptr;
}

std::string MessageLite::InitializationErrorString() const {
  return "(cannot determine missing fields for lite message)";
}

void MessageLite::CheckTypeAndMergeFrom(const MessageLite&) {}

int MessageLite::FindField(int number) const {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    if (static_cast<int>(table[i].number) == number) return i;
  }
  return -1;
}

void MessageLite::SetHasField(int number) {
  int index = FindField(number);
  if (index >= 0) SetBitAt(index);
}

bool MessageLite::HasField(int number) const {
  int index = FindField(number);
  return index >= 0 && HasBitAt(index);
}

void MessageLite::Clear() {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    if (f.repeated) {
      if (f.type == kFieldMessage) {
        Member<RepeatedPtrFieldBase>(this, f).ClearMessages();
      } else if (f.type == kFieldString || f.type == kFieldBytes) {
        Member<RepeatedPtrFieldBase>(this, f).ClearStrings();
      } else {
        DispatchScalar(f.type, [&](auto zero) {
          using T = decltype(zero);
          Member<RepeatedField<T>>(this, f).Clear();
        });
      }
    } else if (f.type == kFieldMessage) {
      MessageLite* sub = Member<MessageLite*>(this, f);
      if (sub) sub->Clear();
    } else if (f.type == kFieldString || f.type == kFieldBytes) {
      std::string* s = Member<std::string*>(this, f);
      if (s && s != &internal::kEmptyString) s->clear();
    } else {
      StoreSingular(this, f, 0);
    }
  }
  std::memset(_has_bits_, 0, sizeof(_has_bits_));
}

void MessageLite::SharedDtor() {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    if (f.repeated) continue;
    if (f.type == kFieldMessage) {
      delete Member<MessageLite*>(this, f);
      Member<MessageLite*>(this, f) = nullptr;
    } else if (f.type == kFieldString || f.type == kFieldBytes) {
      std::string*& s = Member<std::string*>(this, f);
      if (s != &internal::kEmptyString) delete s;
      s = nullptr;
    }
  }
}

// ---- parse ----

bool MessageLite::ReadField(io::CodedInputStream* input, uint32_t tag, const FieldInfo& f, int index) {
  const uint32_t wire_type = tag & 7;

  if (f.type == kFieldMessage) {
    MessageLite* sub = f.repeated
                           ? static_cast<MessageLite*>(Member<RepeatedPtrFieldBase>(this, f).AddWithCreator())
                           : Member<MessageLite*>(this, f);
    int length;
    if (!ReadLength(input, &length)) return false;
    if (!input->IncrementRecursionDepth()) return false;
    io::CodedInputStream::Limit limit = input->PushLimit(length);
    if (!sub->MergePartialFromCodedStream(input) || !input->ConsumedEntireMessage()) return false;
    input->PopLimit(limit);
    input->DecrementRecursionDepth();
    if (!f.repeated) SetBitAt(index);
    return true;
  }
  if (f.type == kFieldString || f.type == kFieldBytes) {
    std::string* s = f.repeated
                         ? static_cast<std::string*>(Member<RepeatedPtrFieldBase>(this, f).AddWithCreator())
                         : MutableStringMember(&Member<std::string*>(this, f));
    if (!ReadStringValue(input, s)) return false;
    if (!f.repeated) SetBitAt(index);
    return true;
  }
  uint64_t bits;
  if (!f.repeated) {
    if (!ReadBits(input, f.type, &bits)) return false;
    StoreSingular(this, f, bits);
    SetBitAt(index);
    return true;
  }
  if (wire_type == kWireLengthDelimited) {  // packed
    int length;
    if (!ReadLength(input, &length)) return false;
    io::CodedInputStream::Limit limit = input->PushLimit(length);
    while (input->BytesUntilLimit() > 0) {
      if (!ReadBits(input, f.type, &bits)) return false;
      AppendRepeated(this, f, bits);
    }
    input->PopLimit(limit);
    return true;
  }
  do {
    if (!ReadBits(input, f.type, &bits)) return false;
    AppendRepeated(this, f, bits);
  } while (input->ExpectTag(tag));
  return true;
}

bool MessageLite::MergePartialFromCodedStream(io::CodedInputStream* input) {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  int hint = 0;  // fields mostly arrive in table order, so the scan starts after the last match
  for (;;) {
    const uint32_t tag = input->ReadTag();
    if (tag == 0) return true;
    const uint32_t number = tag >> 3;
    const uint32_t wire_type = tag & 7;
    int index = -1;
    for (int n = 0; n < count; ++n) {
      int i = hint + n < count ? hint + n : hint + n - count;
      if (table[i].number == number) {
        index = i;
        break;
      }
    }
    bool known = false;
    if (index >= 0) {
      const FieldInfo& f = table[index];
      const uint32_t natural = NaturalWireType(f.type);
      // A tag whose wire type the entry does not accept is an unknown field, never misread.
      known =
          wire_type == natural || (f.repeated && wire_type == kWireLengthDelimited && !IsPointerType(f.type));
    }
    if (!known) {
      if (wire_type == kWireEndGroup) return true;
      if (!SkipField(input, tag)) return false;
      continue;
    }
    hint = index;
    if (!ReadField(input, tag, table[index], index)) return false;
  }
}

bool MessageLite::CheckInitializedForParse() const {
  if (IsInitialized()) return true;
  std::string name = GetTypeName();
  std::string missing = InitializationErrorString();
  KYZ_LOGE("Can't parse message of type \"%s\" because it is missing required fields: %s", name.c_str(),
           missing.c_str());
  return false;
}

void MessageLite::CheckInitializedForSerialize() const {
  if (IsInitialized()) return;
  // A writer that forgot a required field: log it and write what is there rather than stop the host.
  std::string name = GetTypeName();
  std::string missing = InitializationErrorString();
  KYZ_LOGE("Can't serialize message of type \"%s\" because it is missing required fields: %s", name.c_str(),
           missing.c_str());
}

bool MessageLite::ParseArrayImpl(const void* data, int size, bool partial) {
  Clear();
  if (size < 0 || (size > 0 && data == nullptr)) return false;
  io::CodedInputStream input(static_cast<const uint8_t*>(data), size);
  input.SetTotalBytesLimit(kTotalBytesLimit);
  if (!MergePartialFromCodedStream(&input) || !input.ConsumedEntireMessage()) return false;
  return partial || CheckInitializedForParse();
}

bool MessageLite::ParseFromArray(const void* data, int size) { return ParseArrayImpl(data, size, false); }
bool MessageLite::ParsePartialFromArray(const void* data, int size) {
  return ParseArrayImpl(data, size, true);
}

bool MessageLite::ParseFromString(const std::string& data) {
  if (data.size() > static_cast<size_t>(INT_MAX)) return false;
  return ParseArrayImpl(data.data(), static_cast<int>(data.size()), false);
}
bool MessageLite::ParsePartialFromString(const std::string& data) {
  if (data.size() > static_cast<size_t>(INT_MAX)) return false;
  return ParseArrayImpl(data.data(), static_cast<int>(data.size()), true);
}

bool MessageLite::ParseFromCodedStream(io::CodedInputStream* input) {
  Clear();
  return MergePartialFromCodedStream(input) && CheckInitializedForParse();
}
bool MessageLite::ParsePartialFromCodedStream(io::CodedInputStream* input) {
  Clear();
  return MergePartialFromCodedStream(input);
}
bool MessageLite::MergeFromCodedStream(io::CodedInputStream* input) {
  return MergePartialFromCodedStream(input) && CheckInitializedForParse();
}

bool MessageLite::ParsePartialFromZeroCopyStream(io::ZeroCopyInputStream* in) {
  Clear();
  io::CodedInputStream input(in);
  input.SetTotalBytesLimit(kTotalBytesLimit);
  return MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage();
}
bool MessageLite::ParseFromZeroCopyStream(io::ZeroCopyInputStream* in) {
  return ParsePartialFromZeroCopyStream(in) && CheckInitializedForParse();
}

bool MessageLite::ParsePartialFromBoundedZeroCopyStream(io::ZeroCopyInputStream* in, int size) {
  Clear();
  if (size < 0) return false;
  io::CodedInputStream input(in);
  input.SetTotalBytesLimit(kTotalBytesLimit);
  input.PushLimit(size);
  return MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage() && input.BytesUntilLimit() == 0;
}
bool MessageLite::ParseFromBoundedZeroCopyStream(io::ZeroCopyInputStream* in, int size) {
  return ParsePartialFromBoundedZeroCopyStream(in, size) && CheckInitializedForParse();
}

// ---- size ----

int MessageLite::ByteSize() const {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    const size_t tag_size = TagSize(f.number);
    if (!f.repeated) {
      if (!HasBitAt(i)) continue;
      total += tag_size;
      if (f.type == kFieldMessage) {
        size_t sub = static_cast<size_t>(Member<MessageLite*>(this, f)->ByteSize());
        total += io::CodedOutputStream::VarintSize32(static_cast<uint32_t>(sub)) + sub;
      } else if (f.type == kFieldString || f.type == kFieldBytes) {
        size_t n = Member<std::string*>(this, f)->size();
        total += io::CodedOutputStream::VarintSize32(static_cast<uint32_t>(n)) + n;
      } else {
        total += ValueSize(f.type, LoadSingular(this, f));
      }
      continue;
    }
    if (f.type == kFieldMessage || f.type == kFieldString || f.type == kFieldBytes) {
      const RepeatedPtrFieldBase& rep = Member<RepeatedPtrFieldBase>(this, f);
      total += tag_size * static_cast<size_t>(rep.size());
      for (int e = 0; e < rep.size(); ++e) {
        size_t n = f.type == kFieldMessage
                       ? static_cast<size_t>(static_cast<const MessageLite*>(rep.RawGet(e))->ByteSize())
                       : static_cast<const std::string*>(rep.RawGet(e))->size();
        total += io::CodedOutputStream::VarintSize32(static_cast<uint32_t>(n)) + n;
      }
      continue;
    }
    DispatchScalar(f.type, [&](auto zero) {
      using T = decltype(zero);
      const RepeatedField<T>& rep = Member<RepeatedField<T>>(this, f);
      total += tag_size * static_cast<size_t>(rep.size());
      for (const T& v : rep) total += ValueSize(f.type, ToBits<T>(f.type, v));
    });
  }
  _cached_size_ = static_cast<int>(total);
  return _cached_size_;
}

// ---- write ----

uint8_t* MessageLite::WriteFields(uint8_t* target) const {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    const uint32_t wire_type = NaturalWireType(f.type);
    if (!f.repeated) {
      if (!HasBitAt(i)) continue;
      target = WriteTag(f.number, wire_type, target);
      if (f.type == kFieldMessage) {
        const MessageLite* sub = Member<MessageLite*>(this, f);
        target =
            io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(sub->GetCachedSize()), target);
        target = sub->WriteFields(target);
      } else if (f.type == kFieldString || f.type == kFieldBytes) {
        target = io::CodedOutputStream::WriteStringWithSizeToArray(*Member<std::string*>(this, f), target);
      } else {
        target = WriteValue(f.type, LoadSingular(this, f), target);
      }
      continue;
    }
    if (f.type == kFieldMessage || f.type == kFieldString || f.type == kFieldBytes) {
      const RepeatedPtrFieldBase& rep = Member<RepeatedPtrFieldBase>(this, f);
      for (int e = 0; e < rep.size(); ++e) {
        target = WriteTag(f.number, wire_type, target);
        if (f.type == kFieldMessage) {
          const MessageLite* sub = static_cast<const MessageLite*>(rep.RawGet(e));
          target = io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(sub->GetCachedSize()),
                                                               target);
          target = sub->WriteFields(target);
        } else {
          target = io::CodedOutputStream::WriteStringWithSizeToArray(
              *static_cast<const std::string*>(rep.RawGet(e)), target);
        }
      }
      continue;
    }
    DispatchScalar(f.type, [&](auto zero) {
      using T = decltype(zero);
      for (const T& v : Member<RepeatedField<T>>(this, f)) {
        target = WriteTag(f.number, wire_type, target);
        target = WriteValue(f.type, ToBits<T>(f.type, v), target);
      }
    });
  }
  return target;
}

uint8_t* MessageLite::SerializeWithCachedSizesToArray(uint8_t* target) const {
  const int size = GetCachedSize();
  uint8_t* end = WriteFields(target);
  if (end - target != size) FatalConsistency("size changed between sizing and writing", *this);
  return end;
}

void MessageLite::SerializeWithCachedSizes(io::CodedOutputStream* output) const {
  const int size = GetCachedSize();
  uint8_t* direct = output->GetDirectBufferForNBytesAndAdvance(size);
  if (direct) {
    SerializeWithCachedSizesToArray(direct);
    return;
  }
  std::string buffer(static_cast<size_t>(size), '\0');
  SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(&buffer[0]));
  output->WriteRaw(buffer.data(), size);
}

bool MessageLite::SerializePartialToArray(void* data, int size) const {
  const int needed = ByteSize();
  if (needed > size) return false;
  if (needed > 0) SerializeWithCachedSizesToArray(static_cast<uint8_t*>(data));
  return true;
}
bool MessageLite::SerializeToArray(void* data, int size) const {
  CheckInitializedForSerialize();
  return SerializePartialToArray(data, size);
}

bool MessageLite::AppendPartialToString(std::string* output) const {
  const size_t old = output->size();
  const int size = ByteSize();
  output->resize(old + static_cast<size_t>(size));
  if (size > 0) SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(&(*output)[old]));
  return true;
}
bool MessageLite::AppendToString(std::string* output) const {
  CheckInitializedForSerialize();
  return AppendPartialToString(output);
}
bool MessageLite::SerializePartialToString(std::string* output) const {
  output->clear();
  return AppendPartialToString(output);
}
bool MessageLite::SerializeToString(std::string* output) const {
  output->clear();
  return AppendToString(output);
}
std::string MessageLite::SerializeAsString() const {
  std::string out;
  SerializeToString(&out);
  return out;
}
std::string MessageLite::SerializePartialAsString() const {
  std::string out;
  SerializePartialToString(&out);
  return out;
}

bool MessageLite::SerializePartialToCodedStream(io::CodedOutputStream* output) const {
  ByteSize();
  SerializeWithCachedSizes(output);
  return !output->HadError();
}
bool MessageLite::SerializeToCodedStream(io::CodedOutputStream* output) const {
  CheckInitializedForSerialize();
  return SerializePartialToCodedStream(output);
}
bool MessageLite::SerializePartialToZeroCopyStream(io::ZeroCopyOutputStream* output) const {
  io::CodedOutputStream coded(output);
  return SerializePartialToCodedStream(&coded);
}
bool MessageLite::SerializeToZeroCopyStream(io::ZeroCopyOutputStream* output) const {
  CheckInitializedForSerialize();
  return SerializePartialToZeroCopyStream(output);
}

}  // namespace av
}  // namespace nskyz
