// av_config_value.h: the configuration tree: a small tagged value that is null, a Boolean, a String, a
// 32-bit integer, a double or an Object of named members. There is no array type: element i of an
// array is the member named "index%03d" (index000, index001, ..., index999, index1000).
//
// Reads never fail: an operation that meets a value of another type writes one "AV_ASSERT_MESSAGE"
// line and goes on. A typed read of another type then gives the empty value of the type asked for
// (false, 0, 0.0, ""); the member operations on a value that is not an Object see no members;
// operator[] on a Boolean, String, Int32 or Double leaves the value as it is and returns a scratch
// value whose writes are lost.
//
// Threads: a tree has no lock; one thread uses it at a time, or its holder guards it. The shared
// constants are read-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace av {

enum AVConfigValueType : int32_t {
  AVConfigValueType_Null = 0,
  AVConfigValueType_Boolean = 1,
  AVConfigValueType_String = 2,
  AVConfigValueType_Int32 = 3,
  AVConfigValueType_Double = 4,
  AVConfigValueType_Object = 5,
};

class AVConfigValue {
 public:
  // Index names are formatted into buffers of this size.
  static constexpr int kIndexNameBytes = 256;

  AVConfigValue() = default;
  // The empty value of the type; a number outside the enumeration gives null.
  explicit AVConfigValue(AVConfigValueType t);
  AVConfigValue(int value);
  AVConfigValue(double value);
  AVConfigValue(bool value);
  // Copies the text up to its first NUL; null is taken as "".
  AVConfigValue(const char* text);
  AVConfigValue(const std::string& text);
  AVConfigValue(const AVConfigValue& other);
  AVConfigValue(AVConfigValue&& other) noexcept;
  AVConfigValue& operator=(const AVConfigValue& other);
  AVConfigValue& operator=(AVConfigValue&& other) noexcept;
  virtual ~AVConfigValue();

  // Releases the text or the member tree; the value becomes null.
  void Clear();

  bool AsBoolean() const;
  int32_t AsInt32() const;
  double AsDouble() const;
  std::string AsString() const;

  // The member of that name, inserted as null when absent; a null value first becomes an empty Object.
  // The reference stays valid until the member is removed or its Object is cleared or reassigned.
  AVConfigValue& operator[](const std::string& name);
  AVConfigValue& operator[](const char* name);
  AVConfigValue& operator[](unsigned int index);
  AVConfigValue& operator[](int index) { return (*this)[static_cast<unsigned int>(index)]; }

  bool IsMember(const std::string& name) const;
  bool IsMember(unsigned int index) const;
  // A copy of the member, or null when it is absent; nothing is inserted.
  AVConfigValue GetMember(const std::string& name) const;
  AVConfigValue GetMember(unsigned int index) const;
  void SetMember(const std::string& name, const AVConfigValue& value);
  void SetMember(unsigned int index, const AVConfigValue& value);
  void RemoveMember(const std::string& name);
  void RemoveMember(unsigned int index);
  // Member names in ascending byte order (a prefix sorts before the longer name).
  std::vector<std::string> GetMembers() const;

  // Checks one role object of the role configuration against fixed sets and ranges; brings the
  // antishake and maximum-size keys to fixed values on the way. False at the first failure, which is
  // logged. Changes `role` (see the implementation).
  static bool CheckRoleConfigValue(AVConfigValue& role);

  // "index%03d" of the index.
  static std::string IndexName(unsigned int index);

  // Deep comparison (type, value, members); doubles compare by value.
  bool operator==(const AVConfigValue& other) const;
  bool operator!=(const AVConfigValue& other) const { return !(*this == other); }

  static const AVConfigValue null;
  static const AVConfigValue defaultInt32;
  static const AVConfigValue defaultDouble;
  static const AVConfigValue defaultBoolean;
  static const AVConfigValue defaultString;
  static const AVConfigValue defaultObject;

  // Tested by users before they read a value; changes only through construction, assignment, Clear
  // and operator[] (null to Object).
  AVConfigValueType type = AVConfigValueType_Null;

 private:
  struct MemberTable;

  // Logs "AV_ASSERT_MESSAGE <text>" for `function` unless the type is one of the two given.
  bool CheckType(AVConfigValueType wanted, const char* function, const char* text) const;
  void CopyFrom(const AVConfigValue& other);
  void MoveFrom(AVConfigValue& other) noexcept;

  union Slot {
    uint64_t raw;
    bool boolean;
    char* text;  // owned, NUL-terminated
    int32_t int32;
    double real;
    MemberTable* members;  // owned, never null while the type is Object
  } m_value{0};
};

// Calls f(name, member) for each member of an Object that is not null, in table order: the walk both
// writers make.
template <class F>
void ForEachNonNullMember(const AVConfigValue& object, F f) {
  for (const std::string& name : object.GetMembers()) {
    if (!object.IsMember(name)) continue;
    AVConfigValue member = object.GetMember(name);
    if (member.type != AVConfigValueType_Null) f(name, member);
  }
}

}  // namespace av
}  // namespace nskyz
