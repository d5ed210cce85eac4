// The device commands of the bridge: decode the arguments, run the operation,
// turn its answer into JSON.
#include "core/adb/batch.h"
#include "core/adb/devices.h"
#include "core/adb/mdns.h"
#include "core/adb/push.h"
#include "core/adb/screenshot.h"
#include "core/adb/server_arg.h"
#include "core/adb/server_list.h"
#include "core/adb/wireless.h"
#include "core/app_state.h"
#include "core/bridge/dispatch.h"
#include "platform/texts.h"

namespace kx {
namespace {

CommandResult text_result(std::expected<std::string, std::string> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  return Json(std::move(*reply));
}

// A batch's optional "servers", one per serial in the same order.
std::expected<BatchOptions, std::string> batch_options(const Args& args, const std::vector<std::string>& serials,
                                                       const std::optional<std::string>& job, AppState& state) {
  BatchOptions options;
  auto texts = args.optional_strings("servers");
  if (!texts) return std::unexpected(std::move(texts.error()));
  if (*texts) {
    if ((*texts)->size() != serials.size())
      return std::unexpected(args.error("servers", platform::text(platform::Text::ServersPerSerial)));
    for (const auto& text : **texts) {
      auto server = parse_server(text);
      if (!server) return std::unexpected(args.error("servers", server.error()));
      options.servers.push_back(std::move(*server));
    }
  }
  // Progress goes to the page as "batch-progress" events, named by the job.
  options.progress = [&state, job](std::size_t done, std::size_t total) {
    Json payload = Json::object();
    payload["job"] = job ? Json(*job) : Json(nullptr);
    payload["done"] = done;
    payload["total"] = total;
    state.events.emit("batch-progress", to_json_text(payload));
  };
  return options;
}

Json server_records(AppState& state, const std::vector<AdbServer>& servers) {
  Json list = Json::array();
  for (const auto& server : servers) {
    Json record = Json::object();
    record["server"] = server.text();
    record["reachable"] = state.tracker.reachable(server);
    list.push_back(std::move(record));
  }
  return list;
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
  // "quick" (every fact but the battery), "slow" (the battery alone), or,
  // when absent, every fact at once.
  table.add({.name = "device_info",
             .args = {{"serial", text()}, optional("part", or_null(one_of({"quick", "slow", "all"}))), server_field()},
             .result = record("DeviceInfo")},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(part_name, args.optional_string("part"));
              KX_TRY_ARG(server, server_arg(args));
              FactPart part = FactPart::all;
              if (part_name == "quick")
                part = FactPart::quick;
              else if (part_name == "slow")
                part = FactPart::slow;
              else if (part_name && *part_name != "all")
                return std::unexpected(platform::text(platform::Text::UnknownInfoPart, {{"part", *part_name}}));
              auto info = device_info(state, serial, part, server);
              if (!info) return std::unexpected(std::move(info.error()));
              return to_json(*info);
            });
  // Each wireless step goes to the optional "server" (the local one without).
  table.add({.name = "adb_connect",
             .kind = WorkKind::connection,
             .args = {{"addr", text()}, server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              KX_TRY_ARG(server, server_arg(args));
              return text_result(adb_connect(state, addr, server));
            });
  table.add({.name = "adb_disconnect",
             .kind = WorkKind::connection,
             .args = {{"addr", text()}, server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              KX_TRY_ARG(server, server_arg(args));
              return text_result(adb_disconnect(state, addr, server));
            });
  table.add({.name = "adb_tcpip",
             .kind = WorkKind::connection,
             .args = {{"serial", text()}, optional("port", or_null(whole())), server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(port, args.port("port", 5555));
              KX_TRY_ARG(server, server_arg(args));
              return text_result(adb_tcpip(state, serial, port, server));
            });
  table.add({.name = "adb_pair",
             .kind = WorkKind::connection,
             .args = {{"addr", text()}, {"code", text()}, server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              KX_TRY_ARG(code, args.string("code"));
              KX_TRY_ARG(server, server_arg(args));
              return text_result(adb_pair(state, addr, code, server));
            });
  table.add({.name = "adb_reconnect",
             .kind = WorkKind::connection,
             .args = {{"serial", text()}, server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(server, server_arg(args));
              return text_result(adb_reconnect(state, serial, server));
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
             .args = {{"serials", list(text())},
                      {"args", list(text())},
                      optional("job", or_null(text())),
                      optional("servers", or_null(list(text())))},
             .result = list(record("BatchResult"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serials, args.strings("serials"));
              KX_TRY_ARG(adb_args, args.strings("args"));
              KX_TRY_ARG(job, args.optional_string("job"));
              KX_TRY_ARG(options, batch_options(args, serials, job, state));
              const JobTicket ticket(state.jobs, std::move(job));
              return to_json_array(run_batch(state, serials, adb_args, &ticket.signal(), options));
            });
  table.add({.name = "install_apk",
             .kind = WorkKind::batch,
             .args = {{"serials", list(text())},
                      {"path", text()},
                      optional("job", or_null(text())),
                      optional("servers", or_null(list(text())))},
             .result = list(record("BatchResult"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serials, args.strings("serials"));
              KX_TRY_ARG(path, args.string("path"));
              KX_TRY_ARG(job, args.optional_string("job"));
              KX_TRY_ARG(options, batch_options(args, serials, job, state));
              const JobTicket ticket(state.jobs, std::move(job));
              return to_json_array(install_apk(state, serials, path, &ticket.signal(), options));
            });
  // The live device list: "devices-changed" events from now on, for the
  // local server and every saved one. Answers at once.
  table.add({.name = "track_devices", .kind = WorkKind::instant, .result = boolean()},
            [](const Args&, AppState& state) -> CommandResult {
              state.tracker.follow(all_servers());
              return Json(true);
            });
  // The saved adb servers, each with whether it answers now.
  table.add({.name = "adb_servers", .kind = WorkKind::instant, .result = list(record("AdbServer"))},
            [](const Args&, AppState& state) -> CommandResult { return server_records(state, saved_servers()); });
  table.add({.name = "add_adb_server", .args = {{"addr", text()}}, .result = list(record("AdbServer"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              auto servers = add_server(state, addr);
              if (!servers) return std::unexpected(std::move(servers.error()));
              return server_records(state, *servers);
            });
  table.add({.name = "remove_adb_server", .args = {{"addr", text()}}, .result = list(record("AdbServer"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(addr, args.string("addr"));
              auto servers = remove_server(state, addr);
              if (!servers) return std::unexpected(std::move(servers.error()));
              return server_records(state, *servers);
            });
  table.add({.name = "cancel_batch",
             .kind = WorkKind::instant,
             .args = {optional("job", or_null(text()))},
             .result = whole()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(job, args.optional_string("job"));
              return Json(state.jobs.cancel(job));
            });
  table.add({.name = "adb_mdns_services",
             .kind = WorkKind::connection,
             .args = {server_field()},
             .result = record("MdnsDiscovery")},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(server, server_arg(args));
              auto found = mdns_services(state, server);
              if (!found) return std::unexpected(std::move(found.error()));
              return to_json(*found);
            });
  table.add({.name = "adb_push",
             .kind = WorkKind::batch,
             .args = {{"serials", list(text())},
                      {"paths", list(text())},
                      optional("target", or_null(text())),
                      optional("job", or_null(text())),
                      optional("servers", or_null(list(text())))},
             .result = list(record("BatchResult"))},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serials, args.strings("serials"));
              KX_TRY_ARG(paths, args.strings("paths"));
              KX_TRY_ARG(target, args.optional_string("target"));
              KX_TRY_ARG(job, args.optional_string("job"));
              KX_TRY_ARG(options, batch_options(args, serials, job, state));
              const JobTicket ticket(state.jobs, std::move(job));
              return to_json_array(
                  push_files(state, serials, paths, target.value_or(kPushTarget), &ticket.signal(), options));
            });
  table.add({.name = "take_screenshot",
             .kind = WorkKind::transfer,
             .args = {{"serial", text()}, {"outDir", text()}, server_field()},
             .result = text()},
            [](const Args& args, AppState& state) -> CommandResult {
              KX_TRY_ARG(serial, args.string("serial"));
              KX_TRY_ARG(out_dir, args.string("outDir"));
              KX_TRY_ARG(server, server_arg(args));
              return text_result(take_screenshot(state, serial, out_dir, server));
            });
}

}  // namespace kx
