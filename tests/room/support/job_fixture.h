// job_fixture.h: one command 0x01 job over a request channel the test answers by hand, with the
// stand-in context, on the hand-moved worker clock. The job is destroyed, and what it queued run,
// before the next test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/context/av_context_info.h"
#include "room/app/cs_cmd_0x01_0x02_job.h"
#include "room/support/room_test_env.h"

namespace roomtest {

class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the job over a record of this relation id and auth buffer.
  void MakeJob(const std::string& relationId = "123", const std::string& auth = "");
  FakeNetwork& Net() { return *network_; }
  const std::vector<EnterOutcome>& Outcomes() const { return callback_->outcomes; }
  // The request's TLV value (without tag and length), or "<none>".
  std::string Tlv(uint16_t tag) const;

  ContextHooks hooks_;
  AVScopePtr<FakeNetwork> network_;
  AVScopePtr<RecordingEnterCallback> callback_;
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info_;
  AVScopePtr<nskyz::av::multi::app::CsCmd0x01_0x02::Job> job_;
};

}  // namespace roomtest
