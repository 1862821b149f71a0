#include "support/log_file_capture.h"

#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/log/log_writer.h"

namespace kyz_test {

namespace {

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One of the writer's dated files: "DIRUDE_YYYYMMDD.log", or ".log.N" once renamed full.
struct DatedFile {
  std::string day;
  int rotation;
  std::string name;
};

// The writer's text: its current file and, before it, those it moved on from in the same folder. It
// starts the next day's file at midnight and renames a full one to ".1", ".2", ... (older further
// up), so reading the current file alone would lose the lines of a test that runs across midnight.
std::string ReadLogFile() {
  const std::string path = LogWriter::GetInstance()->GetLogFilePath();
  const std::string prefix = std::string(LogWriter::kLogFilePrefix) + "_";
  const std::string extension = std::string(".") + LogWriter::kLogFileExtension;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.compare(slash + 1, prefix.size(), prefix) != 0)
    return ReadFile(path);
  const std::string dir = path.substr(0, slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return ReadFile(path);
  std::vector<DatedFile> files;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const size_t ext = name.find(extension);
    if (name.compare(0, prefix.size(), prefix) != 0 || ext == std::string::npos) continue;
    const std::string rest = name.substr(ext + extension.size());
    if (!rest.empty() && (rest[0] != '.' || rest.size() < 2)) continue;
    files.push_back({name.substr(0, ext), rest.empty() ? 0 : std::atoi(rest.c_str() + 1), name});
  }
  closedir(d);
  std::sort(files.begin(), files.end(), [](const DatedFile& a, const DatedFile& b) {
    return a.day != b.day ? a.day < b.day : a.rotation > b.rotation;
  });
  std::string all;
  for (const DatedFile& f : files) all += ReadFile(dir + f.name);
  return all;
}

}  // namespace

LogFileCapture::LogFileCapture(const std::string& tag) {
  std::string pattern = "/tmp/kyz_" + tag + "_XXXXXX";
  if (!mkdtemp(&pattern[0])) {
    ADD_FAILURE() << "no temporary directory";
    return;
  }
  m_root = pattern;
  m_logs = m_root + "/logs";
  LogWriter* writer = LogWriter::GetInstance();
  writer->EnableWriteLog(false);
  m_oldLogDir = writer->GetLogFileDir();
  writer->SetLogLevel(LOG_LEVEL_VERBOSE, LOG_LEVEL_NONE);
  writer->DisableEncryptLog(true);
  if (writer->SetLogPath(m_logs) != 0) ADD_FAILURE() << "log path not taken";
  writer->EnableWriteLog(true);
}

LogFileCapture::~LogFileCapture() {
  LogWriter* writer = LogWriter::GetInstance();
  writer->EnableWriteLog(false);
  writer->DisableEncryptLog(false);
  writer->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_ERROR);
  if (!m_oldLogDir.empty()) writer->SetLogPath(m_oldLogDir);
  if (!m_root.empty()) {
    const std::string cmd = "rm -rf '" + m_root + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << m_root;
  }
}

std::string LogFileCapture::Text() const {
  const std::string text = ReadLogFile();
  return m_mark < text.size() ? text.substr(m_mark) : std::string();
}

std::vector<LogLine> LogFileCapture::Lines() const {
  std::vector<LogLine> lines;
  std::stringstream stream(Text());
  for (std::string line; std::getline(stream, line);) {
    if (line.size() < static_cast<size_t>(LogWriter::kPrefixColumns) || line[79] != '|' || line[18] != '|')
      continue;
    lines.push_back({line[19], Trim(line.substr(35, 44)), line.substr(LogWriter::kPrefixColumns)});
  }
  return lines;
}

void LogFileCapture::Mark() { m_mark = ReadLogFile().size(); }

namespace {
// The variables a ScopedDocumentsDir points into its folder.
constexpr const char* kUserDirVariables[] = {"XDG_DOCUMENTS_DIR", "XDG_STATE_HOME", "XDG_CONFIG_HOME"};
}  // namespace

ScopedDocumentsDir::ScopedDocumentsDir(const std::string& dir) {
  for (const char* name : kUserDirVariables) {
    const char* old = std::getenv(name);
    m_olds.push_back({name, old ? old : "", old != nullptr});
  }
  Set(dir);
}

ScopedDocumentsDir::~ScopedDocumentsDir() {
  for (const Old& old : m_olds) {
    if (old.had) {
      setenv(old.name, old.value.c_str(), 1);
    } else {
      unsetenv(old.name);
    }
  }
}

void ScopedDocumentsDir::Set(const std::string& dir) {
  // Every missing level of the path, as mkdir -p would.
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string level = dir.substr(0, end);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      ADD_FAILURE() << "could not make " << level;
      break;
    }
    if (end == std::string::npos) break;
  }
  m_dir = dir;
  setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
  // The library's log and settings folders are "kyz" in the state and config homes: both here.
  const std::string home = dir + "/xdg";
  setenv("XDG_STATE_HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  if (mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) ADD_FAILURE() << "could not make " << home;
  const std::string kyz = home + "/kyz";
  if (mkdir(kyz.c_str(), 0700) != 0 && errno != EEXIST) ADD_FAILURE() << "could not make " << kyz;
}

}  // namespace kyz_test
