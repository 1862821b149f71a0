#include "report/report_margin_manager.h"

ReportMarginManager* ReportMarginManager::GetInstance() {
  static ReportMarginManager* instance = new ReportMarginManager();  // lives until unload
  return instance;
}

void ReportMarginManager::Mark01Begin() { m_01Begin.store(Now()); }

void ReportMarginManager::Mark01End() { m_01End.store(Now()); }

void ReportMarginManager::Mark109Begin() { m_109Begin.store(Now()); }

void ReportMarginManager::Mark109End() { m_109End.store(Now()); }

uint32_t ReportMarginManager::GetTotalGap() const {
  const uint32_t handled = m_01End.load() + m_109End.load();
  const uint32_t arrived = m_01Begin.load() + m_109Begin.load();
  return handled - arrived;
}

void ReportMarginManager::Clear() {
  m_01Begin.store(0);
  m_01End.store(0);
  m_109Begin.store(0);
  m_109End.store(0);
}
