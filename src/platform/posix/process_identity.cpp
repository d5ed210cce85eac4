#include "platform/process_identity.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/posix/pidfd.h"

namespace kx::platform {
namespace {

// The starttime field of /proc/<pid>/stat (the 22nd). The command name in
// the second field may hold spaces and parentheses, so fields are counted
// from the last ')'.
std::optional<std::uint64_t> start_time_of(std::string_view stat) {
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // After ')' come field 3 (state) onwards; starttime is the 20th of them.
  for (int field = 3; field <= 22; ++field) {
    const auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const auto end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    if (field == 22) {
      std::uint64_t ticks = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), ticks);
      if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
      return ticks;
    }
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessIdentity> process_identity(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
  const std::string dir = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return std::nullopt;
  const auto stat_text = read_regular_file(dir + "/stat", 4096);
  if (!stat_text) return std::nullopt;
  const auto ticks = start_time_of(*stat_text);
  if (!ticks) return std::nullopt;
  // Unreadable for a zombie: a process that has ended counts as gone.
  std::error_code ec;
  const auto program = std::filesystem::read_symlink(dir + "/exe", ec);
  if (ec || program.empty()) return std::nullopt;
  return ProcessIdentity{.start_time = *ticks, .program = path_text(program)};
}

std::expected<bool, std::string> signal_process(std::uint32_t pid, const ProcessIdentity& expected, bool kill) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
  const int signal = kill ? SIGKILL : SIGTERM;
  // The descriptor names this very process: should it end and its id pass to
  // another between the check and the signal, the signal fails instead of
  // reaching the newcomer.
  const auto id = static_cast<pid_t>(pid);
  const int pidfd = posix::open_pidfd(id);
  // A kernel before 5.3, or a sandbox that forbids the call, has no
  // descriptor to give: the identity check right before the signal is then
  // all there is.
  const bool without_pidfd = pidfd < 0 && (errno == ENOSYS || errno == EPERM);
  if (pidfd < 0 && !without_pidfd) {
    if (errno == ESRCH) return false;
    return std::unexpected(last_system_error_text());
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{pidfd};
  if (process_identity(pid) != expected) return false;
  // The group first, while its leader provably lives (so its id is still
  // that group's), then the leader itself through its descriptor.
  if (::getpgid(id) == id) (void)::kill(-id, signal);
  if ((without_pidfd ? ::kill(id, signal) : posix::send_pidfd_signal(pidfd, signal)) == 0) return true;
  if (errno == ESRCH) return false;
  return std::unexpected(last_system_error_text());
}

}  // namespace kx::platform
