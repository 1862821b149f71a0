#include "config/support/config_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/log/log_writer.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "support/sched_test_support.h"

namespace kyz_test {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

LogCapture::LogCapture() {
  char tmpl[] = "/tmp/kyz_config_log_XXXXXX";
  if (mkdtemp(tmpl)) m_dir = tmpl;
  LogWriter* w = LogWriter::GetInstance();
  w->EnableWriteLog(false);
  w->SetLogLevel(LOG_LEVEL_DEBUG, LOG_LEVEL_NONE);
  w->DisableEncryptLog(true);
  w->SetLogPath(m_dir);
  w->EnableWriteLog(true);
  Mark();
}

LogCapture::~LogCapture() {
  LogWriter* w = LogWriter::GetInstance();
  w->EnableWriteLog(false);
  w->DisableEncryptLog(false);
  w->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_ERROR);
  if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
}

void LogCapture::Mark() { m_mark = ReadFile(LogWriter::GetInstance()->GetLogFilePath()).size(); }

std::string LogCapture::Text() const {
  const std::string all = ReadFile(LogWriter::GetInstance()->GetLogFilePath());
  return all.size() > m_mark ? all.substr(m_mark) : std::string();
}

std::vector<std::string> LogCapture::Lines() const {
  std::vector<std::string> out;
  std::stringstream s(Text());
  for (std::string line; std::getline(s, line);) {
    out.push_back(line.size() > static_cast<size_t>(LogWriter::kPrefixColumns)
                      ? line.substr(LogWriter::kPrefixColumns)
                      : line);
  }
  return out;
}

size_t LogCapture::Count(const std::string& text) const {
  size_t n = 0;
  for (const auto& line : Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

nskyz::av::CXPTaskBase* WorkerTask() {
  nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) return nullptr;
  nskyz::av::CXPTaskBase* task = nullptr;
  if (!schedule->GetWorkTask(&task)) task = nullptr;
  schedule->Release();
  return task;
}

bool FlushWorker() {
  nskyz::av::CXPTaskBase* task = WorkerTask();
  if (!task) return false;
  const bool ok = FlushTask(task);
  task->Release();
  return ok;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

std::vector<std::string> RunReference(const std::string& script, const std::vector<std::string>& commands) {
  char tmpl[] = "/tmp/kyz_ref_XXXXXX";
  const int fd = mkstemp(tmpl);
  std::vector<std::string> lines;
  if (fd < 0) return lines;
  close(fd);
  {
    std::ofstream f(tmpl);
    for (const auto& c : commands) f << c << "\n";
  }
  std::stringstream s(
      RunCommand(std::string(KYZ_PYTHON3) + " " + KYZ_TEST_DATA_DIR "/" + script + " batch " + tmpl));
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  unlink(tmpl);
  return lines;
}

std::string Hex(const unsigned char* data, size_t length) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 15]);
  }
  return out.empty() ? "-" : out;
}

std::string Hex(const std::string& bytes) {
  return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Unhex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Field(const std::string& line, const std::string& key) {
  const std::string k = key + "=";
  size_t pos = 0;
  while ((pos = line.find(k, pos)) != std::string::npos) {
    if (pos == 0 || line[pos - 1] == ' ') {
      const size_t end = line.find(' ', pos);
      return line.substr(pos + k.size(), end == std::string::npos ? std::string::npos : end - pos - k.size());
    }
    pos += k.size();
  }
  return std::string();
}

}  // namespace kyz_test
