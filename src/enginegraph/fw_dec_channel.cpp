/*
 * Keeps one talker's receive nodes: they are remade as a set, dropped as a set, and the jitter
 * node answers for the chain. Without a jitter node the channel never reports itself idle.
 */
#include "enginegraph/fw_dec_channel.h"

#include <new>

namespace PX {

CFWDecChannel::~CFWDecChannel() { DestroyParsers(); }

int CFWDecChannel::CreateParsers() {
  RenewFWNode(m_pFECDec);
  RenewFWNode(m_pFWDec);
  RenewFWNode(m_pJitter);
  RenewFWNode(m_pAutoDec);
  RenewFWNode(m_pPCMConv);
  return 0;
}

bool CFWDecChannel::HasNothingToGive() const { return m_pJitter && m_pJitter->HasNothingToGive(); }

void CFWDecChannel::DestroyParsers() {
  m_pFECDec.reset();
  m_pFWDec.reset();
  m_pJitter.reset();
  m_pAutoDec.reset();
  m_pPCMConv.reset();
}

}  // namespace PX
