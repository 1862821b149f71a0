#include "audioctrl/voice_mod_helper.h"

CVoiceModHelper* CVoiceModHelper::GetInstance() {
  static CVoiceModHelper* instance = new CVoiceModHelper();  // lives until unload
  return instance;
}

int CVoiceModHelper::UnInit() {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_voiceName.clear();
  m_unInits++;
  return 0;
}

void CVoiceModHelper::SetVoiceName(const std::string& name) {
  nskyz::av::CXPLockGuard guard(m_lock);
  m_voiceName = name;
}

std::string CVoiceModHelper::VoiceName() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_voiceName;
}

int CVoiceModHelper::UnInitCount() {
  nskyz::av::CXPLockGuard guard(m_lock);
  return m_unInits;
}
