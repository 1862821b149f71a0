// kyz_c2c_data.h: KYZ_C2CDATA, data another member sent through the room server (push 0x199), as
// the room logic hands it on. The data and the receiver list come from another client: they are
// untrusted bytes, bounded only by the packet that carried them.
// Threads: a plain value, copied where it crosses threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace av {

// Who the sender addressed.
enum KYZ_AV_C2C_DATA_FLAG : uint32_t {
  KYZ_AV_C2C_DATA_TO_RECEIVERS = 1,  // the listed receivers
  KYZ_AV_C2C_DATA_TO_ALL = 2,        // everybody in the room
};

struct KYZ_C2CDATA {
  uint32_t flag = 0;  // a KYZ_AV_C2C_DATA_FLAG as the sender gave it
  uint64_t u64SrcUin = 0;
  std::vector<uint64_t> dstUins;
  uint64_t u64Value5 = 0;    // the message's field 5, which senders leave unset
  uint64_t u64SendTime = 0;  // the sender's clock at sending (field 4), not interpreted
  std::string data;
};

}  // namespace av
}  // namespace nskyz
