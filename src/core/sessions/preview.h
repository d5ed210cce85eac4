#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx {

struct AppState;

// A one-line preview of the command a launch would run: the program (the bare
// word scrcpy without a folder, else the full path of scrcpy in double
// quotes), then "-s" and the serial unquoted when the serial is not empty,
// then every argument, wrapped in double quotes when it holds a space.
// A preview for people, not the argument list that the launch hands over.
std::string preview_command(const std::optional<std::filesystem::path>& folder, const std::string& serial,
                            const std::vector<std::string>& args);

// preview_command for the folder as it resolves now. Never fails.
std::string build_command(AppState& state, const std::string& serial, const std::vector<std::string>& args);

}  // namespace kx
