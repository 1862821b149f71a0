/*
 * Counts voice-message uses and calls the engine at the edges of that count. A pause tests the
 * count before raising it and a resume lowers it before testing, so two pauses followed by two
 * resumes reach the engine once each. Recordings enter through PauseAudio and playbacks through
 * PausePYXO.
 */
#include "voicemsgmanager/ptt_interruption_handler.h"

#include <utility>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

PTTInterruptionHandler* PTTInterruptionHandler::getInstance() {
  static PTTInterruptionHandler* handler = new PTTInterruptionHandler();  // lives until unload
  return handler;
}

void PTTInterruptionHandler::SetMediaEngine(PTTInterruptibleEngine* engine) { m_engine = engine; }

void PTTInterruptionHandler::SetStopPlayback(std::function<void()> stopPlayback) {
  CXPLockGuard hold(m_lock);
  m_stopPlayback = std::move(stopPlayback);
}

void PTTInterruptionHandler::PausePYXO() {
  CXPLockGuard hold(m_lock);
  KYZ_LOGE_ROUTINE("PTTinterruptionHandler  enter PauseAudio %d \n", m_pauseCount);
  if (m_pauseCount < 0) m_pauseCount = 0;
  PTTInterruptibleEngine* engine = m_engine;
  if (engine && m_pauseCount == 0) {
    engine->InterruptPauseForPtt();
    KYZ_LOGE_ROUTINE("PTTinterruptionHandler  PauseAudio \n");
  }
  ++m_pauseCount;
}

void PTTInterruptionHandler::PauseAudio() {
  PausePYXO();
  // The copy is taken under the lock, so SetStopPlayback may replace the member while the copy
  // runs.
  std::function<void()> stop;
  {
    CXPLockGuard hold(m_lock);
    stop = m_stopPlayback;
  }
  if (stop) stop();
}

void PTTInterruptionHandler::ResumeAudio() {
  CXPLockGuard hold(m_lock);
  // A resume with no pause before it goes from 0 to -1, is put back to 0 and still calls the
  // engine.
  --m_pauseCount;
  KYZ_LOGE_ROUTINE("PTTinterruptionHandler  enter ResumeAudio %d \n", m_pauseCount);
  if (m_pauseCount < 0) m_pauseCount = 0;
  PTTInterruptibleEngine* engine = m_engine;
  if (engine && m_pauseCount == 0) {
    engine->InterruptResumeForPtt();
    KYZ_LOGE_ROUTINE("PTTinterruptionHandler  ResumeAudio \n");
  }
}

int PTTInterruptionHandler::PauseCount() {
  CXPLockGuard hold(m_lock);
  return m_pauseCount;
}

}  // namespace av
}  // namespace nskyz
