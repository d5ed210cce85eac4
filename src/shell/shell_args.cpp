#include "shell/shell_args.h"

#include "core/bridge/args.h"

namespace kx::shell {

std::expected<std::string, std::string> listen_event_arg(const nlohmann::json& args) {
  return Args("shell:listen", args).string("event");
}

std::expected<std::string, std::string> folder_pick_arg(const nlohmann::json& args) {
  return Args("shell:pick_folder", args).string("title");
}

std::expected<FilePickRequest, std::string> file_pick_args(const nlohmann::json& args) {
  const Args decoder("shell:pick_file", args);
  auto title = decoder.string("title");
  if (!title) return std::unexpected(title.error());
  FilePickRequest request{std::move(*title), {}};
  const auto filters = args.is_object() ? args.find("filters") : args.end();
  // No filters means any file.
  if (!args.is_object() || filters == args.end() || filters->is_null()) return request;
  const auto bad = [&] {
    return std::unexpected(decoder.error("filters", "expected an array of {name: string, extensions: [string]}"));
  };
  if (!filters->is_array()) return bad();
  for (const auto& filter : *filters) {
    if (!filter.is_object()) return bad();
    const auto name = filter.find("name");
    const auto extensions = filter.find("extensions");
    if (name == filter.end() || !name->is_string() || extensions == filter.end() || !extensions->is_array())
      return bad();
    FileFilter decoded{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) return bad();
      decoded.extensions.push_back(extension.get<std::string>());
    }
    request.filters.push_back(std::move(decoded));
  }
  return request;
}

std::expected<CloseAnswer, std::string> close_answer_arg(const nlohmann::json& args) {
  const Args decoder("shell:close", args);
  auto answer = decoder.string("answer");
  if (!answer) return std::unexpected(answer.error());
  if (*answer == "asking") return CloseAnswer::asking;
  if (*answer == "close") return CloseAnswer::close;
  if (*answer == "cancel") return CloseAnswer::cancel;
  return std::unexpected(decoder.error("answer", "expected \"asking\", \"close\" or \"cancel\""));
}

std::string extension_glob(std::string_view extension) {
  std::string glob = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char l = static_cast<char>(lower ? c : c + ('a' - 'A'));
      const char u = static_cast<char>(upper ? c : c - ('a' - 'A'));
      glob += '[';
      glob += l;
      glob += u;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace kx::shell
