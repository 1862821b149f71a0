/*
 * Runs one configuration exchange from packing the request to telling the callback. Request lets
 * the protocol pack its bytes and hands them to the signalling channel with an adapter that moves
 * the outcome to a later poll. The adapter reports to m_delegate, which passes the outcome to the
 * extension only if that still exists. Success goes through the protocol's unpacking, an error
 * goes straight on, and both end at m_callback.
 */
#include "ids/av_config_extension_impl.h"

#include <atomic>
#include <vector>

#include "config/i_config_pb_protocol.h"
#include "config/im_channel.h"
#include "foundation/log/log_writer.h"
#include "foundation/obj/av_weak_ptr.h"
#include "transport/adapter/multi_video_cs_cmd_callback_on_main_thread.h"

namespace nskyz {
namespace av {

namespace {

// Forwards the channel's outcome to the extension while it lives; afterwards the outcome is dropped.
class ConfigExtensionDelegate : public MultiVideoCsCmdCallback {
 public:
  explicit ConfigExtensionDelegate(AVConfigExtensionImpl* host)
      : m_host(host->GetWeakPtr<AVConfigExtensionImpl>()) {}

  void OnSuccess(const CBIBuffer& reply) override {
    AVScopePtr<AVConfigExtensionImpl> host;
    // The scoped pointer is obtained before the call and kept until it returns.
    if (m_host.GetScopePtr(host)) host->MultiVideoCsCmd_OnSuccess(reply);
  }
  void OnError(int code, const std::string& message) override {
    AVScopePtr<AVConfigExtensionImpl> host;
    if (m_host.GetScopePtr(host)) host->MultiVideoCsCmd_OnError(code, message);
  }

 protected:
  ~ConfigExtensionDelegate() override = default;

 private:
  AVWeakPtr<AVConfigExtensionImpl> m_host;
};

}  // namespace

// The return value and *out are the same pointer and share the one reference, so it is to be
// released once.
AVConfigExtension* AVConfigExtension::CreateInstance(AVConfigExtension** out) {
  AVConfigExtension* extension = new AVConfigExtensionImpl();
  if (out) *out = extension;
  return extension;
}

// The extension owns the delegate and the delegate points back weakly; a strong pointer both ways
// would keep the two alive for good.
AVConfigExtensionImpl::AVConfigExtensionImpl() { m_delegate.Attach(new ConfigExtensionDelegate(this)); }

AVConfigExtensionImpl::~AVConfigExtensionImpl() {
  m_delegate = nullptr;
  m_callback = nullptr;
}

void AVConfigExtensionImpl::Request(const std::string& text, unsigned long long tinyId,
                                    AVCallback* callback) {
  (void)text;
  // Replaced before anything can fail, so the previous callback is let go even when no request is
  // sent. An outcome goes to the callback held at the time it arrives.
  m_callback = callback;
  IConfigPBProtocol* protocol = IConfigPBProtocol::GetInstance();
  protocol->Init(tinyId);
  std::vector<char> buffer(kRequestBufferSize, 0);
  char* bytes = buffer.data();
  // Goes in as the capacity and comes back as the packed length.
  unsigned int size = kRequestBufferSize;
  const int result = protocol->GetConfigRequest(bytes, size);
  KYZ_LOGI("AVConfigExtension GetConfigRequest iResult: %d, bufSize: %u", result, size);
  // Stops an empty request, and also a length above the buffer, which CopyFrom would otherwise
  // read past.
  if (result != 0 || size == 0 || size > kRequestBufferSize) return;

  AVScopePtr<MultiVideoCsCmdCallbackOnMainThread> adapter;
  adapter.Attach(new MultiVideoCsCmdCallbackOnMainThread());
  adapter->SetSink(m_delegate.get());
  CBIBuffer body;
  body.CopyFrom(reinterpret_cast<const unsigned char*>(bytes), size);
  IMChannel* channel = nullptr;
  if (!IMChannel::GetInstance(&channel) || !channel) {
    KYZ_LOGE("AVConfigExtension has no signalling channel");
    return;
  }
  // An outcome reported inside the call still arrives in a later poll.
  adapter->m_switchThread.store(1, std::memory_order_release);
  channel->MultiVideoConfigRequest(body, adapter.get());
  // The flag covers only the call itself and is taken back once the channel has returned.
  adapter->m_switchThread.store(0, std::memory_order_release);
  // Gives back the reference obtained from GetInstance; the early return above has no channel to
  // release.
  channel->Release();
}

void AVConfigExtensionImpl::MultiVideoCsCmd_OnSuccess(const CBIBuffer& reply) {
  std::vector<char> bytes(reply.GetNativeBuf(), reply.GetNativeBuf() + reply.GetSize());
  // An empty reply is passed as a null pointer with size 0. The result is only logged and does not
  // change what the callback hears.
  const int result = IConfigPBProtocol::GetInstance()->UnpackPBConfigInfo(
      bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
  KYZ_LOGE_ROUTINE("AVConfigExtension MultiVideoCsCmd_OnSuccess bufsize:%zu, result:%d", bytes.size(),
                   result);
  if (m_callback) m_callback->OnComplete(0, "");
}

void AVConfigExtensionImpl::MultiVideoCsCmd_OnError(int code, const std::string& message) {
  KYZ_LOGE_ROUTINE("AVConfigExtension MultiVideoCsCmd_OnError code:%d", code);
  // The callback stays held after it was told; only the next Request or the destructor lets it go.
  if (m_callback) m_callback->OnComplete(code, message);
}

}  // namespace av
}  // namespace nskyz
