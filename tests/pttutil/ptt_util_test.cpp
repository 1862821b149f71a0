#include "pttutil/ptt_util.h"

#include <gtest/gtest.h>
#include <uuid/uuid.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

using nskyz::av::PTTUtil;

TEST(PTTUtilTest, GeneratesCanonicalUpperCaseRandomUUIDs) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    char text[512];
    ASSERT_TRUE(PTTUtil::GenerateUUID(text, sizeof(text)));
    const std::string s(text);
    ASSERT_EQ(36u, s.size()) << s;
    for (size_t k = 0; k < s.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23)
        EXPECT_EQ('-', s[k]) << s;
      else
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(s[k])) &&
                    !std::islower(static_cast<unsigned char>(s[k])))
            << s;
    }
    uuid_t parsed;
    ASSERT_EQ(0, uuid_parse(text, parsed)) << s;
    EXPECT_EQ(UUID_TYPE_DCE_RANDOM, uuid_type(parsed)) << s;
    EXPECT_EQ(UUID_VARIANT_DCE, uuid_variant(parsed)) << s;
    EXPECT_TRUE(seen.insert(s).second) << "repeated " << s;
  }
}

TEST(PTTUtilTest, CutsToTheBufferAndRefusesNoBuffer) {
  struct Case {
    int size;
    size_t length;
  };
  for (const Case& c : {Case{37, 36}, Case{36, 35}, Case{9, 8}, Case{1, 0}}) {
    char text[64];
    std::memset(text, 'x', sizeof(text));
    ASSERT_TRUE(PTTUtil::GenerateUUID(text, c.size)) << c.size;
    EXPECT_EQ(c.length, std::strlen(text)) << c.size;
    EXPECT_EQ('x', text[c.size]) << "wrote past the buffer of " << c.size;
  }
  char untouched[4] = {'a', 'b', 'c', '\0'};
  EXPECT_FALSE(PTTUtil::GenerateUUID(untouched, 0));
  EXPECT_FALSE(PTTUtil::GenerateUUID(untouched, -5));
  EXPECT_STREQ("abc", untouched);
  EXPECT_FALSE(PTTUtil::GenerateUUID(nullptr, 16));
}

}  // namespace
