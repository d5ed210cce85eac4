#pragma once
// Makes writes fail part way, for tests of what a failed write leaves behind.
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace kx::test {

// While alive, no file this process writes can grow past `bytes`: a write
// beyond fails with EFBIG, and SIGXFSZ is ignored so no signal ends the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous_action_);
    ::getrlimit(RLIMIT_FSIZE, &previous_limit_);
    rlimit small = previous_limit_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
    ::sigaction(SIGXFSZ, &previous_action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction previous_action_ {};
  rlimit previous_limit_{};
};

}  // namespace kx::test
