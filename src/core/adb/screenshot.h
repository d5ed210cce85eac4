#pragma once
// Screenshots: adb's raw PNG bytes saved unaltered as a new file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "core/adb/servers.h"

namespace kx {

struct AppState;

// Fewer bytes than this cannot be a screen image (adb printed a message or nothing).
inline constexpr std::size_t kMinScreenshotBytes = 100;

// $HOME/Pictures/Kestrix, else <temporary folder>/Kestrix.
std::filesystem::path default_screenshot_dir();

// "<serial with ':' and '.' as '_'>_<seconds>", before ".png" and any "-N".
std::string screenshot_stem(const std::string& serial, std::int64_t unix_seconds);

// Captures the screen and saves it; answers the saved file's full path.
// An empty or blank out_dir selects the default folder.
// The device is asked through its adb server (the local one by default).
std::expected<std::string, std::string> take_screenshot(AppState& state, const std::string& serial,
                                                        const std::string& out_dir, const AdbServer& server = {});

// The same at a given time (seconds since 1970), so the naming can be tested.
std::expected<std::string, std::string> take_screenshot_at(AppState& state, const std::string& serial,
                                                           const std::string& out_dir, std::int64_t unix_seconds,
                                                           const AdbServer& server = {});

}  // namespace kx
