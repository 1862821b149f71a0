// c2s_config_info_pb_protocol.h: the request of the client configuration protocol: a putinfo ReqBody
// that describes this client (operating system, device, library and application versions) and names
// the configuration version it already holds.
// Threads: used by one thread at a time (the configuration protocol's owner, the main thread).
#pragma once

#include <cstdint>

#include "protocol/putinfo/putinfo_messages.h"

class C2SConfigInfoPBProtocol {
 public:
  // Request constants the service expects.
  static constexpr uint32_t kDeviceType = 201;
  static constexpr uint32_t kOSType = 200;
  static constexpr uint32_t kQuestClass = 12009;
  static constexpr int32_t kBodyTypeRequest = 1;

  C2SConfigInfoPBProtocol() = default;
  virtual ~C2SConfigInfoPBProtocol() = default;
  C2SConfigInfoPBProtocol(const C2SConfigInfoPBProtocol&) = delete;
  C2SConfigInfoPBProtocol& operator=(const C2SConfigInfoPBProtocol&) = delete;

  // Fills and serialises the request into buffer; `length` is the capacity on entry and the message
  // size on return. 0, or -1 (length unchanged) when the buffer is missing or too small.
  virtual int pack(char*& buffer, unsigned int& length);
  virtual int Init(uint64_t selfUin);
  virtual void UpdateSelfUIN(uint64_t selfUin);
  virtual void makeHead(nskyz::im::cs::longconn::putinfo::PutinfoHead* head);
  virtual void makeBody(nskyz::im::cs::longconn::putinfo::CmdReportClientInfoReqBody* body);

  uint64_t GetSelfUIN() const { return m_selfUin; }

 private:
  uint64_t m_selfUin = 0;
  nskyz::im::cs::longconn::putinfo::ReqBody m_request;  // refilled for every request
};
