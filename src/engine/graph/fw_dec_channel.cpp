#include "engine/graph/fw_dec_channel.h"

#include <new>

#include "engine/graph/fw_node_makers.h"

namespace PX {

CFWDecChannel::~CFWDecChannel() { DestroyParsers(); }

int CFWDecChannel::CreateParsers() {
  const CFWNodeMakers makers = GetFWNodeMakers();
  RenewFWNode(m_pFECDec, makers.pfnFECDecParser);
  m_pFWDec.reset();
  m_pFWDec.reset(new (std::nothrow) CFWDec());
  m_pJitter.reset();
  m_pJitter.reset(new (std::nothrow) CJitter());
  m_pAutoDec.reset();
  m_pAutoDec.reset(new (std::nothrow) CAutoDec());
  m_pPCMConv.reset();
  m_pPCMConv.reset(new (std::nothrow) CPCMConv());
  return 0;
}

void CFWDecChannel::DestroyParsers() {
  m_pFECDec.reset();
  m_pFWDec.reset();
  m_pJitter.reset();
  m_pAutoDec.reset();
  m_pPCMConv.reset();
}

}  // namespace PX
