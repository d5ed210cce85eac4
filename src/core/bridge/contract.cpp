/*
 * Describes, as data, the records, events and constants that the core shares with the page. Three
 * functions each hand out one table, built on its first call and unchanged afterwards. The tables
 * are tied together by name: a record or an event refers to another record through record("…"), so
 * the spelling there must match the name in the records table. Nothing here writes the values
 * themselves; code such as to_json does that, and the two have to be changed together.
 */
#include "core/bridge/contract.h"

#include "core/adb/push.h"
#include "core/events.h"

namespace kx {

using namespace shape;

// A field's key, place and type must follow the code that writes the record. For AdbVersion,
// to_json writes version, major and can_pair in this order and puts null where a value is absent,
// hence or_null on the first two and a plain boolean on the last.
const std::vector<Record>& core_records() {
  // A function-local static is initialized once, even when several threads make the first call,
  // and lives until the program ends, so callers may keep the returned reference.
  static const std::vector<Record> records = {
      {"ToolPaths",
       "The tools in use. dir is null when no scrcpy folder was found; videos is where a recording goes by default.",
       {{"dir", or_null(text())},
        {"scrcpy", or_null(text())},
        {"adb", or_null(text())},
        {"version", or_null(text())},
        {"videos", or_null(text())}}},
      {"Device",
       "One device adb lists; texts adb did not print are empty.",
       {{"serial", text()},
        {"state", text()},
        {"model", text()},
        {"product", text()},
        {"device", text()},
        {"transport_id", text()},
        {"is_tcpip", boolean()},
        optional("server", text())}},
      {"AdbServer",
       "An adb server the user added (\"HOST:PORT\"), and whether its device list is followed now.",
       {{"server", text()}, {"reachable", boolean()}}},
      {"BatchProgress",
       "How far a batch has come: done of total devices have answered; job is the batch's name, if it has one.",
       {{"job", or_null(text())}, {"done", whole()}, {"total", whole()}}},
      {"DeviceInfo",
       "Facts about one device; null when a fact could not be read.",
       {{"model", or_null(text())},
        {"brand", or_null(text())},
        {"android", or_null(text())},
        {"sdk", or_null(text())},
        {"resolution", or_null(text())},
        {"density", or_null(text())},
        {"battery", or_null(text())},
        {"ip", or_null(text())},
        {"abi", or_null(text())}}},
      {"Session",
       "One scrcpy session.",
       {{"id", whole()},
        {"serial", text()},
        {"title", text()},
        {"args", list(text())},
        {"pid", whole()},
        {"running", boolean()},
        optional("adopted", boolean()),
        optional("background", boolean()),
        optional("server", text())}},
      {"EnvVar", "One variable set for a child alone.", {{"name", text()}, {"value", text()}}},
      {"SessionRoute",
       "What a session to a phone of a remote adb server adds to scrcpy's run: variables, and arguments before the "
       "page's own.",
       {{"env", list(record("EnvVar"))}, {"args", list(text())}}},
      {"BatchResult",
       "One device's outcome of a batch; reason is adb's meaningful line when it failed, else empty.",
       {{"serial", text()}, {"ok", boolean()}, {"output", text()}, {"reason", text()}}},
      {"LogLine",
       "One line a session's scrcpy printed.",
       {{"session_id", whole()}, {"stream", one_of({"stdout", "stderr"})}, {"text", text()}}},
      {"ExitNotice",
       "A session's end: stopped by Kestrix, exited by itself with its code, or killed (a signal, or on Windows an "
       "exit code of error severity); signal is null when none ended it, and on Windows.",
       {{"code", whole()},
        {"session_id", whole()},
        {"reason", one_of({"stopped", "exited", "killed"})},
        {"signal", or_null(whole())}}},
      {"AdbVersion",
       "The installed adb's release; version is null when adb prints no release line (older than 28).",
       {{"version", or_null(text())}, {"major", or_null(whole())}, {"can_pair", boolean()}}},
      {"MdnsService",
       "One service a phone announces on the local network; address is \"host:port\" as adb resolved it.",
       {{"name", text()}, {"service", text()}, {"kind", one_of({"pairing", "connect"})}, {"address", text()}}},
      {"MdnsDiscovery",
       "What discovery found; supported is false when the folder's adb is too old to discover anything.",
       {{"supported", boolean()}, {"services", list(record("MdnsService"))}}},
  };
  return records;
}

// Pairs each event's name with the shape of its payload. The log and exit names come from
// constants, while the other two are spelled out here and must equal what the emitting code sends.
// A devices-changed event carries a list of Device records, not a single one; batch-progress
// carries one record.
const std::vector<Event>& core_events() {
  static const std::vector<Event> events = {
      {std::string(kLogEvent), record("LogLine")},
      {std::string(kExitEvent), record("ExitNotice")},
      {"devices-changed", list(record("Device"))},
      {"batch-progress", record("BatchProgress")},
  };
  return events;
}

// The value is taken from kPushTarget itself instead of being typed again, so a changed folder
// reaches this table with the next build.
const std::vector<SharedConstant>& core_constants() {
  static const std::vector<SharedConstant> constants = {
      {"PUSH_FOLDER", "The folder on the phone that adb_push copies to when no target is given.", Json(kPushTarget)},
  };
  return constants;
}

}  // namespace kx
