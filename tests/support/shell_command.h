#pragma once
// A command line run through the POSIX shell, as a user or a script runs a
// program (tests that run only on Linux: popen and the wait status).
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kx::test {

struct ShellRun {
  int status;  // the exit code; -1 when it did not exit normally or could not start
  std::string out;
};

// Runs `command` with /bin/sh and captures its standard output.
inline ShellRun run_shell(const std::string& command) {
  ShellRun r{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace kx::test
