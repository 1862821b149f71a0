// Reads arbitrary bytes as array and bundle documents; what reads back must write and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transport/binary/bi_object.h"

using namespace nskyz::av;

// Loads the same bytes first as an array, then as a bundler. An accepted array is written out and
// must load again into a second array; an accepted bundler is only written out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* doc = reinterpret_cast<const char*>(data);
  bi_array* a = nullptr;
  bi_create_array(&a);
  if (a->set_doc(doc, static_cast<uint32_t>(size))) {
    char* out = nullptr;
    uint32_t n = 0;
    a->get_doc(out, n);
    bi_array* again = nullptr;
    bi_create_array(&again);
    if (!again->set_doc(out, n)) abort();
    again->Release();
    // The written text belongs to the caller and has to be freed here.
    free(out);
  }
  a->Release();
  bi_bundler* b = nullptr;
  bi_create_bundler(&b);
  b->AddRef();
  if (b->set_doc(doc, static_cast<uint32_t>(size))) {
    char* out = nullptr;
    uint32_t n = 0;
    b->get_doc(out, n);
    free(out);
  }
  b->Release();
  return 0;
}
