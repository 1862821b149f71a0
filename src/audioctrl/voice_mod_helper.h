// voice_mod_helper.h: the voice changer as the context sees it. No outside voice changer is bound,
// so it keeps only the selected voice name; UnInit clears it.
// Threads: any thread; m_lock guards the fields.
#pragma once

#include <string>

#include "foundation/sys/xp_lock.h"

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

  nskyz::av::CXPLock m_lock;  // guards the fields below
  std::string m_voiceName KYZ_GUARDED_BY(m_lock);
  int m_unInits KYZ_GUARDED_BY(m_lock) = 0;
};
