#pragma once
// Arguments of the shell's own functions (shell:listen, shell:pick_folder,
// shell:pick_file), decoded in the same words as command arguments.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kx::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "apk"
};

struct FilePickRequest {
  std::string title;
  std::vector<FileFilter> filters;
};

std::expected<std::string, std::string> listen_event_arg(const nlohmann::json& args);
std::expected<std::string, std::string> folder_pick_arg(const nlohmann::json& args);
std::expected<FilePickRequest, std::string> file_pick_args(const nlohmann::json& args);

// What the page says to a close request (shell:close): it is asking the user
// (the window waits), or the user's answer.
enum class CloseAnswer { asking, close, cancel };
std::expected<CloseAnswer, std::string> close_answer_arg(const nlohmann::json& args);

// A file-name pattern matching the extension in any letter case ("apk" →
// "*.[aA][pP][kK]"), since files from other systems often carry ".APK".
std::string extension_glob(std::string_view extension);

}  // namespace kx::shell
