// i_dwk_cs_sink.h: IDWKCsSink, what the room network processor reports to its room logic, and the
// processor's connection state.
// Threads: every call comes on the processor's network task ("sdk_task_network"); the records are
// released after the call, so a sink that keeps one takes its own reference.
#pragma once

#include "foundation/obj/av_object.h"
#include "signalling/framing/pb_cmd_packet.h"
#include "signalling/framing/sc_push_packet.h"
#include "signalling/framing/stream_packet.h"

enum EDWKCS_STATE : int {
  EDWKCS_STATE_CLOSED = 0,
  EDWKCS_STATE_CONNECTING = 1,
  EDWKCS_STATE_CONNECTED = 2,
};

class IDWKCsSink : public AVObject {
 public:
  // On every change of the connection state, never for the state it already has.
  virtual void OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) = 0;
  // A binary packet that answers no pending command and is no media, read as a server push.
  virtual void OnRecvScPush(tagScPushPacketRecv* push) = 0;
  // A protocol-message packet that answers no pending command.
  virtual void OnRecvScPBPush(tagPBCmdPacket* push) = 0;
  // A media stream packet (the media path delivers them).
  virtual void OnRecvStream(tagStreamPacket* packet, int* audioDelay) = 0;
  // Part of the interface; the processor raises no room events.
  virtual void OnRoomEvent(int event, int value, void* data) = 0;

 protected:
  ~IDWKCsSink() override = default;
};
