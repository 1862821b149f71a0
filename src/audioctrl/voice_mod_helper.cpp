#include "audioctrl/voice_mod_helper.h"

CVoiceModHelper* CVoiceModHelper::GetInstance() {
  static CVoiceModHelper* instance = new CVoiceModHelper();  // lives until unload
  return instance;
}

int CVoiceModHelper::UnInit() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_voiceName.clear();
  m_unInits++;
  return 0;
}

void CVoiceModHelper::SetVoiceName(const std::string& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_voiceName = name;
}

std::string CVoiceModHelper::VoiceName() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_voiceName;
}

int CVoiceModHelper::UnInitCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_unInits;
}
