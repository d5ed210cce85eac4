#include "platform/console.h"

namespace kx::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void use_binary_standard_streams() {
  // POSIX streams never translate line endings.
}

}  // namespace kx::platform
