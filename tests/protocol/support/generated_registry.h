// generated_registry.h: every generated message class and enum field, listed by the generator for
// the tests that walk all classes.
#pragma once

#include <cstdint>

#include "protocol/base/message_lite.h"

namespace kyz_test {

struct GeneratedClass {
  const char* type_name;
  ::nskyz::av::MessageLite* (*create)();
};

struct GeneratedEnumField {
  const char* type_name;  // message holding the field
  uint32_t number;
  bool (*is_valid)(int);
};

extern const GeneratedClass kGeneratedClasses[];
extern const int kGeneratedClassCount;
extern const GeneratedEnumField kGeneratedEnumFields[];
extern const int kGeneratedEnumFieldCount;

}  // namespace kyz_test
