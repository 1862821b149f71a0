/*
 * Parses, sizes, writes, clears and frees messages by walking the FieldInfo table that a concrete
 * message returns, reaching each member by its byte offset. Parsing goes through
 * MergePartialFromCodedStream, which opens a DecodeBudget, into MergeWithin, which matches tags to
 * table entries and recurses through ReadSubMessage with the same budget. Writing takes two passes
 * in a fixed order: ByteSize stores a size in the message and those below it, then WriteFields
 * uses the stored sizes as length prefixes. A message must not change between the two. Presence
 * bits are numbered by table position, not by field number.
 */
#include "protocol/base/message_lite.h"

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <cinttypes>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace io = google::protobuf::io;
using google::protobuf::RepeatedField;
using internal::RepeatedPtrFieldBase;

namespace internal {
// Shared by string members that have no string of their own. It is recognised by address, not by
// content, so Clear must not modify it and SharedDtor must not delete it.
const std::string kEmptyString;
}  // namespace internal

namespace {

// The low three bits of a tag; the field number is the rest. Tag 26, for example, is field 3 (26
// >> 3) with wire type 2 (26 & 7).
enum WireType : uint32_t {
  kWireVarint = 0,
  kWireFixed64 = 1,
  kWireLengthDelimited = 2,
  kWireStartGroup = 3,
  kWireEndGroup = 4,
  kWireFixed32 = 5,
};

enum class ReadResult { kOk, kFailed, kUnknown };

// Ends the process after reporting to both the log and stderr. It serves broken internal rules,
// such as a bad table entry or a message changed during writing; bad input makes a parse return
// false instead.
[[noreturn]] void FatalConsistency(const char* what, const MessageLite& m) {
  std::string name = m.GetTypeName();
  KYZ_LOGE("fatal: %s in message of type \"%s\"", what, name.c_str());
  std::fprintf(stderr, "fatal: %s in message of type \"%s\"\n", what, name.c_str());
  std::abort();
}

// The offset counts bytes from the address of the MessageLite part of the object, so a table is
// valid for objects of its own class and no other.
void* MemberAddress(MessageLite* m, const FieldInfo& f) { return reinterpret_cast<char*>(m) + f.offset; }
template <typename T>
T& Member(MessageLite* m, const FieldInfo& f) {
  // Nothing checks T against the entry: the caller picks it from f.kind, and from f.type where one
  // kind covers several C++ types. A wrong T would read or write the neighbouring members.
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(m) + f.offset);
}
const void* MemberAddress(const MessageLite* m, const FieldInfo& f) {
  return reinterpret_cast<const char*>(m) + f.offset;
}
template <typename T>
const T& Member(const MessageLite* m, const FieldInfo& f) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(m) + f.offset);
}

// Small magnitudes of either sign become small varints: 0, -1, 1, -2 give 0, 1, 2, 3. For -1 the
// left side is 0xFFFFFFFE, and v >> 31 spreads the sign into 0xFFFFFFFF, so the xor leaves 1. The
// shift left is done unsigned because the sign bit may fall off.
uint32_t ZigZag32(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
uint64_t ZigZag64(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
// The low bit holds the sign: ~(v & 1) + 1 is 0 for an even v and all ones for an odd one. For v =
// 3, 1 ^ 0xFFFFFFFF is 0xFFFFFFFE, which is -2.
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
  // The value handed to fn is a zero that serves to carry a type: callers take decltype of it to
  // name the RepeatedField they need. The return type is deduced from these branches together, so
  // fn must return the same type for each of them.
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

// Skips one value of an unknown field. End-group tags are the caller's business.
bool SkipField(io::CodedInputStream* input, uint32_t tag) {
  // The value is read or stepped over according to its wire type alone, since no table entry
  // describes it. False means the input is malformed or ends early, and the parse must stop.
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
      // Skip takes an int, so a length above INT_MAX is refused before the cast could turn it
      // negative.
      if (!input->ReadVarint32(&length) || length > static_cast<uint32_t>(INT_MAX)) return false;
      return input->Skip(static_cast<int>(length));
    }
    case kWireStartGroup: {
      // Groups nest through recursion here, so they count against the stream's depth limit just as
      // sub-messages do; without this, deeply nested groups could exhaust the stack.
      if (!input->IncrementRecursionDepth()) return false;
      for (;;) {
        uint32_t inner = input->ReadTag();
        // A zero tag means the input or the enclosing limit ran out before the group was closed.
        if (inner == 0) return false;
        if ((inner & 7) == kWireEndGroup) {
          // The closing tag must carry the number of the opening one: a group opened by tag 43
          // (field 5, type 3) is closed by tag 44 (field 5, type 4).
          if ((inner >> 3) != (tag >> 3)) return false;
          break;
        }
        if (!SkipField(input, inner)) return false;
      }
      input->DecrementRecursionDepth();
      return true;
    }
    // Wire types 6 and 7 have no meaning, and an end-group tag that reaches this point has no
    // group to close.
    default:
      return false;
  }
}

// Reads the length prefix of a string, sub-message or packed run. The stream's Limit and
// ReadString work in int, so a value above INT_MAX fails here and a successful result is not
// negative.
bool ReadLength(io::CodedInputStream* input, int* length) {
  uint32_t v;
  if (!input->ReadVarint32(&v) || v > static_cast<uint32_t>(INT_MAX)) return false;
  *length = static_cast<int>(v);
  return true;
}

}  // namespace

namespace internal {

// The bytes of objects one parse has built, held against the bytes it has read so far: at every
// point the parse stops once it holds more than kDecodedBytesPerInputByte times what it read, plus
// kDecodedBytesAllowance. Objects are counted as the engine lays them out (object extent, every
// default sub-message below it, pointer slots, string and scalar capacity), each block with the
// allocator's overhead. Spares kept from an earlier parse cost nothing: they are already there, but
// they are noted, since a fresh parse of the same content builds them.
class DecodeBudget {
 public:
  // Bytes the stream had consumed before this parse earn no credit: reading is measured from the
  // position at construction.
  explicit DecodeBudget(const io::CodedInputStream* input) : start_(input->CurrentPosition()) {}

  // Adds what was just built; false once the bound is passed.
  bool Charge(const io::CodedInputStream* input, size_t bytes) {
    // The total counts up and is not lowered when a block is replaced, so a buffer that grew twice
    // has been charged for both sizes. The test runs at each charge against the bytes read up to
    // that moment; bytes that would come later cannot make up for it.
    built_ += static_cast<int64_t>(bytes);
    const int64_t read = input->CurrentPosition() - start_;
    if (built_ <= MessageLite::kDecodedBytesPerInputByte * read + MessageLite::kDecodedBytesAllowance)
      return true;
    exceeded_ = true;
    return false;
  }
  // Marks a total that may be too low, because something already allocated was filled without a
  // charge. MergePartialFromCodedStream then cannot accept the message on this budget alone.
  void NoteReused() { reused_ = true; }
  // The input holds what the message does not write back: an unknown field, fields out of order.
  void NoteNotAsWritten() { notAsWritten_ = true; }
  bool notAsWritten() const { return notAsWritten_; }
  bool exceeded() const { return exceeded_; }
  bool reused() const { return reused_; }
  int64_t built() const { return built_; }
  int64_t read(const io::CodedInputStream* input) const { return input->CurrentPosition() - start_; }

 private:
  // One budget belongs to one top-level parse and is passed by pointer into the nested ones, so
  // the sums below cover the whole tree of messages.
  const int start_;
  int64_t built_ = 0;
  bool exceeded_ = false;
  bool reused_ = false;
  bool notAsWritten_ = false;
};

}  // namespace internal

namespace {

using internal::DecodeBudget;

constexpr size_t kAllocationOverhead = 16;  // what the allocator adds to every block

// Rounds up to eight bytes and adds the overhead: 1 byte costs 8 + 16 = 24, 24 bytes cost 40, 25
// bytes cost 48. Zero bytes mean no block and cost nothing.
size_t Block(size_t bytes) { return bytes == 0 ? 0 : (bytes + 7) / 8 * 8 + kAllocationOverhead; }

// MemberSize answers with the size of one scalar container for all of them, which holds only while
// these sizes agree.
static_assert(sizeof(RepeatedField<bool>) == sizeof(RepeatedField<uint64_t>) &&
                  sizeof(RepeatedField<float>) == sizeof(RepeatedField<double>),
              "every scalar container has one size");

// The width of the member inside the object, not of what it points to: a string or sub-message
// counts as one pointer here. DefaultFootprint adds it to the offset to find where the member
// ends.
size_t MemberSize(const FieldInfo& f) {
  switch (f.kind) {
    case kKindBool:
      return 1;
    case kKindUint32:
    case kKindInt32:
    case kKindSint32:
    case kKindFixed32:
      return 4;
    case kKindUint64:
    case kKindSint64:
    case kKindFixed64:
      return 8;
    case kKindString:
    case kKindMessage:
      return sizeof(void*);
    case kKindRepeatedString:
    case kKindRepeatedMessage:
      return sizeof(RepeatedPtrFieldBase);
    default:
      return sizeof(RepeatedField<uint64_t>);
  }
}

// The bytes a default-made message takes: its object and every singular sub-message below it
// (the constructors make them all).
size_t DefaultFootprint(const MessageLite* m) {
  int count = 0;
  const FieldInfo* table = m->GetFieldInfoArray(&count);
  // The object's size is not in the table, so it is taken as the farthest member end, and at least
  // the base class. If that end is a 4-byte member at offset 40, the extent is 44, which Block
  // rounds to 48 and charges as 64.
  size_t extent = sizeof(MessageLite);
  size_t below = 0;
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    if (f.offset + MemberSize(f) > extent) extent = f.offset + MemberSize(f);
    if (f.kind == kKindMessage) {
      // Follows the real pointers of the element just made, so nested defaults are counted as they
      // exist; a null one adds nothing.
      const MessageLite* sub = Member<MessageLite*>(m, f);
      if (sub) below += DefaultFootprint(sub);
    }
  }
  return Block(extent) + below;
}

// Reads a string value, charging the heap its content takes beyond what the string held.
bool ReadStringValue(io::CodedInputStream* input, std::string* s, DecodeBudget* budget) {
  // The capacity is taken before the read because ReadString may replace the buffer; comparing the
  // two afterwards shows whether the value needed a new one.
  const size_t capacity = s->capacity();
  int length;
  if (!ReadLength(input, &length) || !input->ReadString(s, length)) return false;
  if (s->capacity() <= capacity) {
    // A capacity above that of an empty string means a heap buffer was already there and has been
    // filled again. Short values held inside the string object itself are not reuse, as a fresh
    // parse would not allocate for them either.
    if (length > 0 && capacity > std::string().capacity()) budget->NoteReused();
    return true;
  }
  // Charged after the content is read, so the string's own bytes already count in its favour.
  return budget->Charge(input, Block(s->capacity()));
}

// The next element of a repeated string or message field, with what taking it built charged:
// a new element (footprint gives its size) and a grown pointer array. Null once over budget.
void* AddElement(io::CodedInputStream* input, RepeatedPtrFieldBase& rep, DecodeBudget* budget,
                 size_t (*footprint)(void*)) {
  // Both counts are taken before the add: a changed allocated_size tells a new element from a
  // reused spare, and a changed total_size tells that the pointer array grew.
  const int allocated = rep.allocated_size();
  const int capacity = rep.total_size();
  void* element = rep.AddWithCreator();
  size_t built = 0;
  if (rep.allocated_size() != allocated)
    built += footprint(element);
  else
    budget->NoteReused();
  // A grown array is charged at its whole new size. With 8-byte pointers, growing to 4 slots costs
  // Block(32) = 48.
  if (rep.total_size() != capacity) built += Block(sizeof(void*) * static_cast<size_t>(rep.total_size()));
  if (built > 0 && !budget->Charge(input, built)) return nullptr;
  return element;
}

// Covers the string object alone; ReadStringValue charges the heap buffer of its content
// separately.
size_t StringFootprint(void*) { return Block(sizeof(std::string)); }
size_t MessageFootprint(void* element) { return DefaultFootprint(static_cast<MessageLite*>(element)); }

}  // namespace

// Frees no members. By the time a base destructor runs, a virtual call reaches the base version of
// GetFieldInfoArray and finds an empty table, so SharedDtor has to be called while the derived
// class is still intact.
MessageLite::~MessageLite() = default;

// An empty table is a valid answer: such a message parses by skipping fields as unknown, has size
// 0 and writes nothing.
const FieldInfo* MessageLite::GetFieldInfoArray(int* count) const {
  *count = 0;
  return nullptr;
}

std::string MessageLite::InitializationErrorString() const {
  return "(cannot determine missing fields for lite message)";
}

void MessageLite::CheckTypeAndMergeFrom(const MessageLite&) {}

// Turns a field number into its table position, which is also its presence bit. Returns -1 for a
// number not in the table, and the first match if one were listed twice.
int MessageLite::FindField(int number) const {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    if (static_cast<int>(table[i].number) == number) return i;
  }
  return -1;
}

// A number the table does not hold is ignored without a report.
void MessageLite::SetHasField(int number) {
  int index = FindField(number);
  if (index >= 0) SetBitAt(index);
}

bool MessageLite::HasField(int number) const {
  int index = FindField(number);
  return index >= 0 && HasBitAt(index);
}

// Resets values but keeps the allocated objects, so the next parse into this message can reuse
// them; that reuse is what DecodeBudget::NoteReused records.
void MessageLite::Clear() {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    switch (f.kind) {
      case kKindUint32:
      case kKindInt32:
      case kKindSint32:
      case kKindFixed32:
        std::memset(MemberAddress(this, f), 0, 4);  // 0.0f has the same bytes
        break;
      case kKindUint64:
      case kKindSint64:
      case kKindFixed64:
        std::memset(MemberAddress(this, f), 0, 8);
        break;
      case kKindBool:
        Member<bool>(this, f) = false;
        break;
      case kKindString: {
        std::string* str = Member<std::string*>(this, f);
        // The shared string is skipped because clearing it would write to an object that other
        // messages point to.
        if (str && str != &internal::kEmptyString) str->clear();
        break;
      }
      case kKindMessage: {
        MessageLite* sub = Member<MessageLite*>(this, f);
        // The sub-message is emptied, not deleted: ReadSubMessage refuses a null member, so the
        // pointer must stay usable. Its absence is expressed by the presence bit alone.
        if (sub) sub->Clear();
        break;
      }
      case kKindRepeatedString:
        Member<RepeatedPtrFieldBase>(this, f).ClearStrings();
        break;
      case kKindRepeatedMessage:
        Member<RepeatedPtrFieldBase>(this, f).ClearMessages();
        break;
      default:  // repeated scalars
        // The containers of different scalars are different types, so the type code has to select
        // the right one before Clear can be called on it.
        DispatchScalar(f.type, [&](auto zero) {
          using T = decltype(zero);
          Member<RepeatedField<T>>(this, f).Clear();
        });
        break;
    }
  }
  // Without this, the zeroed fields would still count as present and be written out as explicit
  // zeros.
  std::memset(_has_bits_, 0, sizeof(_has_bits_));
}

void MessageLite::SharedDtor() {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    // Repeated members are containers held inside the object rather than pointers, so there is
    // nothing here to delete for them.
    if (f.repeated) continue;
    if (f.type == kFieldMessage) {
      delete Member<MessageLite*>(this, f);
      Member<MessageLite*>(this, f) = nullptr;
    } else if (f.type == kFieldString || f.type == kFieldBytes) {
      std::string*& s = Member<std::string*>(this, f);
      // The shared string belongs to no message. Setting the pointers to null afterwards makes a
      // second call harmless, since deleting null does nothing.
      if (s != &internal::kEmptyString) delete s;
      s = nullptr;
    }
  }
}

// ---- parse ----

namespace {

// Reads the elements of a repeated scalar field: packed (wire type 2) or one element followed by
// more with the same tag. read(input, &value) reads one element.
template <typename T, typename Read>
bool ReadRepeatedElements(io::CodedInputStream* input, uint32_t tag, RepeatedField<T>& rep, Read read) {
  T v;
  if ((tag & 7) == kWireLengthDelimited) {
    int length;
    if (!ReadLength(input, &length)) return false;
    // The limit makes an element that would run past the packed length fail instead of eating into
    // the next field. A length of zero adds no elements and succeeds.
    io::CodedInputStream::Limit limit = input->PushLimit(length);
    while (input->BytesUntilLimit() > 0) {
      if (!read(input, &v)) return false;
      rep.Add(v);
    }
    input->PopLimit(limit);
    return true;
  }
  // Consumes a run of elements with the same tag without going back to the table lookup. ExpectTag
  // may decline a matching tag, for example at the end of a buffer; MergeWithin then reads that
  // tag normally and comes back here, so no element is lost.
  do {
    if (!read(input, &v)) return false;
    rep.Add(v);
  } while (input->ExpectTag(tag));
  return true;
}

// The same, charging a grown element array.
template <typename T, typename Read>
bool ReadRepeated(io::CodedInputStream* input, DecodeBudget* budget, uint32_t tag, RepeatedField<T>& rep,
                  Read read) {
  const int capacity = rep.Capacity();
  // Existing capacity may date from an earlier parse or from an earlier run of this one. The two
  // are not told apart; the cost of the second case is an extra check at the end.
  if (capacity > 0) budget->NoteReused();
  if (!ReadRepeatedElements(input, tag, rep, read)) return false;
  // Charged once after the whole run, when its bytes have been read. Growth within the run is seen
  // only as the final capacity.
  return rep.Capacity() == capacity ||
         budget->Charge(input, Block(sizeof(T) * static_cast<size_t>(rep.Capacity())));
}

bool ReadU32(io::CodedInputStream* in, uint32_t* v) { return in->ReadVarint32(v); }
bool ReadI32(io::CodedInputStream* in, int32_t* v) {
  uint32_t x;
  if (!in->ReadVarint32(&x)) return false;  // the low 32 bits of a sign-extended varint
  *v = static_cast<int32_t>(x);
  return true;
}
bool ReadU64(io::CodedInputStream* in, uint64_t* v) { return in->ReadVarint64(v); }
bool ReadS32(io::CodedInputStream* in, int32_t* v) {
  uint32_t x;
  if (!in->ReadVarint32(&x)) return false;
  *v = UnZigZag32(x);
  return true;
}
bool ReadS64(io::CodedInputStream* in, int64_t* v) {
  uint64_t x;
  if (!in->ReadVarint64(&x)) return false;
  *v = UnZigZag64(x);
  return true;
}
bool ReadBool(io::CodedInputStream* in, bool* v) {
  uint64_t x;  // a bool is true for any non-zero varint, however long
  if (!in->ReadVarint64(&x)) return false;
  *v = x != 0;
  return true;
}
// Fixed-width values are copied as bytes, so one reader serves integer and floating members.
template <typename T>
bool ReadFixed32(io::CodedInputStream* in, T* v) {
  // The value is copied by its bit pattern, so a member of another width would be overrun or left
  // half filled.
  static_assert(sizeof(T) == 4, "four-byte member");
  uint32_t x;
  if (!in->ReadLittleEndian32(&x)) return false;
  std::memcpy(v, &x, 4);
  return true;
}
template <typename T>
bool ReadFixed64(io::CodedInputStream* in, T* v) {
  static_assert(sizeof(T) == 8, "eight-byte member");
  uint64_t x;
  if (!in->ReadLittleEndian64(&x)) return false;
  std::memcpy(v, &x, 8);
  return true;
}
// For singular members, where the kind gives the width but not whether the member is an integer or
// a float; an untyped copy of four bytes suits them alike.
bool ReadFixed32Bytes(io::CodedInputStream* in, void* member) {
  uint32_t x;
  if (!in->ReadLittleEndian32(&x)) return false;
  std::memcpy(member, &x, 4);
  return true;
}
bool ReadFixed64Bytes(io::CodedInputStream* in, void* member) {
  uint64_t x;
  if (!in->ReadLittleEndian64(&x)) return false;
  std::memcpy(member, &x, 8);
  return true;
}

// The natural wire type of each kind, singular or repeated.
constexpr uint8_t kKindWireType[] = {
    0xFF,                  // unset
    kWireVarint,           // uint32
    kWireVarint,           // int32
    kWireVarint,           // uint64
    kWireVarint,           // sint32
    kWireVarint,           // sint64
    kWireVarint,           // bool
    kWireFixed32,          // fixed32
    kWireFixed64,          // fixed64
    kWireLengthDelimited,  // string
    kWireLengthDelimited,  // message
    kWireVarint,           // repeated uint32
    kWireVarint,           // repeated int32
    kWireVarint,           // repeated uint64
    kWireVarint,           // repeated sint32
    kWireVarint,           // repeated sint64
    kWireVarint,           // repeated bool
    kWireFixed32,          // repeated fixed32
    kWireFixed64,          // repeated fixed64
    kWireLengthDelimited,  // repeated string
    kWireLengthDelimited,  // repeated message
};
// The table above is indexed by kind, so its order must follow the kind values. A kind added
// without a row fails to compile here.
static_assert(sizeof(kKindWireType) == kKindRepeatedMessage + 1, "one wire type per kind");

// 0xFF cannot equal a wire type, which is at most 7, so an entry whose kind is unset or out of
// range matches no tag and its input is skipped as unknown.
uint32_t KindWireType(uint8_t kind) { return kind <= kKindRepeatedMessage ? kKindWireType[kind] : 0xFF; }

// A repeated scalar also accepts its elements packed.
bool AcceptsPacked(uint8_t kind) { return kind >= kKindRepeatedUint32 && kind <= kKindRepeatedFixed64; }

}  // namespace

bool MessageLite::ReadSubMessage(io::CodedInputStream* input, MessageLite* sub, DecodeBudget* budget) {
  // Also the path by which an exhausted budget stops a repeated message: AddElement returns null
  // and it ends here.
  if (!sub) return false;
  int length;
  if (!ReadLength(input, &length)) return false;
  // Bounds the nesting of messages, since MergeWithin and this method call each other once per
  // level.
  if (!input->IncrementRecursionDepth()) return false;
  io::CodedInputStream::Limit limit = input->PushLimit(length);
  // MergeWithin also returns true on a stray end-group tag, so ConsumedEntireMessage is needed to
  // confirm that the body ended exactly at its limit. It has to be asked before PopLimit, which
  // resets that state. On failure the limit and depth are not restored, so false must end the
  // whole parse.
  if (!sub->MergeWithin(input, budget) || !input->ConsumedEntireMessage()) return false;
  input->PopLimit(limit);
  input->DecrementRecursionDepth();
  return true;
}

namespace {
// Set while a parse checks that its result parses again from its own bytes.
thread_local bool t_checkingReparse = false;
}  // namespace

bool MessageLite::MergePartialFromCodedStream(io::CodedInputStream* input) {
  // Each top-level call starts a new budget; nested messages go through MergeWithin and share this
  // one.
  DecodeBudget budget(input);
  if (MergeWithin(input, &budget)) {
    // The bound is checked against the bytes read so far, in the order they came, and skipped
    // unknown fields count as read: the message's own bytes (known fields only, in field order)
    // may have less to show when the objects are built. Bytes that are the message's own, and
    // what stays within the allowance from nothing kept of an earlier parse, re-parse anyway;
    // anything else is parsed once more from its serialisation, and refused when that would be.
    if (t_checkingReparse ||
        (!budget.reused() && (budget.built() <= kDecodedBytesAllowance ||
                              (!budget.notAsWritten() && budget.read(input) == ByteSize())))) {
      return true;
    }
    // Reached when the bytes read may differ from the bytes the message writes. A packed run does
    // that without being marked: three one-byte values with a one-byte tag take 1 + 1 + 3 = 5
    // bytes packed, but are written as 3 x 2 = 6.
    const std::string own = SerializePartialAsString();
    // A new object holds nothing from an earlier parse, so its budget is charged for everything it
    // builds.
    std::unique_ptr<MessageLite> again(New());
    // The inner parse comes back through this method. The flag makes it accept what stays within
    // its bound, without starting another check; it is per thread, so parses elsewhere are not
    // affected.
    t_checkingReparse = true;
    const bool reparsed = again->ParsePartialFromString(own);
    t_checkingReparse = false;
    // The copy served as a test and is dropped; the result is what this object already holds.
    if (reparsed) return true;
    std::string name = GetTypeName();
    KYZ_LOGE("Can't parse message of type \"%s\": its own %zu bytes would build more than the bound allows",
             name.c_str(), own.size());
    return false;
  }
  // An exceeded budget is the failure logged here. Malformed or truncated input returns false with
  // no message.
  if (budget.exceeded()) {
    std::string name = GetTypeName();
    KYZ_LOGE("Can't parse message of type \"%s\": %" PRId64 " bytes read would build more than %" PRId64
             " bytes of objects",
             name.c_str(), budget.read(input), budget.built());
  }
  return false;
}

// Adds to what the message holds: a repeated field gains elements, a singular scalar or string
// takes the last value read, and a sub-message met twice is merged into the same object.
bool MessageLite::MergeWithin(io::CodedInputStream* input, DecodeBudget* budget) {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  // Starting at the end makes the first guess wrap to entry 0: with 3 entries, last is 2 and last
  // + 1 is out of range, so next is 0.
  int last = count > 0 ? count - 1 : 0;  // the entry of the last field read (none yet: the first is next)
  int previous = -1;                     // the entry of the last field read, -1 before the first
  for (;;) {
    const uint32_t tag = input->ReadTag();
    // Zero covers both a proper end and a failed read; callers that need to tell them apart ask
    // ConsumedEntireMessage.
    if (tag == 0) return true;
    const uint32_t number = tag >> 3;
    const uint32_t wire_type = tag & 7;
    // The field after the last one is the likeliest, then the last one again (a repeated
    // message), then the rest of the table.
    int index = -1;
    if (count > 0) {
      const int next = last + 1 < count ? last + 1 : 0;
      if (table[next].number == number) {
        index = next;
      } else if (table[last].number == number) {
        index = last;
      } else {
        // A linear search, reached when fields come out of order, are left out by the sender or
        // are unknown.
        for (int i = 0; i < count; ++i) {
          if (table[i].number == number) {
            index = i;
            break;
          }
        }
      }
    }
    // A tag whose wire type the entry does not accept is an unknown field, never misread.
    if (index >= 0 && wire_type != KindWireType(table[index].kind) &&
        !(wire_type == kWireLengthDelimited && AcceptsPacked(table[index].kind))) {
      // Tag 10, for example, is field 1 with wire type 2: if entry 1 is a singular uint32, its
      // bytes are skipped by length. A repeated uint32 would take the same tag as a packed run.
      index = -1;
    }
    if (index < 0) {
      // An end-group tag closes something this level did not open, so reading stops and the caller
      // decides whether that is an error.
      if (wire_type == kWireEndGroup) return true;
      // The skipped bytes are not kept, so the field is gone when the message is written again.
      if (!SkipField(input, tag)) return false;
      budget->NoteNotAsWritten();
      continue;
    }
    // The message writes its fields in table order: one read out of it is not the message's bytes.
    if (index < previous) budget->NoteNotAsWritten();
    // Kept apart from last, which starts at the final entry to aim the first guess; comparing with
    // that would report the first field as out of order.
    previous = index;
    last = index;
    const FieldInfo& f = table[index];
    bool ok = true;
    switch (f.kind) {
      case kKindUint32:
        ok = ReadU32(input, &Member<uint32_t>(this, f));
        break;
      case kKindInt32:
        ok = ReadI32(input, &Member<int32_t>(this, f));
        break;
      case kKindUint64:
        ok = ReadU64(input, &Member<uint64_t>(this, f));
        break;
      case kKindSint32:
        ok = ReadS32(input, &Member<int32_t>(this, f));
        break;
      case kKindSint64:
        ok = ReadS64(input, &Member<int64_t>(this, f));
        break;
      case kKindBool:
        ok = ReadBool(input, &Member<bool>(this, f));
        break;
      case kKindFixed32:
        ok = ReadFixed32Bytes(input, MemberAddress(this, f));
        break;
      case kKindFixed64:
        ok = ReadFixed64Bytes(input, MemberAddress(this, f));
        break;
      case kKindString: {
        std::string*& member = Member<std::string*>(this, f);
        // A member still pointing at the shared string needs a string object of its own, and that
        // object is charged before it is asked for. Over budget, the member is left as it was.
        ok = member != &internal::kEmptyString || budget->Charge(input, StringFootprint(nullptr));
        ok = ok && ReadStringValue(input, MutableStringMember(&member), budget);
        break;
      }
      case kKindMessage:
        // No charge for the object itself: a singular sub-message was made along with its parent
        // and counted in the parent's footprint.
        ok = ReadSubMessage(input, Member<MessageLite*>(this, f), budget);
        break;
      case kKindRepeatedUint32:
        ok = ReadRepeated(input, budget, tag, Member<RepeatedField<uint32_t>>(this, f), ReadU32);
        break;
      case kKindRepeatedInt32:
        ok = ReadRepeated(input, budget, tag, Member<RepeatedField<int32_t>>(this, f), ReadI32);
        break;
      case kKindRepeatedUint64:
        // One kind covers signed and unsigned 64-bit varints, and the type code picks the
        // container that is really there.
        ok = f.type == kFieldInt64
                 ? ReadRepeated(input, budget, tag, Member<RepeatedField<int64_t>>(this, f),
                                [](io::CodedInputStream* in, int64_t* v) {
                                  return in->ReadVarint64(reinterpret_cast<uint64_t*>(v));
                                })
                 : ReadRepeated(input, budget, tag, Member<RepeatedField<uint64_t>>(this, f), ReadU64);
        break;
      case kKindRepeatedSint32:
        ok = ReadRepeated(input, budget, tag, Member<RepeatedField<int32_t>>(this, f), ReadS32);
        break;
      case kKindRepeatedSint64:
        ok = ReadRepeated(input, budget, tag, Member<RepeatedField<int64_t>>(this, f), ReadS64);
        break;
      case kKindRepeatedBool:
        ok = ReadRepeated(input, budget, tag, Member<RepeatedField<bool>>(this, f), ReadBool);
        break;
      case kKindRepeatedFixed32:
        // Three container types share this kind. The wire form is the same four bytes; the choice
        // matters for the element type of the container.
        ok = f.type == kFieldFloat
                 ? ReadRepeated(input, budget, tag, Member<RepeatedField<float>>(this, f), ReadFixed32<float>)
             : f.type == kFieldSfixed32
                 ? ReadRepeated(input, budget, tag, Member<RepeatedField<int32_t>>(this, f),
                                ReadFixed32<int32_t>)
                 : ReadRepeated(input, budget, tag, Member<RepeatedField<uint32_t>>(this, f),
                                ReadFixed32<uint32_t>);
        break;
      case kKindRepeatedFixed64:
        ok = f.type == kFieldDouble ? ReadRepeated(input, budget, tag, Member<RepeatedField<double>>(this, f),
                                                   ReadFixed64<double>)
             : f.type == kFieldSfixed64
                 ? ReadRepeated(input, budget, tag, Member<RepeatedField<int64_t>>(this, f),
                                ReadFixed64<int64_t>)
                 : ReadRepeated(input, budget, tag, Member<RepeatedField<uint64_t>>(this, f),
                                ReadFixed64<uint64_t>);
        break;
      case kKindRepeatedString: {
        // The element joins the field before its value is read, so a failure leaves a partly read
        // element behind in a message whose parse returns false.
        void* element = AddElement(input, Member<RepeatedPtrFieldBase>(this, f), budget, StringFootprint);
        ok = element && ReadStringValue(input, static_cast<std::string*>(element), budget);
        break;
      }
      case kKindRepeatedMessage: {
        void* element = AddElement(input, Member<RepeatedPtrFieldBase>(this, f), budget, MessageFootprint);
        ok = ReadSubMessage(input, static_cast<MessageLite*>(element), budget);
        break;
      }
      default:
        FatalConsistency("a field table entry without its kind", *this);
    }
    if (!ok) return false;
    // Set after the value was read in full, and by table position, which is how ByteSize and
    // WriteFields look it up. It relies on the singular kinds being numbered below the repeated
    // ones.
    if (f.kind < kKindRepeatedUint32) SetBitAt(index);  // repeated fields have no presence
  }
}

// Refuses the message on the parse side, while CheckInitializedForSerialize logs the same
// condition and lets the write go on.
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
  // The old content goes before the arguments are checked, so a refused call still empties the
  // message. If the parse fails later, the fields read up to then remain.
  Clear();
  // Null with size 0 is accepted as an empty message; null with a positive size is not.
  if (size < 0 || (size > 0 && data == nullptr)) return false;
  io::CodedInputStream input(static_cast<const uint8_t*>(data), size);
  input.SetTotalBytesLimit(kTotalBytesLimit);
  // Without the second test, input that stops at a stray end-group tag would pass although bytes
  // remain behind it.
  if (!MergePartialFromCodedStream(&input) || !input.ConsumedEntireMessage()) return false;
  return partial || CheckInitializedForParse();
}

bool MessageLite::ParseFromArray(const void* data, int size) { return ParseArrayImpl(data, size, false); }
bool MessageLite::ParsePartialFromArray(const void* data, int size) {
  return ParseArrayImpl(data, size, true);
}

bool MessageLite::ParseFromString(const std::string& data) {
  // A string too long for an int is refused before ParseArrayImpl runs, so in this case the
  // message keeps its old content.
  if (data.size() > static_cast<size_t>(INT_MAX)) return false;
  return ParseArrayImpl(data.data(), static_cast<int>(data.size()), false);
}
bool MessageLite::ParsePartialFromString(const std::string& data) {
  if (data.size() > static_cast<size_t>(INT_MAX)) return false;
  return ParseArrayImpl(data.data(), static_cast<int>(data.size()), true);
}

// The stream is the caller's, and so are its limits. Whether it was consumed to a proper end is
// not checked here; the caller can still ask the stream.
bool MessageLite::ParseFromCodedStream(io::CodedInputStream* input) {
  Clear();
  return MergePartialFromCodedStream(input) && CheckInitializedForParse();
}
bool MessageLite::ParsePartialFromCodedStream(io::CodedInputStream* input) {
  Clear();
  return MergePartialFromCodedStream(input);
}
// No Clear, so fields already set stay unless the input replaces them. The required fields may
// therefore come partly from the earlier content.
bool MessageLite::MergeFromCodedStream(io::CodedInputStream* input) {
  return MergePartialFromCodedStream(input) && CheckInitializedForParse();
}

bool MessageLite::ParsePartialFromZeroCopyStream(io::ZeroCopyInputStream* in) {
  Clear();
  io::CodedInputStream input(in);
  // This stream is created here, so its size limit has to be set here too, unlike that of a stream
  // passed in by the caller.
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
  // A source that ends early at a field boundary also counts as a proper end, so the last test is
  // needed: with size 10 and 6 bytes available, 4 remain until the limit and the parse fails.
  return MergePartialFromCodedStream(&input) && input.ConsumedEntireMessage() && input.BytesUntilLimit() == 0;
}
bool MessageLite::ParseFromBoundedZeroCopyStream(io::ZeroCopyInputStream* in, int size) {
  return ParsePartialFromBoundedZeroCopyStream(in, size) && CheckInitializedForParse();
}

// ---- size ----

namespace {

size_t Varint32Size(uint32_t v) { return io::CodedOutputStream::VarintSize32(v); }
size_t Varint64Size(uint64_t v) { return io::CodedOutputStream::VarintSize64(v); }
// A negative int32 is sign-extended to 64 bits before it is written, and 64 bits in groups of 7
// need 10 bytes. WriteInt32 must keep to the same rule or the sizes would disagree.
size_t Int32Size(int32_t v) { return v < 0 ? 10 : Varint32Size(static_cast<uint32_t>(v)); }

template <typename T, typename Size>
size_t RepeatedSize(const RepeatedField<T>& rep, size_t tag_size, Size size) {
  // Elements are written unpacked, so the tag counts once per element: the values 1 and 300 with a
  // one-byte tag take 2 + 1 + 2 = 5 bytes.
  size_t total = tag_size * static_cast<size_t>(rep.size());
  for (const T& v : rep) total += size(v);
  return total;
}

// The tag of an entry with its natural wire type; most tags are one byte.
uint8_t* WriteTag(const FieldInfo& f, uint32_t wire_type, uint8_t* target) {
  const uint32_t tag = (f.number << 3) | wire_type;
  // tag_size comes from the table and must be the varint length of the tag. Field 15 as a varint
  // gives 120 and fits in one byte; field 16 gives 128 and needs two.
  if (f.tag_size == 1) {
    *target = static_cast<uint8_t>(tag);
    return target + 1;
  }
  return io::CodedOutputStream::WriteVarint32ToArray(tag, target);
}

uint8_t* WriteVarint32(uint32_t v, uint8_t* target) {
  return io::CodedOutputStream::WriteVarint32ToArray(v, target);
}
uint8_t* WriteVarint64(uint64_t v, uint8_t* target) {
  return io::CodedOutputStream::WriteVarint64ToArray(v, target);
}
uint8_t* WriteInt32(int32_t v, uint8_t* target) {
  return v < 0 ? WriteVarint64(static_cast<uint64_t>(static_cast<int64_t>(v)), target)
               : WriteVarint32(static_cast<uint32_t>(v), target);
}
template <typename T>
uint8_t* WriteFixed32(const T& v, uint8_t* target) {
  // Copying the bits through an integer leaves the byte order to the library and works for
  // integers, floats and raw byte arrays of this width.
  uint32_t x;
  std::memcpy(&x, &v, 4);
  return io::CodedOutputStream::WriteLittleEndian32ToArray(x, target);
}
template <typename T>
uint8_t* WriteFixed64(const T& v, uint8_t* target) {
  uint64_t x;
  std::memcpy(&x, &v, 8);
  return io::CodedOutputStream::WriteLittleEndian64ToArray(x, target);
}

template <typename T, typename Write>
uint8_t* WriteRepeated(const FieldInfo& f, uint32_t wire_type, const RepeatedField<T>& rep, uint8_t* target,
                       Write write) {
  // Writes a tag before each element, matching RepeatedSize, and an empty field writes nothing at
  // all.
  for (const T& v : rep) {
    target = WriteTag(f, wire_type, target);
    target = write(v, target);
  }
  return target;
}

}  // namespace

// Computes the size and stores it, here and in each sub-message it visits, so it has to run again
// after a change and before writing. It does this on a const object: serialising a message
// modifies its cached sizes.
int MessageLite::ByteSize() const {
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    const size_t tag_size = f.tag_size;
    // Presence decides, not the value: a uint32 set to 0 still takes its tag and one byte. The
    // test is limited to singular kinds because repeated ones have no bit.
    if (f.kind < kKindRepeatedUint32 && !HasBitAt(i)) continue;
    if (f.kind == kKindUint32) {  // most fields of the protocols: no dispatch
      total += tag_size + Varint32Size(Member<uint32_t>(this, f));
      continue;
    }
    switch (f.kind) {
      case kKindUint32:
        total += tag_size + Varint32Size(Member<uint32_t>(this, f));
        break;
      case kKindInt32:
        total += tag_size + Int32Size(Member<int32_t>(this, f));
        break;
      case kKindUint64:
        total += tag_size + Varint64Size(Member<uint64_t>(this, f));
        break;
      case kKindSint32:
        total += tag_size + Varint32Size(ZigZag32(Member<int32_t>(this, f)));
        break;
      case kKindSint64:
        total += tag_size + Varint64Size(ZigZag64(Member<int64_t>(this, f)));
        break;
      case kKindBool:
        total += tag_size + 1;
        break;
      case kKindFixed32:
        total += tag_size + 4;
        break;
      case kKindFixed64:
        total += tag_size + 8;
        break;
      case kKindString: {
        const size_t n = Member<std::string*>(this, f)->size();
        // Tag, length prefix and content: 200 bytes with a one-byte tag take 1 + 2 + 200 = 203, as
        // lengths from 128 up need a second prefix byte.
        total += tag_size + Varint32Size(static_cast<uint32_t>(n)) + n;
        break;
      }
      case kKindMessage: {
        // The call also leaves the size in the sub-message, where WriteFields reads it back for
        // the prefix. A present but empty sub-message still costs its tag and a zero length byte.
        const size_t sub = static_cast<size_t>(Member<MessageLite*>(this, f)->ByteSize());
        total += tag_size + Varint32Size(static_cast<uint32_t>(sub)) + sub;
        break;
      }
      case kKindRepeatedUint32:
        total += RepeatedSize(Member<RepeatedField<uint32_t>>(this, f), tag_size, Varint32Size);
        break;
      case kKindRepeatedInt32:
        total += RepeatedSize(Member<RepeatedField<int32_t>>(this, f), tag_size, Int32Size);
        break;
      case kKindRepeatedUint64:
        total += f.type == kFieldInt64
                     ? RepeatedSize(Member<RepeatedField<int64_t>>(this, f), tag_size,
                                    [](int64_t v) { return Varint64Size(static_cast<uint64_t>(v)); })
                     : RepeatedSize(Member<RepeatedField<uint64_t>>(this, f), tag_size, Varint64Size);
        break;
      case kKindRepeatedSint32:
        total += RepeatedSize(Member<RepeatedField<int32_t>>(this, f), tag_size,
                              [](int32_t v) { return Varint32Size(ZigZag32(v)); });
        break;
      case kKindRepeatedSint64:
        total += RepeatedSize(Member<RepeatedField<int64_t>>(this, f), tag_size,
                              [](int64_t v) { return Varint64Size(ZigZag64(v)); });
        break;
      case kKindRepeatedBool:
        total += (tag_size + 1) * static_cast<size_t>(Member<RepeatedField<bool>>(this, f).size());
        break;
      case kKindRepeatedFixed32:
      case kKindRepeatedFixed64:
        DispatchScalar(f.type, [&](auto zero) {
          using T = decltype(zero);
          // The width depends on nothing but the type, so the elements need not be visited.
          total += (tag_size + sizeof(T)) * static_cast<size_t>(Member<RepeatedField<T>>(this, f).size());
        });
        break;
      case kKindRepeatedString:
      case kKindRepeatedMessage: {
        const RepeatedPtrFieldBase& rep = Member<RepeatedPtrFieldBase>(this, f);
        total += tag_size * static_cast<size_t>(rep.size());
        for (int e = 0; e < rep.size(); ++e) {
          const size_t n =
              f.kind == kKindRepeatedMessage
                  ? static_cast<size_t>(static_cast<const MessageLite*>(rep.RawGet(e))->ByteSize())
                  : static_cast<const std::string*>(rep.RawGet(e))->size();
          total += Varint32Size(static_cast<uint32_t>(n)) + n;
        }
        break;
      }
      default:
        // A singular entry with no bit set was passed over above, so a bad entry of that sort is
        // noticed once its field is present.
        FatalConsistency("a field table entry without its kind", *this);
    }
  }
  _cached_size_ = static_cast<int>(total);
  return _cached_size_;
}

// ---- write ----

uint8_t* MessageLite::WriteFields(uint8_t* target) const {
  // Walks the table in the same order and under the same presence rule as ByteSize, and the two
  // must stay in step case by case. No room is checked while writing: target must have space for
  // the size computed before.
  int count = 0;
  const FieldInfo* table = GetFieldInfoArray(&count);
  // Local copies: the bytes written could, for all the compiler knows, overlap the has-bits and the
  // table, which would then be read again after every byte.
  const uint32_t has[4] = {_has_bits_[0], _has_bits_[1], _has_bits_[2], _has_bits_[3]};
  for (int i = 0; i < count; ++i) {
    // Copied by value for the same reason as the has-bits.
    const FieldInfo f = table[i];
    if (f.kind < kKindRepeatedUint32) {
      // The word is i / 32 and the bit i % 32: entry 37 is bit 5 of word 1. Four words cover 128
      // table entries.
      if (!((has[i >> 5] >> (i & 31)) & 1u)) continue;
      if (f.kind == kKindUint32) {  // most fields of the protocols: no dispatch
        target = WriteTag(f, kWireVarint, target);
        target = WriteVarint32(Member<uint32_t>(this, f), target);
        continue;
      }
      // Singular fields get their tag here, once; the repeated cases below write one per element.
      target = WriteTag(f, KindWireType(f.kind), target);
    }
    switch (f.kind) {
      case kKindUint32:
        target = WriteVarint32(Member<uint32_t>(this, f), target);
        break;
      case kKindInt32:
        target = WriteInt32(Member<int32_t>(this, f), target);
        break;
      case kKindUint64:
        target = WriteVarint64(Member<uint64_t>(this, f), target);
        break;
      case kKindSint32:
        target = WriteVarint32(ZigZag32(Member<int32_t>(this, f)), target);
        break;
      case kKindSint64:
        target = WriteVarint64(ZigZag64(Member<int64_t>(this, f)), target);
        break;
      case kKindBool:
        *target++ = Member<bool>(this, f) ? 1 : 0;
        break;
      case kKindFixed32:
        // The entry does not say here whether the member is an integer or a float, so it is passed
        // as an array of four bytes and copied as such.
        target = WriteFixed32(*static_cast<const uint8_t(*)[4]>(MemberAddress(this, f)), target);
        break;
      case kKindFixed64:
        target = WriteFixed64(*static_cast<const uint8_t(*)[8]>(MemberAddress(this, f)), target);
        break;
      case kKindString:
        target = io::CodedOutputStream::WriteStringWithSizeToArray(*Member<std::string*>(this, f), target);
        break;
      case kKindMessage: {
        const MessageLite* sub = Member<MessageLite*>(this, f);
        // The prefix comes from the size stored by ByteSize rather than from a new calculation,
        // which would otherwise be repeated at each level of nesting.
        target = WriteVarint32(static_cast<uint32_t>(sub->_cached_size_), target);
        target = sub->WriteFields(target);
        break;
      }
      case kKindRepeatedUint32:
        target =
            WriteRepeated(f, kWireVarint, Member<RepeatedField<uint32_t>>(this, f), target, WriteVarint32);
        break;
      case kKindRepeatedInt32:
        target = WriteRepeated(f, kWireVarint, Member<RepeatedField<int32_t>>(this, f), target, WriteInt32);
        break;
      case kKindRepeatedUint64:
        target = f.type == kFieldInt64
                     ? WriteRepeated(
                           f, kWireVarint, Member<RepeatedField<int64_t>>(this, f), target,
                           [](int64_t v, uint8_t* t) { return WriteVarint64(static_cast<uint64_t>(v), t); })
                     : WriteRepeated(f, kWireVarint, Member<RepeatedField<uint64_t>>(this, f), target,
                                     WriteVarint64);
        break;
      case kKindRepeatedSint32:
        target = WriteRepeated(f, kWireVarint, Member<RepeatedField<int32_t>>(this, f), target,
                               [](int32_t v, uint8_t* t) { return WriteVarint32(ZigZag32(v), t); });
        break;
      case kKindRepeatedSint64:
        target = WriteRepeated(f, kWireVarint, Member<RepeatedField<int64_t>>(this, f), target,
                               [](int64_t v, uint8_t* t) { return WriteVarint64(ZigZag64(v), t); });
        break;
      case kKindRepeatedBool:
        target = WriteRepeated(f, kWireVarint, Member<RepeatedField<bool>>(this, f), target,
                               [](bool v, uint8_t* t) {
                                 *t = v ? 1 : 0;
                                 return t + 1;
                               });
        break;
      case kKindRepeatedFixed32:
      case kKindRepeatedFixed64:
        DispatchScalar(f.type, [&](auto zero) {
          using T = decltype(zero);
          // T ranges over all scalar types at compile time, although this case meets four- and
          // eight-byte ones; the size tests keep the fixed-width writers from being built for
          // bool.
          if constexpr (sizeof(T) == 4) {
            target =
                WriteRepeated(f, kWireFixed32, Member<RepeatedField<T>>(this, f), target, WriteFixed32<T>);
          } else if constexpr (sizeof(T) == 8) {
            target =
                WriteRepeated(f, kWireFixed64, Member<RepeatedField<T>>(this, f), target, WriteFixed64<T>);
          }
        });
        break;
      case kKindRepeatedString:
      case kKindRepeatedMessage: {
        const RepeatedPtrFieldBase& rep = Member<RepeatedPtrFieldBase>(this, f);
        for (int e = 0; e < rep.size(); ++e) {
          target = WriteTag(f, kWireLengthDelimited, target);
          if (f.kind == kKindRepeatedMessage) {
            const MessageLite* sub = static_cast<const MessageLite*>(rep.RawGet(e));
            // Each element carries its own stored size, set when ByteSize visited it in its loop
            // over this field.
            target = WriteVarint32(static_cast<uint32_t>(sub->_cached_size_), target);
            target = sub->WriteFields(target);
          } else {
            target = io::CodedOutputStream::WriteStringWithSizeToArray(
                *static_cast<const std::string*>(rep.RawGet(e)), target);
          }
        }
        break;
      }
      default:
        FatalConsistency("a field table entry without its kind", *this);
    }
  }
  return target;
}

uint8_t* MessageLite::SerializeWithCachedSizesToArray(uint8_t* target) const {
  // Requires a ByteSize made after the last change to the message or to anything below it, and a
  // target with at least that much room.
  const int size = GetCachedSize();
  uint8_t* end = WriteFields(target);
  // The comparison comes after the bytes are written. It catches a message changed in between, for
  // example by another thread, and a mismatch ends the process.
  if (end - target != size) FatalConsistency("size changed between sizing and writing", *this);
  return end;
}

void MessageLite::SerializeWithCachedSizes(io::CodedOutputStream* output) const {
  const int size = GetCachedSize();
  // Writes straight into the stream's buffer if it has this much room in one piece. If not, null
  // comes back and the message is built in a temporary string, because WriteFields needs
  // contiguous memory.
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
  // A buffer that is too small is refused before a byte is written; a larger one is accepted and
  // its tail left alone. The caller learns the length used from the cached size.
  if (needed > size) return false;
  // An empty message touches no memory, so data may be null for it.
  if (needed > 0) SerializeWithCachedSizesToArray(static_cast<uint8_t*>(data));
  return true;
}
bool MessageLite::SerializeToArray(void* data, int size) const {
  CheckInitializedForSerialize();
  return SerializePartialToArray(data, size);
}

bool MessageLite::AppendPartialToString(std::string* output) const {
  // The old length is kept because resize may move the buffer; the write position is taken from it
  // afterwards, and existing content stays in front.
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
  // Replaces the content, in contrast to the append methods; a string that is reused may keep its
  // buffer.
  output->clear();
  return AppendPartialToString(output);
}
bool MessageLite::SerializeToString(std::string* output) const {
  output->clear();
  // Goes through AppendToString so that the required-field check runs once, before sizing.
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
  // Called for the sizes it stores, which the next line depends on; its result is not needed.
  ByteSize();
  SerializeWithCachedSizes(output);
  // The stream reports a failed write through its error state, so this is where a full or broken
  // output shows up.
  return !output->HadError();
}
bool MessageLite::SerializeToCodedStream(io::CodedOutputStream* output) const {
  CheckInitializedForSerialize();
  return SerializePartialToCodedStream(output);
}
bool MessageLite::SerializePartialToZeroCopyStream(io::ZeroCopyOutputStream* output) const {
  // Lives for this call alone; when it is destroyed on return, buffer space it did not use goes
  // back to the underlying stream.
  io::CodedOutputStream coded(output);
  return SerializePartialToCodedStream(&coded);
}
bool MessageLite::SerializeToZeroCopyStream(io::ZeroCopyOutputStream* output) const {
  CheckInitializedForSerialize();
  // Continues on the partial path, since the check has been made; going through
  // SerializeToCodedStream would log a missing field twice.
  return SerializePartialToZeroCopyStream(output);
}

}  // namespace av
}  // namespace nskyz
