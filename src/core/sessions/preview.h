#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/adb/servers.h"
#include "core/sessions/server_route.h"
#include "platform/command_text.h"

namespace kx {

struct AppState;

// The command a launch runs, as one line the user can copy into the system's
// shell and run unchanged: the variables set for scrcpy alone first (POSIX:
// "NAME=value " with the value quoted by the rule; Windows' command prompt:
// 'set "NAME=value" && ', a value never holding a quote), then the program (the bare word scrcpy without a
// folder, else the full path of scrcpy), "-s" and the serial when the serial
// is not empty, then every argument; each written by the rule's quoting, so
// that the shell hands scrcpy exactly the arguments a launch hands it. On
// Windows the program is always in double quotes, as the launch writes it.
// The page composes its preview by the same rules (a shared table of cases
// proves the two agree).
std::string command_text(const std::optional<std::string>& program, const std::string& serial,
                         const std::vector<std::string>& args, platform::QuotingRule rule, const EnvVars& env = {});

// command_text for scrcpy in `folder` (none: the bare word), by this system's rule.
std::string preview_command(const std::optional<std::filesystem::path>& folder, const std::string& serial,
                            const std::vector<std::string>& args, const EnvVars& env = {});

// preview_command for the folder as it resolves now and the device's server:
// its route's variables and tunnel arguments come with the page's arguments
// as a launch adds them (when the route cannot be made, the variables alone:
// the launch would then refuse to start). Never fails.
std::string build_command(AppState& state, const std::string& serial, const std::vector<std::string>& args,
                          const AdbServer& server = {});

}  // namespace kx
