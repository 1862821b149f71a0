/*
 * Supports the node timing tests by building expected log texts, exposing a path record's slots
 * and capturing log messages. SlotsOf picks the concrete record type from the path number and View
 * turns it into pointers and counts. The fixture sets UTC before the capture starts and ends the
 * capture before restoring the zone.
 */
#include "report/support/node_test_support.h"

#include <cstdlib>
#include <ctime>

namespace reporttest {

using nskyz::av::AVNodeRecord;

std::string Fill(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // A missing argument leaves a visible marker, and next still advances, so the count check at
    // the end fails too.
    const std::string arg = next < args.size() ? args[next] : "<missing>";
    ++next;
    // Pads on the left to four characters: "42" becomes two spaces and "42", while "12345" stays
    // whole. The loop's own ++i skips the specifier's last character.
    if (format.compare(i, 3, "%4d") == 0) {
      out += std::string(arg.size() < 4 ? 4 - arg.size() : 0, ' ') + arg;
      i += 2;
    } else if (format.compare(i, 4, "%llu") == 0) {
      out += arg;
      i += 3;
    } else {
      out += arg;  // %s, %d
      i += 1;
    }
  }
  EXPECT_EQ(next, args.size()) << format;
  return out;
}

template <class Record>
Slots View(AVNodeRecord::tagPathInfo* record) {
  // The cast is valid only when path names the record's real type. The returned pointers refer
  // into the record, so they must not outlive it.
  auto* r = static_cast<Record*>(record);
  return Slots{r->node, Record::kNodeCount, r->consume, Record::kConsumeCount};
}

Slots SlotsOf(AVNodeRecord::tagPathInfo* record) {
  switch (record->path) {
    case 1000:
      return View<AVNodeRecord::tagPathInfoStartContext>(record);
    case 10000:
      return View<AVNodeRecord::tagPathInfoEnterRoom>(record);
    case 20000:
      return View<AVNodeRecord::tagPathInfoRecvFCVF>(record);
    case 21000:
      return View<AVNodeRecord::tagPathInfoNotifySemiARCVIdList>(record);
    case 22000:
      return View<AVNodeRecord::tagPathInfoRequestCameraView>(record);
    case 23000:
      return View<AVNodeRecord::tagPathInfoSubVideo>(record);
    case 40000:
      return View<AVNodeRecord::tagPathInfoExitRoom>(record);
    case 50000:
      return View<AVNodeRecord::tagPathInfoStopContext>(record);
    default:
      ADD_FAILURE() << "no path " << record->path;
      return Slots{};
  }
}

void NodeLogTest::SetUp() {
  if (const char* tz = getenv("TZ")) {
    m_hadTz = true;
    m_oldTz = tz;
  }
  setenv("TZ", "UTC", 1);
  tzset();
  m_log.reset(new kyz_test::LogFileCapture("report"));
}

void NodeLogTest::TearDown() {
  m_log.reset();
  if (m_hadTz)
    setenv("TZ", m_oldTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

std::vector<std::string> NodeLogTest::Messages() const {
  std::vector<std::string> out;
  for (const kyz_test::LogLine& line : m_log->Lines()) out.push_back(line.message);
  return out;
}

int NodeLogTest::Count(const std::string& part) const {
  int n = 0;
  // Counts messages, not occurrences: a message holding the part twice adds one.
  for (const std::string& m : Messages())
    if (m.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace reporttest
