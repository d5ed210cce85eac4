#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace kx {

struct AppState;

struct ScrcpyProgram {
  std::filesystem::path folder;   // working directory of scrcpy children
  std::filesystem::path program;  // absolute path of the scrcpy program in it
};

// The scrcpy folder and program for a run. Errors: the missing-folder notice,
// or "未找到 scrcpy" (the platform's file name) when the folder lacks it.
std::expected<ScrcpyProgram, std::string> require_scrcpy_program(AppState& state);

}  // namespace kx
