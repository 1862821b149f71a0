/*
 * Runs AVConfigValue::CheckRoleConfigValue on role values built from one passing role and compares
 * its answer, its log lines and its changes to the role. The check walks numbered rows over the
 * audio, video and net sections, stops at the first failing row and logs one line for it. Along
 * the way it writes some values into the role, so how far it came can be read from the role
 * afterwards. Tests therefore build a fresh role for a check and call env.Mark() first where
 * earlier messages would disturb the comparison.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/av_config_value.h"
#include "config/support/config_test_env.h"

namespace {

using nskyz::av::AVConfigValue;
using nskyz::av::AVConfigValueType_Null;
using nskyz::av::AVConfigValueType_Object;

// A role that passes every row.
AVConfigValue GoodRole() {
  AVConfigValue role;
  role["role"] = AVConfigValue("anything");
  AVConfigValue& a = role["audio"];
  a["aec"] = AVConfigValue(1);
  a["agc"] = AVConfigValue(0);
  a["ans"] = AVConfigValue(-1);
  a["anti_dropout"] = AVConfigValue(1);
  a["au_scheme"] = AVConfigValue(2);
  a["channel"] = AVConfigValue(1);
  a["codec_prof"] = AVConfigValue(4108);
  a["frame"] = AVConfigValue(40);
  a["kbps"] = AVConfigValue(64);
  a["sample_rate"] = AVConfigValue(48000);
  a["silence_detect"] = AVConfigValue(0);
  // Differs from the 1000 that the check writes, so the overwrite can be seen. For the same reason
  // "min_antishake" is left out here and counts as proof of the write when it appears.
  a["max_antishake_max"] = AVConfigValue(2000);
  AVConfigValue& v = role["video"];
  v["anti_dropout"] = AVConfigValue(-1);
  v["codec_prof"] = AVConfigValue(5);
  v["fps"] = AVConfigValue(25);
  v["fqueue_time"] = AVConfigValue(5);
  // Kept at or above minkbps, because row 18 compares the two after each has passed its own range.
  v["maxkbps"] = AVConfigValue(800);
  v["minkbps"] = AVConfigValue(400);
  // A width of -1 means that no fixed size is given, so the maximum size below survives the check.
  // Tests that set a fixed size expect that maximum to become -1.
  v["format_fix_width"] = AVConfigValue(-1);
  v["format_fix_height"] = AVConfigValue(-1);
  v["format_max_width"] = AVConfigValue(960);
  v["format_max_height"] = AVConfigValue(540);
  v["maxqp"] = AVConfigValue(51);
  v["minqp"] = AVConfigValue(10);
  v["live_adapt"] = AVConfigValue(0);
  v["qclear"] = AVConfigValue(1);
  v["small_video_upload"] = AVConfigValue(0);
  // Text instead of a number: no row looks at this key, and it comes through the check unchanged.
  v["format"] = AVConfigValue("ignored");
  AVConfigValue& n = role["net"];
  n["rc_anti_dropout"] = AVConfigValue(0);
  n["rc_init_delay"] = AVConfigValue(0);
  n["rc_max_delay"] = AVConfigValue(10000);
  return role;
}

class RoleCheck : public ::testing::Test {
 protected:
  // Leaves out the type messages, which start with AV_ASSERT_MESSAGE and are examined separately.
  std::vector<std::string> CheckLines() { return env.MessagesStartingWith("CHECK"); }
  kyz_test::ConfigTestEnv env;
};

// One value to put into the good role before the check. The table writes plain numbers, which
// convert to AVConfigValue.
struct Change {
  const char* section;
  const char* key;
  AVConfigValue value;
};

// The row number is needed beside the message, because keys repeat between sections:
// "anti_dropout" is row 4 in audio and row 12 in video. The number also decides which side effects
// to expect. A pass uses 34, one more than the last row, so that it compares as later than all of
// them.
struct Case {
  std::vector<Change> changes;
  const char* message;  // nullptr: the role passes
  int row;              // the row that fails (34 for a pass)
};

TEST_F(RoleCheck, RowsInOrderWithTheirMessagesAndSideEffects) {
  // Some rows weigh two values that each passed alone. With maxkbps -1 row 16 passes, but row 18
  // fails because -1 is less than the minkbps of 400; with minkbps -1 as well it passes. Row 23
  // judges the fixed width and height as a pair: 640 with 368 or 480 passes, 640 with 360's
  // neighbour -1 does not, and a width of -1 lets the height 1280 through.
  const Case cases[] = {
      {{}, nullptr, 34},
      {{{"audio", "aec", 2}}, "CHECK error aec(2)", 1},
      {{{"audio", "aec", -2}}, "CHECK error aec(-2)", 1},
      {{{"audio", "agc", 3}}, "CHECK error agc(3)", 2},
      {{{"audio", "ans", 2}}, "CHECK error ans(2)", 3},
      {{{"audio", "anti_dropout", -3}}, "CHECK error anti_dropout(-3)", 4},
      {{{"audio", "au_scheme", 5}}, "CHECK error au_scheme(5)", 5},
      {{{"audio", "au_scheme", -1}}, "CHECK error au_scheme(-1)", 5},
      {{{"audio", "channel", 0}}, "CHECK error channel(0)", 6},
      {{{"audio", "codec_prof", 4129}}, "CHECK error codec_prof(4129)", 7},
      {{{"audio", "codec_prof", 4102}}, nullptr, 34},
      {{{"audio", "codec_prof", 4106}}, nullptr, 34},
      {{{"audio", "codec_prof", 4107}}, nullptr, 34},
      {{{"audio", "frame", 20}}, "CHECK error frame(20)", 8},
      {{{"audio", "frame", 80}}, nullptr, 34},
      {{{"audio", "frame", -1}}, nullptr, 34},
      {{{"audio", "kbps", 9}}, "CHECK error kbps(9)", 9},
      {{{"audio", "kbps", 65}}, "CHECK error kbps(65)", 9},
      {{{"audio", "kbps", 10}}, nullptr, 34},
      {{{"audio", "kbps", -1}}, nullptr, 34},
      {{{"audio", "sample_rate", 44100}}, "CHECK error sample_rate(44100)", 10},
      {{{"audio", "sample_rate", 16000}}, "CHECK error sample_rate(16000)", 10},
      {{{"audio", "silence_detect", -1}}, "CHECK error silence_detect(-1)", 11},
      {{{"video", "anti_dropout", 2}}, "CHECK error anti_dropout(2)", 12},
      {{{"video", "codec_prof", 4}}, "CHECK error codec_prof(4)", 13},
      {{{"video", "codec_prof", -1}}, nullptr, 34},
      {{{"video", "fps", 0}}, "CHECK error fps(0)", 14},
      {{{"video", "fps", 31}}, "CHECK error fps(31)", 14},
      {{{"video", "fps", 1}}, nullptr, 34},
      {{{"video", "fqueue_time", 6}}, "CHECK error fqueue_time(6)", 15},
      {{{"video", "maxkbps", 29}}, "CHECK error maxkbps(29)", 16},
      {{{"video", "maxkbps", 8001}}, "CHECK error maxkbps(8001)", 16},
      {{{"video", "minkbps", 0}}, "CHECK error minkbps(0)", 17},
      {{{"video", "maxkbps", -1}}, "CHECK maxkbps(-1) < minkbps(400)", 18},
      {{{"video", "maxkbps", 300}}, "CHECK maxkbps(300) < minkbps(400)", 18},
      {{{"video", "minkbps", -1}, {"video", "maxkbps", 400}}, nullptr, 34},
      {{{"video", "minkbps", -1}, {"video", "maxkbps", -1}}, nullptr, 34},
      {{{"video", "format_fix_width", 1920}}, "CHECK error format_fix_width(1920)", 19},
      {{{"video", "format_fix_height", 1080}}, "CHECK error format_fix_height(1080)", 20},
      {{{"video", "format_max_width", 720}}, "CHECK error format_max_width(720)", 21},
      {{{"video", "format_max_height", 1280}}, "CHECK error format_max_height(1280)", 22},
      {{{"video", "format_fix_width", 640}, {"video", "format_fix_height", 368}}, nullptr, 34},
      {{{"video", "format_fix_width", 640}, {"video", "format_fix_height", 480}}, nullptr, 34},
      {{{"video", "format_fix_width", 640}, {"video", "format_fix_height", -1}},
       "CHECK error format_fix_width(640) and format_fix_height(-1)",
       23},
      {{{"video", "format_fix_width", 320}, {"video", "format_fix_height", 360}},
       "CHECK error format_fix_width(320) and format_fix_height(360)",
       23},
      {{{"video", "format_fix_width", 720}, {"video", "format_fix_height", 1280}}, nullptr, 34},
      {{{"video", "format_fix_width", -1}, {"video", "format_fix_height", 1280}}, nullptr, 34},
      {{{"video", "format_fix_width", 1280}, {"video", "format_fix_height", 720}}, nullptr, 34},
      {{{"video", "format_max_width", 480}, {"video", "format_max_height", 368}},
       "CHECK error format_max_width(480) and format_max_height(368)",
       24},
      {{{"video", "format_max_width", -1}, {"video", "format_max_height", 720}}, nullptr, 34},
      // A fixed-size failure comes before a maximum-size one.
      {{{"video", "format_fix_width", 960},
        {"video", "format_fix_height", 240},
        {"video", "format_max_width", 320},
        {"video", "format_max_height", 720}},
       "CHECK error format_fix_width(960) and format_fix_height(240)",
       23},
      {{{"video", "maxqp", 9}}, "CHECK error maxqp(9)", 25},
      {{{"video", "minqp", 52}}, "CHECK error minqp(52)", 26},
      {{{"video", "maxqp", 20}, {"video", "minqp", 30}}, "CHECK maxqp(20) < minqp(30)", 27},
      {{{"video", "maxqp", -1}, {"video", "minqp", -1}}, nullptr, 34},
      {{{"video", "live_adapt", 2}}, "CHECK error live_adapt(2)", 28},
      {{{"video", "qclear", -2}}, "CHECK error qclear(-2)", 29},
      {{{"video", "small_video_upload", -1}}, "CHECK error small_video_upload(-1)", 30},
      {{{"net", "rc_anti_dropout", 3}}, "CHECK error rc_anti_dropout(3)", 31},
      {{{"net", "rc_init_delay", 10001}}, "CHECK error rc_init_delay(10001)", 32},
      {{{"net", "rc_init_delay", -2}}, "CHECK error rc_init_delay(-2)", 32},
      {{{"net", "rc_init_delay", 10000}}, nullptr, 34},
      {{{"net", "rc_max_delay", 10001}}, "CHECK error rc_max_delay(10001)", 33},
      // No cross-check between the two delays.
      {{{"net", "rc_init_delay", 9000}, {"net", "rc_max_delay", 10}}, nullptr, 34},
      // Only the first failure is examined and logged.
      {{{"audio", "kbps", 100}, {"video", "fps", 99}, {"net", "rc_max_delay", -5}},
       "CHECK error kbps(100)",
       9},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because the check writes into the role it is given and would carry
    // changes into the next case.
    AVConfigValue role = GoodRole();
    std::string trace;
    for (const Change& change : c.changes) {
      // All changes go in before the single check, so a case can break several rows and still
      // expect just the message of the lowest one.
      role[change.section][change.key] = change.value;
      trace +=
          std::string(change.section) + "." + change.key + "=" + std::to_string(change.value.AsInt32()) + " ";
    }
    SCOPED_TRACE(trace);
    // Decided by the width alone: in the case with width -1 and height 1280 no fixed size counts
    // as given, and the maximum size must stay.
    const bool fixedSizeGiven = role["video"]["format_fix_width"].AsInt32() != -1;
    // Saved after the changes, since a case may have replaced the 960 by 540 of the good role with
    // its own maximum size.
    const AVConfigValue maxWidthBefore = role["video"]["format_max_width"];
    const AVConfigValue maxHeightBefore = role["video"]["format_max_height"];
    env.Mark();
    const bool passed = AVConfigValue::CheckRoleConfigValue(role);
    EXPECT_EQ(passed, c.message == nullptr);
    const std::vector<std::string> lines = CheckLines();
    if (c.message) {
      EXPECT_EQ(lines, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(lines.empty());
    }
    // The changed values are numbers of the expected type, so a type message here would mean that
    // the check read a key wrongly.
    EXPECT_TRUE(env.MessagesStartingWith("AV_ASSERT_MESSAGE").empty());

    // The antishake values are written once row 11 has passed, the maximum size once row 24 has.
    AVConfigValue& audio = role["audio"];
    // A failure at row 11 itself, such as silence_detect(-1), still leaves 2000 in place; a
    // failure at row 12 already finds the three new values.
    if (c.row > 11) {
      EXPECT_EQ(audio["max_antishake_max"], AVConfigValue(1000));
      EXPECT_EQ(audio["max_antishake_min"], AVConfigValue(400));
      EXPECT_EQ(audio["min_antishake"], AVConfigValue(120));
    } else {
      EXPECT_EQ(audio["max_antishake_max"], AVConfigValue(2000));
      // IsMember has to be used here, because operator[] would create the key it is asked about.
      EXPECT_FALSE(audio.IsMember("min_antishake"));
    }
    AVConfigValue& video = role["video"];
    // Both conditions matter. A fixed 640 by 368 that passes turns the maximum size into -1, while
    // a fixed 960 by 240 stops at row 23 and keeps its maximum of 320 by 720.
    if (c.row > 24 && fixedSizeGiven) {
      EXPECT_EQ(video["format_max_width"], AVConfigValue(-1));
      EXPECT_EQ(video["format_max_height"], AVConfigValue(-1));
    } else {
      EXPECT_EQ(video["format_max_width"], maxWidthBefore);
      EXPECT_EQ(video["format_max_height"], maxHeightBefore);
    }
  }
}

// States the reset on its own, apart from the table, and shows that "format" is still there
// afterwards.
TEST_F(RoleCheck, AValidFixedSizeResetsTheMaximumSize) {
  AVConfigValue role = GoodRole();
  role["video"]["format_fix_width"] = AVConfigValue(640);
  role["video"]["format_fix_height"] = AVConfigValue(480);
  ASSERT_TRUE(AVConfigValue::CheckRoleConfigValue(role));
  EXPECT_EQ(role["video"]["format_max_width"], AVConfigValue(-1));
  EXPECT_EQ(role["video"]["format_max_height"], AVConfigValue(-1));
  EXPECT_EQ(role["video"]["format"].AsString(), "ignored");
}

TEST_F(RoleCheck, AKeyOfAnotherTypeFailsAfterItsTypeMessage) {
  AVConfigValue object(AVConfigValueType_Object);
  object["x"] = AVConfigValue(1);
  // Covers Bool, text, floating point, Object and Null; even "1" and 1.0 are not converted to the
  // number 1.
  const AVConfigValue wrong[] = {AVConfigValue(true), AVConfigValue("1"), AVConfigValue(1.0), object,
                                 AVConfigValue()};
  for (const AVConfigValue& value : wrong) {
    SCOPED_TRACE(value.type);
    AVConfigValue role = GoodRole();
    role["audio"]["aec"] = value;
    env.Mark();
    EXPECT_FALSE(AVConfigValue::CheckRoleConfigValue(role));
    // Compares the full message list, so the order counts as well. The value printed is 0 whatever
    // the key really held, because reading a value of another type as Int32 logs the type message
    // and gives 0.
    EXPECT_EQ(env.Messages(), (std::vector<std::string>{"AV_ASSERT_MESSAGE type != AVConfigValueType_Int32",
                                                        "CHECK error aec(0)"}));
  }
  AVConfigValue role = GoodRole();
  // Removes the key of the last row, so the rows before it pass. The check's own lookup puts the
  // key back as a Null, which then reads as 0 and fails.
  role["net"].RemoveMember("rc_max_delay");
  env.Mark();
  EXPECT_FALSE(AVConfigValue::CheckRoleConfigValue(role));
  EXPECT_EQ(CheckLines(), std::vector<std::string>{"CHECK error rc_max_delay(0)"});
  EXPECT_TRUE(role["net"].IsMember("rc_max_delay")) << "looked up through operator[]";
}

TEST_F(RoleCheck, ShapeFailuresAnswerFalseWithoutALine) {
  AVConfigValue noNet = GoodRole();
  noNet.RemoveMember("net");
  // The order matters: roles[0] and roles[2] are looked at again after the loop. The role with a
  // scalar "audio" is added at the end so that these indexes hold.
  std::vector<AVConfigValue> roles = {AVConfigValue(), AVConfigValue(3), noNet};
  AVConfigValue audioScalar = GoodRole();
  audioScalar["audio"] = AVConfigValue("x");
  roles.push_back(audioScalar);
  // Taken by reference, so that what the check does to a role is still visible below the loop.
  for (AVConfigValue& role : roles) {
    env.Mark();
    EXPECT_FALSE(AVConfigValue::CheckRoleConfigValue(role));
    EXPECT_TRUE(env.Messages().empty());
  }
  // Testing the shape looks "net" up through operator[], which leaves a Null member behind even
  // though the role is refused. A role that is itself Null is turned away before such a lookup
  // changes it.
  EXPECT_TRUE(roles[2].IsMember("net"));
  EXPECT_EQ(roles[2]["net"].type, AVConfigValueType_Null);
  EXPECT_EQ(roles[0].type, AVConfigValueType_Null) << "a null role is not turned into an Object";
}

// An empty object is good enough for the shape test, so the audio rows run and pass, and the
// antishake values are written. Row 12 then finds no "anti_dropout" in video, reads it as 0 and
// fails.
TEST_F(RoleCheck, AnEmptyVideoObjectStopsAtItsFirstRowAfterTheAntishakeValues) {
  AVConfigValue role = GoodRole();
  role["video"] = AVConfigValue(AVConfigValueType_Object);
  EXPECT_FALSE(AVConfigValue::CheckRoleConfigValue(role));
  EXPECT_EQ(CheckLines(), std::vector<std::string>{"CHECK error anti_dropout(0)"});
  EXPECT_EQ(role["audio"]["min_antishake"], AVConfigValue(120));
}

}  // namespace
