// Every generated class against a second implementation: python3-protobuf over the .proto files
// that the generator writes from the same schemas.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/base/message_lite.h"
#include "protocol/support/generated_registry.h"
#include "support/wire_bytes.h"

namespace {

using nskyz::av::FieldInfo;
using nskyz::av::MessageLite;
using nskyz::av::internal::RepeatedPtrFieldBase;

constexpr int kMessagesPerClass = 25;
constexpr int kMaxDepth = 4;

struct Record {
  std::string type_name;
  std::string bytes;
};

void WriteRecords(const std::string& path, const std::vector<Record>& records) {
  std::ofstream out(path, std::ios::binary);
  for (const Record& r : records) {
    uint32_t n = static_cast<uint32_t>(r.type_name.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(r.type_name.data(), n);
    n = static_cast<uint32_t>(r.bytes.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(r.bytes.data(), n);
  }
}

std::vector<Record> ReadRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();
  std::vector<Record> records;
  size_t pos = 0;
  auto take = [&](std::string* out) {
    uint32_t n = 0;
    if (pos + 4 > data.size()) return false;
    std::memcpy(&n, data.data() + pos, 4);
    pos += 4;
    if (pos + n > data.size()) return false;
    out->assign(data, pos, n);
    pos += n;
    return true;
  };
  while (pos < data.size()) {
    Record r;
    if (!take(&r.type_name) || !take(&r.bytes)) {
      ADD_FAILURE() << "truncated record file " << path;
      break;
    }
    records.push_back(std::move(r));
  }
  return records;
}

class WirePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kyz_wire_peer_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (int i = 0; i < kyz_test::kGeneratedClassCount; ++i) {
      classes_[kyz_test::kGeneratedClasses[i].type_name] = kyz_test::kGeneratedClasses[i].create;
    }
    for (int i = 0; i < kyz_test::kGeneratedEnumFieldCount; ++i) {
      const kyz_test::GeneratedEnumField& f = kyz_test::kGeneratedEnumFields[i];
      std::vector<int32_t>& values = enum_values_[{f.type_name, f.number}];
      for (int v = -200000; v <= 200000; ++v) {
        if (f.is_valid(v)) values.push_back(v);
      }
    }
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
  }

  // Runs the peer; a non-zero exit fails the test with the peer's own message on stderr.
  void RunPeer(const std::string& mode_args) {
    std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_WIRE_PEER + " --protoc " + KYZ_PROTOC +
                      " --root " + KYZ_PROTO_ROOT + " --root " + KYZ_TEST_PROTO_ROOT;
    std::stringstream files(KYZ_PROTO_FILES);
    std::string file;
    while (std::getline(files, file, ',')) cmd += " --proto " + file;
    cmd += " --proto wiretest/wiretest.proto " + mode_args;
    int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << "peer failed: " << cmd;
  }

  std::unique_ptr<MessageLite> Create(const std::string& type_name) {
    auto it = classes_.find(type_name);
    if (it == classes_.end()) return nullptr;
    return std::unique_ptr<MessageLite>(it->second());
  }

  // Random content written straight into the members through the field table, so that what the
  // peer sees was not produced by our own parser.
  void RandomFill(MessageLite* m, int depth) {
    int count = 0;
    const FieldInfo* table = m->GetFieldInfoArray(&count);
    for (int i = 0; i < count; ++i) {
      const FieldInfo& f = table[i];
      char* member = reinterpret_cast<char*>(m) + f.offset;
      if (f.repeated) {
        int n = static_cast<int>(rng_() % 4);
        if (f.type == nskyz::av::kFieldMessage && depth >= kMaxDepth) n = 0;
        for (int e = 0; e < n; ++e) AddRandom(m, f, member, depth);
        continue;
      }
      if (rng_() % 3 == 0) continue;
      SetRandom(m, f, member, depth);
      m->SetHasField(static_cast<int>(f.number));
    }
    if (!m->IsInitialized()) {  // a class with required fields: give every absent singular a value
      for (int i = 0; i < count; ++i) {
        const FieldInfo& f = table[i];
        if (f.repeated || m->HasField(static_cast<int>(f.number))) continue;
        SetRandom(m, f, reinterpret_cast<char*>(m) + f.offset, kMaxDepth);
        m->SetHasField(static_cast<int>(f.number));
      }
    }
  }

  uint64_t RandomBits() {
    switch (rng_() % 5) {
      case 0:
        return 0;
      case 1:
        return ~0ull;
      case 2:
        return rng_() % 300;
      default:
        return rng_();
    }
  }

  std::string RandomString(bool text) {
    static const size_t kLengths[] = {0, 1, 5, 12, 140};
    std::string s(kLengths[rng_() % 5], 'a');
    for (char& c : s) c = text ? static_cast<char>('a' + rng_() % 26) : static_cast<char>(rng_());
    return s;
  }

  template <typename T>
  T RandomScalar(const MessageLite* m, const FieldInfo& f) {
    if (f.type == nskyz::av::kFieldEnum) {
      const std::vector<int32_t>& values = enum_values_.at({m->GetTypeName(), f.number});
      return static_cast<T>(values[rng_() % values.size()]);
    }
    if constexpr (std::is_floating_point<T>::value) {
      return static_cast<T>(static_cast<int64_t>(rng_() % 2000001) - 1000000) / static_cast<T>(8);
    } else if constexpr (std::is_same<T, bool>::value) {
      return rng_() % 2 == 0;
    } else {
      return static_cast<T>(RandomBits());
    }
  }

  template <typename Fn>
  void WithScalarType(uint8_t type, Fn&& fn) {
    switch (type) {
      case nskyz::av::kFieldDouble:
        fn(double{});
        break;
      case nskyz::av::kFieldFloat:
        fn(float{});
        break;
      case nskyz::av::kFieldInt64:
      case nskyz::av::kFieldSfixed64:
      case nskyz::av::kFieldSint64:
        fn(int64_t{});
        break;
      case nskyz::av::kFieldUint64:
      case nskyz::av::kFieldFixed64:
        fn(uint64_t{});
        break;
      case nskyz::av::kFieldUint32:
      case nskyz::av::kFieldFixed32:
        fn(uint32_t{});
        break;
      case nskyz::av::kFieldBool:
        fn(bool{});
        break;
      default:
        fn(int32_t{});
        break;
    }
  }

  void SetRandom(MessageLite* m, const FieldInfo& f, char* member, int depth) {
    if (f.type == nskyz::av::kFieldMessage) {
      MessageLite* sub = *reinterpret_cast<MessageLite**>(member);
      if (depth < kMaxDepth)
        RandomFill(sub, depth + 1);
      else if (!sub->IsInitialized())
        RandomFill(sub, kMaxDepth + 1);
      return;
    }
    if (f.type == nskyz::av::kFieldString || f.type == nskyz::av::kFieldBytes) {
      *nskyz::av::MutableStringMember(reinterpret_cast<std::string**>(member)) =
          RandomString(f.type == nskyz::av::kFieldString);
      return;
    }
    WithScalarType(f.type, [&](auto zero) {
      using T = decltype(zero);
      *reinterpret_cast<T*>(member) = RandomScalar<T>(m, f);
    });
  }

  void AddRandom(MessageLite* m, const FieldInfo& f, char* member, int depth) {
    if (f.type == nskyz::av::kFieldMessage) {
      RandomFill(static_cast<MessageLite*>(reinterpret_cast<RepeatedPtrFieldBase*>(member)->AddWithCreator()),
                 depth + 1);
      return;
    }
    if (f.type == nskyz::av::kFieldString || f.type == nskyz::av::kFieldBytes) {
      *static_cast<std::string*>(reinterpret_cast<RepeatedPtrFieldBase*>(member)->AddWithCreator()) =
          RandomString(f.type == nskyz::av::kFieldString);
      return;
    }
    WithScalarType(f.type, [&](auto zero) {
      using T = decltype(zero);
      reinterpret_cast<google::protobuf::RepeatedField<T>*>(member)->Add(RandomScalar<T>(m, f));
    });
  }

  std::string dir_;
  std::map<std::string, MessageLite* (*)()> classes_;
  std::map<std::pair<std::string, uint32_t>, std::vector<int32_t>> enum_values_;
  std::mt19937_64 rng_{20240601};
};

TEST_F(WirePeer, EveryClassParsesAndReserialisesPeerBytesExactly) {
  const std::string corpus = dir_ + "/from_peer.bin";
  RunPeer("gen --seed 7 --count " + std::to_string(kMessagesPerClass) + " --out " + corpus);
  std::vector<Record> records = ReadRecords(corpus);
  ASSERT_EQ(records.size(), static_cast<size_t>(kyz_test::kGeneratedClassCount * kMessagesPerClass));
  std::set<std::string> seen;
  for (const Record& r : records) {
    std::unique_ptr<MessageLite> m = Create(r.type_name);
    ASSERT_NE(m, nullptr) << "the peer knows a class we lack: " << r.type_name;
    ASSERT_TRUE(m->ParseFromString(r.bytes)) << r.type_name << ": " << kyz_test::Hex(r.bytes);
    ASSERT_EQ(m->ByteSize(), static_cast<int>(r.bytes.size())) << r.type_name;
    ASSERT_EQ(m->SerializeAsString(), r.bytes) << r.type_name;
    seen.insert(r.type_name);
  }
  EXPECT_EQ(static_cast<int>(seen.size()), kyz_test::kGeneratedClassCount);
}

TEST_F(WirePeer, EveryClassBuiltHereIsReadAndWrittenBackByThePeer) {
  std::vector<Record> ours;
  for (int i = 0; i < kyz_test::kGeneratedClassCount; ++i) {
    for (int n = 0; n < kMessagesPerClass; ++n) {
      std::unique_ptr<MessageLite> m(kyz_test::kGeneratedClasses[i].create());
      RandomFill(m.get(), 0);
      ASSERT_TRUE(m->IsInitialized()) << m->GetTypeName();
      ours.push_back({m->GetTypeName(), m->SerializeAsString()});
    }
  }
  const std::string sent = dir_ + "/ours.bin";
  const std::string echoed = dir_ + "/echoed.bin";
  WriteRecords(sent, ours);
  RunPeer("echo --in " + sent + " --out " + echoed);
  std::vector<Record> back = ReadRecords(echoed);
  ASSERT_EQ(back.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(back[i].type_name, ours[i].type_name);
    ASSERT_EQ(kyz_test::Hex(back[i].bytes), kyz_test::Hex(ours[i].bytes)) << ours[i].type_name;
  }
}

}  // namespace
