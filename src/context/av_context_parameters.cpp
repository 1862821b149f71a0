// The advanced parameters the host tunes the library with: stored texts and switches of the
// context, process-wide overrides, and keys handed on to the component they tune.
#include "context/av_context_impl.h"

namespace nskyz {
namespace av {

std::string AVContextImpl::StoredParameter(const std::string& key) {
  std::lock_guard<std::mutex> guard(m_parameterLock);
  auto it = m_parameters.find(key);
  return it == m_parameters.end() ? std::string() : it->second;
}

}  // namespace av
}  // namespace nskyz
