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
#include "core/bridge/shapes.h"
#include "core/json.h"

namespace kx {

struct AppState;

// A command answers one JSON value or fails with one plain text.
using CommandResult = std::expected<Json, std::string>;
using CommandHandler = std::function<CommandResult(const Args&, AppState&)>;

// What a command waits for, which decides where it may run (CommandPool).
enum class WorkKind {
  // Never waits for a tool: the session list, stop, clear, the command
  // preview, settings, cancelling a batch. Has a worker of its own.
  instant,
  // What the user waits to see: listings, facts, paths, launches. May use
  // every general worker, and always finds some free of the kinds below.
  interactive,
  // Connection work (connect, pair, tcpip, server restarts, discovery).
  connection,
  // Screenshots and scrcpy's listings.
  transfer,
  // Batches, installs and copies over many devices.
  batch,
};

// Everything the page and the workers know of a command besides its code.
// The page's contract is written from these (see docs/architecture.md,
// "Adding a command").
struct CommandSpec {
  std::string name;
  WorkKind kind = WorkKind::interactive;
  // In the order the handler decodes them.
  std::vector<shape::Field> args;
  shape::Type result;
};

class CommandTable {
 public:
  void add(CommandSpec spec, CommandHandler handler);
  // A command described by its name alone (interactive, shapes unknown): for
  // tables made by tests and tools; the page's contract refuses such a command.
  void add(std::string name, CommandHandler handler);

  // Runs the command named exactly so (case matters). nullopt: no such
  // command, "not handled"; the caller rejects the call in its own words.
  std::optional<CommandResult> dispatch(std::string_view name, const nlohmann::json& args, AppState& state) const;

  std::vector<std::string> names() const;
  // In name order.
  std::vector<CommandSpec> specs() const;
  // The kind of a command; a name not in the table is interactive.
  WorkKind kind_of(std::string_view name) const;

 private:
  struct Entry {
    CommandSpec spec;
    CommandHandler handler;
  };
  std::map<std::string, Entry, std::less<>> entries_;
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
