// fw_nodes.h: the node classes of the engine graph under their own names. The nodes of the
// libraries the graph links come from their headers; for the others the graph uses its contracts
// (contract/), under the same names, until their libraries land: then the node's header replaces
// its contract here and the graph creates it itself (fw_node_makers.h).
// Threads: see each node's header.
#pragma once

#include "aec/node/aecm_aec.h"
#include "aec/node/ai_ns.h"
#include "engine/graph/contract/fec_dec_parser.h"
#include "engine/graph/contract/fw_node_records.h"
#include "nodes/auto_dec.h"
#include "nodes/auto_enc.h"
#include "nodes/aux_in_mix.h"
#include "nodes/device/aud_cap_factory.h"
#include "nodes/device/aud_dev_extras.h"
#include "nodes/device/aud_rnd_factory.h"
#include "nodes/device/audio_object_property_listener_manager.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/jitter/jitter.h"
#include "nodes/jitter/jitter_info.h"
#include "nodes/mix.h"
#include "nodes/pcm_conv.h"
#include "nodes/prep.h"
#include "nodes/tee.h"
#include "packet/dmx/dmx.h"
#include "packet/fec/fec_enc_parser.h"
#include "packet/format/rreport.h"
#include "packet/fw_dec.h"
#include "packet/fw_enc.h"
#include "packet/net/net_sink.h"
#include "packet/net/net_src.h"

namespace PX {

using contract::ARQNotify;
using contract::CFECDecParser;
// Records of the nodes above.
using contract::RRStatEvent_t;
using contract::tagArqInfo;

}  // namespace PX
