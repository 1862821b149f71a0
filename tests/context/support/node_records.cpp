#include "context/support/node_records.h"

#include <utility>

#include "report/av_node_record.h"
#include "report/av_node_wrapper.h"

namespace ctxtest {

namespace {

using nskyz::av::AVNodeRecord;
using nskyz::av::AVNodeWrapper;

// (node id, code) of every recorded slot of the path's record.
template <class Record>
std::vector<std::pair<int, int>> Recorded(const std::vector<int>& ids) {
  Record r;
  AVNodeWrapper* wrapper = nullptr;
  if (AVNodeWrapper::GetInstance(&wrapper)) {
    wrapper->GetNodeInternal(&r);
    wrapper->Release();
  }
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < Record::kNodeCount && i < static_cast<int>(ids.size()); ++i)
    if (r.node[i].time != 0) out.emplace_back(ids[i], r.node[i].retCode);
  return out;
}

std::vector<std::pair<int, int>> RecordedOf(int path) {
  switch (path) {
    case 1000:
      return Recorded<AVNodeRecord::tagPathInfoStartContext>(
          {1000, 1100, 1101, 1102, 1200, 1300, 1400, 1999});
    case 10000:
      return Recorded<AVNodeRecord::tagPathInfoEnterRoom>({10000, 10100, 10101, 10102, 10200, 10300, 10400,
                                                           10500, 10600, 10700, 10800, 10900, 10901, 10902,
                                                           10903, 10904, 11000, 19999});
    case 20000:
      return Recorded<AVNodeRecord::tagPathInfoRecvFCVF>({20000, 20100, 20200, 20300, 20400, 20999});
    case 40000:
      return Recorded<AVNodeRecord::tagPathInfoExitRoom>(
          {40000, 40100, 40101, 40102, 40200, 40300, 40400, 40500, 40600, 40700, 40800, 49999});
    case 50000:
      return Recorded<AVNodeRecord::tagPathInfoStopContext>({50000, 59999});
    default:
      return {};
  }
}

}  // namespace

std::vector<int> RecordedNodes(int path) {
  std::vector<int> out;
  for (const auto& n : RecordedOf(path)) out.push_back(n.first);
  return out;
}

int64_t NodeResult(int path, int node) {
  for (const auto& n : RecordedOf(path))
    if (n.first == node) return n.second;
  return -1;
}

void ResetNodeRecords() {
  AVNodeWrapper* wrapper = nullptr;
  if (!AVNodeWrapper::GetInstance(&wrapper)) return;
  wrapper->ResetNodeInternal(AVNodeRecord::kResetAllPaths);
  wrapper->ResetNodeInternal(AVNodeRecord::kPathSubVideo);
  wrapper->Release();
}

}  // namespace ctxtest
