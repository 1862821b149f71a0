/*
 * Checks the message classes against the protobuf wire format by parsing bytes put together by
 * hand and comparing what is written back byte for byte. The expected bytes mostly come from the
 * wire helpers rather than from the serialiser, so a mistake made alike in reading and writing
 * still shows. Presence, required fields and reuse after clearing are checked through the
 * accessors, and size and nesting limits by inputs on both sides of the limit. Each test builds
 * its own messages and shares no state with the others, so they can run in any order.
 */
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/kyz_report/kyz_report_messages.h"
#include "protocol/kyzptt_report/kyzptt_report_messages.h"
#include "protocol/putinfo/putinfo_messages.h"
#include "protocol/quality_report/quality_report_messages.h"
#include "protocol_test/wiretest/wiretest_messages.h"
#include "support/wire_bytes.h"

namespace {

using kyz_test::Bytes;
using kyz_test::Hex;
using kyz_test::LengthDelimited;
using kyz_test::Tag;
using kyz_test::Varint;
namespace putinfo = nskyz::im::cs::longconn::putinfo;
namespace quality = nskyz::av::quality::report;
namespace kyz = nskyz::av::quality::report::kyz;
namespace ptt = nskyz::av::quality::report::kyzptt;
namespace wire = nskyz::test::wire;

TEST(MessageEngine, EmptyMessageHasSizeZeroAndSerialisesToNothing) {
  quality::AllReportContent report;
  EXPECT_EQ(report.ByteSize(), 0);
  // A marker byte: writing an empty message into a zero-length buffer must succeed without
  // touching it.
  char unused = 0x55;
  EXPECT_TRUE(report.SerializeToArray(&unused, 0));
  EXPECT_EQ(unused, 0x55);
  EXPECT_EQ(report.SerializeAsString(), "");
  // Null is acceptable as input when the length is zero.
  EXPECT_TRUE(report.ParseFromArray(nullptr, 0));
}

TEST(MessageEngine, ZeroAndEmptyValuesSetThroughAccessorsArePresent) {
  putinfo::PutinfoHead head;
  head.set_uin(0);
  head.set_app_id("");
  EXPECT_TRUE(head.HasField(2));
  EXPECT_TRUE(head.HasField(3));
  EXPECT_FALSE(head.HasField(1));
  // A tag is number * 8 + wire type: 0x10 is field 2 as a varint, 0x1a is field 3 as
  // length-delimited. Both go out with a zero value or length because the setters mark them
  // present.
  EXPECT_EQ(head.SerializeAsString(), Bytes({0x10, 0x00, 0x1a, 0x00}));
  // Presence is the has-bit alone: setting it makes the (zero) member go out.
  putinfo::PutinfoHead other;
  other.SetHasField(5);
  other.SetHasField(99);  // no such field: nothing happens
  EXPECT_EQ(other.SerializeAsString(), Bytes({0x28, 0x00}));
}

TEST(MessageEngine, SerialiseRefusesABufferSmallerThanTheMessage) {
  putinfo::PutinfoHead head;
  head.set_uin(300);
  std::string buffer(2, 'x');
  EXPECT_FALSE(head.SerializeToArray(&buffer[0], 2));
  // The refusal comes before any byte is written, so the caller's buffer stays as it was.
  EXPECT_EQ(buffer, "xx");
  buffer.resize(3);
  EXPECT_TRUE(head.SerializeToArray(&buffer[0], 3));
  // 300 needs two varint bytes: the low seven bits, 0x2c, with the continuation bit give 0xac,
  // then 0x02. With the tag that makes three bytes, one more than the first buffer held.
  EXPECT_EQ(buffer, Bytes({0x10, 0xac, 0x02}));
}

TEST(MessageEngine, PackedRepeatedScalarsAreReadAndWrittenBackUnpacked) {
  wire::AllTypes m;
  // r_uint64 (24) packed with 1, 300, 2^64-1, then one unpacked element, then packed again.
  std::string packed = Varint(1) + Varint(300) + Varint(~0ull);
  std::string input = LengthDelimited(24, packed) + Tag(24, 0) + Varint(7) + LengthDelimited(24, Varint(8));
  ASSERT_TRUE(m.ParseFromString(input));
  // Three elements from the first run, one unpacked and one from the last run, appended in the
  // order they arrive.
  ASSERT_EQ(m.r_uint64_size(), 5);
  EXPECT_EQ(m.r_uint64(2), ~0ull);
  EXPECT_EQ(m.r_uint64(4), 8u);
  EXPECT_EQ(m.SerializeAsString(), Tag(24, 0) + Varint(1) + Tag(24, 0) + Varint(300) + Tag(24, 0) +
                                       Varint(~0ull) + Tag(24, 0) + Varint(7) + Tag(24, 0) + Varint(8));
  // Fixed-width packed elements and a two-byte tag: client_ips is field 19.
  quality::BasicInfo info;
  // Field 19 packed has the tag 19 * 8 + 2 = 154, which takes two bytes, 0x9a 0x01. Written back
  // unpacked, the tag is 152, or 0x98 0x01, before each element.
  ASSERT_TRUE(info.ParseFromString(Bytes({0x9a, 0x01, 0x03, 0x01, 0x02, 0x03})));
  EXPECT_EQ(info.SerializeAsString(), Bytes({0x98, 0x01, 0x01, 0x98, 0x01, 0x02, 0x98, 0x01, 0x03}));
  // Fixed-width runs carry no count: eight bytes divided by four give two little-endian elements.
  ASSERT_TRUE(m.ParseFromString(LengthDelimited(27, Bytes({1, 0, 0, 0, 2, 0, 0, 0}))));
  ASSERT_EQ(m.r_fixed32_size(), 2);
  EXPECT_EQ(m.r_fixed32(1), 2u);
  // A packed run that ends inside an element is malformed.
  EXPECT_FALSE(m.ParseFromString(LengthDelimited(27, Bytes({1, 0, 0}))));
}

TEST(MessageEngine, RepeatedOccurrencesKeepLastScalarAndMergeSubMessages) {
  wire::AllTypes m;
  std::string input = Tag(13, 0) + Varint(5) + Tag(13, 0) + Varint(9) +
                      LengthDelimited(11, Tag(1, 0) + Varint(3)) +
                      LengthDelimited(11, LengthDelimited(2, "n"));
  ASSERT_TRUE(m.ParseFromString(input));
  EXPECT_EQ(m.f_uint32(), 9u);
  EXPECT_EQ(m.f_message().value(), 3u);
  EXPECT_EQ(m.f_message().name(), "n");
  // The two parts of field 11 come out as one sub-message, and ahead of field 13 although 13 was
  // read first.
  EXPECT_EQ(m.SerializeAsString(),
            LengthDelimited(11, Tag(1, 0) + Varint(3) + LengthDelimited(2, "n")) + Tag(13, 0) + Varint(9));
}

TEST(MessageEngine, MinusOneTakesTenBytesAndUndefinedEnumValuesAreKept) {
  kyz::KYZFuncReport report;
  report.set_field_8(-1);
  // A negative 32-bit value is sign-extended to 64 bits, and at seven bits per byte that takes ten
  // bytes, the last holding a single bit. The tag 0x40 brings the size to 11.
  std::string expected = Bytes({0x40, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
  EXPECT_EQ(report.ByteSize(), 11);
  // The partial form is used because the report's required fields are not set.
  EXPECT_EQ(report.SerializePartialAsString(), expected);

  putinfo::PutinfoHead head;
  head.set_body_type(-1);
  EXPECT_EQ(head.ByteSize(), 11);
  ASSERT_TRUE(head.ParseFromString(Tag(1, 0) + Varint(7)));
  // IsValid says no to 7, yet the parsed value is kept; code that switches on the enum must expect
  // numbers outside it.
  EXPECT_FALSE(putinfo::PutinfoHead_BodyType_IsValid(7));
  EXPECT_EQ(head.body_type(), 7);
  ASSERT_TRUE(head.ParseFromString(Tag(1, 0) + Varint(~0ull)));
  EXPECT_EQ(head.body_type(), -1);
}

TEST(MessageEngine, FieldNumbersFromSixteenTakeLongerTags) {
  struct Case {
    uint32_t number;
    size_t tag_bytes;
  };
  // Each tag byte holds seven bits and the wire type takes three, so field 15 is the last to fit
  // one byte (15 * 8 + 5 = 125) and 2047 the last to fit two (16376, below 16384). 536870911 is
  // the highest number a field can have.
  for (const Case& c : {Case{15, 1}, Case{16, 2}, Case{2047, 2}, Case{2048, 3}, Case{536870911, 5}}) {
    wire::AllTypes m;
    if (c.number == 15) m.set_f_sfixed32(1);
    if (c.number == 16) m.set_f_sfixed64(1);
    if (c.number == 2047) m.set_f_far(1);
    if (c.number == 2048) m.set_f_farther(1);
    if (c.number == 536870911) m.set_f_last(1);
    // sfixed32 takes four bytes and sfixed64 eight whatever the value; the others hold 1 as a
    // one-byte varint.
    const size_t value_bytes = c.number == 15 ? 4 : c.number == 16 ? 8 : 1;
    std::string bytes = m.SerializeAsString();
    SCOPED_TRACE(c.number);
    EXPECT_EQ(static_cast<size_t>(m.ByteSize()), c.tag_bytes + value_bytes);
    EXPECT_EQ(bytes.substr(0, c.tag_bytes), Tag(c.number, c.number == 15 ? 5 : c.number == 16 ? 1 : 0));
    wire::AllTypes back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_EQ(back.SerializeAsString(), bytes);
  }
}

TEST(MessageEngine, UnknownFieldsOfEveryWireTypeAreSkipped) {
  // CmdToClientConfigInfoRspBody has no field 1; 20 and 21 are unknown too.
  const std::string known_a = Tag(2, 0) + Varint(1);
  const std::string known_b = Tag(6, 0) + Varint(1ull << 35);
  // Unknown fields stand before, between and after the known ones, in each wire type, including a
  // group with a field inside. A skip of the wrong length would lose the known field that follows.
  const std::string input = Tag(1, 0) + Varint(~0ull) + known_a + Tag(20, 1) + std::string(8, 'q') +
                            LengthDelimited(1, "abc") + Tag(21, 3) + Tag(1, 0) + Varint(4) + Tag(21, 4) +
                            Tag(1, 5) + std::string(4, 'r') + known_b;
  putinfo::CmdToClientConfigInfoRspBody body;
  ASSERT_TRUE(body.ParseFromString(input));
  EXPECT_EQ(body.write_local_log(), 1u);
  EXPECT_EQ(body.switch_bits(), 1ull << 35);
  // Skipped fields are dropped, so parsing and writing again does not preserve them.
  EXPECT_EQ(body.SerializeAsString(), known_a + known_b);
}

TEST(MessageEngine, KnownFieldWithForeignWireTypeIsSkippedNotMisread) {
  struct Case {
    const char* what;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"uint64 as length-delimited", LengthDelimited(2, "ABC")},
      {"uint32 as fixed32", Tag(5, 5) + std::string(4, '\x07')},
      {"bytes as varint", Tag(3, 0) + Varint(3)},
      {"enum as fixed64", Tag(1, 1) + std::string(8, '\x01')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putinfo::PutinfoHead head;
    // The well-formed field 7 after each foreign one shows that the parser skipped exactly the
    // right number of bytes.
    ASSERT_TRUE(head.ParseFromString(c.field + Tag(7, 2) + Varint(1) + "m"));
    EXPECT_FALSE(head.has_uin());
    EXPECT_FALSE(head.has_error_code());
    EXPECT_FALSE(head.has_app_id());
    EXPECT_FALSE(head.has_body_type());
    EXPECT_EQ(head.config_md5(), "m");
    EXPECT_EQ(head.SerializeAsString(), Tag(7, 2) + Varint(1) + "m");
  }
  // A sub-message field, singular or repeated, sent as a varint would otherwise read a length.
  putinfo::CmdToClientConfigInfoRspBody body;
  // Taken as a length, the 5 would reach past the four bytes that follow it and the parse would
  // fail.
  ASSERT_TRUE(body.ParseFromString(Tag(4, 0) + Varint(5) + Tag(9, 0) + Varint(2) + Tag(2, 0) + Varint(1)));
  EXPECT_FALSE(body.has_camera_info());
  EXPECT_EQ(body.trans_buffers_size(), 0);
  EXPECT_EQ(body.write_local_log(), 1u);
  // A repeated scalar sent with a foreign fixed width.
  quality::BasicInfo info;
  ASSERT_TRUE(info.ParseFromString(Tag(19, 1) + std::string(8, '\x02')));
  EXPECT_EQ(info.client_ips_size(), 0);
}

// Depth 0 is a plain field 2; each turn wraps the bytes so far in one more field 1, so depth
// counts the sub-messages and not the outermost message.
std::string Nested(int depth) {
  std::string inner = Tag(2, 0) + Varint(1);
  for (int i = 0; i < depth; ++i) inner = LengthDelimited(1, inner);
  return inner;
}

TEST(MessageEngine, NestingDeeperThanOneHundredIsRefused) {
  wire::Nest nest;
  // The limit is inclusive: 100 levels below the top parse and write back whole, one more fails.
  EXPECT_TRUE(nest.ParseFromString(Nested(100)));
  EXPECT_EQ(nest.SerializeAsString(), Nested(100));
  EXPECT_FALSE(nest.ParseFromString(Nested(101)));
  // Groups of unknown fields count against the same limit.
  std::string groups;
  // Each turn puts a start-group and an end-group tag around the last, giving 101 balanced groups
  // that fail for their depth and not for a missing end.
  for (int i = 0; i < 101; ++i) groups = Tag(9, 3) + groups + Tag(9, 4);
  EXPECT_FALSE(nest.ParseFromString(groups));
}

TEST(MessageEngine, FieldsAreWrittenInTableOrderWhateverTheInputOrder) {
  putinfo::PutinfoHead head;
  head.set_config_md5("x");
  head.set_uin(2);
  head.set_body_type(1);
  const std::string sorted = Bytes({0x08, 0x01, 0x10, 0x02, 0x3a, 0x01, 'x'});
  EXPECT_EQ(head.SerializeAsString(), sorted);
  ASSERT_TRUE(head.ParseFromString(Bytes({0x3a, 0x01, 'x', 0x10, 0x02, 0x08, 0x01})));
  EXPECT_EQ(head.SerializeAsString(), sorted);
}

TEST(MessageEngine, ClearEmptiesEverythingAndKeepsRepeatedElementsAsSpares) {
  kyz::KYZFuncReport report;
  report.set_app_id("app");
  report.set_network_type(3);
  kyz::KYZFunc* first = report.add_funcs();
  first->set_func_name("Enter");
  kyz::KYZFunc* second = report.add_funcs();
  second->set_call_count(4);
  report.Clear();
  EXPECT_EQ(report.SerializePartialAsString(), "");
  for (uint32_t number = 1; number <= 10; ++number) EXPECT_FALSE(report.HasField(static_cast<int>(number)));
  EXPECT_EQ(report.app_id(), "");
  EXPECT_EQ(report.network_type(), 0u);
  EXPECT_EQ(report.funcs_size(), 0);
  // Cleared elements are handed out again in their old order, so a pointer kept from before Clear
  // refers to a live but emptied element that a later add_funcs reuses.
  EXPECT_EQ(report.add_funcs(), first);
  EXPECT_EQ(report.add_funcs(), second);
  // A spare must come back empty, or values from its earlier use would leak into the new element.
  EXPECT_FALSE(first->has_func_name());
  EXPECT_EQ(second->call_count(), 0u);
  report.clear_funcs();
  EXPECT_EQ(report.funcs_size(), 0);
}

TEST(MessageEngine, ParseLeavesNothingOfThePreviousContent) {
  putinfo::RspBody rsp;
  rsp.mutable_head()->set_error_msg("old");
  rsp.mutable_config_body()->add_trans_buffers()->set_type(1);
  // The parse replaces rather than merges: the old error_msg and config body must go, though the
  // new bytes mention neither.
  ASSERT_TRUE(rsp.ParseFromString(LengthDelimited(1, Tag(5, 0) + Varint(0))));
  EXPECT_TRUE(rsp.head().has_error_code());
  EXPECT_FALSE(rsp.head().has_error_msg());
  EXPECT_EQ(rsp.head().error_msg(), "");
  EXPECT_FALSE(rsp.has_config_body());
  // Reading through an absent sub-message yields an empty one, so getters can be chained without a
  // presence check.
  EXPECT_EQ(rsp.config_body().trans_buffers_size(), 0);
  EXPECT_EQ(rsp.SerializeAsString(), LengthDelimited(1, Tag(5, 0) + Varint(0)));
}

TEST(MessageEngine, MissingRequiredFieldFailsOnlyThePlainParse) {
  kyz::KYZFuncReport report;
  for (int number : {1, 2, 3, 4, 5}) {
    // The has-bit is enough to satisfy a required field; no value needs to be set.
    report.SetHasField(number);
  }
  report.set_field_8(0);
  EXPECT_FALSE(report.IsInitialized());  // field_7 missing
  const std::string bytes = report.SerializePartialAsString();
  EXPECT_FALSE(report.ParseFromString(bytes));
  // The same bytes that the plain parse refused are accepted here, with field_7 still absent.
  EXPECT_TRUE(report.ParsePartialFromString(bytes));
  report.set_field_7("");
  EXPECT_TRUE(report.IsInitialized());
  kyz::KYZFunc* func = report.add_funcs();
  // The check goes down into repeated elements, so one new func without a name makes the whole
  // report incomplete.
  EXPECT_FALSE(report.IsInitialized());
  func->set_func_name("Poll");
  EXPECT_TRUE(report.IsInitialized());
  EXPECT_TRUE(report.ParseFromString(report.SerializeAsString()));

  // Leaves out one field at a time, which proves that each of the 11 is required by itself.
  for (int missing = 1; missing <= 11; ++missing) {
    ptt::PttTask task;
    for (int number = 1; number <= 11; ++number) {
      if (number != missing) task.SetHasField(number);
    }
    EXPECT_FALSE(task.IsInitialized()) << missing;
  }
  // Required fields below an absent sub-message do not count; below a present one they do.
  wire::Required required;
  required.set_id(1);
  EXPECT_TRUE(required.IsInitialized());
  required.mutable_leaf();
  EXPECT_FALSE(required.IsInitialized());
  wire::Empty empty;
  EXPECT_TRUE(empty.IsInitialized());
  EXPECT_EQ(empty.GetTypeName(), "nskyz.test.wire.Empty");
}

TEST(MessageEngine, MalformedInputFails) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Several cases open with a valid field, 0x10 0x01, so a good start must not hide the fault
  // behind it. A varint may take at most ten bytes, and the over-long one carries its continuation
  // bit into an eleventh.
  const std::vector<Case> cases = {
      {"truncated varint", Bytes({0x10, 0x80})},
      {"over-long varint", Tag(2, 0) + std::string(10, '\xff') + "\x01"},
      {"length past the end", Bytes({0x1a, 0x05, 'a'})},
      {"zero tag before the end", Bytes({0x10, 0x01, 0x00, 0x10, 0x02})},
      {"end group at top level", Bytes({0x10, 0x01, 0x0c})},
      {"truncated fixed64", Tag(20, 1) + "1234"},
      {"wire type 6", Bytes({0x0e})},
      {"sub-message ending in an end-group tag", Bytes({0x0a, 0x01, 0x0c})},
  };
  for (const Case& c : cases) {
    putinfo::RspBody rsp;
    EXPECT_FALSE(rsp.ParseFromString(c.bytes)) << c.what;
  }
}

TEST(MessageEngine, InputBeyondSixtyFourMebibytesIsRefused) {
  putinfo::PutinfoHead head;
  // The string alone is 64 MiB, so the tag and length bytes push the input past the limit.
  std::string big = Tag(3, 2) + Varint(64u << 20) + std::string(64u << 20, 'a');
  EXPECT_FALSE(head.ParseFromString(big));
  big.clear();
  // Eight bytes of room for a one-byte tag and a four-byte length, which leaves the input three
  // bytes under the limit.
  const size_t n = (64u << 20) - 8;
  const std::string fits = Tag(3, 2) + Varint(n) + std::string(n, 'a');
  ASSERT_LE(fits.size(), 64u << 20);
  EXPECT_TRUE(head.ParseFromString(fits));
  EXPECT_EQ(head.app_id().size(), n);
}

TEST(MessageEngine, StreamCallsMatchTheArrayCalls) {
  putinfo::ReqBody req;
  req.mutable_head()->set_uin(77);
  req.mutable_report_body()->mutable_hardware()->set_cpu_count(1);
  const std::string bytes = req.SerializeAsString();

  std::string through_stream;
  {
    google::protobuf::io::StringOutputStream out(&through_stream);
    ASSERT_TRUE(req.SerializeToZeroCopyStream(&out));
  }
  EXPECT_EQ(through_stream, bytes);
  std::string appended = "x";
  ASSERT_TRUE(req.AppendToString(&appended));
  EXPECT_EQ(appended, "x" + bytes);

  putinfo::ReqBody back;
  // Blocks of three bytes make longer values and sub-messages span several blocks, which a reader
  // used to one flat array would get wrong.
  google::protobuf::io::ArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()), 3);
  ASSERT_TRUE(back.ParseFromZeroCopyStream(&in));
  EXPECT_EQ(back.SerializeAsString(), bytes);
  const std::string padded = bytes + Bytes({0x10, 0x01});
  google::protobuf::io::ArrayInputStream bounded(padded.data(), static_cast<int>(padded.size()));
  // The bound ends the parse before the two extra bytes, so what follows a message in a stream
  // does not become part of it.
  ASSERT_TRUE(back.ParseFromBoundedZeroCopyStream(&bounded, static_cast<int>(bytes.size())));
  EXPECT_EQ(back.SerializeAsString(), bytes);
  google::protobuf::io::ArrayInputStream short_in(bytes.data(), static_cast<int>(bytes.size()));
  // Asking for one byte more than the stream holds is a failure, even though what is there forms a
  // complete message.
  EXPECT_FALSE(back.ParseFromBoundedZeroCopyStream(&short_in, static_cast<int>(bytes.size()) + 1));
  // A failed parse does not leave the message empty, so the return value has to be checked and not
  // the presence of fields.
  EXPECT_TRUE(back.HasField(1));
  EXPECT_FALSE(back.HasField(3));
  EXPECT_EQ(back.GetTypeName(), "nskyz.im.cs.longconn.putinfo.ReqBody");
}

}  // namespace
