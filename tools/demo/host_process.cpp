/*
 * Runs one child program through posix_spawn and collects what it prints. Start gives the child a
 * pipe already filled with the secret, points its standard output at a second pipe and starts a
 * thread that runs Read on the other end. Read copies the output to a transcript and stores the
 * parsed objects under m_mu, from where Lines copies them out. Wait reaps the child, by force
 * after the time limit, and joins that thread, so once it returns the stored lines no longer grow.
 */
#include "host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "json/json_reader.h"

extern char** environ;

namespace kyzdemo {

// A child still running is killed after a single check, since the limit is 0. The thread must be
// joined, because destroying a joinable std::thread ends the program.
HostProcess::~HostProcess() {
  if (m_pid > 0) Wait(0);
  if (m_reader.joinable()) m_reader.join();
}

namespace {

// A pipe holding `bytes` and then its end: the read side, or -1. Both sides close on exec; the
// write side is closed before this returns. A ticket is far below what a pipe holds.
int SecretPipe(const std::string& bytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  size_t done = 0;
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
  // done; another failure leaves done short, which the size check below turns into -1.
  while (done < bytes.size()) {
    const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fds[1]);
  if (done != bytes.size()) {
    close(fds[0]);
    return -1;
  }
  return fds[0];
}

}  // namespace

bool HostProcess::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env, const std::string& dir,
                        const std::string& secret) {
  const int secretFd = SecretPipe(secret);
  if (secretFd < 0) return false;
  int fds[2];
  if (pipe(fds) != 0) {
    close(secretFd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // dup2 onto the same number clears close-on-exec as well.
  posix_spawn_file_actions_adddup2(&actions, secretFd, kSecretFd);
  const std::string errors = dir + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);

  std::vector<std::string> texts;
  // An inherited setting that env also names is dropped, so env's value wins: with A=1 inherited
  // and A set to 2 in env, only A=2 is passed on.
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr || env.count(std::string(*e, static_cast<size_t>(eq - *e))) == 0) texts.push_back(*e);
  }
  for (const auto& kv : env) texts.push_back(kv.first + "=" + kv.second);
  std::vector<char*> envp;
  // Pointers are taken only once texts is full, as growing the vector could move the strings and
  // leave them dangling.
  for (std::string& t : texts) envp.push_back(&t[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held its own copy of the write end, Read would never reach the end of the
  // output.
  close(fds[1]);
  close(secretFd);
  if (spawned != 0) {
    m_pid = -1;
    close(fds[0]);
    return false;
  }
  m_reader = std::thread([this, fd = fds[0], transcript = dir + "/lines.jsonl"] { Read(fd, transcript); });
  return true;
}

void HostProcess::Read(int fd, const std::string& transcript) {
  std::FILE* in = fdopen(fd, "r");
  std::FILE* copy = std::fopen(transcript.c_str(), "w");
  if (in == nullptr) {
    close(fd);
    return;
  }
  char buffer[8192];
  while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
    const size_t n = std::strlen(buffer);
    if (copy != nullptr) std::fputs(buffer, copy);
    Json::Value line;
    // Output that is not a JSON object stays in the transcript but is not stored.
    if (n == 0 || buffer[0] != '{' || nskyz::av::ReadJson(buffer, n, &line) != nskyz::av::JsonReadResult::kOk)
      continue;
    std::lock_guard<std::mutex> g(m_mu);
    m_lines.push_back(line);
  }
  std::fclose(in);
  if (copy != nullptr) std::fclose(copy);
}

int HostProcess::Wait(int timeoutMs) {
  if (m_pid <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  pid_t done = 0;
  // waitpid with WNOHANG gives 0 while the child runs; it comes first in the condition, so even a
  // limit of 0 checks once.
  while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    status = -1;
  }
  m_pid = -1;
  // Read ends when the pipe's write side closes, so joining before the child is gone could block
  // past the limit.
  if (m_reader.joinable()) m_reader.join();
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<Json::Value> HostProcess::Lines() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_lines;
}

}  // namespace kyzdemo
