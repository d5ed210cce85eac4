/*
 * Keeps the commands by name and runs them. Each module registers a spec and a handler through add
 * while command_table builds the one shared table; after that it is read only through const
 * methods. dispatch finds the entry, wraps the arguments in an Args and turns a standard exception
 * into an error result.
 */
#include "core/bridge/dispatch.h"

#include <exception>

#include "platform/texts.h"

namespace kx {

void CommandTable::add(CommandSpec spec, CommandHandler handler) {
  // The name is copied out first because spec is moved into the entry below. Adding a name a
  // second time replaces the earlier entry.
  auto name = spec.name;
  entries_[std::move(name)] = Entry{std::move(spec), std::move(handler)};
}

void CommandTable::add(std::string name, CommandHandler handler) {
  add(CommandSpec{.name = std::move(name)}, std::move(handler));
}

std::optional<CommandResult> CommandTable::dispatch(std::string_view name, const nlohmann::json& args,
                                                    AppState& state) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  // The call's arguments must form an object; anything else has no keys at all.
  static const nlohmann::json kNoArgs = nlohmann::json::object();
  // The decoder only refers to the name and the arguments, so a handler must not keep it beyond
  // the call.
  const Args decoder(it->first, args.is_object() ? args : kNoArgs);
  try {
    return it->second.handler(decoder, state);
  } catch (const std::exception& e) {
    // No input may bring the backend down; report what went wrong instead.
    return std::unexpected(platform::text(platform::Text::InternalError, {{"what", e.what()}}));
  }
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

std::vector<CommandSpec> CommandTable::specs() const {
  std::vector<CommandSpec> out;
  for (const auto& [name, entry] : entries_) out.push_back(entry.spec);
  return out;
}

WorkKind CommandTable::kind_of(std::string_view name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? WorkKind::interactive : it->second.spec.kind;
}

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    add_tool_commands(t);
    add_adb_commands(t);
    add_session_commands(t);
    add_selftest_commands(t);
    add_lang_commands(t);
    return t;
  }();
  return table;
}

}  // namespace kx
