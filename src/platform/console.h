#pragma once
// What a console program gets from the system: its arguments and its
// standard streams.
#include <string>
#include <vector>

namespace kx::platform {

// The program's arguments after its own name, as UTF-8 text. On Windows they
// are read from the UTF-16 command line: main's argv there is in the legacy
// code page and cannot hold every character.
std::vector<std::string> program_arguments(int argc, char** argv);

// Standard input, output and error pass bytes unchanged (on Windows the C
// runtime would otherwise turn every line feed into CR LF).
void use_binary_standard_streams();

}  // namespace kx::platform
