// privileged_launcher.h: the privileged launcher. A job is a list of steps run in order, each only
// when the one before it succeeded: a tool run as an argument vector (never through a shell), a
// check the caller supplies, or a restart request for a system service by its exact name (recorded,
// not acted on, here). The user's answer to the prompt and which operations the launcher offers
// come from the authoriser, a setting.
// Threads: the authoriser and the restart record may be used from any thread; one launcher is used
// by one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kyzplat {

struct PrivilegedStep {
  enum Kind { kRun = 0, kCheck = 1, kRestartService = 2 };
  Kind kind = kRun;
  std::vector<std::string> argv;  // kRun: the tool's full path first
  std::function<bool()> check;    // kCheck
  std::string service;            // kRestartService: the exact service name
  std::string what;               // a description for the output
};

class PrivilegedLauncher {
 public:
  // Launch statuses.
  static constexpr int kLaunchOk = 0;
  static constexpr int kLaunchCanceled = -60006;  // the user refused the prompt

  // The operations a launcher may lack.
  static constexpr const char* kOpSetSteps = "SetSteps";
  static constexpr const char* kOpSetPrompt = "SetPrompt";
  static constexpr const char* kOpLaunch = "Launch";
  static constexpr const char* kOpWaitForExit = "WaitForExit";
  static constexpr const char* kOpReadOutput = "ReadOutput";

  struct Authoriser {
    bool available = true;           // false: no launcher can be created
    bool grant = true;               // the user's answer to the prompt
    std::set<std::string> missing;   // operations the launcher lacks
    std::function<void()> onPrompt;  // runs while the prompt is up (tests)
  };
  static void SetAuthoriser(const Authoriser& authoriser);
  static Authoriser GetAuthoriser();
  // The restart requests made so far, by service name, and clearing them.
  static std::vector<std::string> RestartRequests();
  static void ClearRestartRequests();

  // Null when no launcher is available.
  static std::unique_ptr<PrivilegedLauncher> Create();

  bool Has(const char* operation) const;
  // Each false when the launcher lacks the operation.
  bool SetSteps(std::vector<PrivilegedStep> steps);
  bool SetPrompt(const std::string& prompt);
  const std::string& Prompt() const { return m_sPrompt; }
  // Asks the user, then runs the job: kLaunchOk, or kLaunchCanceled when refused (nothing runs).
  // False in *ok when the launcher lacks the operation.
  int Launch(bool* ok);
  // The job's exit status: 0, or the 1-based number of the step that failed. False when lacking.
  bool WaitForExit(int* status);
  // What the steps wrote to their standard output and error, and a line per failed step.
  bool ReadOutput(std::string* text);

 private:
  explicit PrivilegedLauncher(const Authoriser& authoriser) : m_oAuthoriser(authoriser) {}
  bool RunTool(const std::vector<std::string>& argv);

  Authoriser m_oAuthoriser;
  std::vector<PrivilegedStep> m_vSteps;
  std::string m_sPrompt;
  std::string m_sOutput;
  int m_nStatus = -1;
};

}  // namespace kyzplat
