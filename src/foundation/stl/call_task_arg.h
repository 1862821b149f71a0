// call_task_arg.h: a counted argument holder that owns one queued task-call record.
// Threads: made by the queuing thread, released by whichever thread drops the last reference; the
// record is deleted exactly once, with the holder, through its virtual destructor. So a call that
// is discarded without running still frees its record.
// RefBase is the counting base (the object model's thread-safe count, starting at 1); Record is the
// root of the call records, which has a virtual destructor. The counting layer sits above the
// containers, so both come in as template arguments.
#pragma once

#include <type_traits>

namespace nskyz {
namespace av {

template <class RefBase, class Record>
struct tagCallTaskArg : public RefBase {
  static_assert(std::has_virtual_destructor<Record>::value, "records are deleted through their root");

  explicit tagCallTaskArg(Record* record) : m_pRecord(record) {}
  ~tagCallTaskArg() override { delete m_pRecord; }
  tagCallTaskArg(const tagCallTaskArg&) = delete;
  tagCallTaskArg& operator=(const tagCallTaskArg&) = delete;

  Record* m_pRecord;
};

}  // namespace av
}  // namespace nskyz
