#include "transport/rudp/runtime/udt_raw_data.h"

UDTRecvRawData::UDTRecvRawData(nskyz::av::tag_st_obj* record) : record_(record) {
  if (record_) record_->AddRef();
}

UDTRecvRawData::~UDTRecvRawData() {
  if (record_) record_->Release();
}
