/*
 * Reads a process's state from its /proc entry and ends a process with a signal.
 */
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/processes.h"

namespace kx::test {

bool process_running(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The name in parentheses may itself contain ')', so the last one counts: in "7 (a) b) S 1" the
  // state is 'S'.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool process_gone(long pid) {
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

void end_process(long pid) {
  // Zero or a negative id would signal a whole group of processes.
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace kx::test
