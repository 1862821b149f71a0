/*
 * Sets up the process, the self identity, a fake network and a recording callback, then builds the
 * job under test on request. MakeJob relies on the network from SetUp. Teardown releases the job
 * before it settles, so work queued by that release still runs while the fixture's other objects
 * exist.
 */
#include "room/support/job_fixture.h"

namespace roomtest {

void JobFixture::SetUp() {
  InitProcess();
  nskyz::av::AVContextStartParam param;
  param.sdk_app_id = 1400;
  param.open_id = "abc";
  nskyz::av::AVContextInfoInternal::SetStartParam(param);
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(77);
  network_.Attach(new FakeNetwork());
  callback_.Attach(new RecordingEnterCallback());
}

void JobFixture::TearDown() {
  job_.reset();
  Settle();
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(0);
}

void JobFixture::MakeJob(const std::string& relationId, const std::string& auth) {
  info_ = MakeRoomInfo(relationId, auth);
  job_.Attach(new nskyz::av::multi::app::CsCmd0x01_0x02::Job());
  ASSERT_TRUE(job_->Init(info_.get(), network_.get()));
}

std::string JobFixture::Tlv(uint16_t tag) const {
  const auto& tlvs = job_->GetRequest()->tlvs;
  auto it = tlvs.find(tag);
  if (it == tlvs.end()) return "<none>";
  // The four leading bytes are the tag and length, so a stored length of 10 yields a 6-byte value.
  return std::string(reinterpret_cast<const char*>(it->second.data) + 4, it->second.len - 4);
}

}  // namespace roomtest
