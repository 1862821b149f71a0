#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config/av_config_value.h"
#include "config/av_config_value_json.h"
#include "config/av_config_value_xml.h"
#include "config/support/config_test_env.h"

namespace {

using nskyz::av::AVConfigValue;
using nskyz::av::AVConfigValueType_Boolean;
using nskyz::av::AVConfigValueType_Double;
using nskyz::av::AVConfigValueType_Int32;
using nskyz::av::AVConfigValueType_Null;
using nskyz::av::AVConfigValueType_Object;
using nskyz::av::AVConfigValueType_String;
namespace Json = nskyz::av::Json;
namespace Tinyxml = nskyz::av::Tinyxml;

AVConfigValue FromJsonText(const std::string& text) {
  Json::Value json;
  EXPECT_TRUE(Json::ParseJsonText(text, json)) << text;
  AVConfigValue v;
  Json::JsonValueToAVConfigValue(json, v);
  return v;
}

std::string ToJsonText(AVConfigValue v) {
  Json::Value json;
  Json::AVConfigValueToJsonValue(v, json);
  return Json::WriteCompactJson(json);
}

TEST(ConfigValueJson, ScalarsTakeTheirTypesAndIntegersTheirLow32Bits) {
  struct Case {
    const char* json;
    AVConfigValue expected;
  } cases[] = {
      {"5", AVConfigValue(5)},
      {"5.0", AVConfigValue(5)},  // integral doubles become integers
      {"5.5", AVConfigValue(5.5)},
      {"-0.25", AVConfigValue(-0.25)},
      {"true", AVConfigValue(true)},
      {"false", AVConfigValue(false)},
      {"\"s\"", AVConfigValue("s")},
      {"3000000000", AVConfigValue(static_cast<int>(3000000000LL - 4294967296LL))},
      {"-3000000000", AVConfigValue(static_cast<int>(-3000000000LL + 4294967296LL))},
      {"18446744073709551615", AVConfigValue(-1)},
      {"3e9", AVConfigValue(INT_MAX)},  // an integral double is clamped
      {"1e10", AVConfigValue(INT_MAX)},
      {"-1e10", AVConfigValue(INT_MIN)},
      {"1e19", AVConfigValue(INT_MAX)},
      {"1e20", AVConfigValue(1e20)},  // beyond the 64-bit integer range: stays a double
      {"-9.3e18", AVConfigValue(-9.3e18)},
  };
  for (const Case& c : cases) EXPECT_EQ(FromJsonText(c.json), c.expected) << c.json;
}

TEST(ConfigValueJson, NullEmptyContainersAndNullMembersAreOmitted) {
  for (const char* text : {"null", "{}", "[]", "[null]", "{\"a\":null}", "{\"a\":{}, \"b\":[[], {}]}"}) {
    EXPECT_EQ(FromJsonText(text).type, AVConfigValueType_Null) << text;
  }
  AVConfigValue v = FromJsonText("{\"a\":{}, \"b\":[null], \"c\":1, \"d\":{\"e\":null, \"f\":\"x\"}}");
  EXPECT_EQ(v.GetMembers(), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(v["d"].GetMembers(), std::vector<std::string>{"f"});
}

TEST(ConfigValueJson, ArraysBecomeIndexMembersAndAreWrittenAsObjects) {
  AVConfigValue v = FromJsonText("[1, null, 3]");
  EXPECT_EQ(v.GetMembers(), (std::vector<std::string>{"index000", "index002"}));
  EXPECT_EQ(v[0u].AsInt32(), 1);
  EXPECT_EQ(v[2u].AsInt32(), 3);
  EXPECT_EQ(ToJsonText(v), "{\"index000\":1,\"index002\":3}");

  // A null member read through operator[] is omitted by the writer.
  AVConfigValue w;
  w["kept"] = AVConfigValue(2.5);
  w["absent"];
  w["empty"] = AVConfigValue(nskyz::av::AVConfigValueType_Object);
  EXPECT_TRUE(w.IsMember("absent"));
  EXPECT_EQ(ToJsonText(w), "{\"kept\":2.5}");
  EXPECT_EQ(ToJsonText(AVConfigValue()), "null");
}

TEST(ConfigValueJson, ObjectsAddToTheTargetScalarsReplaceIt) {
  Json::Value json;
  ASSERT_TRUE(Json::ParseJsonText("{\"b\": 2}", json));
  AVConfigValue target;
  target["a"] = AVConfigValue(1);
  Json::JsonValueToAVConfigValue(json, target);
  EXPECT_EQ(target.GetMembers(), (std::vector<std::string>{"a", "b"}));
  Json::Value scalar(7);
  Json::JsonValueToAVConfigValue(scalar, target);
  EXPECT_EQ(target, AVConfigValue(7));
}

TEST(ConfigValueJson, ReaderTakesCommentsAndRefusesBrokenText) {
  EXPECT_EQ(FromJsonText("// the document\n{\"a\": /* one */ 1}"), [] {
    AVConfigValue v;
    v["a"] = AVConfigValue(1);
    return v;
  }());
  Json::Value json;
  for (const char* bad : {"", "{", "{\"a\":}", "nul", "[1 2]"}) {
    EXPECT_FALSE(Json::ParseJsonText(bad, json)) << bad;
    EXPECT_TRUE(json.isNull());
  }
  // Nesting past the reader's depth limit is refused, not thrown.
  EXPECT_FALSE(Json::ParseJsonText(std::string(5000, '['), json));
}

// What a tree becomes after a trip through JSON: null members and Objects left without members are
// dropped, integral doubles inside the 64-bit integer range become (clamped) integers.
AVConfigValue AfterJsonTrip(const AVConfigValue& v) {
  if (v.type == AVConfigValueType_Double) {
    const double d = v.AsDouble();
    if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 18446744073709551616.0) {
      if (d >= INT_MAX) return AVConfigValue(INT_MAX);
      if (d <= INT_MIN) return AVConfigValue(INT_MIN);
      return AVConfigValue(static_cast<int>(d));
    }
    return v;
  }
  if (v.type != AVConfigValueType_Object) return v;
  AVConfigValue out;
  for (const std::string& name : v.GetMembers()) {
    AVConfigValue member = AfterJsonTrip(v.GetMember(name));
    if (member.type != AVConfigValueType_Null) out[name] = member;
  }
  return out;
}

AVConfigValue RandomTree(std::mt19937& rng, int depth) {
  switch (rng() % (depth > 0 ? 8 : 6)) {
    case 0:
      return AVConfigValue();
    case 1:
      return AVConfigValue(rng() % 2 == 0);
    case 2: {
      static const char* const kTexts[] = {
          "", "role", "with \"quote\" and \\", "tab\tnew\nline", "caf\xc3\xa9", "\x01\x1f control"};
      return AVConfigValue(kTexts[rng() % 6]);
    }
    case 3:
      return AVConfigValue(static_cast<int>(rng()));
    case 4: {
      static const double kDoubles[] = {0.5, -1.25e-7, 3.0, 1e300, -2.5e18, 1e19, 4.9e-324, 123456.789};
      return AVConfigValue(
          rng() % 3 == 0 ? kDoubles[rng() % 8]
                         : std::ldexp(static_cast<double>(rng()) + 0.5, static_cast<int>(rng() % 80) - 40));
    }
    default: {
      AVConfigValue object(nskyz::av::AVConfigValueType_Object);
      const int members = static_cast<int>(rng() % 5);
      for (int i = 0; i < members; ++i) {
        std::string name =
            rng() % 2 ? AVConfigValue::IndexName(rng() % 1200) : "k" + std::to_string(rng() % 50);
        object[name] = RandomTree(rng, depth - 1);
      }
      return object;
    }
  }
}

TEST(ConfigValueJson, RandomTreesSurviveTheTripButForTheStatedLosses) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int n = 0; n < 400; ++n) {
    AVConfigValue tree = RandomTree(rng, 4);
    const AVConfigValue expected = AfterJsonTrip(tree);

    Json::Value json;
    Json::AVConfigValueToJsonValue(tree, json);
    AVConfigValue back;
    Json::JsonValueToAVConfigValue(json, back);
    ASSERT_EQ(back, expected) << ToJsonText(tree);

    // Through the compact text as well: doubles are written with enough digits to come back exact.
    AVConfigValue fromText = FromJsonText(Json::WriteCompactJson(json));
    ASSERT_EQ(fromText, expected) << Json::WriteCompactJson(json);
  }
}

AVConfigValue FromXmlText(const std::string& text) {
  TiXmlDocument doc;
  doc.Parse(text.c_str());
  TiXmlElement* root = doc.FirstChildElement();
  EXPECT_NE(root, nullptr) << text;
  AVConfigValue v;
  if (root) Tinyxml::XmlElementToAVConfigValue(*root, v);
  return v;
}

TEST(ConfigValueXml, LeafTextIsClassifiedAsScanfWould) {
  struct Case {
    const char* xml;
    AVConfigValue expected;
  } cases[] = {
      {"<a>42</a>", AVConfigValue(42)},
      {"<a>-7</a>", AVConfigValue(-7)},
      {"<a>+8</a>", AVConfigValue(8)},
      {"<a>3.5</a>", AVConfigValue(3)},
      {"<a>12ab</a>", AVConfigValue(12)},
      {"<a>0.500000</a>", AVConfigValue(0)},
      {"<a>.5</a>", AVConfigValue(0.5)},
      {"<a>-.25e2</a>", AVConfigValue(-25.0)},
      {"<a>true</a>", AVConfigValue(true)},
      {"<a>false</a>", AVConfigValue(false)},
      {"<a>True</a>", AVConfigValue("True")},
      {"<a>verbose</a>", AVConfigValue("verbose")},
      {"<a>info</a>", AVConfigValue("info")},  // a word, although "%lf" reads its "inf"
      {"<a>nancy</a>", AVConfigValue("nancy")},
      {"<a>inf5</a>", AVConfigValue("inf5")},
      {"<a>true story</a>", AVConfigValue("true story")},
      {"<a></a>", AVConfigValue(0)},
      {"<a/>", AVConfigValue(0)},
      {"<a>   </a>", AVConfigValue(0)},
      {"<a><!-- note -->5</a>", AVConfigValue(0)},   // the first child is no text node
      {"<a level=\"3\">x</a>", AVConfigValue("x")},  // attributes are ignored
  };
  for (const Case& c : cases) EXPECT_EQ(FromXmlText(c.xml), c.expected) << c.xml;
  AVConfigValue inf = FromXmlText("<a>inf</a>");
  EXPECT_EQ(inf.type, AVConfigValueType_Double);
  EXPECT_TRUE(std::isinf(inf.AsDouble()));
  EXPECT_TRUE(std::isinf(FromXmlText("<a>-infinity</a>").AsDouble()));
  EXPECT_TRUE(std::isinf(FromXmlText("<a>inf.</a>").AsDouble()));
  AVConfigValue nan = FromXmlText("<a>nan</a>");
  EXPECT_EQ(nan.type, AVConfigValueType_Double);
  EXPECT_TRUE(std::isnan(nan.AsDouble()));
}

TEST(ConfigValueXml, ChildElementsBecomeMembersTheLastOfANameWins) {
  AVConfigValue v = FromXmlText("<r>ignored<b>1</b><!-- c --><b>2</b><c><d>x</d></c></r>");
  EXPECT_EQ(v.GetMembers(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(v["b"], AVConfigValue(2));
  EXPECT_EQ(v["c"]["d"].AsString(), "x");
}

std::string ToXmlText(AVConfigValue v) {
  TiXmlElement root("root");
  Tinyxml::AVConfigValueToXmlElement(v, root);
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  root.Accept(&printer);
  return printer.CStr();
}

TEST(ConfigValueXml, WriterFormatsNumbersAndKeepsEmptyObjectsAsElements) {
  AVConfigValue v;
  v["d"] = AVConfigValue(0.5);
  v["e"] = AVConfigValue(nskyz::av::AVConfigValueType_Object);
  v["i"] = AVConfigValue(-3);
  v["b"] = AVConfigValue(false);
  v["s"] = AVConfigValue("t");
  v["n"];
  EXPECT_EQ(ToXmlText(v), "<root><b>false</b><d>0.500000</d><e /><i>-3</i><s>t</s></root>");
  EXPECT_EQ(ToXmlText(AVConfigValue(1e300)).size(), std::string("<root>").size() + 301 + 7 + 7);

  // 0.500000 and the empty element both read back as Int32 0.
  AVConfigValue back = FromXmlText(ToXmlText(v));
  EXPECT_EQ(back["d"], AVConfigValue(0));
  EXPECT_EQ(back["e"], AVConfigValue(0));
  EXPECT_EQ(back["i"], AVConfigValue(-3));
  EXPECT_EQ(back["b"], AVConfigValue(false));
  EXPECT_FALSE(back.IsMember("n"));
}

}  // namespace
