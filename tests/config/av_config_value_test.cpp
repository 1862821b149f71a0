#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config/av_config_value.h"
#include "config/support/config_test_env.h"

namespace {

using nskyz::av::AVConfigValue;
using nskyz::av::AVConfigValueType;
using nskyz::av::AVConfigValueType_Boolean;
using nskyz::av::AVConfigValueType_Double;
using nskyz::av::AVConfigValueType_Int32;
using nskyz::av::AVConfigValueType_Null;
using nskyz::av::AVConfigValueType_Object;
using nskyz::av::AVConfigValueType_String;

class ConfigValue : public ::testing::Test {
 protected:
  // "function|text" of every type message logged since the last Mark.
  std::vector<std::string> TypeMessages() {
    std::vector<std::string> out;
    for (const kyz_test::LogLine& line : env.Lines()) {
      const std::string prefix = "AV_ASSERT_MESSAGE ";
      if (line.message.compare(0, prefix.size(), prefix) != 0) continue;
      EXPECT_EQ(line.level, 'E');
      EXPECT_EQ(line.location.find("av_config_value("), 0u) << line.location;
      const std::string function = line.location.substr(line.location.find("):") + 2);
      out.push_back(function + "|" + line.message.substr(prefix.size()));
    }
    return out;
  }
  kyz_test::ConfigTestEnv env;
};

TEST_F(ConfigValue, ConstructorsGiveTheirTypeAndValue) {
  EXPECT_EQ(AVConfigValue().type, AVConfigValueType_Null);
  struct Case {
    int number;
    AVConfigValueType type;
  } cases[] = {{0, AVConfigValueType_Null},  {1, AVConfigValueType_Boolean}, {2, AVConfigValueType_String},
               {3, AVConfigValueType_Int32}, {4, AVConfigValueType_Double},  {5, AVConfigValueType_Object},
               {6, AVConfigValueType_Null},  {-1, AVConfigValueType_Null}};
  for (const Case& c : cases) {
    AVConfigValue v(static_cast<AVConfigValueType>(c.number));
    EXPECT_EQ(v.type, c.type) << c.number;
  }
  EXPECT_FALSE(AVConfigValue(AVConfigValueType_Boolean).AsBoolean());
  EXPECT_EQ(AVConfigValue(AVConfigValueType_String).AsString(), "");
  EXPECT_EQ(AVConfigValue(AVConfigValueType_Int32).AsInt32(), 0);
  EXPECT_EQ(AVConfigValue(AVConfigValueType_Double).AsDouble(), 0.0);
  EXPECT_TRUE(AVConfigValue(AVConfigValueType_Object).GetMembers().empty());

  EXPECT_EQ(AVConfigValue(-7).AsInt32(), -7);
  EXPECT_EQ(AVConfigValue(2.5).AsDouble(), 2.5);
  EXPECT_TRUE(AVConfigValue(true).AsBoolean());
  EXPECT_EQ(AVConfigValue("text").AsString(), "text");
  EXPECT_EQ(AVConfigValue(static_cast<const char*>(nullptr)).AsString(), "");
  EXPECT_EQ(AVConfigValue::null.type, AVConfigValueType_Null);
  EXPECT_EQ(AVConfigValue::defaultObject.type, AVConfigValueType_Object);
  EXPECT_EQ(AVConfigValue::defaultString.AsString(), "");
  EXPECT_TRUE(TypeMessages().empty());
}

TEST_F(ConfigValue, TextStopsAtAnEmbeddedNul) {
  const std::string withNul("ab\0cd", 5);
  AVConfigValue v(withNul);
  EXPECT_EQ(v.AsString(), "ab");
  AVConfigValue copy(v);
  EXPECT_EQ(copy.AsString(), "ab");
  EXPECT_EQ(copy, AVConfigValue("ab"));
}

TEST_F(ConfigValue, ReadingAnAbsentKeyInsertsANullMember) {
  AVConfigValue v;
  AVConfigValue& a = v["a"];
  EXPECT_EQ(a.type, AVConfigValueType_Null);
  EXPECT_EQ(v.type, AVConfigValueType_Object);
  EXPECT_EQ(v.GetMembers(), std::vector<std::string>{"a"});
  EXPECT_TRUE(v.IsMember("a"));

  // An absent key reads as 0 through operator[] and AsInt32, with the type message.
  EXPECT_EQ(v["missing"].AsInt32(), 0);
  EXPECT_TRUE(v.IsMember("missing"));
  EXPECT_EQ(TypeMessages(), std::vector<std::string>{"AsInt32|type != AVConfigValueType_Int32"});

  AVConfigValue other(AVConfigValueType_Object);
  other["x"] = AVConfigValue(1);
  EXPECT_EQ(other.GetMember("a").type, AVConfigValueType_Null);
  EXPECT_EQ(other.GetMembers(), std::vector<std::string>{"x"});
  EXPECT_FALSE(other.IsMember("a"));
}

TEST_F(ConfigValue, IndexNamesAndTableOrder) {
  EXPECT_EQ(AVConfigValue::IndexName(0), "index000");
  EXPECT_EQ(AVConfigValue::IndexName(7), "index007");
  EXPECT_EQ(AVConfigValue::IndexName(999), "index999");
  EXPECT_EQ(AVConfigValue::IndexName(1000), "index1000");

  AVConfigValue v;
  for (unsigned i : {101u, 1000u, 5u}) v[i] = AVConfigValue(static_cast<int>(i));
  v["ab"] = AVConfigValue(1);
  v["a"] = AVConfigValue(2);
  v["\xff"] = AVConfigValue(3);
  v["Z"] = AVConfigValue(4);
  EXPECT_EQ(v.GetMembers(),
            (std::vector<std::string>{"Z", "a", "ab", "index005", "index1000", "index101", "\xff"}));
  EXPECT_EQ(v.GetMember(1000u).AsInt32(), 1000);
  EXPECT_TRUE(v.IsMember(101u));
  v.RemoveMember(101u);
  v.RemoveMember("nothing");
  EXPECT_FALSE(v.IsMember(101u));
  v.SetMember(3u, AVConfigValue("three"));
  EXPECT_EQ(v["index003"].AsString(), "three");
  EXPECT_TRUE(TypeMessages().empty());
}

TEST_F(ConfigValue, CopiesAreDeepAndSelfAssignmentChangesNothing) {
  AVConfigValue v;
  v["a"]["b"] = AVConfigValue("deep");
  v["n"] = AVConfigValue(3);
  AVConfigValue copy(v);
  copy["a"]["b"] = AVConfigValue("changed");
  EXPECT_EQ(v["a"]["b"].AsString(), "deep");

  const AVConfigValue before = v;
  AVConfigValue& self = v;
  v = self;
  EXPECT_EQ(v, before);

  // Assigning a member of the tree to its root keeps the member's content.
  v = v["a"];
  EXPECT_EQ(v.GetMembers(), std::vector<std::string>{"b"});
  EXPECT_EQ(v["b"].AsString(), "deep");

  v.Clear();
  EXPECT_EQ(v.type, AVConfigValueType_Null);
  EXPECT_FALSE(v.AsBoolean());
}

// Slot contents that would crash or show up if a read took the slot as a pointer.
std::vector<AVConfigValue> OneOfEachType() {
  AVConfigValue object(AVConfigValueType_Object);
  object["m"] = AVConfigValue(1);
  return {AVConfigValue(),           AVConfigValue(true),    AVConfigValue("text"),
          AVConfigValue(0x41414141), AVConfigValue(1.5e300), object};
}

TEST_F(ConfigValue, EachWrongTypeReadLogsItsMessageAndGivesTheEmptyValue) {
  for (AVConfigValue v : OneOfEachType()) {
    SCOPED_TRACE(v.type);
    env.Mark();
    const AVConfigValue before = v;
    std::vector<std::string> expected;
    const bool b = v.AsBoolean();
    if (v.type != AVConfigValueType_Boolean) {
      EXPECT_FALSE(b);
      expected.push_back("AsBoolean|type != AVConfigValueType_Boolean");
    }
    const std::string s = v.AsString();
    if (v.type != AVConfigValueType_String) {
      EXPECT_EQ(s, "");
      expected.push_back("AsString|type != AVConfigValueType_String");
    }
    const int32_t i = v.AsInt32();
    if (v.type != AVConfigValueType_Int32) {
      EXPECT_EQ(i, 0);
      expected.push_back("AsInt32|type != AVConfigValueType_Int32");
    }
    const double d = v.AsDouble();
    if (v.type != AVConfigValueType_Double) {
      EXPECT_EQ(d, 0.0);
      expected.push_back("AsDouble|type != AVConfigValueType_Double");
    }
    if (v.type != AVConfigValueType_Object) {
      EXPECT_TRUE(v.GetMembers().empty());
      EXPECT_FALSE(v.IsMember("m"));
      EXPECT_EQ(v.GetMember("m").type, AVConfigValueType_Null);
      v.RemoveMember("m");
      // The index forms log before the name forms, which log again.
      EXPECT_FALSE(v.IsMember(0u));
      for (const char* fn : {"GetMembers", "IsMember", "GetMember", "RemoveMember", "IsMember", "IsMember"}) {
        expected.push_back(std::string(fn) + "|type != AVConfigValueType_Object");
      }
      EXPECT_EQ(v, before) << "a read changed the value";
    }
    EXPECT_EQ(TypeMessages(), expected);
  }
}

TEST_F(ConfigValue, IndexingAScalarLogsAndLeavesItAlone) {
  for (AVConfigValue v : OneOfEachType()) {
    if (v.type == AVConfigValueType_Null || v.type == AVConfigValueType_Object) continue;
    SCOPED_TRACE(v.type);
    env.Mark();
    const AVConfigValue before = v;
    v["k"] = AVConfigValue(5);
    EXPECT_EQ(v["k"].type, AVConfigValueType_Null) << "writes through a scalar are lost";
    v[2u] = AVConfigValue(6);
    EXPECT_EQ(v, before);
    EXPECT_EQ(TypeMessages(), (std::vector<std::string>{
                                  "operator[]|operator[] type error", "operator[]|operator[] type error",
                                  "operator[]|operator[] type error", "operator[]|operator[] type error"}));
    env.Mark();
    v.SetMember("k", AVConfigValue(1));
    EXPECT_EQ(v, before);
    EXPECT_EQ(TypeMessages(), (std::vector<std::string>{"SetMember|type != AVConfigValueType_Object",
                                                        "operator[]|operator[] type error"}));
  }
}

TEST_F(ConfigValue, SetMemberOnNullLogsThenWorks) {
  AVConfigValue v;
  v.SetMember("a", AVConfigValue(1));
  EXPECT_EQ(v.type, AVConfigValueType_Object);
  EXPECT_EQ(v["a"].AsInt32(), 1);
  EXPECT_EQ(TypeMessages(), std::vector<std::string>{"SetMember|type != AVConfigValueType_Object"});
  env.Mark();
  AVConfigValue w;
  w.SetMember(4u, AVConfigValue(2));
  EXPECT_EQ(w["index004"].AsInt32(), 2);
  EXPECT_EQ(TypeMessages(), (std::vector<std::string>{"SetMember|type != AVConfigValueType_Object",
                                                      "SetMember|type != AVConfigValueType_Object"}));
}

}  // namespace
