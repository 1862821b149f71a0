// voice_mod_helper.h: the voice changer as the context sees it. No outside voice changer is bound,
// so it keeps only the selected voice name; UnInit clears it.
// Threads: any thread; m_lock guards the fields.
#pragma once

#include <mutex>
#include <string>

class CVoiceModHelper {
 public:
  static CVoiceModHelper* GetInstance();

  // Clears the selected voice; 0.
  int UnInit();
  // An empty name clears the voice.
  void SetVoiceName(const std::string& name);
  std::string VoiceName();
  int UnInitCount();

 private:
  CVoiceModHelper() = default;

  std::mutex m_lock;  // guards the fields below
  std::string m_voiceName;
  int m_unInits = 0;
};
