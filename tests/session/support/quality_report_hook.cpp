/*
 * Keeps one process-wide reporting hook that stands between the session code and the tests.
 * Settings made by the test steer what the getters answer, while calls coming in from the session
 * end up as text lines in a journal, through Note. Two locks divide the state: m_lock covers
 * settings and journal, and the content lock of AVReportHook covers the two report records. Since
 * the content accessors take m_lock themselves, code here must not hold it while entering the
 * content lock.
 */
#include "session/support/quality_report_hook.h"

#include <cinttypes>
#include <cstdio>

namespace sessiontest {

using nskyz::av::AVReportHook;

QualityReportHook& QualityReportHook::Install() {
  // Created on first use and kept until the process ends, so a pointer handed out by the content
  // accessors does not dangle after Uninstall. Each Install call empties it again, and the
  // returned reference is the same object every time.
  static QualityReportHook* hook = new QualityReportHook();
  hook->Reset();
  return *hook;
}

void QualityReportHook::Uninstall() { AVReportHook::Install(nullptr); }

void QualityReportHook::Reset() {
  {
    // This scope must close before the content is reset: QualitySessionContent and
    // QualityRoomContent lock m_lock again on the same thread. The statistics flag has to be true
    // by then too, or they would answer null and the old records would stay.
    std::lock_guard<std::mutex> hold(m_lock);
    m_bStatistics = true;
    m_reportLevel = 1;
    m_userStates.clear();
    m_calls.clear();
    m_arq.clear();
  }
  // The content belongs to the hook's lock; install first so that the reset goes through it.
  AVReportHook::Install(this);
  AVReportHook::WithQualityContent([](DWKReportContent::tagDWKSessionReportContent& c) {
    c = DWKReportContent::tagDWKSessionReportContent();
  });
  AVReportHook::WithQualityRoomContent(
      [](DWKReportContent::tagDWKAllReportContent& c) { c = DWKReportContent::tagDWKAllReportContent(); });
}

void QualityReportHook::SetStatistics(bool present) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bStatistics = present;
}

void QualityReportHook::SetReportLevel(int level) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_reportLevel = level;
}

void QualityReportHook::SetUserStateValue(int index, int value) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_userStates[index] = value;
}

DWKReportContent::tagDWKSessionReportContent QualityReportHook::Content() {
  DWKReportContent::tagDWKSessionReportContent copy;
  AVReportHook::WithQualityContent([&](DWKReportContent::tagDWKSessionReportContent& c) { copy = c; });
  return copy;
}

DWKReportContent::tagDWKAllReportContent QualityReportHook::RoomContent() {
  DWKReportContent::tagDWKAllReportContent copy;
  AVReportHook::WithQualityRoomContent([&](DWKReportContent::tagDWKAllReportContent& c) { copy = c; });
  return copy;
}

std::vector<std::string> QualityReportHook::Calls() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_calls;
}

std::map<uint32_t, uint64_t> QualityReportHook::ArqValues() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_arq;
}

void QualityReportHook::Note(const std::string& call) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_calls.push_back(call);
}

DWKReportContent::tagDWKSessionReportContent* QualityReportHook::QualitySessionContent() {
  std::lock_guard<std::mutex> hold(m_lock);
  // m_lock guards just the flag here; the record behind the returned pointer is guarded by the
  // content lock, which the caller has to hold while using it.
  return m_bStatistics ? &m_content : nullptr;
}

DWKReportContent::tagDWKAllReportContent* QualityReportHook::QualityRoomContent() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bStatistics ? &m_roomContent : nullptr;
}

int QualityReportHook::GetQualityReportLevel() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_reportLevel;
}

void QualityReportHook::AddQualityCpuSample(uint64_t appCpu, uint64_t systemCpu) {
  Note("cpu " + std::to_string(appCpu) + " " + std::to_string(systemCpu));
}

void QualityReportHook::AddQualityAudioSample(int send, int recv) {
  Note("statAudio " + std::to_string(send) + " " + std::to_string(recv));
}

void QualityReportHook::SetHasAudioSendPkg(int value) { Note("sendPkg " + std::to_string(value)); }

void QualityReportHook::SetHasAudioRecvPkg(int value) { Note("recvPkg " + std::to_string(value)); }

int QualityReportHook::GetUserState(int index) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_userStates.find(index);
  // An index the test has not set answers 0, and the lookup adds no entry to the map.
  return it == m_userStates.end() ? 0 : it->second;
}

void QualityReportHook::AddAudioSample(int send, int recv) {
  Note("audioSample " + std::to_string(send) + " " + std::to_string(recv));
}

void QualityReportHook::AddAudioTime(int send, int recv) {
  Note("audioTime " + std::to_string(send) + " " + std::to_string(recv));
}

void QualityReportHook::SetAudioArqValue(uint32_t field, uint64_t value) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, value);
  // Note takes m_lock itself, so it has to run before the lock below. Field 3 with value 255 is
  // journaled as "arq 3 00000000000000ff"; the map keeps the latest value for a field, the journal
  // keeps each call.
  Note("arq " + std::to_string(field) + " " + hex);
  std::lock_guard<std::mutex> hold(m_lock);
  m_arq[field] = value;
}

}  // namespace sessiontest
