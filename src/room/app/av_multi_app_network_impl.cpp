/*
 * Wraps a command request in two layers and passes it to the signalling channel. Both public
 * entries meet in one internal method, which numbers the request, fills the packet header, encodes
 * the body, places it in the packet and encodes that in turn. Only the last step depends on the
 * route. The sequence counter is the state shared between calls.
 */
#include "room/app/av_multi_app_network_impl.h"

#include "config/im_channel.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "room/app/cs_cmd_packet_codec.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

#define KYZ_APP_ASSERT_FAILED() KYZ_LOGE("AV_ASSERT_NO_MESSAGE Failed %s(%d)", __FILE__, __LINE__)

void Network::CreateInstance(AVRoomMultiInfo* info, Network** out) {
  if (out) *out = new NetworkImpl(info);
}

NetworkImpl::NetworkImpl(AVRoomMultiInfo* info) : m_info(info) {}

uint16_t NetworkImpl::NewSequence() {
  // 65535 + 1 wraps to 0, and 0 marks a request as not yet numbered, so it is skipped; a request
  // numbered 0 would get a new number at its next send.
  ++m_lastSeq;
  if (m_lastSeq == 0) m_lastSeq = 1;
  return m_lastSeq;
}

void NetworkImpl::AppCsCmdRequest(CsCmdRequest* request, CBICmdCodec* codec,
                                  MultiVideoCsCmdCallback* callback, unsigned int tryIndex,
                                  bool forceRawHttp) {
  CsCmdRequestInternal(Route::kApp, request, codec, callback, tryIndex, forceRawHttp);
}

void NetworkImpl::InfoCsCmdRequest(CsCmdRequest* request, CBICmdCodec* codec,
                                   MultiVideoCsCmdCallback* callback) {
  // The information route has no retry host or raw HTTP choice, so the last two arguments are
  // fillers that its branch does not read.
  CsCmdRequestInternal(Route::kInfo, request, codec, callback, 0, false);
}

void NetworkImpl::CsCmdRequestInternal(Route route, CsCmdRequest* request, CBICmdCodec* codec,
                                       MultiVideoCsCmdCallback* callback, unsigned int tryIndex,
                                       bool forceRawHttp) {
  if (!request || !codec || !callback) {
    KYZ_APP_ASSERT_FAILED();
    return;
  }
  CScopePtr<CsCmdPacketRequest> packet;
  packet.Attach(new CsCmdPacketRequest());
  // Written back into the request, so a re-send of the same object keeps its number. This holds
  // even if encoding fails further down.
  if (request->wSeq == 0) request->wSeq = NewSequence();
  packet->wSeq = request->wSeq;
  packet->wCmd = request->wCmd;
  packet->ddwTinyId = AVContextInfo::selfTinyId();
  // Without a record the packet still goes out, with the room key and room id left at their
  // initial values.
  if (m_info) {
    const tag_bi_buf* key = m_info->GetRoomKey();
    if (key) packet->bufRoomKey = *key;
    packet->dwRoomId = m_info->GetRoomId();
  }
  CBIBuffer body;
  if (!codec->CodeST(request, body)) {
    KYZ_APP_ASSERT_FAILED();
    return;
  }
  packet->bufBody.assign(body.GetNativeBuf(), static_cast<int>(body.GetSize()));
  CBIBuffer bytes;
  CsCmdPacketCodec packetCodec;
  if (!packetCodec.CodeST(packet.Get(), bytes)) {
    KYZ_APP_ASSERT_FAILED();
    return;
  }
  IMChannel* raw = nullptr;
  if (!IMChannel::GetInstance(&raw)) return;
  AVScopePtr<IMChannel> channel;
  channel.Attach(raw);
  if (route == Route::kInfo) {
    channel->MultiVideoInfoRequest(bytes, callback);
  } else {
    channel->MultiVideoAppRequest(channel.get(), bytes, callback, tryIndex, forceRawHttp);
  }
}

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
