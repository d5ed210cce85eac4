#pragma once
// Running adb from the scrcpy folder as a short-lived child and choosing the
// text of its answer.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace kx {

struct AppState;

// adb's whole answer: both streams as bytes and the exit code. The error is
// the locator's text (no folder, no adb) or the system error text when adb
// cannot be started.
std::expected<platform::Captured, std::string> run_adb_captured(AppState& state, const std::vector<std::string>& args);

// Standard output unless it is blank, else standard error; both untrimmed and
// never combined.
std::string adb_output_text(std::string_view out, std::string_view err);

// adb's answer as text (decoded with U+FFFD for bad bytes), chosen by
// adb_output_text. The exit code is not looked at.
std::expected<std::string, std::string> run_adb(AppState& state, const std::vector<std::string>& args);

}  // namespace kx
