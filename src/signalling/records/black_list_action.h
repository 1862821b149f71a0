// black_list_action.h: tagBlackListAction, the audio route the client asks the room server for
// (command 0x187): a receive setting and a send setting, each with its flags and members.
// Threads: a plain value; the room client fills it on the main thread and the command copies it.
#pragma once

#include <cstdint>
#include <vector>

struct tagAudioUserInfo {
  uint64_t u64Uin = 0;  // the member's tiny id
  uint32_t dwValue = 0;
};

struct tagBlackListAction {
  uint64_t uint64_src_account = 0;  // the account the action is made for
  uint32_t cover_flag = 0;          // of the receive setting
  uint32_t uint32_opr_all = 0;      // of the receive setting
  std::vector<tagAudioUserInfo> recvList;
  uint32_t uint32_send_flag = 0;
  uint32_t uint32_send_all_flag = 0;
  std::vector<tagAudioUserInfo> sendList;
};
