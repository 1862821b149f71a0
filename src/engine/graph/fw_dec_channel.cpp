#include "engine/graph/fw_dec_channel.h"

#include <new>

#include "engine/graph/fw_node_makers.h"

namespace PX {

CFWDecChannel::~CFWDecChannel() { DestroyParsers(); }

int CFWDecChannel::CreateParsers() {
  const CFWNodeMakers makers = GetFWNodeMakers();
  RenewFWNode(m_pFECDec, makers.pfnFECDecParser);
  RenewFWNode(m_pFWDec);
  RenewFWNode(m_pJitter);
  RenewFWNode(m_pAutoDec);
  RenewFWNode(m_pPCMConv);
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
