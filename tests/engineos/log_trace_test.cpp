#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engineos/log_trace.h"
#include "support/engine_log_capture.h"
#include "support/fake_engine_clock.h"

namespace {

using kyz_test::EngineLogCapture;
using kyz_test::FakeEngineClock;

std::string Ptr(const void* p) {
  char b[32];
  snprintf(b, sizeof b, "%p", p);
  return b;
}

// The message part of a captured line.
std::string Message(const std::string& line) { return line.substr(line.find("$ ") + 2); }

TEST(LogTraceTest, EntryAndExitLinesMarkAnOverrunAsError) {
  FakeEngineClock clock;
  EngineLogCapture log;
  unsigned long firstId;
  std::string self;
  {
    PX::LogTrace t("Start", "node.cpp", 12, 50, "%d,%s", 3, "x");
    firstId = t.GetId();
    self = Ptr(&t);
    EXPECT_EQ(std::string(t.GetText()), "Start(3,x) node.cpp 12");
    clock.AdvanceMs(50);
  }
  {
    PX::LogTrace t(nullptr, nullptr, 4, 50, nullptr);
    EXPECT_EQ(t.GetId(), firstId + 1);
    EXPECT_EQ(std::string(t.GetText()), "N/A() N/A 4");
    clock.AdvanceMs(51);
  }
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  const std::string id = std::to_string(firstId);
  EXPECT_EQ(Message(lines[0].text),
            "[DEBUG] LogTrace[" + self + "--" + id + "]: entry Start(3,x) node.cpp 12");
  EXPECT_EQ(Message(lines[1].text),
            "[DEBUG] LogTrace[" + self + "--" + id + "]: exit [50 ms] Start(3,x) node.cpp 12");
  EXPECT_NE(Message(lines[3].text).find("[ERROR] LogTrace["), std::string::npos);
  EXPECT_NE(Message(lines[3].text).find("]: exit [51 ms] N/A() N/A 4"), std::string::npos);
  for (const auto& l : lines) EXPECT_EQ(l.level, 2);
}

TEST(LogTraceTest, RuntimeTraceSpeaksOnlyPastItsThreshold) {
  FakeEngineClock clock;
  EngineLogCapture log;
  {
    PX::RuntimeTrace t("Fast", "f.cpp", 1, 10);
    clock.AdvanceMs(10);
  }
  EXPECT_TRUE(log.Lines().empty());
  {
    PX::RuntimeTrace t("Slow", "f.cpp", 1, 10);
    clock.AdvanceMs(11);
  }
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(Message(log.Lines()[0].text), "[DEBUG] Runtime Slow() 11ms");
}

TEST(LogTraceTest, LogElementTextsPerKindAndValueType) {
  FakeEngineClock clock;
  EngineLogCapture log;
  int anchor = 0;
  const std::string p = Ptr(&anchor);
  {
    PX::LogElement e(0, 3, &anchor, "mix");
    bool b = true;
    char c = 'A';
    const char* s = "abc";
    const char* none = nullptr;
    unsigned char uc = 200;
    int i = -4;
    unsigned int u = 4000000000u;
    short sh = -2;
    unsigned short us = 65535;
    double d = 1.5;
    float f = 0.25f;
    unsigned long ul = 77;
    e.add(&b, "b");
    e.add(&c, "c");
    e.add(&s, "s");
    e.add(&none, "n");
    e.add(&uc, "uc");
    e.add(&i, "i");
    e.add(&u, "u");
    e.add(&sh, "sh");
    e.add(&us, "us");
    e.add(&d, "d");
    e.add(&f, "f");
    e.add(&ul, "ul");
    e.add(static_cast<const int*>(nullptr), nullptr);
    const std::string expected =
        "3 PM " + p + "|M|mix " + Ptr(&b) + "|V|b|true " + Ptr(&c) + "|V|c|65 " + Ptr(&s) + "|V|s|'abc' " +
        Ptr(&none) + "|V|n|'null' " + Ptr(&uc) + "|V|uc|200 " + Ptr(&i) + "|V|i|-4 " + Ptr(&u) +
        "|V|u|4000000000 " + Ptr(&sh) + "|V|sh|-2 " + Ptr(&us) + "|V|us|65535 " + Ptr(&d) +
        "|V|d|1.500000e+00 " + Ptr(&f) + "|V|f|0.250000 " + Ptr(&ul) + "|V|ul|77 " + Ptr(nullptr) + "|V|null";
    EXPECT_EQ(std::string(e.GetText()), expected);
    e.print();
    e.print();
  }
  ASSERT_EQ(log.Lines().size(), 1u) << "print runs once, and the destructor does not print again";

  log.Clear();
  {
    PX::LogElement e(1, 9, &anchor, nullptr);
    int v = 5;
    e.add(&v, "v");
    clock.AdvanceMs(7);
  }
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(Message(log.Lines()[0].text), "9 PF " + p + "|F|null v|5 7ms");

  PX::LogElement other(5, 1, &anchor, "x");
  EXPECT_EQ(std::string(other.GetText()), "1 unknow " + p + "|?|x");
}

TEST(LogTraceTest, LogElementRefusesWhenItsTextIsFull) {
  EngineLogCapture log;
  const std::string name(600, 'n');
  PX::LogElement e(1, 1, nullptr, name.c_str());
  EXPECT_EQ(std::string(e.GetText()).size(), 511u);
  int v = 1;
  EXPECT_EQ(e.add(&v, "v"), -1);
  EXPECT_EQ(e.add_v_head(nullptr, "h"), -1);
}

}  // namespace
