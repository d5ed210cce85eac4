#pragma once
// What the simulated tool needs from the system it runs on.
#include <string>
#include <utility>
#include <vector>

namespace kx::fake {

// The arguments after the program's own name, as UTF-8 text.
std::vector<std::string> arguments(int argc, char** argv);

// The program's own path and its working folder, as UTF-8 text.
std::string own_path(char** argv);
std::string working_folder();

long own_pid();

// Every variable of our environment as "NAME" and its value, UTF-8 text.
std::vector<std::pair<std::string, std::string>> environment();

// Writes all bytes to standard output (1) or standard error (2); stops at the
// first failed write.
void write_all(int stream, const std::string& bytes);

// The polite stop request (SIGTERM) no longer ends the program. Windows has
// none: there a stop always ends it.
void ignore_stop_request();

// Leaves a process behind that holds our standard output and error for `ms`
// milliseconds, in a session of its own; answers its pid (0 on failure).
long leave_orphan(long ms);

// Leaves a process behind that writes "still here" to our standard output
// every 5 ms for ever; answers its pid (0 on failure).
long leave_chatty_child();

// Called first: when this run is one of the leftovers above, does its work
// and answers true.
bool run_as_leftover(int argc, char** argv);

[[noreturn]] void wait_forever();

}  // namespace kx::fake
