// av_flags_manger.h: the process-wide holder of the server flag word. Each new role configuration
// hands it the text of its "flags" member; when the word changes, the registered listeners hear of it.
// Threads:
// - any thread: every member; the word is atomic;
// - DestoryInstance must not race with users of the instance it destroys.
// Locks: held only while the list is changed or copied, never while a listener runs, so a listener
// may add or remove listeners.
// - m_listenerLock: the listener list.
#pragma once

#include <string>
#include <vector>

#include "config/av_flags.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class AVFlagsManger {
 public:
  using Listener = void (*)(const AVFlags& newFlags, const AVFlags& oldFlags);

  // Created at the first call ("create AVFlagsManger.").
  static AVFlagsManger* GetInstance();
  // Forgets the listeners and destroys the holder ("destory AVFlagsManger."); the next GetInstance
  // makes a fresh one with the word 0.
  static void DestoryInstance();

  // Appends the listener unless it is already registered.
  void AddListener(Listener fn);
  // Removes every entry equal to the listener.
  void RemoveListener(Listener fn);
  // Parses the text into the word; on a change logs "new flags = <text>" and calls every listener
  // with (new word, old word), in registration order.
  void UpdateFlagsString(const std::string& text);
  const AVFlags& GetFlags() const { return m_flags; }
  bool IsFlagOn(uint64_t mask) const { return m_flags.IsFlagOn(mask); }

 private:
  AVFlagsManger() = default;

  AVFlags m_flags;
  CXPLock m_listenerLock;
  std::vector<Listener> m_listeners KYZ_GUARDED_BY(m_listenerLock);
};

}  // namespace av
}  // namespace nskyz
