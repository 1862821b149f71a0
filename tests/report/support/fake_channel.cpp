/*
 * Registers the shared channel's factory, then clears the channel, so a test starts without
 * requests or callbacks left by an earlier one.
 */
#include "report/support/fake_channel.h"

#include "foundation/singleton/singleton_object_manager.h"

namespace reporttest {

FakeChannel* InstallFakeChannel() {
  nskyz::av::SingletonObjectManager::RegisterFactory(nskyz::av::SingletonObjectManager::kIMChannel,
                                                     &FakeChannel::Create);
  FakeChannel::Instance()->Clear();
  return FakeChannel::Instance();
}

}  // namespace reporttest
