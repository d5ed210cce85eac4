#include "core/adb/screenshot.h"

#include <algorithm>
#include <chrono>

#include "core/adb/runner.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/texts.h"

namespace kx {
namespace {

// Past this many taken names something is wrong with the folder, not busy.
constexpr int kMaxNameAttempts = 10000;

std::int64_t now_unix_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 counts as 0.
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

std::filesystem::path file_name(const std::string& stem, int attempt) {
  return platform::path_from_text(attempt == 1 ? stem + ".png" : stem + "-" + std::to_string(attempt) + ".png");
}

struct Folder {
  std::filesystem::path path;
  // Its parent is shared by every user (the temporary folder), so the folder
  // is made private to this user.
  bool shared_parent = false;
};

// A blank choice means the default; a real one is used exactly as given.
Folder screenshot_folder(const std::string& out_dir) {
  if (!platform::is_blank(out_dir)) return {platform::path_from_text(out_dir), false};
  if (auto home = platform::home_dir()) return {*home / "Pictures" / "Kestrix", false};
  return {platform::temp_dir() / "Kestrix", true};
}

}  // namespace

std::filesystem::path default_screenshot_dir() {
  return screenshot_folder("").path;
}

std::string screenshot_stem(const std::string& serial, std::int64_t unix_seconds) {
  std::string stem = serial;
  std::ranges::replace(stem, ':', '_');
  std::ranges::replace(stem, '.', '_');
  // The serial is text from outside: whatever a file name cannot hold
  // here (a '/' above all) must not turn the name into a path.
  return platform::file_name_from_text(stem) + "_" + std::to_string(unix_seconds);
}

std::expected<std::string, std::string> take_screenshot(AppState& state, const std::string& serial,
                                                        const std::string& out_dir, const AdbServer& server) {
  return take_screenshot_at(state, serial, out_dir, now_unix_seconds(), server);
}

std::expected<std::string, std::string> take_screenshot_at(AppState& state, const std::string& serial,
                                                           const std::string& out_dir, std::int64_t unix_seconds,
                                                           const AdbServer& server) {
  // Refused before adb runs: the system would see the folder only up to the NUL.
  if (platform::contains_nul(out_dir)) return std::unexpected(std::string(platform::kNulInArgument));
  auto captured =
      run_adb_captured(state, with_server(server, {"-s", serial, "exec-out", "screencap", "-p"}), AdbRun::transfer);
  if (!captured) return std::unexpected(captured.error());
  // adb explains a refusal over several lines ("error: device unauthorized."
  // and then advice); the first says what happened.
  if (captured->exit_code != 0) {
    // Standard output holds image bytes, never words.
    std::string reason = adb_reason(platform::utf8_lossy(captured->err));
    if (reason.empty())
      reason = platform::text(platform::Text::ScreenshotFailedCode, {{"code", std::to_string(captured->exit_code)}});
    return std::unexpected(std::move(reason));
  }
  if (captured->out.size() < kMinScreenshotBytes)
    return std::unexpected(std::string(platform::text(platform::Text::ScreenshotTooSmall)));

  const auto [folder, shared_parent] = screenshot_folder(out_dir);
  const auto made = shared_parent ? platform::create_private_directory(folder) : platform::create_directories(folder);
  // Each failure names the place, which the user may never have chosen.
  if (!made)
    return std::unexpected(platform::text(platform::Text::CreateFolderFailed,
                                          {{"path", platform::path_text(folder)}, {"error", made.error()}}));

  // Never replace an earlier shot: a name taken in the same second gets
  // "-2", "-3", ... before ".png".
  const std::string stem = screenshot_stem(serial, unix_seconds);
  std::string name_taken;  // the system's words for a taken name
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const auto file = folder / file_name(stem, attempt);
    auto written = platform::create_new_file(file, captured->out);
    if (written) return platform::path_text(file);
    switch (written.error().stage) {
      case platform::NewFileError::Stage::exists:
        name_taken = std::move(written.error().text);
        continue;
      case platform::NewFileError::Stage::create:
        return std::unexpected(platform::text(platform::Text::WriteFailed,
                                              {{"path", platform::path_text(file)}, {"error", written.error().text}}));
      case platform::NewFileError::Stage::write:
        return std::unexpected(platform::path_text(file) + ": " + written.error().text);
    }
  }
  return std::unexpected(platform::text(
      platform::Text::WriteFailed,
      {{"path", platform::path_text(folder / file_name(stem, kMaxNameAttempts))}, {"error", name_taken}}));
}

}  // namespace kx
