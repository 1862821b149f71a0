// Parse and serialise of a full quality report: our table-driven engine beside protoc's generated
// lite code for the same .proto.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "protocol/quality_report/quality_report_messages.h"
#include "quality_report/quality_report.pb.h"

namespace {

using nskyz::av::FieldInfo;
using nskyz::av::MessageLite;

// Every field of every sub-message set, with values of one to five varint bytes.
void FillAll(MessageLite* m, uint32_t* seed) {
  // The message describes itself: the table gives a number, type and offset for each member, so
  // one function fills the report and its sub-messages without naming a field.
  int count = 0;
  const FieldInfo* table = m->GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    const FieldInfo& f = table[i];
    char* member = reinterpret_cast<char*>(m) + f.offset;
    *seed = *seed * 1103515245u + 12345u;
    // The seed's remainder by 4 picks a shift of 0, 6, 12 or 18, leaving at most 24, 18, 12 or 6
    // bits. From seed 1 the first step gives 1103527590: remainder 2, shift 12, value 1052, a
    // two-byte varint.
    const uint32_t value = (*seed >> 8) >> ((*seed % 4) * 6);
    if (f.repeated) {  // client_ips
      auto* rep = reinterpret_cast<google::protobuf::RepeatedField<uint32_t>*>(member);
      for (uint32_t a = 0; a < 64; ++a) rep->Add(0x0a000000u + a * 977u);
      continue;
    }
    if (f.type == nskyz::av::kFieldMessage) {
      // The member holds a pointer to the sub-message and is followed as it stands, so it must not
      // be null. The shared seed carries on through the nested fields.
      FillAll(*reinterpret_cast<MessageLite**>(member), seed);
    } else if (f.type == nskyz::av::kFieldString) {
      *nskyz::av::MutableStringMember(reinterpret_cast<std::string**>(member)) = "Mac_Device_2400MHz";
    } else if (f.type == nskyz::av::kFieldUint64) {
      *reinterpret_cast<uint64_t*>(member) = static_cast<uint64_t>(value) << 20;
    } else {
      *reinterpret_cast<uint32_t*>(member) = value;
    }
    // Without this mark the value would sit in the member while the field still counted as unset.
    // Repeated fields skip it through the continue above.
    m->SetHasField(static_cast<int>(f.number));
  }
}

const std::string& ReportBytes() {
  // Built once, on first use, from a fixed seed, so the four benchmarks work on identical bytes.
  static const std::string bytes = [] {
    nskyz::av::quality::report::AllReportContent report;
    uint32_t seed = 1;
    FillAll(&report, &seed);
    return report.SerializeAsString();
  }();
  return bytes;
}

void Ours_ParseLargeReport(benchmark::State& state) {
  const std::string& bytes = ReportBytes();
  nskyz::av::quality::report::AllReportContent report;
  for (auto _ : state) {
    bool ok = report.ParseFromString(bytes);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Ours_ParseLargeReport);

void Anchor_ParseLargeReport(benchmark::State& state) {
  const std::string& bytes = ReportBytes();
  // Generated code clears the message at each parse but keeps its storage, so later iterations
  // allocate less than the first.
  kyzanchor::nskyz::av::quality::report::AllReportContent report;
  for (auto _ : state) {
    bool ok = report.ParseFromString(bytes);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Anchor_ParseLargeReport);

void Ours_SerialiseLargeReport(benchmark::State& state) {
  nskyz::av::quality::report::AllReportContent report;
  report.ParseFromString(ReportBytes());
  std::vector<char> buffer(ReportBytes().size());
  for (auto _ : state) {
    int size = report.ByteSize();
    bool ok = report.SerializeToArray(buffer.data(), size);
    benchmark::DoNotOptimize(ok);
  }
  // The comparison is made after the timed loop, on what the last iteration left in the buffer.
  if (std::string(buffer.data(), buffer.size()) != ReportBytes()) state.SkipWithError("bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(Ours_SerialiseLargeReport);

void Anchor_SerialiseLargeReport(benchmark::State& state) {
  kyzanchor::nskyz::av::quality::report::AllReportContent report;
  report.ParseFromString(ReportBytes());
  std::vector<char> buffer(ReportBytes().size());
  for (auto _ : state) {
    int size = static_cast<int>(report.ByteSizeLong());
    bool ok = report.SerializeToArray(buffer.data(), size);
    benchmark::DoNotOptimize(ok);
  }
  // The reference bytes came from our engine, so this also checks that both writers agree on field
  // order and encoding.
  if (std::string(buffer.data(), buffer.size()) != ReportBytes()) state.SkipWithError("bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(Anchor_SerialiseLargeReport);

}  // namespace

BENCHMARK_MAIN();
