// fw_dec_channel.h: one receive channel of the engine graph: the nodes that recover, unpack,
// buffer and decode one remote talker's packets (FEC decoder, packet decoder, jitter, decoder),
// and a PCM converter that is made but never linked. It is also the source the mixer's channel
// asks before it pulls.
// Threads: created, linked and destroyed on the engine's control thread with the graph;
// HasNothingToGive on the render pull thread while the graph runs.
#pragma once

#include <memory>
#include <new>

#include "enginegraph/fw_nodes.h"

namespace PX {

class CFWDecChannel : public IMixChannelSource {
 public:
  CFWDecChannel() = default;
  ~CFWDecChannel() override;
  CFWDecChannel(const CFWDecChannel&) = delete;
  CFWDecChannel& operator=(const CFWDecChannel&) = delete;

  // Makes the channel's nodes, replacing any made before; a node that cannot be made stays null. 0.
  int CreateParsers();
  void DestroyParsers();

  CFECDecParser* FECDec() const { return m_pFECDec.get(); }
  CFWDec* FWDec() const { return m_pFWDec.get(); }
  CJitter* Jitter() const { return m_pJitter.get(); }
  CAutoDec* AutoDec() const { return m_pAutoDec.get(); }
  CPCMConv* PCMConv() const { return m_pPCMConv.get(); }

  // The mixer pulls the decoder node, which holds no frame between pulls and passes each pull to
  // the jitter node: a pull gives nothing exactly when the jitter node has nothing to give.
  bool HasNothingToGive() const override;

 private:
  std::unique_ptr<CFECDecParser> m_pFECDec;
  std::unique_ptr<CFWDec> m_pFWDec;
  std::unique_ptr<CJitter> m_pJitter;
  std::unique_ptr<CAutoDec> m_pAutoDec;
  std::unique_ptr<CPCMConv> m_pPCMConv;
};

// Replaces the node held with a new one of its own class (null when memory runs out); the old node
// goes first.
template <class T>
void RenewFWNode(std::unique_ptr<T>& node) {
  node.reset();
  node.reset(new (std::nothrow) T());
}

}  // namespace PX
