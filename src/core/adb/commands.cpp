// The device commands of the bridge: decode the arguments, run the operation,
// turn its answer into JSON.
#include "core/adb/batch.h"
#include "core/adb/devices.h"
#include "core/adb/mdns.h"
#include "core/adb/push.h"
#include "core/adb/screenshot.h"
#include "core/adb/wireless.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"

namespace kx {
namespace {

CommandResult text_result(std::expected<std::string, std::string> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  return Json(std::move(*reply));
}

}  // namespace

void add_adb_commands(CommandTable& table) {
  using namespace shape;
  table.add({.name = "list_devices", .result = list(record("Device"))},
            [](const Args&, AppState& state) -> CommandResult {
              auto devices = list_devices(state);
              if (!devices) return std::unexpected(std::move(devices.error()));
              return to_json_array(*devices);
            });
  table.add({.name = "device_info", .args = {{"serial", text()}}, .result = record("DeviceInfo")},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              auto info = device_info(state, serial);
              if (!info) return std::unexpected(std::move(info.error()));
              return to_json(*info);
            });
  table.add({.name = "adb_connect", .kind = WorkKind::connection, .args = {{"addr", text()}}, .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              return text_result(adb_connect(state, addr));
            });
  table.add({.name = "adb_disconnect", .kind = WorkKind::connection, .args = {{"addr", text()}}, .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              return text_result(adb_disconnect(state, addr));
            });
  table.add({.name = "adb_tcpip",
             .kind = WorkKind::connection,
             .args = {{"serial", text()}, optional("port", or_null(whole()))},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(port, args.port("port", 5555));
              return text_result(adb_tcpip(state, serial, port));
            });
  table.add({.name = "adb_pair",
             .kind = WorkKind::connection,
             .args = {{"addr", text()}, {"code", text()}},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              KX_TRY_ARG(code, args.string("code"));
              return text_result(adb_pair(state, addr, code));
            });
  table.add({.name = "adb_reconnect", .kind = WorkKind::connection, .args = {{"serial", text()}}, .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              return text_result(adb_reconnect(state, serial));
            });
  table.add({.name = "adb_version", .kind = WorkKind::connection, .result = record("AdbVersion")},
            [](const Args&, AppState& state) -> CommandResult {
              auto version = adb_version(state);
              if (!version) return std::unexpected(std::move(version.error()));
              return to_json(*version);
            });
  table.add({.name = "adb_reconnect_offline", .kind = WorkKind::connection, .result = text()},
            [](const Args&, AppState& state) -> CommandResult { return text_result(adb_reconnect_offline(state)); });
  table.add({.name = "adb_kill_server", .kind = WorkKind::connection, .result = text()},
            [](const Args&, AppState& state) -> CommandResult { return text_result(adb_kill_server(state)); });
  // The three batch commands take an optional "job" name, under which
  // cancel_batch can end them; without one only a cancel of every batch does.
  table.add({.name = "adb_batch",
             .kind = WorkKind::batch,
             .args = {{"serials", list(text())}, {"args", list(text())}, optional("job", or_null(text()))},
             .result = list(record("BatchResult"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serials, args.strings("serials"));
              KX_TRY_ARG(adb_args, args.strings("args"));
              KX_TRY_ARG(job, args.optional_string("job"));
              const JobTicket ticket(state.jobs, std::move(job));
              return to_json_array(run_batch(state, serials, adb_args, &ticket.signal()));
            });
  table.add({.name = "install_apk",
             .kind = WorkKind::batch,
             .args = {{"serials", list(text())}, {"path", text()}, optional("job", or_null(text()))},
             .result = list(record("BatchResult"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serials, args.strings("serials"));
              KX_TRY_ARG(path, args.string("path"));
              KX_TRY_ARG(job, args.optional_string("job"));
              const JobTicket ticket(state.jobs, std::move(job));
              return to_json_array(install_apk(state, serials, path, &ticket.signal()));
            });
  table.add({.name = "cancel_batch",
             .kind = WorkKind::instant,
             .args = {optional("job", or_null(text()))},
             .result = whole()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(job, args.optional_string("job"));
              return Json(state.jobs.cancel(job));
            });
  table.add({.name = "adb_mdns_services", .kind = WorkKind::connection, .result = record("MdnsDiscovery")},
            [](const Args&, AppState& state) -> CommandResult {
              auto found = mdns_services(state);
              if (!found) return std::unexpected(std::move(found.error()));
              return to_json(*found);
            });
  table.add({.name = "adb_push",
             .kind = WorkKind::batch,
             .args = {{"serials", list(text())},
                      {"paths", list(text())},
                      optional("target", or_null(text())),
                      optional("job", or_null(text()))},
             .result = list(record("BatchResult"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serials, args.strings("serials"));
              KX_TRY_ARG(paths, args.strings("paths"));
              KX_TRY_ARG(target, args.optional_string("target"));
              KX_TRY_ARG(job, args.optional_string("job"));
              const JobTicket ticket(state.jobs, std::move(job));
              return to_json_array(push_files(state, serials, paths, target.value_or(kPushTarget), &ticket.signal()));
            });
  table.add({.name = "take_screenshot",
             .kind = WorkKind::transfer,
             .args = {{"serial", text()}, {"outDir", text()}},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(out_dir, args.string("outDir"));
              return text_result(take_screenshot(state, serial, out_dir));
            });
}

}  // namespace kx
