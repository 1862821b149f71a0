#include "foundation/adapter/count_down_latch.h"

bool CountDownLatch::CreateInstance(int32_t count, nskyz::av::AVCallback* callback, CountDownLatch** out) {
  if (!out) return false;
  *out = new CountDownLatch(count, callback);
  return true;
}

CountDownLatch::CountDownLatch(int32_t count, nskyz::av::AVCallback* callback)
    : m_count(count), m_callback(callback) {}

void CountDownLatch::CountDown(int32_t code, const std::string& message) {
  if (code != 0) {
    nskyz::av::CXPLockGuard guard(m_errorLock);
    if (m_errorCode == 0) {
      m_errorCode = code;
      m_errorMessage = message;
    }
  }
  if (m_count.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0) return;
  if (!m_callback) return;
  int32_t recorded = 0;
  std::string text;
  {
    nskyz::av::CXPLockGuard guard(m_errorLock);
    recorded = m_errorCode;
    text = m_errorMessage;
  }
  m_callback->OnComplete(recorded, text);
}

void CountDownLatch::CancellWait(int32_t code, const std::string& message) {
  if (m_callback) m_callback->OnComplete(code, message);
}
