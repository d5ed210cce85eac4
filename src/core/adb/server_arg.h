#pragma once
// The optional "server" argument of every command that reaches one device.
#include <expected>
#include <string>

#include "core/adb/servers.h"
#include "core/bridge/args.h"
#include "core/bridge/shapes.h"

namespace kx {

// Absent, null or "" is the local server; any other text must be one
// (parse_server), else the error names the argument and says why.
std::expected<AdbServer, std::string> server_arg(const Args& args);

// How the command table declares that argument.
shape::Field server_field();

}  // namespace kx
