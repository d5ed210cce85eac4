#include "shell/page_contract.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "shell/dropped_files.h"
#include "shell/theme.h"

namespace kx::shell {

using namespace shape;

const std::vector<shape::Event>& shell_events() {
  static const std::vector<Event> events = {
      {kFilesDroppedEvent, record("DroppedFiles")},
      {kFileDragEvent, record("FileDrag")},
      {"close-requested", none()},
  };
  return events;
}

namespace {

std::vector<std::string> all_event_names() {
  std::vector<std::string> names;
  for (const auto& event : core_events()) names.push_back(event.name);
  for (const auto& event : shell_events()) names.push_back(event.name);
  return names;
}

}  // namespace

const std::vector<CommandSpec>& shell_functions() {
  static const std::vector<CommandSpec> functions = {
      {.name = "shell:listen",
       .kind = WorkKind::instant,
       .args = {{"event", one_of(all_event_names())}},
       .result = none()},
      {.name = "shell:pick_folder", .args = {{"title", text()}}, .result = or_null(text())},
      {.name = "shell:pick_file",
       .args = {{"title", text()}, optional("filters", or_null(list(record("FileFilter"))))},
       .result = or_null(text())},
      {.name = "shell:theme", .kind = WorkKind::instant, .args = {{"dark", boolean()}}, .result = none()},
      {.name = "shell:close",
       .kind = WorkKind::instant,
       .args = {{"answer", one_of({"asking", "close", "cancel"})}},
       .result = none()},
  };
  return functions;
}

const std::vector<shape::Record>& shell_records() {
  static const std::vector<Record> records = {
      {"DroppedFiles",
       "Files dropped onto the window: their local paths, and how many dropped entries were not files of this "
       "computer.",
       {{"paths", list(text())}, {"refused", whole()}}},
      {"FileDrag", "Files are being dragged over the window, or no longer.", {{"over", boolean()}}},
      {"FileFilter",
       "A file picker's filter: extensions without the dot.",
       {{"name", text()}, {"extensions", list(text())}}},
  };
  return records;
}

const std::vector<SharedConstant>& shell_constants() {
  static const std::vector<SharedConstant> constants = {
      {"PAGE_BACKGROUND",
       "The page's background (its --bg token) in each theme; the window paints it before the page draws.",
       Json{{"light", std::string(page_background(false))}, {"dark", std::string(page_background(true))}}},
  };
  return constants;
}

namespace {

// A TypeScript string literal: JSON's escaping serves.
std::string literal(const std::string& text) {
  return to_json_text(Json(text));
}

// A key as TypeScript writes it: bare when it is an identifier.
std::string key_text(const std::string& key) {
  const bool identifier =
      !key.empty() && !std::isdigit(static_cast<unsigned char>(key.front())) && std::ranges::all_of(key, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
      });
  return identifier ? key : literal(key);
}

struct Writer {
  std::set<std::string> records;
  std::string error;

  std::string type(const Type& t) {
    using Kind = Type::Kind;
    switch (t.kind) {
      case Kind::text:
        return "string";
      case Kind::whole:
        return "number";
      case Kind::boolean:
        return "boolean";
      case Kind::none:
        return "null";
      case Kind::any:
        return "unknown";
      case Kind::record:
        if (!records.contains(t.name) && error.empty()) error = "no record named " + t.name;
        return t.name;
      case Kind::list: {
        const auto& element = t.of.at(0);
        const bool simple = element.kind != Kind::or_null && element.kind != Kind::one_of;
        std::string out = simple ? std::string() : std::string("(");
        out += type(element);
        out += simple ? "[]" : ")[]";
        return out;
      }
      case Kind::or_null:
        return type(t.of.at(0)) + " | null";
      case Kind::one_of: {
        std::string out;
        for (const auto& text : t.texts) out += (out.empty() ? "" : " | ") + literal(text);
        return out;
      }
    }
    return "unknown";
  }

  std::string field(const Field& f) { return key_text(f.key) + (f.optional ? "?: " : ": ") + type(f.type); }

  // A record's body, one key a line.
  std::string record_body(const std::vector<Field>& fields) {
    std::string out = "{\n";
    for (const auto& f : fields) out += "  " + field(f) + ";\n";
    return out + "}";
  }

  // A command's arguments on one line.
  std::string arguments(const std::vector<Field>& fields) {
    if (fields.empty()) return "Record<string, never>";
    std::string out = "{ ";
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "; " : "") + field(fields[i]);
    return out + " }";
  }
};

}  // namespace

std::expected<std::string, std::string> page_contract_text(const CommandTable& commands) {
  std::vector<Record> records = core_records();
  std::ranges::copy(shell_records(), std::back_inserter(records));
  std::vector<CommandSpec> specs = commands.specs();
  std::ranges::copy(shell_functions(), std::back_inserter(specs));
  std::vector<Event> events = core_events();
  std::ranges::copy(shell_events(), std::back_inserter(events));
  std::vector<SharedConstant> constants = core_constants();
  std::ranges::copy(shell_constants(), std::back_inserter(constants));

  Writer w;
  for (const auto& r : records) w.records.insert(r.name);
  std::string out =
      "// The contract between the page and the backend: every command with its\n"
      "// arguments and answer, every event with its payload, and the constants both\n"
      "// sides share. Written by the build (kx-page-contract, from the command table\n"
      "// and src/core/bridge/contract.cpp, src/shell/page_contract.cpp); do not edit.\n"
      "// After changing a command, record, event or constant there, run\n"
      "//   cmake --build build/default --target update-page-contract\n"
      "// and commit this file with the change: the build fails while it differs.\n";

  for (const auto& r : records) {
    out += "\n/** " + r.about + " */\nexport interface " + r.name + " " + w.record_body(r.fields) + "\n";
  }

  out +=
      "\n/** Every command: its arguments (keys the backend decodes) and its answer. */\nexport interface Commands {\n";
  for (const auto& c : specs) {
    if (c.result.kind == Type::Kind::any) return std::unexpected("command " + c.name + " has no described answer");
    out += "  " + key_text(c.name) + ": {\n    args: " + w.arguments(c.args) + ";\n    result: " + w.type(c.result) +
           ";\n  };\n";
  }
  out += "}\n";
  out += "export type CommandName = keyof Commands;\n";
  out += "export type ArgsOf<C extends CommandName> = Commands[C]['args'];\n";
  out += "export type ResultOf<C extends CommandName> = Commands[C]['result'];\n";

  out += "\n/** Every event the backend sends, with its payload. */\nexport interface Events {\n";
  for (const auto& e : events) out += "  " + key_text(e.name) + ": " + w.type(e.payload) + ";\n";
  out += "}\nexport type EventName = keyof Events;\n";

  for (const auto& c : constants) {
    out += "\n/** " + c.about + " */\nexport const " + c.name + " = " + to_json_text(c.value) + " as const;\n";
  }
  if (!w.error.empty()) return std::unexpected(w.error);
  return out;
}

}  // namespace kx::shell
