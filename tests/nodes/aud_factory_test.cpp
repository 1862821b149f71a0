/*
 * Checks that the capture and render factories walk their creator list in order and return the
 * first node a creator delivers. One template runs the same steps on both: empty the list, let a
 * request fill it on demand, register a failing and a working creator, then empty it again. The
 * lists outlive each test, so emptying them at the start and the end keeps the tests independent
 * of their order.
 */
#include <gtest/gtest.h>

#include <memory>

#include <cstring>

#include "nodes/device/aud_cap_factory.h"
#include "nodes/device/aud_rnd_factory.h"
#include "nodes/device/audio_unit_capture.h"
#include "nodes/device/audio_unit_render.h"
#include "nodes/support/device_test_nodes.h"
#include "nodes/support/render_test_nodes.h"

namespace {

// Both factories keep one process-wide list: every test leaves it empty.
template <class Record, class Node, class Made, class Factory>
void FactoryCreatesFromTheFirstWorkingCreator(Factory registerFn, Node* (*createFn)(int), int (*uninitFn)(),
                                              int (*initFn)(int), const char* platformNode) {
  uninitFn();
  {
    std::unique_ptr<Node> builtin(createFn(0));
    ASSERT_NE(builtin, nullptr) << "the first request initialises the list with the platform's node";
    EXPECT_STREQ(builtin->GetParserName(), platformNode);
  }
  uninitFn();
  // Static because the creators below are lambdas without captures, which can still count in
  // statics. Both are set to 0 by hand, since statics keep their values if the test runs again in
  // one process.
  static int failing = 0;
  static int working = 0;
  failing = working = 0;
  Record none = {[]() -> Node* {
                   ++failing;
                   return nullptr;
                 },
                 nullptr};
  Record made = {[]() -> Node* {
                   ++working;
                   return new Made();
                 },
                 nullptr};
  EXPECT_EQ(registerFn(&none), 0);
  EXPECT_EQ(registerFn(&made), 0);
  EXPECT_EQ(registerFn(&none), -1) << "a listed record would cut the ones behind it off";
  EXPECT_EQ(registerFn(nullptr), -1);
  EXPECT_EQ(initFn(5), 0);  // the platform's node goes behind the records listed already
  // Each request asks the failing creator first and moves on to the working one, so three requests
  // count 3 and 3. The platform's node, listed last, is not reached.
  for (int type : {0, 7, -1}) {
    std::unique_ptr<Node> node(createFn(type));
    ASSERT_NE(node, nullptr) << "the type selects nothing";
  }
  EXPECT_EQ(failing, 3);
  EXPECT_EQ(working, 3);
  EXPECT_EQ(uninitFn(), 0);
  std::unique_ptr<Node> again(createFn(0));
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->GetParserName(), platformNode) << "emptied: only the platform's node is left";
  // Still 3: emptying the list dropped the working creator, so the last request did not call it.
  EXPECT_EQ(working, 3);
  EXPECT_EQ(uninitFn(), 0);
}

TEST(AudFactoryTest, CaptureFactoryCreatesFromTheFirstWorkingCreator) {
  FactoryCreatesFromTheFirstWorkingCreator<PX::AudCapFactory_s, PX::CAudCapBase, nodes_test::WavCapture>(
      &PX::CAudCapFactory::RegisterAudCap, &PX::CAudCapFactory::CreateAudCap,
      &PX::CAudCapFactory::AudCapFactoryUnInit, &PX::CAudCapFactory::AudCapFactoryInit, "AudioUnitCapture");
}

// A render node the factory can make without arguments.
struct FactoryRender : nodes_test::MemoryRender {
  // The template makes its node with no arguments, while MemoryRender needs a capacity in bytes.
  FactoryRender() : MemoryRender(6400) {}
};

TEST(AudFactoryTest, RenderFactoryCreatesFromTheFirstWorkingCreator) {
  FactoryCreatesFromTheFirstWorkingCreator<PX::AudRndFactory_s, PX::CAudRndBase, FactoryRender>(
      &PX::CAudRndFactory::RegisterAudRnd, &PX::CAudRndFactory::CreateAudRnd,
      &PX::CAudRndFactory::AudRndFactoryUnInit, &PX::CAudRndFactory::AudRndFactoryInit, "AudioUnitRender");
}

// The platform nodes' Register appends their own record once.
TEST(AudFactoryTest, PlatformNodesRegisterTheirCreatorOnce) {
  // Emptied first, because a record left by another test would turn the first Register into a
  // duplicate and its answer into -1.
  PX::CAudCapFactory::AudCapFactoryUnInit();
  PX::CAudRndFactory::AudRndFactoryUnInit();
  EXPECT_EQ(PX::CAudioUnitCapture::Register(), 0);
  EXPECT_EQ(PX::CAudioUnitCapture::Register(), -1);
  EXPECT_EQ(PX::CAudioUnitRender::Register(), 0);
  EXPECT_EQ(PX::CAudioUnitRender::Register(), -1);
  std::unique_ptr<PX::CAudCapBase> cap(PX::CAudCapFactory::CreateAudCap(0));
  std::unique_ptr<PX::CAudRndBase> rnd(PX::CAudRndFactory::CreateAudRnd(0));
  ASSERT_NE(cap, nullptr);
  ASSERT_NE(rnd, nullptr);
  EXPECT_STREQ(cap->GetParserName(), "AudioUnitCapture");
  EXPECT_STREQ(rnd->GetParserName(), "AudioUnitRender");
  PX::CAudCapFactory::AudCapFactoryUnInit();
  PX::CAudRndFactory::AudRndFactoryUnInit();
}

}  // namespace
