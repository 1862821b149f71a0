#include "config/av_config_value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "config/av_config_log.h"

namespace nskyz {
namespace av {

// std::string compares bytes as unsigned characters, so a prefix sorts first.
struct AVConfigValue::MemberTable {
  std::map<std::string, AVConfigValue> map;
};

const AVConfigValue AVConfigValue::null;
const AVConfigValue AVConfigValue::defaultInt32(0);
const AVConfigValue AVConfigValue::defaultDouble(0.0);
const AVConfigValue AVConfigValue::defaultBoolean(false);
const AVConfigValue AVConfigValue::defaultString("");
const AVConfigValue AVConfigValue::defaultObject(AVConfigValueType_Object);

namespace {

constexpr const char* kNotBoolean = "type != AVConfigValueType_Boolean";
constexpr const char* kNotString = "type != AVConfigValueType_String";
constexpr const char* kNotInt32 = "type != AVConfigValueType_Int32";
constexpr const char* kNotDouble = "type != AVConfigValueType_Double";
constexpr const char* kNotObject = "type != AVConfigValueType_Object";
constexpr const char* kIndexTypeError = "operator[] type error";

char* CopyText(const char* text) {
  if (!text) text = "";
  const size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

// What operator[] hands out for a value that cannot hold members; reset at every such call.
AVConfigValue& Scratch() {
  thread_local AVConfigValue scratch;
  scratch.Clear();
  return scratch;
}

}  // namespace

AVConfigValue::AVConfigValue(AVConfigValueType t) {
  switch (t) {
    case AVConfigValueType_Boolean:
      type = t;
      m_value.boolean = false;
      break;
    case AVConfigValueType_String:
      type = t;
      m_value.text = CopyText("");
      break;
    case AVConfigValueType_Int32:
      type = t;
      m_value.int32 = 0;
      break;
    case AVConfigValueType_Double:
      type = t;
      m_value.real = 0.0;
      break;
    case AVConfigValueType_Object:
      type = t;
      m_value.members = new MemberTable();
      break;
    default:
      break;
  }
}

AVConfigValue::AVConfigValue(int value) : type(AVConfigValueType_Int32) { m_value.int32 = value; }
AVConfigValue::AVConfigValue(double value) : type(AVConfigValueType_Double) { m_value.real = value; }
AVConfigValue::AVConfigValue(bool value) : type(AVConfigValueType_Boolean) { m_value.boolean = value; }
AVConfigValue::AVConfigValue(const char* text) : type(AVConfigValueType_String) {
  m_value.text = CopyText(text);
}
AVConfigValue::AVConfigValue(const std::string& text) : AVConfigValue(text.c_str()) {}

AVConfigValue::AVConfigValue(const AVConfigValue& other) { CopyFrom(other); }
AVConfigValue::AVConfigValue(AVConfigValue&& other) noexcept { MoveFrom(other); }

AVConfigValue& AVConfigValue::operator=(const AVConfigValue& other) {
  if (this == &other) return *this;
  // The source may live inside this tree: copy it before this tree is released.
  AVConfigValue copy(other);
  Clear();
  MoveFrom(copy);
  return *this;
}

AVConfigValue& AVConfigValue::operator=(AVConfigValue&& other) noexcept {
  if (this == &other) return *this;
  AVConfigValue taken(std::move(other));
  Clear();
  MoveFrom(taken);
  return *this;
}

AVConfigValue::~AVConfigValue() { Clear(); }

void AVConfigValue::Clear() {
  if (type == AVConfigValueType_String) delete[] m_value.text;
  if (type == AVConfigValueType_Object) delete m_value.members;
  type = AVConfigValueType_Null;
  m_value.raw = 0;
}

void AVConfigValue::CopyFrom(const AVConfigValue& other) {
  type = other.type;
  m_value.raw = 0;
  switch (other.type) {
    case AVConfigValueType_String:
      m_value.text = CopyText(other.m_value.text);
      break;
    case AVConfigValueType_Object:
      m_value.members = new MemberTable(*other.m_value.members);
      break;
    default:
      m_value.raw = other.m_value.raw;
      break;
  }
}

void AVConfigValue::MoveFrom(AVConfigValue& other) noexcept {
  type = other.type;
  m_value.raw = other.m_value.raw;
  other.type = AVConfigValueType_Null;
  other.m_value.raw = 0;
}

bool AVConfigValue::CheckType(AVConfigValueType wanted, const char* function, const char* text) const {
  if (type == wanted) return true;
  AVConfigLogAssert(function, text);
  return false;
}

bool AVConfigValue::AsBoolean() const {
  return CheckType(AVConfigValueType_Boolean, "AsBoolean", kNotBoolean) && m_value.boolean;
}

int32_t AVConfigValue::AsInt32() const {
  return CheckType(AVConfigValueType_Int32, "AsInt32", kNotInt32) ? m_value.int32 : 0;
}

double AVConfigValue::AsDouble() const {
  return CheckType(AVConfigValueType_Double, "AsDouble", kNotDouble) ? m_value.real : 0.0;
}

std::string AVConfigValue::AsString() const {
  return CheckType(AVConfigValueType_String, "AsString", kNotString) ? std::string(m_value.text)
                                                                     : std::string();
}

AVConfigValue& AVConfigValue::operator[](const std::string& name) {
  if (type == AVConfigValueType_Null) {
    type = AVConfigValueType_Object;
    m_value.members = new MemberTable();
  } else if (type != AVConfigValueType_Object) {
    AVConfigLogAssert("operator[]", kIndexTypeError);
    return Scratch();
  }
  return m_value.members->map[name];
}

AVConfigValue& AVConfigValue::operator[](const char* name) { return (*this)[std::string(name ? name : "")]; }

AVConfigValue& AVConfigValue::operator[](unsigned int index) {
  if (type != AVConfigValueType_Null && type != AVConfigValueType_Object) {
    AVConfigLogAssert("operator[]", kIndexTypeError);
  }
  return (*this)[IndexName(index)];
}

bool AVConfigValue::IsMember(const std::string& name) const {
  if (!CheckType(AVConfigValueType_Object, "IsMember", kNotObject)) return false;
  return m_value.members->map.count(name) != 0;
}

bool AVConfigValue::IsMember(unsigned int index) const {
  CheckType(AVConfigValueType_Object, "IsMember", kNotObject);
  return IsMember(IndexName(index));
}

AVConfigValue AVConfigValue::GetMember(const std::string& name) const {
  if (!CheckType(AVConfigValueType_Object, "GetMember", kNotObject)) return null;
  auto it = m_value.members->map.find(name);
  return it == m_value.members->map.end() ? null : it->second;
}

AVConfigValue AVConfigValue::GetMember(unsigned int index) const {
  CheckType(AVConfigValueType_Object, "GetMember", kNotObject);
  return GetMember(IndexName(index));
}

void AVConfigValue::SetMember(const std::string& name, const AVConfigValue& value) {
  CheckType(AVConfigValueType_Object, "SetMember", kNotObject);
  (*this)[name] = value;
}

void AVConfigValue::SetMember(unsigned int index, const AVConfigValue& value) {
  CheckType(AVConfigValueType_Object, "SetMember", kNotObject);
  SetMember(IndexName(index), value);
}

void AVConfigValue::RemoveMember(const std::string& name) {
  if (!CheckType(AVConfigValueType_Object, "RemoveMember", kNotObject)) return;
  m_value.members->map.erase(name);
}

void AVConfigValue::RemoveMember(unsigned int index) {
  CheckType(AVConfigValueType_Object, "RemoveMember", kNotObject);
  RemoveMember(IndexName(index));
}

std::vector<std::string> AVConfigValue::GetMembers() const {
  std::vector<std::string> names;
  if (!CheckType(AVConfigValueType_Object, "GetMembers", kNotObject)) return names;
  names.reserve(m_value.members->map.size());
  for (const auto& entry : m_value.members->map) names.push_back(entry.first);
  return names;
}

std::string AVConfigValue::IndexName(unsigned int index) {
  char name[kIndexNameBytes];
  std::snprintf(name, sizeof name, "index%03u", index);
  return name;
}

bool AVConfigValue::operator==(const AVConfigValue& other) const {
  if (type != other.type) return false;
  switch (type) {
    case AVConfigValueType_Null:
      return true;
    case AVConfigValueType_Boolean:
      return m_value.boolean == other.m_value.boolean;
    case AVConfigValueType_String:
      return std::strcmp(m_value.text, other.m_value.text) == 0;
    case AVConfigValueType_Int32:
      return m_value.int32 == other.m_value.int32;
    case AVConfigValueType_Double:
      return m_value.real == other.m_value.real ||
             (std::isnan(m_value.real) && std::isnan(other.m_value.real));
    case AVConfigValueType_Object:
      return m_value.members->map == other.m_value.members->map;
  }
  return false;
}

}  // namespace av
}  // namespace nskyz
