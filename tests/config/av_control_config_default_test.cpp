/*
 * Checks the built-in role document and the byte scrambler. The expected document is rebuilt from
 * a text table and compared as a whole with the parsed built-in JSON, once two members have been
 * checked for their type and taken out. Each built-in role then goes through the range check,
 * which must log exactly one error. The last test sends all 256 byte values through the scrambler,
 * then a short text there and back.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/av_config_value.h"
#include "config/av_config_value_json.h"
#include "config/av_control_config_default.h"
#include "config/av_control_config_scramble.h"
#include "config/support/config_test_env.h"

namespace {

using nskyz::av::AVConfigValue;

// getline yields nothing after a trailing separator, so "a|b|" gives two parts, while "a||b" gives
// three with an empty one in the middle.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// "name=value": a quoted value is a text, anything else a number.
void SetFromPair(AVConfigValue& object, const std::string& pair) {
  // The table must supply an '=' in each pair: without one, npos + 1 wraps to 0 and the whole pair
  // becomes both name and value.
  const size_t eq = pair.find('=');
  const std::string name = pair.substr(0, eq);
  const std::string value = pair.substr(eq + 1);
  if (!value.empty() && value[0] == '"') {
    // Cuts one character off each end, so the closing quote must be there. Pairs are split at
    // spaces beforehand, so a quoted text cannot hold a space.
    object[name] = AVConfigValue(value.substr(1, value.size() - 2));
  } else {
    object[name] = AVConfigValue(std::stoi(value));
  }
}

// The built-in document as the table in data/default_roles.txt gives it.
AVConfigValue DocumentFromTable() {
  std::ifstream in(std::string(KYZ_TEST_DATA_DIR) + "/default_roles.txt");
  EXPECT_TRUE(in.good());
  AVConfigValue data;
  std::vector<AVConfigValue> roles;
  AVConfigValue video;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> cells = Split(line, '|');
    const std::string& key = cells[0];
    // A cell such as "x:3" gives role x with type 3. This row must precede the per-role rows,
    // because they index into the vector it fills.
    if (key == "role") {
      for (size_t i = 1; i < cells.size(); ++i) {
        AVConfigValue role;
        role["role"] = AVConfigValue(cells[i].substr(0, cells[i].find(':')));
        role["type"] = AVConfigValue(std::stoi(cells[i].substr(cells[i].find(':') + 1)));
        roles.push_back(role);
      }
    } else if (key == "video") {
      for (const std::string& pair : Split(cells[1], ' ')) SetFromPair(video, pair);
    } else if (key == "data") {
      for (const std::string& pair : Split(cells[1], ' ')) SetFromPair(data, pair);
    } else {
      const size_t dot = key.find('.');
      for (size_t i = 1; i < cells.size(); ++i) {
        AVConfigValue& role = roles[i - 1];
        // Both branches are references, so the assignment lands in the stored role and not in a
        // copy. A key like "audio.kbps" sets kbps inside the role's audio object; a key without a
        // dot sets the role's own member.
        AVConfigValue& target = dot == std::string::npos ? role : role[key.substr(0, dot)];
        target[dot == std::string::npos ? key : key.substr(dot + 1)] = AVConfigValue(std::stoi(cells[i]));
      }
    }
  }
  // Attached after the whole file is read, so the video row may stand anywhere in the table; every
  // role gets the same video values.
  for (size_t i = 0; i < roles.size(); ++i) {
    roles[i]["video"] = video;
    data["conf"][static_cast<unsigned int>(i)] = roles[i];
  }
  AVConfigValue document;
  document["data"] = data;
  return document;
}

AVConfigValue BuiltIn() {
  nskyz::av::Json::Value json;
  EXPECT_TRUE(nskyz::av::Json::ParseJsonText(nskyz::av::AVControlConfigDefaultText(), json));
  AVConfigValue v;
  nskyz::av::Json::JsonValueToAVConfigValue(json, v);
  return v;
}

TEST(BuiltInRoles, DocumentEqualsTheTable) {
  AVConfigValue builtIn = BuiltIn();
  // The two deployment values are present with their types; their values are a deployment's.
  AVConfigValue& data = builtIn["data"];
  EXPECT_EQ(data["biz_id"].type, nskyz::av::AVConfigValueType_Int32);
  EXPECT_EQ(data["anycastIP"].type, nskyz::av::AVConfigValueType_String);
  data.RemoveMember("biz_id");
  data.RemoveMember("anycastIP");
  EXPECT_EQ(builtIn, DocumentFromTable());
  // Equality would also hold if both sides had lost the same role, so the count is checked
  // separately.
  EXPECT_EQ(DocumentFromTable()["data"]["conf"].GetMembers().size(), 6u);
}

TEST(BuiltInRoles, NoBuiltInRolePassesTheRangeCheck) {
  kyz_test::ConfigTestEnv env;
  AVConfigValue builtIn = BuiltIn();
  for (unsigned int i = 0; i < 6; ++i) {
    AVConfigValue role = builtIn["data"]["conf"][i];
    // Marked anew for each role, so the single line expected below belongs to this call alone.
    env.Mark();
    EXPECT_FALSE(AVConfigValue::CheckRoleConfigValue(role)) << i;
    const std::vector<std::string> lines = env.MessagesStartingWith("CHECK");
    ASSERT_EQ(lines.size(), 1u);
    if (role["role"].AsString() == "host") {
      EXPECT_EQ(lines[0], "CHECK error au_scheme(5)");
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(lines[0].rfind("CHECK error au_scheme(", 0), 0u) << lines[0];
    EXPECT_NE(role["audio"]["min_antishake"], AVConfigValue(120)) << "nothing after row 5 is touched";
  }
}

TEST(CacheScramble, IsABitPermutationAndItsOwnInverse) {
  int moved = 0;
  bool seen[256] = {false};
  for (int b = 0; b < 256; ++b) {
    const uint8_t s = nskyz::av::AVControlConfigScrambleByte(static_cast<uint8_t>(b));
    EXPECT_EQ(nskyz::av::AVControlConfigScrambleByte(s), b);
    // Reordering bits keeps the number of set bits, so 0x00 and 0xFF have to map to themselves.
    EXPECT_EQ(std::bitset<8>(s).count(), std::bitset<8>(b).count()) << b;
    EXPECT_FALSE(seen[s]);
    seen[s] = true;
    if (s != b) ++moved;
  }
  // Each single bit moves, so text is not left readable.
  for (int bit = 0; bit < 8; ++bit) EXPECT_NE(nskyz::av::AVControlConfigScrambleByte(1u << bit), 1u << bit);
  // Because 0x00 and 0xFF stay in place, the count can never reach 256.
  EXPECT_GT(moved, 200);
  std::string text = "{\"data\":{}}";
  const std::string original = text;
  nskyz::av::AVControlConfigScramble(text);
  EXPECT_NE(text, original);
  nskyz::av::AVControlConfigScramble(text);
  EXPECT_EQ(text, original);
}

}  // namespace
