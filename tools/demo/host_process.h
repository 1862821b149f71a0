// host_process.h: one kyz_demo_host process of the demo: started with its arguments and its
// environment settings, its JSON lines read on a thread of their own, waited for with a time limit.
// Threads: construct, wait and destroy on one thread; Lines may be called from any.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

namespace kyzdemo {

class HostProcess {
 public:
  HostProcess() = default;
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // The descriptor on which the program finds `secret`.
  static constexpr int kSecretFd = 3;

  // The program with its arguments; `env` is added to this process's environment. What it prints
  // is also kept in `dir`: standard output in "lines.jsonl", standard error in "stderr.txt".
  // `secret` (a ticket) reaches it on descriptor kSecretFd, a pipe that ends after those bytes, so
  // that it never stands on a command line, which any user of the machine may read.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::string& dir,
             const std::string& secret);
  // The exit code once it ended within the time; -1 when it had to be killed or died of a signal.
  int Wait(int timeoutMs);
  // The JSON lines so far, in order.
  std::vector<Json::Value> Lines();

 private:
  void Read(int fd, const std::string& transcript);

  pid_t m_pid = -1;
  std::thread m_reader;
  std::mutex m_mu;  // guards m_lines
  std::vector<Json::Value> m_lines;
};

}  // namespace kyzdemo
