#pragma once
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/args.h"
#include "core/json.h"

namespace kx {

struct AppState;

// A command answers one JSON value or fails with one plain text.
using CommandResult = std::expected<Json, std::string>;
using CommandHandler = std::function<CommandResult(const Args&, AppState&)>;

class CommandTable {
 public:
  void add(std::string name, CommandHandler handler);

  // Runs the command named exactly so (case matters). nullopt: no such
  // command, "not handled"; the caller rejects the call in its own words.
  std::optional<CommandResult> dispatch(std::string_view name, const nlohmann::json& args, AppState& state) const;

  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// The table of every command.
const CommandTable& command_table();

// Each module adds its own commands.
void add_tool_commands(CommandTable& table);
void add_adb_commands(CommandTable& table);
void add_session_commands(CommandTable& table);
void add_selftest_commands(CommandTable& table);
void add_lang_commands(CommandTable& table);

// Unwraps a decoded argument or returns its error from the enclosing handler.
#define KX_TRY_ARG(var, expr)                                        \
  auto var##_decoded = (expr);                                       \
  if (!var##_decoded) return std::unexpected(var##_decoded.error()); \
  [[maybe_unused]] auto var = std::move(*var##_decoded)

}  // namespace kx
