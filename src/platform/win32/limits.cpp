#include "platform/limits.h"

namespace kx::platform {

// Windows has no per-process limit on kernel handles that a program would
// raise (the C library's own descriptor table is not what sessions use).
void raise_open_file_limit() {}

}  // namespace kx::platform
