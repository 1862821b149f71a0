// The speech requests' bodies, user data and reply readings, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "voicemsgmanager/ptt_speech_requests.h"

namespace nskyz {
namespace av {
namespace {

// Text made of commas alone gives an empty list, not a list of empty strings. The translation body
// below depends on that case when it leaves its language array out.
TEST(SpeechSplit, CutsAtCommasAndDropsEmptyPieces) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V pieces;
  } cases[] = {
      {"en,fr", {"en", "fr"}},
      {",en,,fr,", {"en", "fr"}},
      {"en, fr", {"en", " fr"}},  // blanks are kept
      {"", {}},
      {",,,", {}},
      {"de", {"de"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, ","), c.pieces) << c.text;
}

TEST(SpeechCost, IsTheSignedDifferenceOfTheLow32Bits) {
  EXPECT_EQ(RequestCost(1000, 1250), 250);
  // The low words are FFFFFFF0 and 00000010 in hex; subtracted modulo 2^32 they give 20 hex, which
  // is 32.
  EXPECT_EQ(RequestCost(0xFFFFFFF0ull, 0x100000010ull), 32);  // the low word wraps
  // The high words 5 and 7 are ignored, so 30 - 10 = 20 comes out although the full values lie
  // more than eight thousand million apart.
  EXPECT_EQ(RequestCost(0x500000000ull + 10, 0x700000000ull + 30), 20);
  // An end before the start gives a negative cost, not a huge unsigned one.
  EXPECT_EQ(RequestCost(100, 90), -10);
}

// Members stand in alphabetical order without blanks, and a newline ends the body. As whole
// strings are compared, a new member has to go in at its sorted place. Empty languages are still
// sent, while an empty hot-word list is left out.
TEST(SpeechBodies, SpeechToTextIsCompactSortedJson) {
  EXPECT_EQ(
      SpeechToTextBody("id-1", "en-US", "fr-FR", ""),
      "{\"compress_type\":\"silk\",\"dstlanguage\":\"fr-FR\",\"file_type\":\"raw\",\"samples_per_sec\":16000,"
      "\"srclanguage\":\"en-US\",\"voice_url\":\"id-1\"}\n");
  EXPECT_EQ(SpeechToTextBody("id", "", "", "hello|5,world|3"),
            "{\"compress_type\":\"silk\",\"dstlanguage\":\"\",\"file_type\":\"raw\",\"hotword_list\":\"hello|"
            "5,world|3\","
            "\"samples_per_sec\":16000,\"srclanguage\":\"\",\"voice_url\":\"id\"}\n");
}

TEST(SpeechBodies, TranslateTextSendsPiecesAndTickAsText) {
  // This is the largest unsigned 64-bit value. Sent as text it keeps all its digits, where a JSON
  // reader that holds numbers as doubles would round it. The quotes inside the source text come
  // out escaped.
  EXPECT_EQ(TranslateTextBody("hi \"you\"", "en", "fr,de", 18446744073709551615ull, "U"),
            "{\"file_id\":\"U\",\"source_language_code\":\"en\",\"source_text\":\"hi \\\"you\\\"\","
            "\"target_language_codes\":[\"fr\",\"de\"],\"ts\":\"18446744073709551615\"}\n");
  // No source language, only commas: both members left out; one language is still an array.
  EXPECT_EQ(TranslateTextBody("x", nullptr, ",,", 7, ""),
            "{\"file_id\":\"\",\"source_text\":\"x\",\"ts\":\"7\"}\n");
  // An empty source language is left out just as a null one is, but file_id is sent even when
  // empty.
  EXPECT_EQ(TranslateTextBody("x", "", "fr", 7, ""),
            "{\"file_id\":\"\",\"source_text\":\"x\",\"target_language_codes\":[\"fr\"],\"ts\":\"7\"}\n");
}

TEST(SpeechBodies, TextToSpeechRateIsText) {
  struct Case {
    float rate;
    const char* text;
  } cases[] = {{1.0f, "1"},   {1.5f, "1.5"}, {0.75f, "0.75"},
               {0.6f, "0.6"}, {1.1f, "1.1"}, {0.123456789f, "0.123457"}};
  // The rate has at most six significant digits and no trailing zeros: 0.123456789f becomes
  // 0.123457, and 1.1f, which is really about 1.10000002, becomes 1.1.
  for (const Case& c : cases) EXPECT_EQ(SpeakingRateText(c.rate), c.text) << c.rate;
  EXPECT_EQ(TextToSpeechBody("Hello", "slt", "en-US", 1.5f, "tts-X"),
            "{\"file_id\":\"tts-X\",\"language_code\":\"en-US\",\"speaking_rate\":\"1.5\",\"text\":\"Hello\","
            "\"voice_name\":\"slt\"}\n");
  // A null voice and an empty language are both left out here, unlike the empty languages in the
  // speech-to-text body.
  EXPECT_EQ(TextToSpeechBody("Hello", nullptr, "", 1.0f, "tts-"),
            "{\"file_id\":\"tts-\",\"speaking_rate\":\"1\",\"text\":\"Hello\"}\n");
}

// The tick is a JSON number here, whereas the translation body sends its tick as text.
TEST(SpeechBodies, UserDataCarriesKindFileIdAndTick) {
  EXPECT_EQ(
      SpeechUserData("convert_voice_to_text", "f", 12345678901234ull),
      "{\"request_cmd\":\"convert_voice_to_text\",\"start_time\":12345678901234,\"voice_fileID\":\"f\"}\n");
}

// The transfer result is judged before the reply: "Could not connect" is no JSON either, yet it
// gives 32770 and not 32772. An empty reply counts as a transport failure too. After that, a reply
// that is no object or has an unusable ErrorCode gives 32772, and a missing ErrorCode counts as 0.
TEST(SpeechReplies, SpeechToText) {
  struct Case {
    const char* name;
    int transfer;
    // A std::string lets one case build its reply at run time: 100000 opening brackets, which must
    // end in an error code and not exhaust the stack of a recursive parser.
    std::string reply;
    int code;
    const char* text;
    const char* audit;
    const char* translated;
  } cases[] = {
      {"success", 0, R"({"ErrorCode":0,"text":"hi","target_text":"salut","audit_result":"ok"})", 0, "hi",
       "ok", "salut"},
      {"empty object", 0, "{}", 0, "", "", ""},
      {"nulls and other types", 0, R"({"text":null,"target_text":5,"audit_result":[1]})", 0, "", "", ""},
      {"service error keeps texts, drops audit", 0,
       R"({"ErrorCode":1234,"text":"a","target_text":"b","audit_result":"c"})", 1234, "a", "", "b"},
      {"transport failure with a description", 65536, "Could not connect", 32770, "", "", ""},
      {"empty reply", 0, "", 32770, "", "", ""},
      {"array", 0, "[1,2]", 32772, "", "", ""},
      {"not json", 0, "<html>500</html>", 32772, "", "", ""},
      {"truncated", 0, R"({"ErrorCode":0,"text":"h)", 32772, "", "", ""},
      {"code as text", 0, R"({"ErrorCode":"0","text":"h"})", 32772, "", "", ""},
      {"code too large", 0, R"({"ErrorCode":4294967296})", 32772, "", "", ""},
      {"integral real code", 0, R"({"ErrorCode":7.0})", 7, "", "", ""},
      {"deep nesting", 0, std::string(100000, '['), 32772, "", "", ""},
  };
  for (const Case& c : cases) {
    // 4294967296 is 2^32 and does not fit a 32-bit code, so it is refused, while 7.0 has an exact
    // integer value and is taken as 7.
    const SpeechToTextResult r = ReadSpeechToTextReply(c.transfer, c.reply);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.audit, c.audit) << c.name;
    EXPECT_EQ(r.translated, c.translated) << c.name;
  }
}

// On success the text is itself a JSON object with exactly two members, sorted by name. A missing
// one becomes null, others such as x are dropped, and values keep their type, be it number, object
// or array.
TEST(SpeechReplies, TranslateText) {
  struct Case {
    const char* name;
    int transfer;
    const char* reply;
    int code;
    // Tells a reply without text from a real one; in the failing cases it is false and the text is
    // empty. A negative service code such as -5 is passed on as it is.
    bool hasText;
    const char* text;
  } cases[] = {
      {"success", 0, R"({"ErrorCode":0,"target_text":"bonjour","source_language_code":"en","x":1})", 0, true,
       R"({"source_language_code":"en","target_text":"bonjour"})"},
      {"only the code", 0, R"({"ErrorCode":0})", 0, true,
       R"({"source_language_code":null,"target_text":null})"},
      {"values handed on unchanged", 0,
       R"({"target_text":{"fr":"oui","de":["ja"]},"source_language_code":3})", 0, true,
       R"({"source_language_code":3,"target_text":{"de":["ja"],"fr":"oui"}})"},
      {"service error", 0, R"({"ErrorCode":-5,"target_text":"x"})", -5, false, ""},
      {"transport", 65536, "", 32770, false, ""},
      {"not an object", 0, "\"text\"", 32772, false, ""},
  };
  for (const Case& c : cases) {
    const TranslateTextResult r = ReadTranslateTextReply(c.transfer, c.reply);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.hasText, c.hasText) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
  }
}

// In every failing case isBlb is true and the file id empty, even where the service sent false and
// a URL along with error 9. On success a missing flag reads as false. The large number exceeds the
// signed 64-bit range and still counts as true for not being zero, but the text "true" does not.
TEST(SpeechReplies, TextToSpeech) {
  struct Case {
    const char* name;
    int transfer;
    const char* reply;
    int code;
    bool isBlb;
    const char* fileId;
  } cases[] = {
      {"success", 0, R"({"ErrorCode":0,"is_blb":true,"voice_url":"tts-1"})", 0, true, "tts-1"},
      {"only the code", 0, R"({"ErrorCode":0})", 0, false, ""},
      {"not on blb", 0, R"({"is_blb":false,"voice_url":"u"})", 0, false, "u"},
      {"flag as a number past 64 bits", 0, R"({"is_blb":17938878571701105088,"voice_url":7})", 0, true, ""},
      {"flag as text", 0, R"({"is_blb":"true"})", 0, false, ""},
      {"service error", 0, R"({"ErrorCode":9,"is_blb":false,"voice_url":"u"})", 9, true, ""},
      {"transport", 65536, "timeout", 32770, true, ""},
      {"not json", 0, "nope", 32772, true, ""},
  };
  for (const Case& c : cases) {
    const TextToSpeechResult r = ReadTextToSpeechReply(c.transfer, c.reply);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.isBlb, c.isBlb) << c.name;
    EXPECT_EQ(r.fileId, c.fileId) << c.name;
  }
}

}  // namespace
}  // namespace av
}  // namespace nskyz
