/*
 * Checks whether a start may go ahead and runs the two background requests that go with it. Start
 * stores its collaborators, builds a latch of count 1 and then sends the requests, each reporting
 * to its own main-thread delegate. Their handlers log the outcome and count the latch down, and
 * the latch's completion calls the stored callback if there is one. The latch has to exist before
 * the requests go out, because the handlers count down whatever m_latch holds at that moment.
 */
#include "context/av_context_start.h"

#include "config/im_channel.h"
#include "foundation/log/log_writer.h"
#include "report/av_node_wrapper.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kCloudFullSuccess = 0x101;
constexpr int kLow16Bits = 0xFFFF;

// Sets the proxy's post flag for the duration of fn, so a completion fired inside it waits for a
// later poll.
template <class Fn>
void WithPostFlag(AVCallbackOnMainThreadProxy* proxy, Fn&& fn) {
  proxy->m_switchThread.store(1, std::memory_order_release);
  // fn runs before this function returns, which is why the lambdas in Start may capture their
  // locals by reference.
  fn();
  proxy->m_switchThread.store(0, std::memory_order_release);
}

}  // namespace

// The return value and out are the same object sharing one reference, so the caller releases it
// once, not twice.
AVContextStart* AVContextStart::CreateInstance(AVContextStart** out) {
  AVContextStart* created = new AVContextStartImpl();
  if (out) *out = created;
  return created;
}

int AVContextStart::CheckState(AVContext::State state, std::string& text) {
  switch (state) {
    case AVContext::kStopped:
      return 0;
    case AVContext::kStarting:
      text = AV_CONTEXT_START_ING;
      return AV_ERR_REPETITIVE_OPERATION;
    case AVContext::kStarted:
      text = AV_CONTEXT_START_ALREADY;
      return AV_ERR_HAS_IN_THE_STATE;
  }
  // Reached only by a value outside the three enumerators, for example 3.
  text = AV_ERR_INFO_UNKNOWN;
  return AV_ERR_UNKNOWN;
}

int AVContextStart::CheckStartParam(const AVContext::StartParam& param, std::string& text) {
  const char* failed = nullptr;
  // The first failing check wins: with sdk_app_id 0 and an empty identifier, the text names only
  // the app id.
  if (param.sdk_app_id == 0) {
    failed = AV_CONTEXT_START_INVALID_SDK_APP_ID;
  } else if (param.account_type.empty()) {
    failed = AV_CONTEXT_START_INVALID_ACCOUNT_TYPE;
  } else if (param.app_id_at3rd.empty()) {
    failed = AV_CONTEXT_START_INVALID_APP_ID_AT3RD;
  } else if (param.identifier.empty()) {
    failed = AV_CONTEXT_START_INVALID_IDENTIFIER;
  }
  // text is written only on failure, so a passing check leaves the caller's string as it was.
  if (!failed) return 0;
  text = failed;
  return AV_ERR_INVALID_ARGUMENT;
}

// The three completions share one signature and carry no sender, so each gets its own delegate to
// tell which operation finished.
AVContextStartImpl::AVContextStartImpl()
    : m_updateDelegate(std::make_unique<AVCallbackOnMainThreadDelegate<AVContextStartImpl>>(
          this, &AVContextStartImpl::OnUpdateParamComplete)),
      m_requestDelegate(std::make_unique<AVCallbackOnMainThreadDelegate<AVContextStartImpl>>(
          this, &AVContextStartImpl::OnRequestComplete)),
      m_countDownDelegate(std::make_unique<AVCallbackOnMainThreadDelegate<AVContextStartImpl>>(
          this, &AVContextStartImpl::OnCountDownComplete)) {}

// The resets are spelled out because default destruction runs in reverse order of declaration and
// would drop m_latch before the delegates.
AVContextStartImpl::~AVContextStartImpl() {
  // The delegates detach first, so completions still on their way do nothing.
  m_countDownDelegate.reset();
  m_requestDelegate.reset();
  m_updateDelegate.reset();
  m_latch.reset();
  m_extension.reset();
}

void AVContextStartImpl::Start(AVConfigExtension* extension, AVCoreCloudTarnEngineCtrl* engine,
                               const AVContext::StartParam& param, AVCallback* callback) {
  m_engine = engine;
  m_extension = extension;
  m_callback = callback;

  // Stays 0 when there is no channel, and the exchange is then requested with 0.
  uint64_t tinyId = 0;
  IMChannel* channel = nullptr;
  if (IMChannel::GetInstance(&channel) && channel) tinyId = channel->GetSelfTinyId();

  CountDownLatch* latch = nullptr;
  WithPostFlag(m_countDownDelegate->GetProxy(),
               [&] { CountDownLatch::CreateInstance(1, m_countDownDelegate->GetProxy(), &latch); });
  m_latch.Attach(latch);

  // Either request is skipped when its object is null. With both null, nothing here counts the
  // latch down, so the callback is not reached through it.
  if (m_engine) {
    WithPostFlag(m_updateDelegate->GetProxy(),
                 [&] { m_engine->TryUpdateParamOnlyOnce(m_updateDelegate->GetProxy()); });
  }
  if (m_extension) {
    WithPostFlag(m_requestDelegate->GetProxy(),
                 [&] { m_extension->Request(param.app_id_at3rd, tinyId, m_requestDelegate->GetProxy()); });
  }
  if (channel) channel->Release();
}

void AVContextStartImpl::OnUpdateParamComplete(int result, const std::string& text) {
  KYZ_LOGE_ROUTINE("AVContextStartImpl::TryUpdateParamOnlyOnce() complete:result=%d, error_info=%s", result,
                   text.c_str());
  AVNodeWrapper* wrapper = nullptr;
  if (AVNodeWrapper::GetInstance(&wrapper) && wrapper) {
    // Only the low 16 bits decide: 0x30101 masks to 0x101 and is recorded as 0, while 0x102 is
    // recorded as AV_ERR_UNKNOWN.
    const int64_t nodeResult = (result & kLow16Bits) == kCloudFullSuccess ? 0 : AV_ERR_UNKNOWN;
    wrapper->SetNodeInternal(kNodePathStart, kNodeCloudConfig, static_cast<int>(nodeResult));
    wrapper->Release();
  }
  // The latch hears success whatever the update brought: the start never waits on it.
  if (m_latch) m_latch->CountDown(0, text);
}

void AVContextStartImpl::OnRequestComplete(int result, const std::string& text) {
  KYZ_LOGE_ROUTINE("AVContextStartImpl::OnRequestComplet complete:result=%d, error_info=%s", result,
                   text.c_str());
  // A failed exchange is only logged and still counts down with 0. As the count is 1, whichever
  // handler comes first is enough to bring it to zero.
  if (m_latch) m_latch->CountDown(0, text);
}

void AVContextStartImpl::OnCountDownComplete(int result, const std::string& text) {
  KYZ_LOGE_ROUTINE("AVContextStartImpl::OnCountDownComplete complete:result=%d, error_info=%s", result,
                   text.c_str());
  // This result comes from the latch, which both handlers feed with 0, so a request's own error
  // code shows in the log but is not passed on here.
  if (m_callback) m_callback->OnComplete(result, text);
}

}  // namespace av
}  // namespace nskyz
