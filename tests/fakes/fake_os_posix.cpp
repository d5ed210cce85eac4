#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "fakes/fake_os.h"

extern char** environ;

namespace kx::fake {

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string own_path(char** argv) {
  return argv[0];
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    variables.emplace_back(text.substr(0, equals), equals == std::string::npos ? "" : text.substr(equals + 1));
  }
  return variables;
}

std::string working_folder() {
  char cwd[PATH_MAX] = "";
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  return cwd;
}

long own_pid() {
  return static_cast<long>(::getpid());
}

void write_all(int stream, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(stream, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void ignore_stop_request() {
  ::signal(SIGTERM, SIG_IGN);
}

long leave_orphan(long ms) {
  // A daemon-like leftover: it keeps our standard output and error open.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    _exit(0);
  }
  return pid > 0 ? static_cast<long>(pid) : 0;
}

long leave_chatty_child() {
  // Like a helper a tool starts and forgets: it holds the inherited pipes and
  // never stops writing. It stays in our process group.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_IGN);  // outlives its reader too; only being killed ends it
    while (true) {
      write_all(1, "still here\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return pid > 0 ? static_cast<long>(pid) : 0;
}

bool run_as_leftover(int, char**) {
  return false;  // leftovers are forked, never started anew
}

void wait_forever() {
  while (true) ::pause();
}

}  // namespace kx::fake
