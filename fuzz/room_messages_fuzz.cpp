// Parses arbitrary bytes as any generated message class (every room, configuration and report
// message, chosen by the first two bytes), then checks the round trip: what parsed serialises to bytes
// of its announced size that parse again into a message serialising to the same bytes, also into a
// message that held other content before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "protocol/base/message_lite.h"

// The generator's list of every class, as the protocol tests declare it (a fuzz target includes no
// test folder's headers).
namespace kyz_test {
struct GeneratedClass {
  const char* type_name;
  ::nskyz::av::MessageLite* (*create)();
};
extern const GeneratedClass kGeneratedClasses[];
extern const int kGeneratedClassCount;
}  // namespace kyz_test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || kyz_test::kGeneratedClassCount == 0) return 0;
  const int pick = ((data[0] << 8) | data[1]) % kyz_test::kGeneratedClassCount;
  std::unique_ptr<nskyz::av::MessageLite> message(kyz_test::kGeneratedClasses[pick].create());
  if (!message->ParsePartialFromArray(data + 2, static_cast<int>(size - 2))) return 0;
  const std::string first = message->SerializePartialAsString();
  if (message->ByteSize() != static_cast<int>(first.size())) std::abort();
  std::unique_ptr<nskyz::av::MessageLite> again(message->New());
  if (!again->ParsePartialFromString(first)) std::abort();
  if (again->SerializePartialAsString() != first) std::abort();
  // Parsed into a message that held other content: nothing of the old content stays.
  std::unique_ptr<nskyz::av::MessageLite> used(kyz_test::kGeneratedClasses[pick].create());
  used->ParsePartialFromArray(data + 2, static_cast<int>((size - 2) / 2));
  if (!used->ParsePartialFromString(first) || used->SerializePartialAsString() != first) std::abort();
  return 0;
}
