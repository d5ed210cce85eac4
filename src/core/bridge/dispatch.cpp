#include "core/bridge/dispatch.h"

#include <exception>

#include "platform/texts.h"

namespace kx {

void CommandTable::add(std::string name, CommandHandler handler) {
  handlers_[std::move(name)] = std::move(handler);
}

std::optional<CommandResult> CommandTable::dispatch(std::string_view name, const nlohmann::json& args,
                                                    AppState& state) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return std::nullopt;
  // The call's arguments must form an object; anything else has no keys at all.
  static const nlohmann::json kNoArgs = nlohmann::json::object();
  const Args decoder(it->first, args.is_object() ? args : kNoArgs);
  try {
    return it->second(decoder, state);
  } catch (const std::exception& e) {
    // No input may bring the backend down; report what went wrong instead.
    return std::unexpected(platform::text(platform::Text::InternalError, {{"what", e.what()}}));
  }
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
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
