// message_lite.h: the table-driven base of every protocol message.
// Threads: a message is used by one thread at a time and must not change between ByteSize() and
// the end of the write that follows it. The field tables and kEmptyString are immutable and shared.
//
// A generated class holds only its members and a static field table; one engine here parses,
// sizes, writes, clears and frees every class by walking that table. The bytes are the standard
// Protocol Buffers encoding, with repeated scalars written unpacked.
#pragma once

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/repeated_field.h>

#include <cstdint>
#include <string>

#include "protocol/base/repeated_ptr_field.h"

namespace nskyz {
namespace av {

namespace internal {
// Every string member points here until it is first written; never written to, never freed.
extern const std::string kEmptyString;
// What one parse has built against what it has read (message_lite.cpp).
class DecodeBudget;
}  // namespace internal

// Field type codes of the tables (the Protocol Buffers field-type numbers).
enum FieldTypeCode : uint8_t {
  kFieldDouble = 1,
  kFieldFloat = 2,
  kFieldInt64 = 3,
  kFieldUint64 = 4,
  kFieldInt32 = 5,
  kFieldFixed64 = 6,
  kFieldFixed32 = 7,
  kFieldBool = 8,
  kFieldString = 9,
  kFieldGroup = 10,  // never in a table
  kFieldMessage = 11,
  kFieldBytes = 12,
  kFieldUint32 = 13,
  kFieldEnum = 14,
  kFieldSfixed32 = 15,
  kFieldSfixed64 = 16,
  kFieldSint32 = 17,
  kFieldSint64 = 18,
};

// What the engine does with a field: one code per member type, wire form and repetition, so that
// sizing, writing, parsing and clearing take one dispatch per field.
enum FieldKind : uint8_t {
  kKindUnset = 0,  // an entry built without FieldKindOf; never in a generated table
  kKindUint32,     // uint32: 32-bit varint
  kKindInt32,      // int32, enum: varint, negative values sign-extended to 10 bytes
  kKindUint64,     // uint64, int64: 64-bit varint
  kKindSint32,     // zigzag 32-bit varint
  kKindSint64,     // zigzag 64-bit varint
  kKindBool,       // one-byte member, varint 0 or 1
  kKindFixed32,    // fixed32, sfixed32, float: 4 bytes
  kKindFixed64,    // fixed64, sfixed64, double: 8 bytes
  kKindString,     // string, bytes
  kKindMessage,
  kKindRepeatedUint32,
  kKindRepeatedInt32,
  kKindRepeatedUint64,
  kKindRepeatedSint32,
  kKindRepeatedSint64,
  kKindRepeatedBool,
  kKindRepeatedFixed32,
  kKindRepeatedFixed64,
  kKindRepeatedString,
  kKindRepeatedMessage,
};

constexpr FieldKind FieldKindOf(uint8_t type, uint8_t repeated) {
  FieldKind k = kKindUnset;
  switch (type) {
    case kFieldUint32:
      k = kKindUint32;
      break;
    case kFieldInt32:
    case kFieldEnum:
      k = kKindInt32;
      break;
    case kFieldUint64:
    case kFieldInt64:
      k = kKindUint64;
      break;
    case kFieldSint32:
      k = kKindSint32;
      break;
    case kFieldSint64:
      k = kKindSint64;
      break;
    case kFieldBool:
      k = kKindBool;
      break;
    case kFieldFixed32:
    case kFieldSfixed32:
    case kFieldFloat:
      k = kKindFixed32;
      break;
    case kFieldFixed64:
    case kFieldSfixed64:
    case kFieldDouble:
      k = kKindFixed64;
      break;
    case kFieldString:
    case kFieldBytes:
      k = kKindString;
      break;
    case kFieldMessage:
      k = kKindMessage;
      break;
    default:
      return kKindUnset;
  }
  return repeated ? static_cast<FieldKind>(k + (kKindRepeatedUint32 - kKindUint32)) : k;
}

// Bytes of the tag varint of a field number (number << 3).
constexpr uint8_t TagSizeOf(uint32_t number) {
  return number < (1u << 4)    ? 1
         : number < (1u << 11) ? 2
         : number < (1u << 18) ? 3
         : number < (1u << 25) ? 4
                               : 5;
}

// One entry of a class's field table. Its position in the table is its has-bit index. The last two
// bytes, derived from the others, save the engine from working them out per field and call; the
// generator fills them with FieldKindOf and TagSizeOf.
struct FieldInfo {
  uint32_t number;   // field number on the wire
  uint32_t offset;   // byte offset of the member within the message object
  uint8_t type;      // FieldTypeCode
  uint8_t repeated;  // 1 repeated, 0 singular
  uint8_t kind;      // FieldKindOf(type, repeated)
  uint8_t tag_size;  // TagSizeOf(number)
};
static_assert(sizeof(FieldInfo) == 12, "the derived bytes fill the entry's padding");

class MessageLite {
 public:
  static constexpr int kMaxFields = 128;
  static constexpr int kTotalBytesLimit = 64 << 20;  // every input stream the engine creates
  static constexpr int kRecursionLimit = 100;
  // A parse may build at most this many bytes of objects per byte it has read, plus the allowance.
  // An element of a repeated sub-message field is two bytes on the wire when empty but a whole
  // object in memory (with every singular sub-message below it), and any element needs those two
  // bytes anyway, so counting elements against bytes bounds nothing: the engine counts what it
  // builds. Records with content (a real id, a state) stay well below the bound, and the allowance
  // covers hundreds of empty ones; only long runs of empty or nearly empty elements reach it.
  static constexpr int64_t kDecodedBytesPerInputByte = 32;
  static constexpr int64_t kDecodedBytesAllowance = 256 << 10;

  MessageLite() = default;
  MessageLite(const MessageLite&) = delete;
  MessageLite& operator=(const MessageLite&) = delete;

  // Virtual operations, in slot order.
  virtual const FieldInfo* GetFieldInfoArray(int* count) const;
  virtual ~MessageLite();
  virtual std::string GetTypeName() const = 0;
  virtual MessageLite* New() const = 0;
  virtual bool IsInitialized() const = 0;
  virtual std::string InitializationErrorString() const;
  // Merging one message object into another is not supported; does nothing.
  virtual void CheckTypeAndMergeFrom(const MessageLite& other);
  virtual void SetHasField(int number);
  virtual uint8_t* SerializeWithCachedSizesToArray(uint8_t* target) const;
  virtual int GetCachedSize() const = 0;
  virtual void SharedDtor();

  // Engine.
  bool HasField(int number) const;
  void Clear();
  bool MergePartialFromCodedStream(google::protobuf::io::CodedInputStream* input);
  int ByteSize() const;
  void SerializeWithCachedSizes(google::protobuf::io::CodedOutputStream* output) const;

  // Parse calls; each clears the message first. The plain ones also require IsInitialized().
  bool ParseFromArray(const void* data, int size);
  bool ParsePartialFromArray(const void* data, int size);
  bool ParseFromString(const std::string& data);
  bool ParsePartialFromString(const std::string& data);
  bool ParseFromCodedStream(google::protobuf::io::CodedInputStream* input);
  bool ParsePartialFromCodedStream(google::protobuf::io::CodedInputStream* input);
  bool MergeFromCodedStream(google::protobuf::io::CodedInputStream* input);
  bool ParseFromZeroCopyStream(google::protobuf::io::ZeroCopyInputStream* input);
  bool ParsePartialFromZeroCopyStream(google::protobuf::io::ZeroCopyInputStream* input);
  bool ParseFromBoundedZeroCopyStream(google::protobuf::io::ZeroCopyInputStream* input, int size);
  bool ParsePartialFromBoundedZeroCopyStream(google::protobuf::io::ZeroCopyInputStream* input, int size);

  // Serialise calls; each runs ByteSize() first.
  bool SerializeToArray(void* data, int size) const;
  bool SerializePartialToArray(void* data, int size) const;
  bool SerializeToString(std::string* output) const;
  bool SerializePartialToString(std::string* output) const;
  bool AppendToString(std::string* output) const;
  bool AppendPartialToString(std::string* output) const;
  std::string SerializeAsString() const;
  std::string SerializePartialAsString() const;
  bool SerializeToCodedStream(google::protobuf::io::CodedOutputStream* output) const;
  bool SerializePartialToCodedStream(google::protobuf::io::CodedOutputStream* output) const;
  bool SerializeToZeroCopyStream(google::protobuf::io::ZeroCopyOutputStream* output) const;
  bool SerializePartialToZeroCopyStream(google::protobuf::io::ZeroCopyOutputStream* output) const;

 protected:
  bool HasBitAt(int index) const { return (_has_bits_[index >> 5] >> (index & 31)) & 1u; }
  void SetBitAt(int index) { _has_bits_[index >> 5] |= 1u << (index & 31); }

  mutable int _cached_size_ = 0;
  uint32_t _has_bits_[4] = {0, 0, 0, 0};

 private:
  bool ParseArrayImpl(const void* data, int size, bool partial);
  bool CheckInitializedForParse() const;
  void CheckInitializedForSerialize() const;
  uint8_t* WriteFields(uint8_t* target) const;
  // Table position of a field number, or -1.
  int FindField(int number) const;
  bool MergeWithin(google::protobuf::io::CodedInputStream* input, internal::DecodeBudget* budget);
  // Reads a length-delimited sub-message and merges it into sub.
  static bool ReadSubMessage(google::protobuf::io::CodedInputStream* input, MessageLite* sub,
                             internal::DecodeBudget* budget);
};

// Owned string for a member still at kEmptyString.
inline std::string* MutableStringMember(std::string** member) {
  if (*member == &internal::kEmptyString) *member = new std::string();
  return *member;
}

}  // namespace av
}  // namespace nskyz
