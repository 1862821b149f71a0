// av_multi_app_logic_impl.h: the one implementation of AVMultiAppLogic.
// Threads: the host's main thread.
#pragma once

#include "foundation/obj/av_scope_ptr.h"
#include "room/app/av_multi_app_logic.h"
#include "room/app/av_multi_app_network.h"
#include "room/app/cs_cmd_0x01_0x02_job.h"

namespace nskyz {
namespace av {

// Keeps the request channel, the room information record and the command 0x01 job alive as counted
// references behind the enter, switch, redirect and authority calls. The job holds the record
// strongly but the channel only weakly, so it depends on the reference kept here: once the channel
// is gone, the job's sends do nothing.
class AVMultiAppLogicImpl : public AVMultiAppLogic {
 public:
  explicit AVMultiAppLogicImpl(AVRoomMultiInfo* roomInfo);

  bool EnterRoom(multi::app::EnterRoomCallback* cb) override;
  bool SwitchRoom(tag_bi_buf& authBuffer, const std::string& roomId, bool micFlag,
                  multi::app::EnterRoomCallback* cb) override;
  bool Redirect(tag_bi_buf& authBuffer, multi::app::EnterRoomCallback* cb) override;
  bool ChangeAuthority(uint64_t authBits, const tag_bi_buf& authBuffer, ChangeAuthorityCallback* cb) override;

 protected:
  ~AVMultiAppLogicImpl() override = default;

 private:
  AVScopePtr<multi::app::Network> m_network;
  AVScopePtr<AVRoomMultiInfo> m_roomInfo;
  AVScopePtr<multi::app::CsCmd0x01_0x02::Job> m_job;
};

}  // namespace av
}  // namespace nskyz
