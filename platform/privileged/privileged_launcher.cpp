/*
 * Runs a list of steps once the installed authoriser offers and grants it. The calls go in order:
 * Create, SetSteps, Launch, then WaitForExit and ReadOutput, which only return what Launch stored
 * because Launch finishes the steps before it returns. Restart steps restart nothing; they add the
 * service name to a process-wide list, guarded by the same lock as the authoriser.
 */
#include "platform/privileged/privileged_launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

extern char** environ;

namespace kyzplat {

namespace {
std::mutex g_lock;
PrivilegedLauncher::Authoriser g_authoriser;
std::vector<std::string> g_restarts;
}  // namespace

void PrivilegedLauncher::SetAuthoriser(const Authoriser& authoriser) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_authoriser = authoriser;
}

PrivilegedLauncher::Authoriser PrivilegedLauncher::GetAuthoriser() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_authoriser;
}

std::vector<std::string> PrivilegedLauncher::RestartRequests() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_restarts;
}

void PrivilegedLauncher::ClearRestartRequests() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_restarts.clear();
}

std::unique_ptr<PrivilegedLauncher> PrivilegedLauncher::Create() {
  // Works on a copy, so the lock is not held while the launcher is built.
  const Authoriser a = GetAuthoriser();
  if (!a.available) return nullptr;
  return std::unique_ptr<PrivilegedLauncher>(new PrivilegedLauncher(a));
}

// An operation is present unless the authoriser lists it as missing; an empty list allows all of
// them.
bool PrivilegedLauncher::Has(const char* operation) const {
  return m_oAuthoriser.missing.count(operation) == 0;
}

bool PrivilegedLauncher::SetSteps(std::vector<PrivilegedStep> steps) {
  if (!Has(kOpSetSteps)) return false;
  m_vSteps = std::move(steps);
  return true;
}

bool PrivilegedLauncher::SetPrompt(const std::string& prompt) {
  if (!Has(kOpSetPrompt)) return false;
  m_sPrompt = prompt;
  return true;
}

// `ok` tells only whether the operation is present: a denied grant leaves it true and returns
// kLaunchCanceled. A failed step still returns kLaunchOk and shows in the status.
int PrivilegedLauncher::Launch(bool* ok) {
  *ok = Has(kOpLaunch);
  if (!*ok) return kLaunchCanceled;
  if (m_oAuthoriser.onPrompt) m_oAuthoriser.onPrompt();
  if (!m_oAuthoriser.grant) return kLaunchCanceled;
  m_nStatus = 0;
  for (size_t i = 0; i < m_vSteps.size(); ++i) {
    const PrivilegedStep& s = m_vSteps[i];
    bool done = false;
    if (s.kind == PrivilegedStep::kRun) {
      done = RunTool(s.argv);
    } else if (s.kind == PrivilegedStep::kCheck) {
      done = s.check && s.check();
    } else {
      std::lock_guard<std::mutex> hold(g_lock);
      g_restarts.push_back(s.service);
      done = true;
    }
    if (!done) {
      m_sOutput += "step " + std::to_string(i + 1) + " failed: " + s.what + "\n";
      // Steps count from 1 because 0 means success: if the third fails, the status is 3 and later
      // steps are not run.
      m_nStatus = static_cast<int>(i + 1);
      break;
    }
  }
  return kLaunchOk;
}

bool PrivilegedLauncher::WaitForExit(int* status) {
  if (!Has(kOpWaitForExit)) return false;
  *status = m_nStatus;
  return true;
}

bool PrivilegedLauncher::ReadOutput(std::string* text) {
  if (!Has(kOpReadOutput)) return false;
  *text = m_sOutput;
  return true;
}

bool PrivilegedLauncher::RunTool(const std::vector<std::string>& argv) {
  // posix_spawn does no PATH search, so a relative name would depend on the working directory.
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return false;
  std::vector<char*> args;
  // The pointers borrow from `argv`, which outlives the spawn.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  // The child loses both pipe ends at exec; the copies on 1 and 2 do not inherit the flag and stay
  // open.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = 0;
  const int r = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end still open in the parent, the read loop would never see end of file.
  close(out[1]);
  if (r != 0) {
    close(out[0]);
    return false;
  }
  // Output is drained before waiting, else a tool that fills the pipe would block and never exit.
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof(buf))) > 0) m_sOutput.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // Death by a signal counts as failure, like a non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kyzplat
