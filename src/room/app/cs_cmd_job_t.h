// cs_cmd_job_t.h: CsCmdJobT, the base of an application-server command job: it binds the room
// information record and the request channel, sends its request through the channel with a
// main-thread adapter in front of its answer receiver, decodes the answer packet and its body, and
// hands the outcome to the derived job (HandleResponse, HandleError).
// Every send belongs to a numbered series (NewSeries); an answer of an earlier series is logged and
// dropped, so that a late answer to an old request cannot complete a later one.
// Threads: the host's main thread. Answers arrive there in a later Poll, also when the channel
// answers during the send.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/log/log_writer.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "room/app/av_multi_app_network.h"
#include "room/app/cs_cmd_packet_codec.h"
#include "room/app/multi_video_cs_cmd_callback_safe_delegate.h"
#include "room/av_room_types.h"
#include "room/info/av_room_multi_info.h"
#include "transport/adapter/multi_video_cs_cmd_callback_on_main_thread.h"
#include "transport/command/scope_ptr.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

template <class RequestT, class ResponseT, class CodecT, class CallbackT>
class CsCmdJobT : public AVObject {
 public:
  using Receiver = MultiVideoCsCmdCallbackSafeDelegate<CsCmdJobT>;

  // Holds the record strongly and the channel weakly; false when either is null.
  bool Init(AVRoomMultiInfo* info, Network* network) {
    if (!info || !network) return false;
    m_roomInfo = info;
    m_network = network->GetWeakPtr<Network>();
    return true;
  }

  // Sends the request once; the first argument is not used.
  virtual bool Request(bool unused, bool forceRawHttp) = 0;
  virtual void HandleResponse(int result, ResponseT* response) = 0;
  virtual void HandleError(int code, const std::string& errorInfo) = 0;

  // A send was handed to the channel and no answer has reached the job since.
  bool IsRequesting() const { return m_inFlight; }
  // The request as the last build left it.
  const RequestT* GetRequest() const { return m_request.Get(); }

  // The answer receiver's entries.
  void MultiVideoCsCmd_OnSuccess(uint32_t series, const CBIBuffer& reply) {
    if (!IsCurrentSeries(series)) return;
    m_inFlight = false;
    tag_pt_obj* out = nullptr;
    CsCmdPacketCodec packetCodec;
    const bool packetOk = packetCodec.DecodeBuffer(reply.GetNativeBuf(), reply.GetSize(), &out, nullptr);
    CScopePtr<CsCmdPacketResponse> packet;
    packet.Attach(static_cast<CsCmdPacketResponse*>(out));
    if (!packetOk) {
      HandleError(AV_ERR_UNKNOWN, AV_ERR_INFO_ROVKT_DECODE_FAIL);
      return;
    }
    out = nullptr;
    CodecT bodyCodec;
    const bool bodyOk =
        bodyCodec.DecodeBuffer(packet->bufBody.data, packet->bufBody.len, &out, m_request.Get());
    CScopePtr<ResponseT> response;
    response.Attach(static_cast<ResponseT*>(out));
    if (!bodyOk) {
      HandleError(AV_ERR_UNKNOWN, AV_ERR_INFO_ROVKT_DECODE_FAIL);
      return;
    }
    response->dwResult = static_cast<int32_t>(packet->dwResult);
    response->strErrMsg = packet->strMsg;
    HandleResponse(response->dwResult, response.Get());
  }
  void MultiVideoCsCmd_OnError(uint32_t series, int code, const std::string& errorInfo) {
    if (!IsCurrentSeries(series)) return;
    m_inFlight = false;
    HandleError(code, errorInfo);
  }

 protected:
  CsCmdJobT() { m_request.Attach(new RequestT()); }
  ~CsCmdJobT() override = default;

  // Starts a new series; answers of the ones before are dropped from now on.
  uint32_t NewSeries() { return ++m_series; }
  uint32_t Series() const { return m_series; }

  // Sends the request through the channel; nothing when the channel is gone.
  void AppRequestInternal(unsigned int tryIndex, bool forceRawHttp) {
    AVScopePtr<Network> network;
    if (!m_network.GetScopePtr(network)) return;
    auto* receiver = new Receiver();
    receiver->SetAdapterHost(this, m_series);
    auto* adapter = new MultiVideoCsCmdCallbackOnMainThread();
    adapter->SetSink(receiver);
    receiver->Release();
    // An answer given inside the call waits for a later Poll.
    adapter->m_switchThread.store(1, std::memory_order_release);
    CodecT codec;
    network->AppCsCmdRequest(m_request.Get(), &codec, adapter, tryIndex, forceRawHttp);
    adapter->m_switchThread.store(0, std::memory_order_release);
    adapter->Release();
    m_inFlight = true;
  }

  AVScopePtr<AVRoomMultiInfo> m_roomInfo;
  AVWeakPtr<Network> m_network;
  CScopePtr<RequestT> m_request;  // made with the job, filled again by every build
  AVScopePtr<CallbackT> m_callback;
  bool m_inFlight = false;

 private:
  bool IsCurrentSeries(uint32_t series) const {
    if (series == m_series) return true;
    KYZ_LOGE("[enterroom req] answer of an earlier request series dropped (series %u, now %u)", series,
             m_series);
    return false;
  }

  uint32_t m_series = 0;
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
