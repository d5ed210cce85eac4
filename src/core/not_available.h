#pragma once
#include <string>

namespace kx {

// Answer of a command whose operation is not built yet.
inline std::string not_available(const std::string& command) { return "功能尚未提供: " + command; }

}  // namespace kx
