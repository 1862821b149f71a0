/*
 * Binds a plain function as a queueable call, dropping the local reference once bound.
 */
#include "support/thread_test_support.h"

namespace kyz_test {

nskyz::av::CScopeCall MakeCall(std::function<uint32_t()> f) {
  auto* fn = new Fn(std::move(f));
  nskyz::av::CScopeCall call(fn, fn, &Fn::Run, nullptr);
  fn->Release();
  return call;
}

}  // namespace kyz_test
