// The JSON reader's limits: nesting refused one level past the limit (and 1,001 levels without a
// throw), the size limit to the byte, malformed texts and NUL bytes refused, huge numbers read as
// JsonCpp reads them, and valid documents read exactly as JsonCpp alone reads them.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>

#include "json/json_reader.h"

namespace {

using nskyz::av::JsonReadLimits;
using nskyz::av::JsonReadResult;
using nskyz::av::ReadJson;

// Wraps the scalar 1 in depth arrays or objects: depth 2 gives [[1]] or {"a":{"a":1}}, and depth 0
// gives the bare 1. The innermost scalar adds no level, so the argument is exactly the nesting the
// reader has to count.
std::string Nested(int depth, bool objects) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += objects ? "{\"a\":" : "[";
  s += "1";
  for (int i = 0; i < depth; ++i) s += objects ? "}" : "]";
  return s;
}

// Changes only the strict flag; depth and size keep their defaults, as the other two helpers also
// leave what they do not set.
JsonReadLimits Strict() {
  JsonReadLimits l;
  l.strict = true;
  return l;
}

JsonReadLimits Depth(int depth) {
  JsonReadLimits l;
  l.maxDepth = depth;
  return l;
}

JsonReadLimits Bytes(size_t bytes) {
  JsonReadLimits l;
  l.maxBytes = bytes;
  return l;
}

// One text with the limits it is read under and the result it must give; empty braces for the
// limits mean the defaults.
struct Case {
  const char* name;
  std::string text;
  JsonReadLimits limits;
  JsonReadResult want;
};

// Runs each text through ReadJson and compares the exact result, so a text refused for the wrong
// reason fails too. Unclosed brackets show the precedence: they are malformed as well, yet must be
// reported as too deep.
TEST(JsonReaderTest, LimitsAndMalformedTextsGiveTheirResultAndANullValue) {
  using R = JsonReadResult;
  // Limits are tested in pairs, at the limit and one past it: five bytes pass Bytes(5), and a
  // sixth, even a trailing space, is too large. Texts with a raw NUL are built with an explicit
  // length, because a plain literal would end at the NUL and the reader would never see the rest.
  const Case cases[] = {
      {"default depth exactly", Nested(JsonReadLimits::kDefaultMaxDepth, false), {}, R::kOk},
      {"one past the default depth", Nested(JsonReadLimits::kDefaultMaxDepth + 1, false), {}, R::kTooDeep},
      {"objects at the default depth", Nested(JsonReadLimits::kDefaultMaxDepth, true), {}, R::kOk},
      {"objects one past", Nested(JsonReadLimits::kDefaultMaxDepth + 1, true), {}, R::kTooDeep},
      {"1,001 deep arrays (2,002 bytes)", Nested(1001, false), {}, R::kTooDeep},
      {"1,001 deep, strict", Nested(1001, false), Strict(), R::kTooDeep},
      {"1,001 opened, never closed", std::string(1001, '['), {}, R::kTooDeep},
      {"2 MiB of brackets", std::string(2u << 20, '['), {}, R::kTooDeep},
      {"depth 3 of 3", "[[{\"a\":1}]]", Depth(3), R::kOk},
      {"depth 4 of 3", "[[{\"a\":[]}]]", Depth(3), R::kTooDeep},
      {"scalar at depth 0", "7", Depth(0), R::kOk},
      {"brackets in a string do not nest", "[\"" + std::string(500, '[') + "\\\"{{{\"]", Depth(1), R::kOk},
      {"brackets in comments do not nest", "// [[[[\n[1 /* {{{{ */]", Depth(1), R::kOk},
      {"size limit exactly", "[1,2]", Bytes(5), R::kOk},
      {"one byte past the size limit", "[1,2] ", Bytes(5), R::kTooLarge},
      {"empty", "", {}, R::kMalformed},
      {"cut object", "{\"a\":", {}, R::kMalformed},
      {"missing value", "{\"a\":}", {}, R::kMalformed},
      {"cut array", "[1,2", {}, R::kMalformed},
      {"bad literal", "tru", {}, R::kMalformed},
      {"text after the value", "{\"a\":1}xyz", {}, R::kMalformed},
      {"two values", "{} {}", {}, R::kMalformed},
      {"single quotes", "{'a':1}", {}, R::kMalformed},
      {"unterminated string", "[\"abc", {}, R::kMalformed},
      {"scalar root, strict", "\"text\"", Strict(), R::kMalformed},
      {"comment, strict", "[1] // c", Strict(), R::kMalformed},
      {"trailing comma, strict", "[1,]", Strict(), R::kMalformed},
      {"NUL in a string", std::string("{\"a\":\"x\0y\"}", 11), {}, R::kMalformed},
      {"NUL after the value", std::string("{}\0{", 4), {}, R::kMalformed},
      {"NUL alone", std::string(1, '\0'), {}, R::kMalformed},
      {"escaped NUL", "[\"a\\u0000b\"]", Strict(), R::kOk},
      {"number past double", "[1e999]", {}, R::kMalformed},
      {"negative past double", "[-1e999]", {}, R::kMalformed},
      {"integer past 64 bits", "[123456789012345678901234567890]", Strict(), R::kOk},
      {"below the smallest int64", "[-9223372036854775809]", Strict(), R::kOk},
      {"100,000 digits", "[" + std::string(100000, '9') + "]", {}, R::kMalformed},
      {"largest double", "[1.7976931348623157e308]", Strict(), R::kOk},
  };
  for (const Case& c : cases) {
    // Starts as a non-null string, so the null check below passes only if ReadJson itself cleared
    // the value on failure.
    Json::Value out("not reset");
    EXPECT_EQ(c.want, ReadJson(c.text, &out, c.limits)) << c.name;
    if (c.want != JsonReadResult::kOk) {
      EXPECT_TRUE(out.isNull()) << c.name;
    }
  }
}

// The first number has 30 digits, fits no 64-bit integer and becomes a double; the second is 2^64
// - 1, the largest value an unsigned 64-bit integer holds, and must stay exact.
TEST(JsonReaderTest, HugeNumbersReadAsJsonCppReadsThem) {
  Json::Value v;
  ASSERT_EQ(JsonReadResult::kOk, ReadJson("[123456789012345678901234567890, 18446744073709551615, -1]", &v));
  EXPECT_TRUE(v[0].isDouble());
  EXPECT_FALSE(v[0].isInt64());
  EXPECT_DOUBLE_EQ(1.2345678901234568e29, v[0].asDouble());
  EXPECT_TRUE(v[1].isUInt64());
  EXPECT_EQ(18446744073709551615u, v[1].asUInt64());
  EXPECT_EQ(-1, v[2].asInt());
}

// Parses each document twice, with ReadJson and with a plain JsonCpp reader, and compares the
// values. The documents include a duplicate key, comments, trailing commas and scalar roots, which
// the default, non-strict limits must let through unchanged.
TEST(JsonReaderTest, ValidDocumentsReadAsJsonCppReadsThem) {
  const char* docs[] = {
      "{\"ErrorCode\":0,\"upload_url\":\"https://127.0.0.1:1/u?a=b\",\"has_audit\":1}",
      "[1, -2.5, true, false, null, \"\\u00e9\\n\", {}, []]",
      "{\"result\":{\"slice_type\":2,\"index\":7,\"voice_text_str\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"}}",
      "  {\"a\": {\"b\": [ {\"c\": \"d\"} ]}}  \n",
      "{\"dup\":1,\"dup\":2}",
      "// comment\n{\"a\": 1, /* more */ \"b\": [1,2,],}",
      "\"a scalar\"",
      "42",
  };
  for (const char* doc : docs) {
    Json::Value ours;
    ASSERT_EQ(JsonReadResult::kOk, ReadJson(doc, &ours)) << doc;
    // The builder keeps its default settings, so the comparison is against JsonCpp's own lenient
    // behaviour.
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value theirs;
    std::string errors;
    const std::string text(doc);
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &theirs, &errors)) << errors;
    EXPECT_EQ(theirs, ours) << doc;
  }
  Json::Value object;
  EXPECT_TRUE(nskyz::av::ReadJsonObject("{\"a\":1}", &object));
  EXPECT_EQ(1, object["a"].asInt());
  // The object still holds the value from the successful read, so the null check proves that a
  // valid document with the wrong root type also clears the output.
  EXPECT_FALSE(nskyz::av::ReadJsonObject("[1]", &object));
  EXPECT_TRUE(object.isNull());
}

}  // namespace
