// disk_faults.h: what the tests of the file writers and openers need to show behaviour on a full
// disk and on paths that are no regular file: a small tmpfs of its own (where the machine lets the
// test mount one), a write fault injected through the file helpers' seam (always), a FIFO without
// peer, and a bounded run that cannot hang when an open blocks.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "foundation/file/file_util.h"

namespace kyz_test {

// A fresh temporary directory, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kyz_disk_XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A tmpfs of `bytes` mounted on a fresh directory; mounted() is false where the machine refuses
// the mount (no privilege), and the test then skips.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(long bytes) {
    if (dir_.path().empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }

  // Fills the file system with a file of its own until a write fails with ENOSPC; the free space
  // left is then below one block. True when the disk ended up full.
  bool Fill() {
    const int fd = open((dir_.path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char block[4096] = {};
    size_t size = sizeof block;
    for (;;) {
      const ssize_t n = write(fd, block, size);
      if (n >= 0) continue;
      if (errno != ENOSPC) break;
      if (size == 1) {
        close(fd);
        return true;
      }
      size /= 2;
    }
    close(fd);
    return false;
  }
  // Frees the space again.
  void Free() { unlink((dir_.path() + "/filler").c_str()); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

// While it lives, the writes through the file helpers to files opened under `pathPrefix` fail with
// ENOSPC once `budgetBytes` more bytes have been written, as on a disk that fills.
class ScopedWriteFault {
 public:
  ScopedWriteFault(const std::string& pathPrefix, long long budgetBytes) {
    nskyz::av::util::SetWriteFaultForTest(pathPrefix.c_str(), budgetBytes, ENOSPC);
  }
  ~ScopedWriteFault() { nskyz::av::util::SetWriteFaultForTest(nullptr, -1, 0); }
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

// A FIFO that no process has open, at path.
inline bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

// Runs `call` on a thread of its own and waits at most `limit` for it. True when it returned in
// time. When it did not (an open blocked on the FIFO at `fifo`), the FIFO is opened from this side
// so that the blocked open completes and the thread can be joined: a regression fails the test
// rather than hanging it.
inline bool ReturnsWithin(const std::function<void()>& call, const std::string& fifo,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool inTime = done.wait_for(limit) == std::future_status::ready;
  if (!inTime) {
    // O_RDWR on a FIFO never blocks and is both peers at once; a writer then sees a reader, a
    // reader a writer. Kept open until the call returned.
    const int peer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    done.wait();
    if (peer >= 0) close(peer);
  }
  runner.join();
  return inTime;
}

}  // namespace kyz_test
